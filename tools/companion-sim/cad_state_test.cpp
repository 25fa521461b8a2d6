/*
 * Checks the simulated CAD from the plugin's side: an action or a scenario step changes the state
 * document, the plugin's decoder reads it, and titleFor gives the text a key would show. One table
 * of accepted actions and one of refusals run through applyAction, each case on its own copy of a
 * starting state. The scenario test instead carries a single state through its steps.
 */
#include "cad_state.hpp"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include "catalogue/catalogue.hpp"
#include "scenario.hpp"

namespace varek::sim {
namespace {

// A fixed time, so that no result depends on the clock.
constexpr std::string_view now = "2024-05-01T14:03:07Z";

// The state as the plugin reads it, through its own decoder.
companionState asPluginSeesIt(const boost::json::object& state) {
  companionState decoded;
  // EXPECT does not stop the test: after a failed decode the title comparison still runs, on
  // whatever was decoded.
  EXPECT_TRUE(decodeState(state, decoded));
  return decoded;
}

boost::json::object withCall() {
  auto state = shiftStartState();
  // Step 1 is the one that brings a call, 24-01873, which the assignment cases need.
  applyShiftStep(state, 1, now);
  return state;
}

// A status of 200 alone would not show that the state changed as the plugin expects, so each case
// also compares a key's title.
TEST(CadStateTest, AppliesEachActionTheWayTheKeysThenShowIt) {
  struct actionCase {
    boost::json::object start;
    std::string request;
    std::string_view key;  // the key whose title shows the outcome
    std::string_view setting;
    std::string wantTitle;
  };
  const auto open = shiftStartState();
  // Some actions appear twice to look at both sides of one change: progress to "on_scene" has to
  // show on the assignment's key and on the unit's. "BUSY" is sent in capitals to go through the
  // match that ignores case.
  const actionCase cases[] = {
      {open, R"({"action":"unit.status","value":"out_of_service"})", actions::unitStatus,
       R"({"status":"out_of_service"})", "✓\nOUT OF SERVICE"},
      {open, R"({"action":"unit.activity","value":"BUSY"})", actions::unitActivity, "{}",
       "✓\nBUSY"},
      {open, R"({"action":"unit.activity.clear"})", actions::unitActivity,
       R"({"activity":"clear"})", "ACTIVITY\nCLEAR ✓"},
      {withCall(), R"({"action":"assignment.progress","value":"on_scene"})",
       actions::assignmentProgress, R"({"status":"on_scene"})", "✓\nON SCENE"},
      {withCall(), R"({"action":"assignment.progress","value":"on_scene"})", actions::unitStatus,
       R"({"status":"on_scene"})", "✓\nON SCENE"},
      {withCall(), R"({"action":"assignment.acknowledge"})", actions::acknowledge, "{}", "ACK\n✓"},
      {withCall(), R"({"action":"assignment.clear"})", actions::currentCall, "{}",
       "NO ACTIVE\nCALL"},
      {withCall(), R"({"action":"assignment.clear"})", actions::unitStatus, "{}", "✓\nAVAILABLE"},
      {open, R"({"action":"emergency.activate","value":"emergency"})", actions::emergency, "{}",
       "CLEAR\nEMERGENCY"},
      {open, R"({"action":"cad.refresh","source":"streamdeck"})", actions::connection, "{}",
       "VAREK\n2A-12"},
      {withCall(), R"({"action":"call.open","target":"current-call"})", actions::currentCall, "{}",
       "24-01873\nTraffic collision"},
      {open, R"({"action":"nav.open","target":"cad-map"})", actions::open,
       R"({"target":"cad-map"})", "OPEN\nCAD MAP"},
  };
  for (const auto& c : cases) {
    // A copy, so the changes of one case cannot reach another that starts from the same state.
    auto state = c.start;
    const auto outcome = applyAction(state, boost::json::parse(c.request), now);
    EXPECT_EQ(outcome.status, 200) << c.request << ": " << outcome.error;
    // Kept in a variable because titleFor is given its address.
    const auto settings = boost::json::parse(c.setting).as_object();
    EXPECT_EQ(titleFor(c.key, &settings, asPluginSeesIt(state)), c.wantTitle) << c.request;
  }
}

TEST(CadStateTest, RefusesWhatTheCadWouldAndChangesNothing) {
  struct refusalCase {
    boost::json::object start;
    std::string request;
    int wantStatus;
    std::string wantError;
  };
  auto signedOut = shiftStartState();
  signedOut["authenticated"] = false;
  auto noUnit = shiftStartState();
  noUnit["selectedUnit"] = nullptr;
  const auto open = shiftStartState();
  // The array and {"action":42} expect the same message, since both fail the check of the
  // request's form before any name is looked up.
  const refusalCase cases[] = {
      {open, R"({"action":"unit.teleport"})", 400, "Unknown action unit.teleport"},
      {open, R"(["unit.status"])", 400,
       R"(An action request is a JSON object with an "action" text)"},
      {open, R"({"action":42})", 400,
       R"(An action request is a JSON object with an "action" text)"},
      {open, R"({"action":"unit.status"})", 400, "unit.status needs a value"},
      {open, R"({"action":"unit.activity","value":"napping"})", 409,
       "Activity napping is not offered in this community"},
      {open, R"({"action":"assignment.progress","value":"en_route"})", 409,
       "Unit 2A-12 has no current call"},
      {open, R"({"action":"call.open","target":"current-call"})", 409,
       "Unit 2A-12 has no current call"},
      {open, R"({"action":"nav.open"})", 400, "nav.open needs a target"},
      {noUnit, R"({"action":"emergency.activate","value":"emergency"})", 409,
       "No unit is selected"},
      {signedOut, R"({"action":"unit.status","value":"available"})", 401,
       "Nobody is signed in to VAREK CAD"},
  };
  for (const auto& c : cases) {
    auto state = c.start;
    const auto outcome = applyAction(state, boost::json::parse(c.request), now);
    EXPECT_EQ(outcome.status, c.wantStatus) << c.request;
    EXPECT_EQ(outcome.error, c.wantError) << c.request;
    // Compares whole documents, so a write made before the refusal would show here.
    EXPECT_EQ(state, c.start) << c.request;
  }
}

TEST(CadStateTest, ARefreshReconnectsEvenWhenSignedOut) {
  auto state = shiftStartState();
  state["authenticated"] = false;
  state["cadConnected"] = false;
  EXPECT_EQ(applyAction(state, boost::json::parse(R"({"action":"cad.refresh"})"), now).status, 200);
  // The link is back but nobody is signed in, so the key shows the session title, not the
  // callsign.
  EXPECT_EQ(titleFor(actions::connection, nullptr, asPluginSeesIt(state)), "CAD\nSESSION");
}

TEST(ScenarioTest, PlaysAShiftThatTheKeysFollow) {
  auto state = shiftStartState();
  struct stepView {
    std::string currentCall, progress, emergency;
  };
  const boost::json::object enRoute{{"status", "en_route"}};
  std::vector<stepView> seen;
  // Two steps past the end check what follows a shift: first no call, then one with the next
  // number, 24-01874.
  for (std::size_t step = 0; step < shiftSteps + 2; ++step) {
    applyShiftStep(state, step, now);
    const auto plugin = asPluginSeesIt(state);
    seen.push_back({titleFor(actions::currentCall, nullptr, plugin),
                    titleFor(actions::assignmentProgress, &enRoute, plugin),
                    titleFor(actions::emergency, nullptr, plugin)});
  }
  // One title per step, index for index; the loop below runs to seen's size, so this needs at
  // least shiftSteps + 2 entries.
  const std::vector<std::string> calls{"NO ACTIVE\nCALL",
                                       "24-01873\nTraffic collision",
                                       "24-01873\nTraffic collision",
                                       "24-01873\nTraffic collision",
                                       "24-01873\nTraffic collision",
                                       "24-01873\nTraffic collision",
                                       "NO ACTIVE\nCALL",
                                       "NO ACTIVE\nCALL",
                                       "24-01874\nTraffic collision"};
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i].currentCall, calls[i]) << i;
  // The tick shows while the assignment is en route and is gone once step 3 has moved it on.
  EXPECT_EQ(seen[2].progress, "✓\nEN ROUTE");
  EXPECT_EQ(seen[3].progress, "EN ROUTE");
  EXPECT_EQ(seen[4].emergency, "CLEAR\nEMERGENCY");
  EXPECT_EQ(seen[5].emergency, "EMERGENCY");
}

}  // namespace
}  // namespace varek::sim
