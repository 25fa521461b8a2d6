// A companion that speaks on kept-alive connections while they are idle, as
// some HTTP servers do: what it sent there never reaches a key.

#include <string>
#include <vector>

#include "e2e_fixture.hpp"

namespace varek::e2e {
namespace {

using IdleConnections = endToEnd;

const std::string online = "VAREK\n2A-12";

sim::misbehaviour whenIdleFor300ms(sim::idleSend what) {
  sim::misbehaviour m;
  m.whenIdle = what;
  m.idleAfter = 300ms;
  return m;
}

// Each refresh and heartbeat finds the connection it kept answered with a
// 408 and closed; a state read taken from those bytes would show the key
// offline and start the companion.
TEST_F(IdleConnections, A408AndACloseOnAnIdleConnectionNeverShowTheCompanionOffline) {
  ASSERT_NO_FATAL_FAILURE(startCompanion());
  misbehave(whenIdleFor300ms(sim::idleSend::timeout));
  ASSERT_NO_FATAL_FAILURE(launch());
  send("willAppear", "C", "com.varek.cad.connection");
  // About 8 s of refreshes, at one every 1.2 s.
  ASSERT_TRUE(eventually([&] { return count("setTitle", "C") >= 7; }, 60s));
  const auto titles = titlesOf("C");
  EXPECT_EQ(titles, std::vector<std::string>(titles.size(), online));
  // The plugin kept its connections, and the companion ended them.
  EXPECT_GE(counters().idleSends, 3u);
  closeAndExpectQuietExit();
}

boost::json::object withCallsign(std::string_view callsign) {
  auto state = sim::shiftStartState();
  state["selectedUnit"].as_object()["callsign"] = callsign;
  return state;
}

// Each answer comes once more on its idle connection: a read that took it
// for its own answer would show the state one answer late.
TEST_F(IdleConnections, TitlesFollowAStateChangeAtOnceWhenAnswersComeTwice) {
  ASSERT_NO_FATAL_FAILURE(startCompanion());
  misbehave(whenIdleFor300ms(sim::idleSend::repeat));
  ASSERT_NO_FATAL_FAILURE(launch());
  send("willAppear", "C", "com.varek.cad.connection");
  ASSERT_TRUE(titleBecomes("C", online));
  for (const std::string callsign : {"3B-07", "4C-21", "5D-33"}) {
    // The state changes between two refreshes: when every state read
    // answered so far has brought its title, the next title comes from a
    // read answered after the change.
    std::size_t before = 0;
    ASSERT_TRUE(eventually([&] {
      before = count("setTitle", "C");
      return companion->withSimulator([&](sim::simulator& s) {
        if (s.counters().stateRequests != before) return false;
        s.handle("POST", "/sim/state", boost::json::serialize(withCallsign(callsign)),
                 sim::utcNow());
        return true;
      });
    }));
    ASSERT_TRUE(eventually([&] { return count("setTitle", "C") >= before + 2; }));
    const auto titles = titlesOf("C");
    EXPECT_EQ(std::vector<std::string>(titles.begin() + static_cast<std::ptrdiff_t>(before),
                                       titles.end()),
              std::vector<std::string>(titles.size() - before, "VAREK\n" + callsign));
  }
  EXPECT_GE(counters().idleSends, 3u);
  closeAndExpectQuietExit();
}

}  // namespace
}  // namespace varek::e2e
