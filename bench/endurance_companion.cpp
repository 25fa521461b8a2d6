/*
 * Runs the companion simulator on a thread of this process, so that the bench can switch it off
 * and on. start opens a server and gives it a thread; stop ends both, keeping the simulator's
 * state and adding its request count to a running total, from which the next start and the
 * counters carry on. One mutex guards the server, the thread and the kept values. comeBack must
 * follow goAway: start assigns a new thread, and assigning over one still joinable terminates the
 * process.
 */
#include "endurance_companion.hpp"

namespace varek::bench {

result<std::unique_ptr<switchableCompanion>> switchableCompanion::open(boost::json::object state) {
  std::unique_ptr<switchableCompanion> companion(new switchableCompanion);
  if (auto started = companion->start(std::move(state)); !started)
    return std::unexpected(started.error());
  return companion;
}

switchableCompanion::~switchableCompanion() {
  stop();
}

status switchableCompanion::start(boost::json::object state) {
  auto opened = sim::simServer::open(sim::simulator(std::move(state)), {});
  if (!opened) return opened.error();
  std::lock_guard lock(mu_);
  server_ = std::move(*opened);
  thread_ = std::thread([server = server_.get()] { server->run(); });
  return {};
}

// Destroying the server closes its listening socket and, with its I/O
// context, every connection it still holds: the plugin meets a refused port.
void switchableCompanion::stop() {
  std::lock_guard lock(mu_);
  if (!server_) return;
  server_->stop();
  thread_.join();
  // Read after the join, once run has returned, and before the reset destroys the simulator.
  server_->withSimulator([&](sim::simulator& s) {
    awayState_ = s.state();
    earlierStateRequests_ += s.counters().stateRequests;
  });
  server_.reset();
}

void switchableCompanion::goAway() {
  stop();
}

status switchableCompanion::comeBack() {
  // Copied under the lock but handed on outside it: start locks mu_ itself, and a std::mutex
  // cannot be locked twice by one thread.
  boost::json::object state;
  {
    std::lock_guard lock(mu_);
    state = awayState_;
  }
  return start(std::move(state));
}

void switchableCompanion::answerAfter(std::chrono::milliseconds delay) {
  sim::misbehaviour slow;
  slow.delay = delay;
  std::lock_guard lock(mu_);
  if (server_) server_->withSimulator([&](sim::simulator& s) { s.misbehave(slow); });
}

boost::json::object switchableCompanion::state() {
  std::lock_guard lock(mu_);
  if (!server_) return awayState_;
  return server_->withSimulator([](sim::simulator& s) { return s.state(); });
}

std::uint64_t switchableCompanion::stateRequests() {
  std::lock_guard lock(mu_);
  if (!server_) return earlierStateRequests_;
  return earlierStateRequests_ +
         server_->withSimulator([](sim::simulator& s) { return s.counters().stateRequests; });
}

}  // namespace varek::bench
