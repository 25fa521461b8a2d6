#pragma once

// The companion as the plugin reaches it: the HTTP client on the paths that
// the contract names, and a hook that starts the companion when it does not
// answer. It lives on the program's one loop, as the client does: every
// operation is made on the loop's thread, and what it tells is told there.

#include <chrono>
#include <functional>

#include <boost/asio/io_context.hpp>

#include "companion/client.hpp"
#include "plugin/links.hpp"

namespace varek::companion {

class service : public companionLink {
 public:
  // Asked to start the companion when a state read fails; the program
  // hands the launcher here, tests nothing or a fake.
  using starter = std::function<void()>;

  explicit service(boost::asio::io_context& context, companionClient::settings settings = {},
                   starter tryStart = {})
      : http_(context, std::move(settings)), tryStart_(std::move(tryStart)) {}

  void fetchStateThen(stateHandler done) override;
  void postActionThen(const actionRequest& request, statusHandler done) override;
  void heartbeatThen(std::function<void()> done) override;
  // A timer on the loop cannot fail to be set: always a success.
  status after(std::chrono::milliseconds delay, std::function<void()> work) override;
  void tryStartCompanion() override;

 private:
  companionClient http_;
  starter tryStart_;
};

}  // namespace varek::companion
