/*
 * Checks decoding from JSON text to companionState through readState, the entry point that both
 * parses and decodes. The cases cover empty and full documents, presence of optional records, key
 * matching, wrong kinds, text that is no state document, and extreme input. Many look at the
 * outcome and the state together, because a failed decoding may still have filled fields.
 */
#include <gtest/gtest.h>

#include <string>

#include "catalogue/state.hpp"

namespace varek {
namespace {

// Keeps the state beside the status, so a test can look at what was filled even when the decoding
// failed.
struct decoded {
  companionState state;
  status outcome;
};

// Starts from a default state each time, so any value seen in a result came from the text or is a
// default.
decoded decode(std::string_view text) {
  decoded d;
  d.outcome = readState(text, d.state);
  return d;
}

TEST(StateDecoding, EmptyObjectAndNullGiveTheEmptyRecord) {
  // The third text has a leading space and trailing words: only the first JSON value counts, so it
  // reads as {}.
  for (std::string_view text : {"{}", "null", " {} trailing"}) {
    const auto d = decode(text);
    EXPECT_TRUE(d.outcome) << text;
    EXPECT_FALSE(d.state.Authenticated);
    EXPECT_FALSE(d.state.CADConnected);
    EXPECT_FALSE(d.state.SelectedUnit);
    EXPECT_FALSE(d.state.CurrentAssignment);
    EXPECT_FALSE(d.state.CurrentActivity);
    EXPECT_TRUE(d.state.ActivityDefinitions.empty());
    EXPECT_FALSE(d.state.ActivityDefinitionsLoaded);
  }
}

TEST(StateDecoding, FillsEveryField) {
  const auto d = decode(R"({
    "authenticated": true, "cadConnected": true,
    "selectedUnit": {"id": "u1", "callsign": "2A-12", "status": "available", "emergencyState": "none"},
    "currentAssignment": {"id": "a1", "callId": "c1", "number": "24-17", "callNumber": "X",
                          "type": "MVA", "assignmentStatus": "en_route", "acknowledgedAt": "12:00"},
    "currentActivity": {"code": "busy", "label": "Busy"},
    "activityDefinitions": [{"code": "busy", "label": "Busy"}, null, {"code": "lunch"}],
    "activityDefinitionsLoaded": true})");
  ASSERT_TRUE(d.outcome);
  const auto& s = d.state;
  EXPECT_TRUE(s.Authenticated && s.CADConnected && s.ActivityDefinitionsLoaded);
  ASSERT_TRUE(s.SelectedUnit);
  EXPECT_EQ(s.SelectedUnit->ID, "u1");
  EXPECT_EQ(s.SelectedUnit->Callsign, "2A-12");
  EXPECT_EQ(s.SelectedUnit->Status, "available");
  EXPECT_EQ(s.SelectedUnit->EmergencyState, "none");
  ASSERT_TRUE(s.CurrentAssignment);
  const auto& a = *s.CurrentAssignment;
  // Joining the six texts checks them in one comparison; two fields swapped by a wrong index would
  // change the order of the parts.
  EXPECT_EQ(a.ID + a.CallID + a.Number + a.CallNumber + a.Type + a.AssignmentStatus,
            "a1c124-17XMVAen_route");
  EXPECT_TRUE(a.AcknowledgedAt);
  ASSERT_TRUE(s.CurrentActivity);
  EXPECT_EQ(s.CurrentActivity->Code, "busy");
  EXPECT_EQ(s.CurrentActivity->Label, "Busy");
  // The null in the middle counts as an entry, so "lunch" stays at index 2 rather than moving up
  // to 1.
  ASSERT_EQ(s.ActivityDefinitions.size(), 3u);
  EXPECT_EQ(s.ActivityDefinitions[0].Label, "Busy");
  EXPECT_EQ(s.ActivityDefinitions[1].Code, "");
  EXPECT_EQ(s.ActivityDefinitions[2].Code, "lunch");
}

TEST(StateDecoding, PresenceOfOptionalRecords) {
  EXPECT_FALSE(decode(R"({"selectedUnit":null})").state.SelectedUnit);
  // Null means no unit, while {} means a unit whose texts are all empty.
  const auto empty = decode(R"({"selectedUnit":{}})").state.SelectedUnit;
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->ID + empty->Callsign + empty->Status + empty->EmergencyState, "");

  struct row {
    std::string_view text;
    bool acknowledged;
  };
  // Only null or a missing key reads as not acknowledged; values that are empty, zero or false
  // still count as given.
  const row rows[] = {
      {R"({"currentAssignment":{"acknowledgedAt":""}})", true},
      {R"({"currentAssignment":{"acknowledgedAt":0}})", true},
      {R"({"currentAssignment":{"acknowledgedAt":false}})", true},
      {R"({"currentAssignment":{"acknowledgedAt":{}}})", true},
      {R"({"currentAssignment":{"acknowledgedAt":[]}})", true},
      {R"({"currentAssignment":{"acknowledgedAt":null}})", false},
      {R"({"currentAssignment":{}})", false},
  };
  for (const auto& r : rows) {
    const auto d = decode(r.text);
    ASSERT_TRUE(d.outcome) << r.text;
    ASSERT_TRUE(d.state.CurrentAssignment) << r.text;
    EXPECT_EQ(d.state.CurrentAssignment->AcknowledgedAt, r.acknowledged) << r.text;
  }
}

