/*
 * Pins down what a key press asks of the companion and when a unit may go busy. Each request case
 * builds settings and a state from JSON text, passes them through actionFor and compares the
 * encoded result with the exact text expected. The busy cases need just a state, which they give
 * to busyEnabled. No case depends on another.
 */
#include <gtest/gtest.h>

#include "catalogue_fixture.hpp"

namespace varek {
namespace {

using testing::settingsOf;
using testing::stateOf;

// Every kind of request, with the exact JSON the companion receives.
TEST(ActionFor, RequestsAndTheirJson) {
  struct row {
    std::string_view action;
    settingsOf settings;
    // JSON text of the companion's state; in these rows it only matters to the emergency key,
    // which picks between activate and clear by it.
    std::string_view state;
    std::string_view json;
  };
  // A setting that is missing or not a string, such as {"status":7}, falls back to the key's
  // default. Text that is used goes out untrimmed, and only the exact "busy" turns a status into
  // an activity: "Busy" stays a unit.status. The emergency state is read more loosely: "
  // Officer_Down" counts despite its space and capitals.
  const row rows[] = {
      {actions::connection, "absent", "{}", R"({"action":"cad.refresh","source":"streamdeck"})"},
      {actions::unitStatus, "absent", "{}",
       R"({"action":"unit.status","value":"available","source":"streamdeck"})"},
      {actions::unitStatus, R"({"status":7})", "{}",
       R"({"action":"unit.status","value":"available","source":"streamdeck"})"},
      {actions::unitStatus, R"({"status":" en_route "})", "{}",
       R"({"action":"unit.status","value":" en_route ","source":"streamdeck"})"},
      {actions::unitStatus, R"({"status":"busy"})", "{}",
       R"({"action":"unit.activity","value":"busy","source":"streamdeck"})"},
      {actions::unitStatus, R"({"status":"Busy"})", "{}",
       R"({"action":"unit.status","value":"Busy","source":"streamdeck"})"},
      {actions::unitActivity, "absent", "{}",
       R"({"action":"unit.activity","value":"busy","source":"streamdeck"})"},
      {actions::unitActivity, R"({"activity":"clear"})", "{}",
       R"({"action":"unit.activity.clear","source":"streamdeck"})"},
      {actions::unitActivity, R"({"activity":"<b>&"})", "{}",
       R"({"action":"unit.activity","value":"\u003cb\u003e\u0026","source":"streamdeck"})"},
      {actions::assignmentProgress, "absent", "{}",
       R"({"action":"assignment.progress","value":"en_route","source":"streamdeck"})"},
      {actions::acknowledge, "absent", "{}",
       R"({"action":"assignment.acknowledge","source":"streamdeck"})"},
      {actions::currentCall, "absent", "{}",
       R"({"action":"call.open","target":"current-call","source":"streamdeck"})"},
      {actions::clearCall, "absent", "{}",
       R"({"action":"assignment.clear","source":"streamdeck"})"},
      {actions::emergency, "absent", "{}",
       R"({"action":"emergency.activate","value":"emergency","source":"streamdeck"})"},
      {actions::emergency, "absent", R"({"selectedUnit":{"emergencyState":"no"}})",
       R"({"action":"emergency.activate","value":"emergency","source":"streamdeck"})"},
      {actions::emergency, "absent", R"({"selectedUnit":{"emergencyState":" Officer_Down"}})",
       R"({"action":"emergency.clear","source":"streamdeck"})"},
      {actions::open, "absent", "{}",
       R"({"action":"nav.open","target":"mdt","source":"streamdeck"})"},
      {actions::open, R"({"target":"cad-map"})", "{}",
       R"({"action":"nav.open","target":"cad-map","source":"streamdeck"})"},
  };
  for (const auto& r : rows) {
    const auto request = actionFor(r.action, r.settings.get(), stateOf(r.state));
    // ASSERT leaves the test at the first refused row, because the next line dereferences the
    // request.
    ASSERT_TRUE(request.has_value()) << r.action;
    EXPECT_EQ(*json::encode(*request), r.json) << r.action;
  }
}

TEST(ActionFor, UnknownIdentifiersFail) {
  // Near misses: a trailing space or other capitals are enough to make an identifier unknown.
  for (std::string_view action : {"com.varek.cad.emergency ", "Com.Varek.Cad.Emergency", "", "x"}) {
    const auto request = actionFor(action, nullptr, companionState{});
    ASSERT_FALSE(request.has_value());
    // The identifier is repeated unchanged, so for "" the message ends in a space.
    EXPECT_EQ(request.error().text(), "unknown VAREK action " + std::string(action));
  }
}

TEST(BusyEnabled, OnlyLoadedDefinitionsCanBlockBusy) {
  EXPECT_TRUE(busyEnabled(stateOf("{}")));
  // Without the loaded flag, a list that lacks busy blocks nothing.
  EXPECT_TRUE(busyEnabled(stateOf(R"({"activityDefinitions":[{"code":"lunch"}]})")));
  EXPECT_FALSE(busyEnabled(stateOf(R"({"activityDefinitionsLoaded":true})")));
  // Codes are not trimmed: the leading space keeps " busy" from matching.
  EXPECT_FALSE(busyEnabled(
      stateOf(R"({"activityDefinitionsLoaded":true,"activityDefinitions":[{"code":" busy"}]})")));
  EXPECT_TRUE(busyEnabled(
      stateOf(R"({"activityDefinitionsLoaded":true,"activityDefinitions":[{"code":"BuSy"}]})")));
  // U+017F, the long s, folds to s, so the comparison must go by Unicode case folding, not ASCII
  // alone.
  EXPECT_TRUE(busyEnabled(stateOf(
      R"({"activityDefinitionsLoaded":true,"activityDefinitions":[{"code":"bu\u017Fy"}]})")));
}

}  // namespace
}  // namespace varek
