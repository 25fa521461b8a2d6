#pragma once

// Fakes of the plugin's links, recording what the plugin does in one journal
// so that tests can check both what happened and in which order.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "companion/after.hpp"
#include "json/writer.hpp"
#include "plugin/plugin.hpp"
#include "plugin/testing/immediate_link.hpp"
#include "threaded_loop.hpp"

namespace varek::testing {

class journal {
 public:
  void add(std::string entry) {
    std::lock_guard lock(mu_);
    entries_.push_back(std::move(entry));
  }
  std::vector<std::string> entries() const {
    std::lock_guard lock(mu_);
    return entries_;
  }
  std::size_t count(std::string_view prefix) const {
    std::lock_guard lock(mu_);
    std::size_t n = 0;
    for (const auto& e : entries_) n += e.starts_with(prefix);
    return n;
  }
  void clear() {
    std::lock_guard lock(mu_);
    entries_.clear();
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::string> entries_;
};

// Stream Deck: every message as the JSON text that would go on the wire;
// one too long for a frame fails as it does on the real connection.
class fakeDeck : public deckConnection {
 public:
  explicit fakeDeck(journal& j) : journal_(j) {}
  void send(std::vector<deckMessage> messages, failureHandler failed) override {
    for (const auto& m : messages) {
      if (failWith)
        failed(error(*failWith));
      else if (m.text.size() > largestMessage)
        failed(error(std::string(tooLarge)));
      else
        journal_.add("sent " + m.text);
    }
  }
  std::optional<std::string> failWith;

 private:
  journal& journal_;
};

// The companion: answers with a state document given as JSON, or fails.
class fakeCompanion : public immediateLink {
 public:
  explicit fakeCompanion(journal& j) : journal_(j) {}
  status fetchState(companionState& state) override {
    journal_.add("fetch");
    std::lock_guard lock(mu_);
    if (stateFails) return error("connection refused");
    return readState(stateJson, state);
  }
  status postAction(const actionRequest& request) override {
    journal_.add("post " + *json::encode(request));
    std::lock_guard lock(mu_);
    if (postFails) return error(*postFails);
    return {};
  }
  void heartbeat() override { journal_.add("heartbeat"); }
  status after(std::chrono::milliseconds delay, std::function<void()> work) override {
    companion::after(timers_.context(), delay, std::move(work));
    return {};
  }
  void tryStartCompanion() override { journal_.add("launch"); }

  void answer(std::string json) {
    std::lock_guard lock(mu_);
    stateJson = std::move(json);
    stateFails = false;
  }
  void goOffline() {
    std::lock_guard lock(mu_);
    stateFails = true;
  }
  void refusePosts(std::string why) {
    std::lock_guard lock(mu_);
    postFails = why.empty() ? std::nullopt : std::optional(std::move(why));
  }

 private:
  journal& journal_;
  std::mutex mu_;
  std::string stateJson = "{}";
  bool stateFails = false;
  std::optional<std::string> postFails;
  // Last: its timers end before the rest goes. Timers run on a loop of
  // their own, as the program's run on its loop.
  testing::threadedLoop timers_;
};

// A plugin wired to the fakes, with lines on standard error journaled too.
struct pluginFixture : ::testing::Test {
  journal log;
  fakeDeck deck{log};
  fakeCompanion companion{log};
  plugin p{deck, companion,
           [this](std::string_view line) { log.add("stderr " + std::string(line)); },
           pluginTiming{std::chrono::milliseconds(1200), std::chrono::milliseconds(2000),
                        std::chrono::milliseconds(1)}};

  static std::string appear(std::string_view context, std::string_view action,
                            std::string_view settings = "{}") {
    return R"({"event":"willAppear","action":")" + std::string(action) + R"(","context":")" +
           std::string(context) + R"(","payload":{"settings":)" + std::string(settings) + "}}";
  }
  static std::string title(std::string_view context, std::string_view jsonTitle) {
    return R"(sent {"context":")" + std::string(context) +
           R"(","event":"setTitle","payload":{"target":0,"title":)" + std::string(jsonTitle) + "}}";
  }
};

}  // namespace varek::testing
