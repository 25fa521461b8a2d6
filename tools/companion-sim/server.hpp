#pragma once

// The simulator's HTTP shell: a Boost.Beast server on 127.0.0.1 that hands
// each request to the simulator and carries out the planned answer (late,
// never, or with the body it was given). One thread runs it all.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "error/error.hpp"
#include "simulator.hpp"

namespace varek::sim {

// One request answered whole: from its first byte read to the answer's last
// byte written, as near as the server sees them: when the socket turned
// readable, and when the answer was handed to it in one write (or, for an
// answer too large for one, when the last write completed).
struct servedRequest {
  std::string method;
  std::string target;
  std::chrono::steady_clock::time_point firstByte, lastByte;
};

struct serverSettings {
  std::uint16_t port = 17891;  // 0 picks a free one
  bool scenario = false;
  std::chrono::milliseconds step{4000};
  bool verbose = false;                            // log state fetches and heartbeats too
  bool stopOnInterrupt = false;                    // Ctrl+C and SIGTERM stop run()
  std::function<void(std::string_view line)> log;  // none: silent
  // Told of each request answered, on the server's thread; none: not timed.
  std::function<void(const servedRequest&)> served;
};

class simServer {
 public:
  // Binds the port; fails when it is taken.
  static result<std::unique_ptr<simServer>> open(simulator sim, serverSettings settings);
  ~simServer();
  simServer(const simServer&) = delete;
  simServer& operator=(const simServer&) = delete;

  std::uint16_t port() const;

  // Serves until stop(); on the calling thread.
  void run();
  // From any thread.
  void stop();

  // Looks at (or changes) the simulator while the server runs.
  template <class Visit>
  auto withSimulator(Visit&& visit) {
    std::lock_guard lock(simMu_);
    return visit(sim_);
  }

 private:
  struct io;
  simServer(simulator sim, serverSettings settings);

  simulator sim_;
  std::mutex simMu_;
  serverSettings settings_;
  std::unique_ptr<io> io_;
};

// The time of day as the CAD writes it: "2024-05-01T14:03:07Z".
std::string utcNow();

}  // namespace varek::sim
