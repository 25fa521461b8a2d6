#pragma once

// One plugin run against the test peers: the Beast WebSocket host playing
// Stream Deck on a free port, and the companion simulator on the companion's
// fixed port 17891 (so these tests never run side by side).

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <memory>
#include <thread>

#include "cad_state.hpp"
#include "plugin_process.hpp"
#include "running_companion.hpp"
#include "simulator.hpp"
#include "ws_peer.hpp"

namespace varek::e2e {

using namespace std::chrono_literals;
using support::pluginProcess;

constexpr auto generous = 10s;

// The context of the i-th key of a page: "K0", "K1", …
inline std::string keyContext(int i) {
  std::string context = "K";
  context += std::to_string(i);
  return context;
}

struct endToEnd : ::testing::Test {
  std::unique_ptr<support::runningCompanion> companion;
  std::unique_ptr<peers::wsPeer> deck;
  std::unique_ptr<pluginProcess> plugin;
  peers::wsPeerOptions deckOptions;

  void TearDown() override {
    plugin.reset();
    companion.reset();
  }

  void startCompanion(boost::json::object state = sim::shiftStartState()) {
    auto started = support::runningCompanion::start(std::move(state));
    ASSERT_TRUE(started.has_value()) << started.error().text();
    companion = std::move(*started);
  }

  sim::simCounters counters() { return companion->counters(); }

  void misbehave(sim::misbehaviour m) { companion->misbehave(std::move(m)); }

  static sim::misbehaviour refusing(sim::route on, int status, std::string text = "") {
    sim::misbehaviour m;
    m.only = on;
    m.refuseStatus = status;
    m.errorText = std::move(text);
    return m;
  }

  void setState(std::string_view json) {
    auto state = boost::json::parse(json).as_object();
    companion->withSimulator([&](sim::simulator& s) {
      s.handle("POST", "/sim/state", boost::json::serialize(state), "2026-12-15T00:00:00Z");
    });
  }

  // Starts the plugin against the deck and waits for its registration.
  void launch(const std::map<std::string, std::string>& environment = {}) {
    auto started = peers::wsPeer::start(deckOptions);
    ASSERT_TRUE(started.has_value()) << started.error().text();
    deck = std::move(*started);
    plugin =
        std::make_unique<pluginProcess>(deck->portText(), "UUID-1", "registerPlugin", environment);
    ASSERT_TRUE(deck->waitMessages(1, generous)) << plugin->standardError();
  }

  void send(std::string_view event, std::string_view context, std::string_view action,
            std::string_view settings = "null", std::chrono::milliseconds limit = generous) {
    ASSERT_TRUE(deck->sendText(R"({"event":")" + std::string(event) + R"(","action":")" +
                                   std::string(action) + R"(","context":")" + std::string(context) +
                                   R"(","payload":{"settings":)" + std::string(settings) + "}}",
                               limit));
  }

  // Messages from the plugin after the registration, parsed.
  std::vector<boost::json::object> received() const {
    std::vector<boost::json::object> out;
    const auto messages = deck->messages();
    for (std::size_t i = 1; i < messages.size(); ++i)
      out.push_back(boost::json::parse(messages[i]).as_object());
    return out;
  }

  std::vector<std::string> titlesOf(std::string_view context) const {
    std::vector<std::string> titles;
    for (const auto& m : received())
      if (m.at("event").as_string() == "setTitle" && m.at("context").as_string() == context)
        titles.emplace_back(m.at("payload").at("title").as_string());
    return titles;
  }

  std::size_t count(std::string_view event, std::string_view context) const {
    std::size_t n = 0;
    for (const auto& m : received())
      n += m.at("event").as_string() == event && m.at("context").as_string() == context;
    return n;
  }

  // Waits until check() holds, looking again every 20 ms.
  template <class Check>
  bool eventually(Check check, std::chrono::milliseconds limit = generous) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!check()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(20ms);
    }
    return true;
  }

  bool titleBecomes(std::string_view context, std::string_view title) {
    return eventually([&] {
      const auto titles = titlesOf(context);
      return !titles.empty() && titles.back() == title;
    });
  }

  // Ends the run the way Stream Deck does and checks that the plugin leaves
  // quietly with status 0.
  void closeAndExpectQuietExit() {
    ASSERT_TRUE(deck->sendClose(1000, "", generous));
    EXPECT_EQ(plugin->waitForExit(generous), 0);
    EXPECT_EQ(plugin->standardError(), "");
  }
};

}  // namespace varek::e2e
