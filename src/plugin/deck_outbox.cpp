#include "plugin/deck_outbox.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace varek {

deckOutbox::deckOutbox(frameWriter write, limits l)
    : write_(std::move(write)), limits_(l), thinAt_(l.thinAbove) {}

void deckOutbox::send(std::vector<deckMessage> messages, failureHandler failed) {
  if (messages.empty()) return;
  std::size_t refused = 0;
  auto told = std::make_shared<const failureHandler>(std::move(failed));
  const auto batch = ++batches_;
  for (auto& m : messages) {
    if (m.titleOf.empty()) {
      if (markBytes_ + m.text.size() > limits_.markLimit) {
        ++refused;
        continue;
      }
      markBytes_ += m.text.size();
    }
    waitingBytes_ += m.text.size();
    queue_.push_back(waiting{std::move(m.text), std::move(m.titleOf), batch, told});
  }
  if (waitingBytes_ > thinAt_) thin();
  for (std::size_t i = 0; i < refused; ++i)
    (*told)(error("Stream Deck is not reading; message dropped"));
  writeNext();
}

void deckOutbox::thin() {
  std::unordered_set<std::string_view> newer;
  std::deque<waiting> kept;
  // Walks from newest to oldest, so the first title met for a key is the one to keep. A:1, B:1,
  // ok, A:2 becomes B:1, ok, A:2, with the order unchanged.
  for (auto at = queue_.rbegin(); at != queue_.rend(); ++at) {
    if (!at->titleOf.empty() && newer.contains(at->titleOf)) {
      waitingBytes_ -= at->text.size();
      continue;
    }
    // A deque keeps its elements in place as it grows at either end.
    kept.push_front(std::move(*at));
    if (!kept.front().titleOf.empty()) newer.insert(kept.front().titleOf);
  }
  queue_ = std::move(kept);
  // With thinAbove at 64, 50 bytes left put the next thinning above 100, while 10 left keep it at
  // 64.
  thinAt_ = std::max(limits_.thinAbove, 2 * waitingBytes_);
}

void deckOutbox::writeNext() {
  if (starting_) return;
  starting_ = true;
  while (!writing_ && !queue_.empty()) {
    // One batch per write, as it was sent: what a refresh sends leaves
    // whole, and what waits behind it can still be thinned.
    std::vector<std::string> texts;
    std::vector<std::shared_ptr<const failureHandler>> told;
    const auto batch = queue_.front().batch;
    while (!queue_.empty() && queue_.front().batch == batch) {
      auto& next = queue_.front();
      if (next.titleOf.empty()) markBytes_ -= next.text.size();
      waitingBytes_ -= next.text.size();
      texts.push_back(std::move(next.text));
      told.push_back(std::move(next.failed));
      queue_.pop_front();
    }
    writing_ = true;
    write_(std::move(texts), [this, told = std::move(told)](std::vector<status> outcomes) {
      writing_ = false;
      for (std::size_t i = 0; i < outcomes.size() && i < told.size(); ++i)
        if (!outcomes[i]) (*told[i])(outcomes[i].error());
      writeNext();
    });
  }
  starting_ = false;
}

}  // namespace varek
