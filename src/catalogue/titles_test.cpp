/*
 * Checks the button text that titleFor gives for an action, its settings and a companion state,
 * comparing whole strings with the line break and check mark included. Each TitleFor test passes a
 * table of rows to expectTitles, which builds the state from its JSON text and compares one title
 * per row. The last test calls label directly, for the wording that titles fall back on. Rows
 * share nothing but constant texts, so their order does not matter.
 */
#include <gtest/gtest.h>

#include "catalogue_fixture.hpp"

namespace varek {
namespace {

using testing::settingsOf;
using testing::stateOf;

struct titleCase {
  std::string_view action;
  // Rows write plain text here, so settingsOf has to stay implicitly constructible from it. With
  // "absent" the rows expect an action's default, such as AVAILABLE for unitStatus or MDT for
  // open.
  settingsOf settings;
  // Kept as JSON text until the comparison, so that a failure can print it.
  std::string_view state;
  std::string_view title;
};

void expectTitles(std::initializer_list<titleCase> rows) {
  // EXPECT_EQ lets the remaining rows run after a mismatch. The message leaves out the settings,
  // so rows that differ only there are told apart by their titles.
  for (const auto& r : rows)
    EXPECT_EQ(titleFor(r.action, r.settings.get(), stateOf(r.state)), r.title)
        << r.action << " with state " << r.state;
}

constexpr std::string_view unitAvailable = R"({"selectedUnit":{"status":"available"}})";
// Both conditions hold at once: busy is the current activity, yet the loaded definitions lack it.
// Rows using this show that UNAVAILABLE then takes the place of the check mark.
constexpr std::string_view noBusyDefined =
    R"({"activityDefinitionsLoaded":true,"activityDefinitions":[{"code":"lunch"}],
        "currentActivity":{"code":"busy"}})";

// A missing, blank or non-string status falls back to available. The check mark needs an exact
// match with the unit's status, so "Available" in the state leaves the title unmarked although
// both spellings give the same label.
TEST(TitleFor, UnitStatus) {
  expectTitles({
      {actions::unitStatus, R"({"status":"available"})", unitAvailable, "✓\nAVAILABLE"},
      {actions::unitStatus, R"({"status":"   "})", unitAvailable, "✓\nAVAILABLE"},
      {actions::unitStatus, R"({"status":5})", unitAvailable, "✓\nAVAILABLE"},
      {actions::unitStatus, "absent", unitAvailable, "✓\nAVAILABLE"},
      {actions::unitStatus, "absent", R"({"selectedUnit":{"status":"Available"}})", "AVAILABLE"},
      {actions::unitStatus, "absent", "{}", "AVAILABLE"},
      // Surrounding white space is kept: no table row, fallback label, exact marking.
      {actions::unitStatus, R"({"status":" en_route "})",
       R"({"selectedUnit":{"status":"en_route"}})", " EN ROUTE "},
      {actions::unitStatus, R"({"status":" en_route "})",
       R"({"selectedUnit":{"status":" en_route "}})", "✓\n EN ROUTE "},
      // The legacy busy status follows the current activity, not the unit's status.
      {actions::unitStatus, R"({"status":"busy"})", noBusyDefined, "BUSY\nUNAVAILABLE"},
      {actions::unitStatus, R"({"status":"busy"})",
       R"({"currentActivity":{"code":"BUSY"},"selectedUnit":{"status":"available"}})", "✓\nBUSY"},
      {actions::unitStatus, R"({"status":"busy"})", R"({"selectedUnit":{"status":"busy"}})",
       "BUSY"},
      {actions::unitStatus, R"({"status":"busy"})",
       R"({"activityDefinitionsLoaded":true,"activityDefinitions":[{"code":"Busy"}]})", "BUSY"},
      // "Busy" is an ordinary status.
      {actions::unitStatus, R"({"status":"Busy"})", noBusyDefined, "BUSY"},
      {actions::unitStatus, R"({"status":"Busy"})", R"({"selectedUnit":{"status":"Busy"}})",
       "✓\nBUSY"},
  });
}

