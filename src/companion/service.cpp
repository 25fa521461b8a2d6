#include "companion/service.hpp"

#include "catalogue/state.hpp"
#include "companion/contract.hpp"

namespace varek::companion {

void service::fetchStateThen(stateHandler done) {
  http_.companionGetThen(statePath, std::move(done));
}

void service::postActionThen(const actionRequest& request, statusHandler done) {
  http_.companionPostThen(actionsPath, request, std::move(done));
}

void service::heartbeatThen(std::function<void()> done) {
  http_.heartbeatThen(std::move(done));
}

status service::after(std::chrono::milliseconds delay, std::function<void()> work) {
  http_.after(delay, std::move(work));
  return {};
}

void service::tryStartCompanion() {
  // Calling an empty std::function throws, so without a starter this does nothing.
  if (tryStart_) tryStart_();
}

}  // namespace varek::companion
