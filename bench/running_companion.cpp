/*
 * Opens the simulator's port before starting its thread, so a failure throws with nothing to join;
 * the destructor stops the server first, or join would wait forever.
 */
#include "running_companion.hpp"

#include <stdexcept>

#include "cad_state.hpp"

namespace varek::bench {

runningCompanion::runningCompanion() {
  auto opened = sim::simServer::open(sim::simulator(sim::shiftStartState()), {});
  if (!opened) throw std::runtime_error(opened.error().text() + " (is port 17891 taken?)");
  server_ = std::move(*opened);
  thread_ = std::thread([this] { server_->run(); });
}

runningCompanion::~runningCompanion() {
  server_->stop();
  thread_.join();
}

}  // namespace varek::bench