// Activity codes match whatever their letter case, unlike unit statuses: ON_SCENE is marked for
// on_scene. Clear is marked when there is no current activity, and an empty currentActivity object
// already counts as one. Definitions that have not been loaded never make busy unavailable.
TEST(TitleFor, UnitActivity) {
  expectTitles({
      {actions::unitActivity, R"({"activity":"clear"})", "{}", "ACTIVITY\nCLEAR ✓"},
      {actions::unitActivity, R"({"activity":"clear"})", R"({"currentActivity":{}})",
       "CLEAR\nACTIVITY"},
      {actions::unitActivity, "absent", noBusyDefined, "BUSY\nUNAVAILABLE"},
      {actions::unitActivity, "absent", R"({"activityDefinitionsLoaded":false})", "BUSY"},
      {actions::unitActivity, "absent", R"({"currentActivity":{"code":"busy"}})", "✓\nBUSY"},
      {actions::unitActivity, R"({"activity":"ON_SCENE"})",
       R"({"currentActivity":{"code":"on_scene"}})", "✓\nON SCENE"},
      {actions::unitActivity, R"({"activity":"lunch_break"})", "{}", "LUNCH BREAK"},
      // Folding beyond ASCII: the long s and the Kelvin sign.
      {actions::unitActivity, R"({"activity":"\u017Fic"})", R"({"currentActivity":{"code":"SIC"}})",
       "✓\nSIC"},
      {actions::unitActivity, R"({"activity":"\u212Aitchen"})",
       R"({"currentActivity":{"code":"kitchen"}})", "✓\n\u212AITCHEN"},
  });
}

// Progress is marked on an exact status only, so EN_ROUTE stays unmarked against en_route. A call
// still needs acknowledging while its status is missing or exactly "assigned" and acknowledgedAt
// is null or missing; an empty string or false there already counts as acknowledged. The callsign
// line holds 12 characters: 12 letters fit, while 13 become the first 11 and an ellipsis.
TEST(TitleFor, AssignmentProgressAcknowledgeAndClear) {
  constexpr std::string_view enRoute = R"({"currentAssignment":{"assignmentStatus":"en_route"}})";
  expectTitles({
      {actions::assignmentProgress, "absent", enRoute, "✓\nEN ROUTE"},
      {actions::assignmentProgress, "absent", "{}", "EN ROUTE"},
      {actions::assignmentProgress, R"({"status":"on_scene"})", enRoute, "ON SCENE"},
      {actions::assignmentProgress, R"({"status":"EN_ROUTE"})", enRoute, "EN ROUTE"},
      {actions::acknowledge, "absent", "{}", "NO\nCALL"},
      {actions::acknowledge, "absent", R"({"currentAssignment":{}})", "ACK\nCALL"},
      {actions::acknowledge, "absent", R"({"currentAssignment":{"assignmentStatus":"assigned"}})",
       "ACK\nCALL"},
      {actions::acknowledge, "absent", R"({"currentAssignment":{"assignmentStatus":"Assigned"}})",
       "ACK\n✓"},
      {actions::acknowledge, "absent", R"({"currentAssignment":{"acknowledgedAt":""}})", "ACK\n✓"},
      {actions::acknowledge, "absent", R"({"currentAssignment":{"acknowledgedAt":false}})",
       "ACK\n✓"},
      {actions::acknowledge, "absent", R"({"currentAssignment":{"acknowledgedAt":null}})",
       "ACK\nCALL"},
      {actions::clearCall, "absent", "{}", "NO\nCALL"},
      {actions::clearCall, "absent", R"({"currentAssignment":{}})", "CLEAR\nUNIT"},
      {actions::clearCall, "absent",
       R"({"currentAssignment":{},"selectedUnit":{"callsign":"ABCDEFGHIJKL"}})",
       "CLEAR\nABCDEFGHIJKL"},
      {actions::clearCall, "absent",
       R"({"currentAssignment":{},"selectedUnit":{"callsign":"ABCDEFGHIJKLM"}})",
       "CLEAR\nABCDEFGHIJK…"},
  });
}

