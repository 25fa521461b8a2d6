#pragma once

// A companion link for tests that answers each call at once, on the
// caller's thread, so that a fake says only what the answer is.

#include <functional>
#include <utility>

#include "plugin/links.hpp"

namespace varek::testing {

class immediateLink : public companionLink {
 public:
  // The answers: a state read into state, an action's outcome, and what a
  // heartbeat does.
  virtual status fetchState(companionState& state) = 0;
  virtual status postAction(const actionRequest& request) = 0;
  virtual void heartbeat() = 0;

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
