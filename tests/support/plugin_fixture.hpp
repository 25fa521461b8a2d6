#pragma once

// Fakes of the plugin's links, recording what the plugin does in one journal
// so that tests can check both what happened and in which order.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "companion/after.hpp"
#include "immediate_link.hpp"
#include "json/writer.hpp"
#include "plugin/plugin.hpp"

namespace varek::testing {

class journal {
 public:
  void add(std::string entry) { entries_.push_back(std::move(entry)); }
  std::vector<std::string> entries() const { return entries_; }
  std::size_t count(std::string_view prefix) const {
    std::size_t n = 0;
    for (const auto& e : entries_) n += e.starts_with(prefix);
    return n;
  }
  void clear() { entries_.clear(); }

 private:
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
  fakeCompanion(journal& j, boost::asio::io_context& loop) : journal_(j), loop_(loop) {}
  status fetchState(companionState& state) override {
    journal_.add("fetch");
    if (stateFails) return error("connection refused");
    return readState(stateJson, state);
  }
  status postAction(const actionRequest& request) override {
    journal_.add("post " + *json::encode(request));
    if (postFails) return error(*postFails);
    return {};
  }
  void heartbeat() override { journal_.add("heartbeat"); }
  status after(std::chrono::milliseconds delay, std::function<void()> work) override {
    // On the test's loop, as the program's timers run on its loop.
    companion::after(loop_, delay, std::move(work));
    return {};
  }
  void tryStartCompanion() override { journal_.add("launch"); }

  void answer(std::string json) {
    stateJson = std::move(json);
    stateFails = false;
  }
  void goOffline() { stateFails = true; }
  void refusePosts(std::string why) {
    postFails = why.empty() ? std::nullopt : std::optional(std::move(why));
  }

 private:
  journal& journal_;
  boost::asio::io_context& loop_;
  std::string stateJson = "{}";
  bool stateFails = false;
  std::optional<std::string> postFails;
};

// One key's title sent on its own, as a refresh sends each of its titles.
inline void sendTitle(plugin& p, std::string_view context, std::string_view title) {
  std::vector<deckMessage> one;
  one.push_back({titleText(context, title), std::string(context)});
  p.sendAll(std::move(one));
}

// A plugin wired to the fakes, with lines on standard error journaled too.
struct pluginFixture : ::testing::Test {
  boost::asio::io_context loop;
  journal log;
  fakeDeck deck{log};
  fakeCompanion companion{log, loop};
  plugin p{deck, companion,
           [this](std::string_view line) { log.add("stderr " + std::string(line)); },
           pluginTiming{std::chrono::milliseconds(1200), std::chrono::milliseconds(2000),
                        std::chrono::milliseconds(1)}};

  // Runs the loop until no timer is left: every press, and the refresh
  // after it, has ended.
  void settle() {
    loop.restart();
    loop.run();
  }

  // One message from Stream Deck, and then what it set going.
  void deliver(std::string_view message) {
    p.handle(message);
    settle();
  }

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
