/*
 * Drives the simulator through handle, as a server would, and checks each answer together with the
 * state and counters it leaves behind. Every test builds its own simulator, so nothing carries
 * over from one to the next. Within a test the order matters, because requests use up misbehaviour
 * counts and change the state that later checks look at. Delays and hangs are only read from the
 * plan, so no test waits for them.
 */
#include "simulator.hpp"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include "cad_state.hpp"
#include "json/reader.hpp"

namespace varek::sim {
namespace {

// Passed in place of a clock reading, so each run hands the simulator the same time.
constexpr std::string_view now = "2024-05-01T14:03:07Z";
constexpr std::string_view busy = R"({"action":"unit.activity","value":"busy"})";

// Leaves the other fields at their defaults, which the tests below rely on to cover several routes
// and requests.
misbehaviour withBody(bodyShape shape) {
  misbehaviour m;
  m.body = shape;
  return m;
}

// The activity need not be an object, so that is checked before its code is read. A state without
// currentActivity makes at throw and fails the test.
bool isBusy(const simulator& sim) {
  const auto& activity = sim.state().at("currentActivity");
  return activity.is_object() && activity.at("code") == "busy";
}

TEST(SimulatorTest, ServesTheStateAppliesActionsAndCountsHeartbeats) {
  simulator sim(shiftStartState());
  auto state = sim.handle("GET", "/v1/state", "", now);
  EXPECT_EQ(state.status, 200);
  // Compares parsed values, so member order and spacing in the text do not matter.
  EXPECT_EQ(boost::json::parse(state.body), sim.state());

  EXPECT_EQ(sim.handle("POST", "/v1/actions", busy, now).status, 200);
  EXPECT_TRUE(isBusy(sim));

  auto unknown = sim.handle("POST", "/v1/actions", R"({"action":"unit.teleport"})", now);
  EXPECT_EQ(unknown.status, 400);
  EXPECT_EQ(unknown.body, R"({"error":"Unknown action unit.teleport"})");
  EXPECT_EQ(sim.handle("POST", "/v1/actions", "{not json", now).status, 400);

  EXPECT_EQ(sim.handle("POST", "/v1/streamdeck/heartbeat", R"({"version":"0.1.2"})", now).status,
            200);
  EXPECT_EQ(sim.counters().heartbeats, 1u);
  EXPECT_EQ(sim.counters().lastHeartbeatVersion, "0.1.2");
  EXPECT_EQ(sim.counters().stateRequests, 1u);
  // Three action requests were posted, but the unknown one and the malformed one do not count.
  EXPECT_EQ(sim.counters().actions, 1u);

  // A known path with the wrong method gives 405, an unknown path 404.
  EXPECT_EQ(sim.handle("GET", "/v1/actions", "", now).status, 405);
  EXPECT_EQ(sim.handle("GET", "/v2/state", "", now).status, 404);
}

TEST(SimulatorTest, MisbehavesOnTheChosenRouteForTheChosenCount) {
  simulator sim(shiftStartState());
  const auto control =
      sim.handle("POST", "/sim/misbehave",
                 R"({"on":"actions","refuse":503,"error":"CAD offline","count":2})", now);
  ASSERT_EQ(control.status, 200) << control.body;

  // Must not use up the count of 2, or the second refusal in the loop would not come.
  EXPECT_EQ(sim.handle("GET", "/v1/state", "", now).status, 200);  // another route
  for (int i = 0; i < 2; ++i) {
    const auto refused = sim.handle("POST", "/v1/actions", busy, now);
    EXPECT_EQ(refused.status, 503);
    EXPECT_EQ(refused.body, R"({"error":"CAD offline"})");
    EXPECT_FALSE(isBusy(sim));  // a refused action is not applied
  }
  // The third action request finds the count spent and goes through.
  EXPECT_EQ(sim.handle("POST", "/v1/actions", busy, now).status, 200);
  EXPECT_TRUE(isBusy(sim));
}

TEST(SimulatorTest, PlansBytesForIdleConnectionsAfterTheChosenAnswersOnly) {
  simulator sim(shiftStartState());
  ASSERT_EQ(
      sim.handle("POST", "/sim/misbehave", R"({"on":"state","idleTimeoutMs":300,"count":1})", now)
          .status,
      200);
  // If the heartbeat used up the count of 1, the state request after it would plan nothing.
  EXPECT_EQ(sim.handle("POST", "/v1/streamdeck/heartbeat", "{}", now).whenIdle,
            idleSend::nothing);  // another route
  const auto closing = sim.handle("GET", "/v1/state", "", now);
  EXPECT_EQ(closing.status, 200);
  EXPECT_EQ(boost::json::parse(closing.body), sim.state());  // the answer itself is sound
  EXPECT_EQ(closing.whenIdle, idleSend::timeout);
  EXPECT_EQ(closing.idleAfter, std::chrono::milliseconds(300));
  EXPECT_EQ(sim.handle("GET", "/v1/state", "", now).whenIdle, idleSend::nothing);  // count spent

  // Without "on" and "count" it covers the actions route too and is still active when the stats
  // are read below. A wait of 0 is valid; whenIdle alone tells whether anything follows the
  // answer.
  ASSERT_EQ(sim.handle("POST", "/sim/misbehave", R"({"idleRepeatMs":0})", now).status, 200);
  const auto repeating = sim.handle("POST", "/v1/actions", busy, now);
  EXPECT_EQ(repeating.whenIdle, idleSend::repeat);
  EXPECT_EQ(repeating.idleAfter, std::chrono::milliseconds(0));
  EXPECT_TRUE(isBusy(sim));  // the action applied all the same

  // The simulator only plans the extra bytes, so the counter moves when the sender reports them.
  sim.idleSent();
  const auto stats = boost::json::parse(sim.handle("GET", "/sim/stats", "", now).body);
  EXPECT_EQ(stats.at("idleSends"), 1);
  EXPECT_EQ(stats.at("misbehaving"), true);
}

TEST(SimulatorTest, ShapesAnswersThatThePluginCannotRead) {
  simulator sim(shiftStartState());
  // 2 * 1024 * 1024 bytes; the oversized body has to be longer than this.
  const std::size_t readLimit = 2'097'152;

  sim.misbehave(withBody(bodyShape::oversized));
  const auto oversized = sim.handle("GET", "/v1/state", "", now);
  EXPECT_GT(oversized.body.size(), readLimit);
  EXPECT_TRUE(json::parseWhole(oversized.body).has_value());  // whole, it is a fine document
  // Cut at the limit, the same body must not yield even a first document.
  EXPECT_FALSE(json::parseFirst(std::string_view(oversized.body).substr(0, readLimit)));

  sim.misbehave(withBody(bodyShape::broken));
  EXPECT_FALSE(json::parseFirst(sim.handle("GET", "/v1/state", "", now).body));
  EXPECT_FALSE(json::parseFirst(sim.handle("POST", "/v1/streamdeck/heartbeat", "{}", now).body));

  // Both settings must reach the plan side by side; neither cancels the other.
  misbehaviour lateAndNever;
  lateAndNever.delay = std::chrono::milliseconds(250);
  lateAndNever.hang = true;
  sim.misbehave(lateAndNever);
  const auto hanging = sim.handle("GET", "/v1/state", "", now);
  EXPECT_TRUE(hanging.hang);
  EXPECT_EQ(hanging.delay, std::chrono::milliseconds(250));

  EXPECT_EQ(sim.handle("POST", "/sim/behave", "", now).status, 200);
  EXPECT_FALSE(sim.handle("GET", "/v1/state", "", now).hang);
}

TEST(SimulatorTest, ControlRequestsAreCheckedAndResetRestoresTheStart) {
  simulator sim(shiftStartState());
  // Each entry breaks one rule: a status given as text, an unknown route, an unknown shape, a
  // negative delay, an unknown key, both idle modes at once, a negative idle time, an array, and
  // text that is not JSON.
  for (const std::string_view bad :
       {R"({"refuse":"503"})", R"({"on":"everything"})", R"({"body":"huge"})", R"({"delayMs":-1})",
        R"({"colour":1})", R"({"idleTimeoutMs":300,"idleRepeatMs":300})", R"({"idleRepeatMs":-5})",
        "[]", "not json"})
    EXPECT_EQ(sim.handle("POST", "/sim/misbehave", bad, now).status, 400) << bad;

  EXPECT_EQ(sim.handle("POST", "/sim/state", R"({"authenticated":false})", now).status, 200);
  EXPECT_EQ(sim.state(), boost::json::parse(R"({"authenticated":false})"));
  EXPECT_EQ(sim.handle("POST", "/sim/state", "[1]", now).status, 400);

  // Together with the replaced state above, this gives the reset both a foreign document and an
  // advanced step to undo.
  const auto step = sim.handle("POST", "/sim/scenario/next", "", now);
  EXPECT_EQ(step.status, 200);
  EXPECT_EQ(sim.handle("POST", "/sim/reset", "", now).status, 200);
  // Holds only as long as shiftStartState builds an equal document on each call.
  EXPECT_EQ(sim.state(), shiftStartState());
  EXPECT_EQ(sim.counters().stateRequests, 0u);

  const auto stats = boost::json::parse(sim.handle("GET", "/sim/stats", "", now).body);
  EXPECT_EQ(stats.at("heartbeats"), 0);
  EXPECT_EQ(stats.at("shiftStep"), 0);
}

}  // namespace
}  // namespace varek::sim
