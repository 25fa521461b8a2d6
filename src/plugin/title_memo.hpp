#pragma once

// The titles of the last refresh, kept so that a refresh that finds the
// same keys and the same state sends the same titles without working them
// out again: the usual case while nothing changes at the CAD, and most of
// what a quiet refresh would otherwise cost.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/state.hpp"
#include "platform/guarded.hpp"

namespace varek {

template <class Keys, class Title = std::string>
class titleMemo {
 public:
  using titles = std::vector<Title>;

  // The titles of keys in state: those kept when keys is the registry they
  // were made for and state equals theirs, else what make gives, which is
  // then kept. Safe to call from any thread.
  std::shared_ptr<const titles> titlesFor(const std::shared_ptr<const Keys>& keys,
                                          const companionState& state,
                                          const std::function<titles()>& make) {
    platform::lockGuard lock(mu_);
    // The registry is replaced, never changed, when a key comes, goes or
    // gets new settings: the same registry means the same keys.
    if (keys_ != keys || state_ != state) {
      made_ = std::make_shared<const titles>(make());
      keys_ = keys;
      state_ = state;
    }
    return made_;
  }

 private:
  platform::checkedMutex mu_;
  std::shared_ptr<const Keys> keys_ VAREK_GUARDED_BY(mu_);
  companionState state_ VAREK_GUARDED_BY(mu_);
  std::shared_ptr<const titles> made_ VAREK_GUARDED_BY(mu_);
};

}  // namespace varek
