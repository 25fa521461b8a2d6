#pragma once

// The companion simulator serving on a thread of its own, in the process
// of the test or bench that drives the plugin. It can go away (its port
// closed, its connections cut) and come back on the same port as the
// companion it was, with its state, counters and misbehaviour.

#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include <boost/json/object.hpp>

#include "cad_state.hpp"
#include "error/error.hpp"
#include "server.hpp"
#include "simulator.hpp"

namespace varek::support {

class runningCompanion {
 public:
  // Serves state on settings.port (the companion's own unless told
  // otherwise; 0 takes a free one); fails when the port cannot be had.
  static result<std::unique_ptr<runningCompanion>> start(
      boost::json::object state = sim::shiftStartState(), sim::serverSettings settings = {});
  ~runningCompanion();
  runningCompanion(const runningCompanion&) = delete;
  runningCompanion& operator=(const runningCompanion&) = delete;

  std::uint16_t port() const { return settings_.port; }

  // Looks at (or changes) the simulator, served or away.
  template <class Visit>
  auto withSimulator(Visit&& visit) {
    std::lock_guard lock(mu_);
    if (server_) return server_->withSimulator(std::forward<Visit>(visit));
    return visit(*away_);
  }
  sim::simCounters counters() {
    return withSimulator([](sim::simulator& s) { return s.counters(); });
  }
  boost::json::object state() {
    return withSimulator([](sim::simulator& s) { return s.state(); });
  }
  void misbehave(sim::misbehaviour m) {
    withSimulator([&](sim::simulator& s) { s.misbehave(std::move(m)); });
  }

  // The plugin then meets a refused port.
  void goAway();
  status comeBack();

 private:
  explicit runningCompanion(sim::serverSettings settings) : settings_(std::move(settings)) {}
  // With mu_ held.
  status serve(sim::simulator simulator);

  std::mutex mu_;
  sim::serverSettings settings_;
  std::unique_ptr<sim::simServer> server_;
  std::thread thread_;
  std::optional<sim::simulator> away_;
};

}  // namespace varek::support