TEST(TitleFor, ConnectionAndCurrentCall) {
  expectTitles({
      {actions::connection, "absent", R"({"authenticated":true})", "VAREK\nONLINE"},
      {actions::connection, "absent", R"({"authenticated":true,"selectedUnit":{"callsign":""}})",
       "VAREK\nONLINE"},
      {actions::connection, "absent",
       R"({"authenticated":true,"selectedUnit":{"callsign":"  2A-12 "}})", "VAREK\n2A-12"},
      {actions::connection, "absent",
       R"({"authenticated":true,"selectedUnit":{"callsign":"ÅÄÖÅÄÖÅÄÖÅÄÖ"}})",
       "VAREK\nÅÄÖÅÄÖÅÄÖÅÄÖ"},
      {actions::connection, "absent",
       R"({"authenticated":true,"selectedUnit":{"callsign":"ÅÄÖÅÄÖÅÄÖÅÄÖÅ"}})",
       "VAREK\nÅÄÖÅÄÖÅÄÖÅÄ…"},
      {actions::connection, "absent", R"({"authenticated":true,"cadConnected":true})",
       "VAREK\nONLINE"},
      {actions::connection, "absent", R"({"cadConnected":true,"selectedUnit":{"callsign":"X"}})",
       "CAD\nSESSION"},
      {actions::connection, "absent", "{}", "COMPANION\nOFFLINE"},
      {actions::currentCall, "absent", "{}", "NO ACTIVE\nCALL"},
      {actions::currentCall, "absent", R"({"currentAssignment":{}})", "CALL\nACTIVE"},
      {actions::currentCall, "absent",
       R"({"currentAssignment":{"callNumber":"24-1","type":"FIRE"}})", "24-1\nFIRE"},
      {actions::currentCall, "absent",
       R"({"currentAssignment":{"number":"7","callNumber":"24-1"}})", "7\nACTIVE"},
      {actions::currentCall, "absent",
       R"({"currentAssignment":{"number":"   ","callNumber":"24-1"}})", "\nACTIVE"},
      {actions::currentCall, "absent",
       R"({"currentAssignment":{"number":"1234567890123456","type":"123456789012345678"}})",
       "1234567890123456\n123456789012345678"},
      {actions::currentCall, "absent",
       R"({"currentAssignment":{"number":"12345678901234567","type":"1234567890123456789"}})",
       "123456789012345…\n12345678901234567…"},
  });
}

// An emergency state other than "none" turns the title into CLEAR with that state's label, whose
// surrounding spaces stay, even non-ASCII ones. In the fallback label underscores become spaces,
// hyphens stay, and ß is not widened to SS. Action names match exactly, so a trailing space or
// capitals give the same VAREK as an empty name.
TEST(TitleFor, EmergencyOpenAndUnknown) {
  expectTitles({
      {actions::emergency, "absent", "{}", "EMERGENCY"},
      {actions::emergency, "absent", R"({"selectedUnit":{"emergencyState":"none"}})", "EMERGENCY"},
      {actions::emergency, "absent", R"({"selectedUnit":{"emergencyState":"emergency"}})",
       "CLEAR\nEMERGENCY"},
      {actions::emergency, "absent", R"({"selectedUnit":{"emergencyState":" MAYDAY "}})",
       "CLEAR\n MAYDAY "},
      {actions::emergency, "absent", R"({"selectedUnit":{"emergencyState":"OFFICER_DOWN"}})",
       "CLEAR\nOFFICER DOWN"},
      {actions::emergency, "absent", R"({"selectedUnit":{"emergencyState":"\u00A0mayday\u3000"}})",
       "CLEAR\n\u00A0MAYDAY\u3000"},
      {actions::open, "absent", "{}", "OPEN\nMDT"},
      {actions::open, R"({"target":"cad-fireems"})", "{}", "OPEN\nFIRE / EMS"},
      {actions::open, R"({"target":"call_history"})", "{}", "OPEN\nCALL HISTORY"},
      {actions::open, R"({"target":"CALL-LOG"})", "{}", "OPEN\nCALL-LOG"},
      {actions::open, R"({"target":"straße_é"})", "{}", "OPEN\nSTRAßE É"},
      {"com.varek.cad.open ", "absent", "{}", "VAREK"},
      {"COM.VAREK.CAD.OPEN", "absent", "{}", "VAREK"},
      {"", "absent", "{}", "VAREK"},
  });
}

// The table is looked up by exact key: "status" finds UNIT STATUS, while "Status" misses and is
// merely upper-cased. The fallback also upper-cases letters beyond ASCII, as σ shows.
TEST(Label, TableThenFallback) {
  EXPECT_EQ(label("status"), "UNIT STATUS");
  EXPECT_EQ(label("clear"), "CLEAR ACTIVITY");
  EXPECT_EQ(label("out_of_service"), "OUT OF SERVICE");
  EXPECT_EQ(label("Status"), "STATUS");
  EXPECT_EQ(label(" mdt"), " MDT");
  EXPECT_EQ(label("σ_x"), "Σ X");
}

}  // namespace
}  // namespace varek
