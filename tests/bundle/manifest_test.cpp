// The bundle's manifest and the program must agree: Stream Deck only ever
// sends the plugin the action identifiers the manifest declares, and only a
// key with a property inspector can be given settings.

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>

#include "catalogue/catalogue.hpp"

namespace varek {
namespace {

std::string text(const boost::json::string& s) {
  return {s.data(), s.size()};
}

// Failures here are non-fatal, because a gtest ASSERT cannot be used in a function that returns a
// value. An unreadable or malformed file therefore yields an empty object, and the caller's check
// for "Actions" then stops the test.
boost::json::object manifest() {
  std::ifstream in(VAREK_MANIFEST_PATH);
  EXPECT_TRUE(in) << "cannot read " << VAREK_MANIFEST_PATH;
  const std::string content{std::istreambuf_iterator<char>(in), {}};
  boost::json::error_code ec;
  // The error_code overload reports bad JSON through ec instead of throwing, and leaves doc null.
  auto doc = boost::json::parse(content, ec);
  EXPECT_FALSE(ec) << VAREK_MANIFEST_PATH << ": " << ec.message();
  EXPECT_TRUE(doc.is_object()) << VAREK_MANIFEST_PATH << " is not a JSON object";
  return doc.is_object() ? doc.as_object() : boost::json::object{};
}

const std::set<std::string> catalogue = {
    std::string(actions::connection),   std::string(actions::unitStatus),
    std::string(actions::unitActivity), std::string(actions::assignmentProgress),
    std::string(actions::acknowledge),  std::string(actions::currentCall),
    std::string(actions::clearCall),    std::string(actions::emergency),
    std::string(actions::open),
};

// Whether the key's title or its request changes with its settings: every
// setting the catalogue reads is probed with a value no key has as default.
bool readsSetting(std::string_view action) {
  // Both calls of each pair share this default state, so a difference between them can only come
  // from the settings.
  const companionState state;
  boost::json::object probe;
  // A setting read under any other name goes unnoticed, so a new one has to be added to this list.
  for (const auto* key : {"status", "activity", "target"}) probe[key] = "probe-value";
  const auto bare = actionFor(action, nullptr, state);
  const auto set = actionFor(action, &probe, state);
  // The values are compared only when both sides hold one: if just one does, the first test has
  // already decided.
  const bool requestChanges = bare.has_value() != set.has_value() || (bare && *bare != *set);
  return requestChanges || titleFor(action, nullptr, state) != titleFor(action, &probe, state);
}

TEST(BundleManifest, DeclaresExactlyTheCatalogueActions) {
  const auto doc = manifest();
  const auto* list = doc.if_contains("Actions");
  ASSERT_TRUE(list && list->is_array()) << "no Actions array";

  // A multiset keeps repeats, so a UUID declared twice counts as two and fails the comparison with
  // the catalogue, where it stands once.
  std::multiset<std::string> declared;
  for (const auto& a : list->as_array()) {
    const auto* uuid = a.is_object() ? a.as_object().if_contains("UUID") : nullptr;
    ASSERT_TRUE(uuid && uuid->is_string()) << "an action without a UUID: " << a;
    const auto id = text(uuid->as_string());
    declared.insert(id);
    // The action must give a request even without settings and on a default state.
    EXPECT_TRUE(actionFor(id, nullptr, companionState{}))
        << id << " is not an action the program can run";
  }
  // Both sides are sorted, so the manifest's order is free, while a missing or an extra identifier
  // fails.
  EXPECT_EQ(declared, std::multiset<std::string>(catalogue.begin(), catalogue.end()));
}

TEST(BundleManifest, InspectorOnExactlyTheKeysThatReadASetting) {
  const auto doc = manifest();
  const auto* list = doc.if_contains("Actions");
  ASSERT_TRUE(list && list->is_array()) << "no Actions array";

  // An empty array would pass this loop; the comparison with the catalogue in the test above
  // catches that.
  for (const auto& a : list->as_array()) {
    ASSERT_TRUE(a.is_object());
    const auto& action = a.as_object();
    const auto* uuid = action.if_contains("UUID");
    ASSERT_TRUE(uuid && uuid->is_string());
    const auto id = text(uuid->as_string());
    const auto* page = action.if_contains("PropertyInspectorPath");
    if (readsSetting(id)) {
      // Fatal, since the next check dereferences page.
      ASSERT_TRUE(page) << id << " reads a setting but has no inspector";
      EXPECT_TRUE(page->is_string() && page->as_string() == "inspector/index.html")
          << id << ": " << *page;
    } else {
      // The property must be absent altogether: even a null or empty value gives a non-null
      // pointer and fails.
      EXPECT_FALSE(page) << id << " reads no setting but has an inspector";
    }
  }
}

}  // namespace
}  // namespace varek
