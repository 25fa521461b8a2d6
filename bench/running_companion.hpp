#pragma once

// The companion simulator at the start of a shift, serving on a thread of
// its own until it is destroyed.

#include <memory>
#include <thread>

#include "server.hpp"

namespace varek::bench {

class runningCompanion {
 public:
  // Throws std::runtime_error when port 17891 cannot be had.
  runningCompanion();
  ~runningCompanion();
  runningCompanion(const runningCompanion&) = delete;
  runningCompanion& operator=(const runningCompanion&) = delete;

  sim::simServer& server() { return *server_; }

 private:
  std::unique_ptr<sim::simServer> server_;
  std::thread thread_;
};

}  // namespace varek::bench
