#pragma once

// A companion link for tests and benches whose calls that do not wait are
// told at once, on the caller's thread, by the calls that do.

#include <functional>
#include <utility>

#include "plugin/links.hpp"

namespace varek::testing {

class immediateLink : public companionLink {
 public:
  void fetchStateThen(stateHandler done) override {
    companionState state;
    auto outcome = fetchState(state);
    done(std::move(outcome), state);
  }
  void postActionThen(const actionRequest& request, statusHandler done) override {
    done(postAction(request));
  }
  void heartbeatThen(std::function<void()> done) override {
    heartbeat();
    done();
  }
};

}  // namespace varek::testing
