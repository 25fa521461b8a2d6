#pragma once

// The companion as the plugin reaches it: the HTTP client on the paths that
// the contract names, and a hook that starts the companion when it does not
// answer. Safe for any number of threads at once, as the client is.

#include <chrono>
#include <functional>

#include "companion/client.hpp"
#include "plugin/links.hpp"

namespace varek::companion {

class service : public companionLink {
 public:
  // Asked to start the companion when a state read fails; the program
  // hands the launcher here, tests nothing or a fake.
  using starter = std::function<void()>;

  explicit service(companionClient::settings settings = {}, starter tryStart = {})
      : http_(std::move(settings)), tryStart_(std::move(tryStart)) {}

  void fetchStateThen(stateHandler done) override;
  void postActionThen(const actionRequest& request, statusHandler done) override;
  void heartbeatThen(std::function<void()> done) override;
  status after(std::chrono::milliseconds delay, std::function<void()> work) override;
  void tryStartCompanion() override;

  // Ends the I/O thread for the end of the process: the handler under way
  // ends, no other runs, and calls still in flight are dropped untold.
  void stop() { http_.stop(); }

 private:
  companionClient http_;
  starter tryStart_;
};

}  // namespace varek::companion