TEST(StateDecoding, KeysMatchExactlyThenIgnoringCase) {
  // Covers upper case, mixed case and an escaped non-ASCII letter in keys, plus an unknown member
  // whose nested value must be passed over without upsetting the fields after it.
  const auto d = decode(
      R"({"AUTHENTICATED":true,"CadConnected":true,"SELECTEDUNIT":{"CALLSIGN":"x","\u017Ftatus":"busy"},
          "extra":{"deep":[1,2]},"currentactivity":{"Code":"busy"}})");
  ASSERT_TRUE(d.outcome);
  EXPECT_TRUE(d.state.Authenticated);
  EXPECT_TRUE(d.state.CADConnected);
  ASSERT_TRUE(d.state.SelectedUnit);
  EXPECT_EQ(d.state.SelectedUnit->Callsign, "x");
  EXPECT_EQ(d.state.SelectedUnit->Status, "busy");  // the long s folds to s
  ASSERT_TRUE(d.state.CurrentActivity);
  EXPECT_EQ(d.state.CurrentActivity->Code, "busy");
}

TEST(StateDecoding, WrongKindsFailButTheRestIsFilled) {
  {
    // The misfit comes first, so a true cadConnected shows that decoding went on past it.
    const auto d = decode(R"({"authenticated":"yes","cadConnected":true})");
    ASSERT_FALSE(d.outcome);
    EXPECT_FALSE(d.state.Authenticated);
    EXPECT_TRUE(d.state.CADConnected);
  }
  {
    // The same inside a nested record: the bad number leaves Number empty, but Type and the outer
    // field that follows are still filled.
    const auto d =
        decode(R"({"currentAssignment":{"number":2417,"type":"FIRE"},"cadConnected":true})");
    ASSERT_FALSE(d.outcome);
    // The message names the field, the kind found and the kind expected; the first "number" is the
    // kind, the second the key.
    EXPECT_EQ(d.outcome.error().text(), "JSON: cannot read number into number (string expected)");
    ASSERT_TRUE(d.state.CurrentAssignment);
    EXPECT_EQ(d.state.CurrentAssignment->Number, "");
    EXPECT_EQ(d.state.CurrentAssignment->Type, "FIRE");
    EXPECT_TRUE(d.state.CADConnected);
  }
  // One misfit each for a record given as text, a list given as an object, a list element, a
  // boolean given as 1, and a record given as a list.
  const char* wrong[] = {
      R"({"selectedUnit":"2A-12"})",           R"({"activityDefinitions":{}})",
      R"({"activityDefinitions":[1]})",        R"({"activityDefinitionsLoaded":1})",
      R"({"currentActivity":[{"code":"x"}]})",
  };
  for (const char* text : wrong) EXPECT_FALSE(decode(text).outcome) << text;
}

TEST(StateDecoding, BodiesThatAreNotAStateDocument) {
  // Two groups share the same expectation: text that does not parse, and complete JSON values
  // whose top level is neither an object nor null.
  for (std::string_view text :
       {"", "   ", "{\"authenticated\":", "nonsense", "[]", "\"text\"", "5", "true"}) {
    const auto d = decode(text);
    EXPECT_FALSE(d.outcome) << text;
    EXPECT_FALSE(d.state.Authenticated);
    EXPECT_FALSE(d.state.SelectedUnit);
  }
}

// Hostile documents: none may crash, and each decodes as far as it can.
TEST(StateDecoding, HostileDocumentsNeverCrash) {
  // Three million bytes in one text must arrive whole, which the size comparison checks.
  const std::string huge(3'000'000, 'x');
  const auto big = decode(R"({"cadConnected":true,"selectedUnit":{"callsign":")" + huge + R"("}})");
  ASSERT_TRUE(big.outcome);
  EXPECT_EQ(big.state.SelectedUnit->Callsign.size(), huge.size());

  // A stray byte in one text must not take the whole state down; the byte is
  // kept and escaped wherever the text is written out again.
  const auto invalid = decode("{\"selectedUnit\":{\"callsign\":\"A\xff\"}}");
  ASSERT_TRUE(invalid.outcome);
  EXPECT_EQ(invalid.state.SelectedUnit->Callsign, "A\xff");

  // 200 nested lists under an unknown key must neither fail the parse nor hide the field before
  // them.
  const std::string deepIgnored =
      R"({"authenticated":true,"extra":)" + std::string(200, '[') + std::string(200, ']') + "}";
  const auto deep = decode(deepIgnored);
  EXPECT_TRUE(deep.outcome);
  EXPECT_TRUE(deep.state.Authenticated);

  // Here the lists are never closed, so the parse fails and even the valid "authenticated" before
  // them must not reach the state.
  const auto absurd = decode(R"({"authenticated":true,"extra":)" + std::string(10'000'000, '['));
  EXPECT_FALSE(absurd.outcome);
  EXPECT_FALSE(absurd.state.Authenticated) << "a document that does not parse fills nothing";

  // The same depth under a known key: the value is passed over, yet its presence alone sets the
  // flag.
  const auto deepAck = decode(R"({"currentAssignment":{"acknowledgedAt":)" + std::string(200, '[') +
                              std::string(200, ']') + "}}");
  ASSERT_TRUE(deepAck.outcome);
  EXPECT_TRUE(deepAck.state.CurrentAssignment->AcknowledgedAt);

  // All seven top-level fields hold the wrong kind at once; only the failure is checked, not which
  // field it names.
  const auto wrongEverywhere = decode(
      R"({"authenticated":[],"cadConnected":{},"selectedUnit":5,"currentAssignment":"x",)"
      R"("currentActivity":true,"activityDefinitions":"busy","activityDefinitionsLoaded":"true"})");
  EXPECT_FALSE(wrongEverywhere.outcome);
}

}  // namespace
}  // namespace varek
