/*
 * Compares the catalogue's key titles and one action mapping with fixed expectations, using a
 * state built here. The titles are checked first, and the mapping only if they all match. The
 * first mismatch comes back as an error that shows what the catalogue gave; an empty status means
 * success.
 */
#include "self_test.hpp"

#include <array>

#include "text/text.hpp"

namespace varek {
namespace {

// The expected titles in selfTest depend on these values: 2A-12 appears in the connection title,
// so a change here needs one there.
companionState fixtureState() {
  companionState s;
  s.Authenticated = true;
  s.CADConnected = false;
  s.SelectedUnit = unitState{"unit-1", "2A-12", "available", ""};
  s.CurrentActivity = activityEntry{"busy", "Busy"};
  s.ActivityDefinitions = {activityEntry{"busy", "Busy"}};
  s.ActivityDefinitionsLoaded = true;
  return s;
}

settingsMap setting(std::string_view key, std::string_view value) {
  settingsMap m;
  m[key] = value;
  return m;
}

}  // namespace

std::string describe(const actionRequest& r) {
  return "actionRequest{Action:" + text::quote(r.Action) + ", Value:" + text::quote(r.Value) +
         ", Target:" + text::quote(r.Target) + ", Source:" + text::quote(r.Source) + "}";
}

status checkTitles(const companionState& fixture, std::span<const selfTestCase> cases) {
  for (const auto& c : cases) {
    const std::string title = titleFor(c.action, c.settings, fixture);
    if (title != c.expectedTitle)
      return error("title self-test " + std::string(c.action) + ": " + text::quote(title) +
                   " != " + text::quote(c.expectedTitle));
  }
  return {};
}

// Target is left out of the comparison, so a request with any target passes.
status checkBusyMapping(const result<actionRequest>& mapped) {
  if (mapped && mapped->Action == "unit.activity" && mapped->Value == "busy" &&
      mapped->Source == "streamdeck")
    return {};
  // Each way of failing lacks one half of the message: an error has no request, so an empty one is
  // shown, and a wrong request has no error, so <nil> takes its place.
  const actionRequest shown = mapped ? *mapped : actionRequest{};
  const std::string why = mapped ? "<nil>" : mapped.error().text();
  return error("legacy Busy mapping failed: " + describe(shown) + " " + why);
}

status selfTest() {
  const companionState fixture = fixtureState();
  const settingsMap available = setting("status", "available");
  const settingsMap busyActivity = setting("activity", "busy");
  // The cases hold pointers to the maps above, which must outlive checkTitles.
  const std::array<selfTestCase, 4> cases{{
      {actions::unitStatus, &available, "✓\nAVAILABLE"},
      {actions::unitActivity, &busyActivity, "✓\nBUSY"},
      {actions::connection, nullptr, "VAREK\n2A-12"},
      {actions::emergency, nullptr, "EMERGENCY"},
  }};
  if (auto done = checkTitles(fixture, cases); !done) return done;
  // Here a status setting of busy must map to unit.activity.
  const settingsMap legacyBusy = setting("status", "busy");
  return checkBusyMapping(actionFor(actions::unitStatus, &legacyBusy, fixture));
}

}  // namespace varek
