#include "plugin/title_memo.hpp"

#include <gtest/gtest.h>

#include <map>

namespace varek {
namespace {

using keys = std::map<std::string, std::string>;

companionState onScene(std::string status) {
  companionState s;
  s.Authenticated = true;
  s.SelectedUnit = unitState{"u1", "2A-12", std::move(status), ""};
  return s;
}

// Titles are worked out again exactly when the registry or anything in
// the state differs from the last time, however deep the difference.
TEST(TitleMemo, KeepsTheTitlesOnlyForTheSameRegistryAndAnEqualState) {
  titleMemo<keys> memo;
  int made = 0;
  const auto make = [&] {
    ++made;
    return std::vector<std::string>{"title " + std::to_string(made)};
  };
  const auto registry = std::make_shared<const keys>(keys{{"A", "connection"}});

  const auto first = memo.titlesFor(registry, onScene("ONSCENE"), make);
  EXPECT_EQ(*first, std::vector<std::string>{"title 1"});

  struct step {
    std::shared_ptr<const keys> registry;
    companionState state;
    int madeAfter;
  };
  companionState acknowledged = onScene("ONSCENE");
  acknowledged.CurrentAssignment = assignmentState{};
  companionState acknowledgedAt = acknowledged;
  acknowledgedAt.CurrentAssignment->AcknowledgedAt = true;
  companionState withActivity = acknowledgedAt;
  withActivity.ActivityDefinitions.push_back({"BRK", "Break"});
  const step steps[] = {
      {registry, onScene("ONSCENE"), 1},                           // an equal state, parsed anew
      {registry, onScene("ENROUTE"), 2},                           // one field of the unit
      {registry, onScene("ENROUTE"), 2},                           //
      {registry, acknowledged, 3},                                 // an assignment appears
      {registry, acknowledgedAt, 4},                               // a value only present or not
      {registry, withActivity, 5},                                 // a list grows
      {registry, withActivity, 5},                                 //
      {std::make_shared<const keys>(*registry), withActivity, 6},  // a new registry
  };
  for (const auto& s : steps) {
    const auto got = memo.titlesFor(s.registry, s.state, make);
    EXPECT_EQ(made, s.madeAfter) << "after step " << &s - steps;
    EXPECT_EQ(*got, std::vector<std::string>{"title " + std::to_string(made)});
  }
}

}  // namespace
}  // namespace varek
