#pragma once

// Messages to Stream Deck wait here, in order, while the connection writes
// one batch at a time. A host that stops reading holds up its own write
// and nothing else: a send returns at once, whatever the host does.
//
// What waits for a slow host is bounded. Once more waits than a host that
// reads ever leaves behind, a title gives way to a newer one for the same
// key, and other messages (the marks of presses) fail once markLimit bytes
// of them wait.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "error/error.hpp"
#include "plugin/links.hpp"

namespace varek {

class deckOutbox final : public deckConnection {
 public:
  // The outcome of each frame of a write, once it is over.
  using writtenHandler = std::function<void(std::vector<status>)>;
  // Starts writing text frames that leave together and in order, without
  // waiting; done is told once, possibly before the writer returns.
  using frameWriter = std::function<void(std::vector<std::string>, writtenHandler done)>;

  struct limits {
    // Waiting bytes above which older titles are dropped for newer ones.
    std::size_t thinAbove = 64 << 10;
    // Waiting bytes of other messages beyond which more are refused.
    std::size_t markLimit = 1 << 20;
  };

  explicit deckOutbox(frameWriter write) : deckOutbox(std::move(write), limits{}) {}
  deckOutbox(frameWriter write, limits l);
  deckOutbox(const deckOutbox&) = delete;
  deckOutbox& operator=(const deckOutbox&) = delete;

  // Messages sent in one call are written together, in one write, once
  // those sent before them are out.
  void send(std::vector<deckMessage> messages, failureHandler failed) override;

 private:
  struct waiting {
    std::string text;
    std::string titleOf;
    std::uint64_t batch;
    std::shared_ptr<const failureHandler> failed;
  };
  // Starts the next write, unless one is under way.
  void writeNext();
  // Keeps of the titles waiting only the newest for each key.
  void thin();

  frameWriter write_;
  limits limits_;
  std::deque<waiting> queue_;
  std::size_t waitingBytes_ = 0;  // of queue_
  // Of the messages in queue_ that are not titles.
  std::size_t markBytes_ = 0;
  // Above this, the queue is thinned: twice what was left the last time,
  // so that a queue that stays long is not walked at every send.
  std::size_t thinAt_;
  std::uint64_t batches_ = 0;
  bool writing_ = false;
  // writeNext() is at work: a write told over before its writer returned
  // leaves the next one to that loop, not to a call of its own.
  bool starting_ = false;
};

}  // namespace varek
