#include "running_companion.hpp"

namespace varek::support {

result<std::unique_ptr<runningCompanion>> runningCompanion::start(boost::json::object state,
                                                                  sim::serverSettings settings) {
  std::unique_ptr<runningCompanion> companion(new runningCompanion(std::move(settings)));
  std::lock_guard lock(companion->mu_);
  if (auto served = companion->serve(sim::simulator(std::move(state))); !served)
    return std::unexpected(served.error());
  return companion;
}

runningCompanion::~runningCompanion() {
  goAway();
}

status runningCompanion::serve(sim::simulator simulator) {
  auto opened = sim::simServer::open(std::move(simulator), settings_);
  if (!opened) return opened.error();
  server_ = std::move(*opened);
  // A free port taken at the first start is the one to come back on.
  settings_.port = server_->port();
  away_.reset();
  thread_ = std::thread([server = server_.get()] { server->run(); });
  return {};
}

// Destroying the server closes its listening socket and, with its I/O
// context, every connection it still holds.
void runningCompanion::goAway() {
  std::lock_guard lock(mu_);
  if (!server_) return;
  server_->stop();
  thread_.join();
  away_.emplace(server_->withSimulator([](sim::simulator& s) { return std::move(s); }));
  server_.reset();
}

status runningCompanion::comeBack() {
  std::lock_guard lock(mu_);
  if (server_) return {};
  // A copy: when the port cannot be had again, the companion stays away as it was.
  return serve(*away_);
}

}  // namespace varek::support
