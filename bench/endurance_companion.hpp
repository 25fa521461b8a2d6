#pragma once

// The companion simulator, run in this process, that can go away (its port
// closed, its connections cut) and come back with the CAD state it had, and
// that can be told to answer slowly.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include <boost/json/object.hpp>

#include "error/error.hpp"
#include "server.hpp"

namespace varek::bench {

class switchableCompanion {
 public:
  // Listens on the companion's port with this state.
  static result<std::unique_ptr<switchableCompanion>> open(boost::json::object state);
  ~switchableCompanion();
  switchableCompanion(const switchableCompanion&) = delete;
  switchableCompanion& operator=(const switchableCompanion&) = delete;

  void goAway();
  status comeBack();
  // Every answer after this delay; zero for prompt answers.
  void answerAfter(std::chrono::milliseconds delay);

  // The CAD state now (the last one while away).
  boost::json::object state();
  // State requests served over every life of the simulator.
  std::uint64_t stateRequests();

 private:
  switchableCompanion() = default;
  status start(boost::json::object state);
  void stop();

  std::mutex mu_;
  std::unique_ptr<sim::simServer> server_;
  std::thread thread_;
  boost::json::object awayState_;
  std::uint64_t earlierStateRequests_ = 0;
};

}  // namespace varek::bench
