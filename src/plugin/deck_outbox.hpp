#pragma once

// Messages to Stream Deck, written on a thread of their own. A host that
// stops reading fills the socket's buffers and then blocks whoever writes;
// here that is this thread alone, never the one that runs the companion's
// calls, their deadlines, the heartbeat and the launcher.
//
// What waits for a slow host is bounded. Once more waits than a host that
// reads ever leaves behind, a title gives way to a newer one for the same
// key, and other messages (the marks of presses) fail once markLimit bytes
// of them wait.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "error/error.hpp"
#include "platform/guarded.hpp"
#include "platform/thread.hpp"
#include "plugin/links.hpp"

namespace varek {

class deckOutbox final : public deckConnection {
 public:
  // Writes text frames that leave together and in order, waiting as long
  // as the host takes; the outcome of each.
  using frameWriter = std::function<std::vector<status>(std::span<const std::string>)>;

  struct limits {
    // Waiting bytes above which older titles are dropped for newer ones.
    std::size_t thinAbove = 64 << 10;
    // Waiting bytes of other messages beyond which more are refused.
    std::size_t markLimit = 1 << 20;
  };

  explicit deckOutbox(frameWriter write) : deckOutbox(std::move(write), limits{}) {}
  deckOutbox(frameWriter write, limits l);
  // Writes what still waits, then ends the thread. The program never gets
  // here; it ends without waiting.
  ~deckOutbox() override;
  deckOutbox(const deckOutbox&) = delete;
  deckOutbox& operator=(const deckOutbox&) = delete;

  // Starts the writing thread. Until it runs, and for good when it cannot
  // start (the error says why), messages are written on the sender's thread.
  status start();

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
  void writeLoop();
  void writeNow(std::vector<deckMessage> messages, const failureHandler& failed);
  // Keeps of the titles waiting only the newest for each key.
  void thin() VAREK_REQUIRES(mu_);

  frameWriter write_;
  limits limits_;
  platform::checkedMutex mu_;
  std::condition_variable changed_;
  std::deque<waiting> queue_ VAREK_GUARDED_BY(mu_);
  std::size_t waitingBytes_ VAREK_GUARDED_BY(mu_) = 0;  // of queue_
  // Of the messages in queue_ that are not titles.
  std::size_t markBytes_ VAREK_GUARDED_BY(mu_) = 0;
  // Above this, the queue is thinned: twice what was left the last time,
  // so that a queue that stays long is not walked at every send.
  std::size_t thinAt_ VAREK_GUARDED_BY(mu_);
  std::uint64_t batches_ VAREK_GUARDED_BY(mu_) = 0;
  bool running_ VAREK_GUARDED_BY(mu_) = false;
  bool ending_ VAREK_GUARDED_BY(mu_) = false;
  platform::joinableThread thread_;
};

}  // namespace varek
