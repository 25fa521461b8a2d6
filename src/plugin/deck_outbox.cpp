/*
 * Queues messages under mu_ and writes them from one thread, a batch at a time. send() adds to the
 * queue and wakes writeLoop(), which takes the front batch, unlocks, writes it and reports
 * failures. Before start() succeeds, send() writes directly instead. The byte counts must change
 * with every push, drop and pop, since the limits rest on them.
 */
#include "plugin/deck_outbox.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace varek {
namespace {

std::vector<std::string> textsOf(std::vector<deckMessage>& messages) {
  std::vector<std::string> texts;
  texts.reserve(messages.size());
  for (auto& m : messages) texts.push_back(std::move(m.text));
  return texts;
}

}  // namespace

deckOutbox::deckOutbox(frameWriter write, limits l)
    : write_(std::move(write)), limits_(l), thinAt_(l.thinAbove) {}

deckOutbox::~deckOutbox() {
  {
    platform::lockGuard lock(mu_);
    ending_ = true;
  }
  // The loop leaves only once the queue is empty, so the join also waits for the last writes.
  changed_.notify_all();
  thread_.join();
}

status deckOutbox::start() {
  auto started = platform::joinableThread::start(platform::workStackBytes, [this] { writeLoop(); });
  if (!started) return started.error();
  platform::lockGuard lock(mu_);
  thread_ = std::move(*started);
  running_ = true;
  return {};
}

void deckOutbox::writeNow(std::vector<deckMessage> messages, const failureHandler& failed) {
  const auto outcomes = write_(textsOf(messages));
  for (const auto& outcome : outcomes)
    if (!outcome) failed(outcome.error());
}

void deckOutbox::send(std::vector<deckMessage> messages, failureHandler failed) {
  if (messages.empty()) return;
  std::size_t refused = 0;
  std::shared_ptr<const failureHandler> told;
  {
    platform::uniqueLock lock(mu_);
    if (!running_) {
      // The write may block and the handler is the caller's code, so neither runs under mu_.
      lock.unlock();
      return writeNow(std::move(messages), failed);
    }
    told = std::make_shared<const failureHandler>(std::move(failed));
    const auto batch = ++batches_;
    for (auto& m : messages) {
      if (m.titleOf.empty()) {
        // A message without titleOf counts as a mark. One that brings the total to exactly
        // markLimit still fits; a refused one leaves the rest of its call unaffected.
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
  }
  changed_.notify_one();
  for (std::size_t i = 0; i < refused; ++i)
    (*told)(error("Stream Deck is not reading; message dropped"));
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

void deckOutbox::writeLoop() {
  platform::uniqueLock lock(mu_);
  for (;;) {
    while (queue_.empty() && !ending_) lock.wait(changed_);
    if (queue_.empty()) return;
    // One batch per write, as it was sent: what a refresh sends leaves
    // whole, and the write lock is held for no more.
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
    lock.unlock();
    const auto outcomes = write_(texts);
    // Outcomes match texts by position, so write_ must not return more of them than it was given.
    for (std::size_t i = 0; i < outcomes.size(); ++i)
      if (!outcomes[i]) (*told[i])(outcomes[i].error());
    lock.lock();
  }
}

}  // namespace varek
