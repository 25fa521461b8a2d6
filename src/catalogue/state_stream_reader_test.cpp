#include "catalogue/state_stream_reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "catalogue/state.hpp"
#include "filled_state.hpp"
#include "json/reader.hpp"
#include "state_description.hpp"
#include "state_readings.hpp"

namespace varek {

// So that a failed comparison shows the records.
void PrintTo(const companionState& s, std::ostream* out) {
  *out << testing::describeState(s);
}

namespace {

using testing::filledState;

using testing::byFirstValue;
using testing::byStream;
using testing::byTree;
using testing::outcomeText;
using testing::reading;

// The tree read from the whole text and the tree read in pieces agree, and
// the stream read in the same pieces gives what they give, down to the
// bytes it took; into an empty record and into a filled one.
void expectSameReading(std::string_view text, const std::vector<std::size_t>& pieceSizes) {
  for (const companionState& start : {companionState{}, filledState()}) {
    const reading tree = byTree(text, start);
    for (const std::size_t size : pieceSizes) {
      SCOPED_TRACE(::testing::Message() << "in pieces of " << size << " into "
                                        << (start == companionState{} ? "an empty" : "a filled")
                                        << " record: " << text.substr(0, 300));
      const reading first = byFirstValue(text, size, start);
      ASSERT_EQ(first.outcome, tree.outcome);
      ASSERT_EQ(first.state, tree.state);
      const reading stream = byStream(text, size, start);
      ASSERT_EQ(stream.outcome, tree.outcome);
      ASSERT_EQ(stream.state, tree.state);
      ASSERT_EQ(stream.fed, first.fed);
      ASSERT_EQ(stream.complete, first.complete);
    }
  }
}

std::vector<std::size_t> everyPieceSize(std::string_view text) {
  std::vector<std::size_t> sizes(text.size() + 1);
  for (std::size_t i = 0; i < sizes.size(); ++i) sizes[i] = i + 1;
  return sizes;
}

std::string nested(std::size_t depth, std::string_view inner = "") {
  return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

// Spellings of key that fold to it: each letter in upper or lower case as
// the bits of n say.
std::string spelling(std::string_view key, unsigned n) {
  std::string out(key);
  for (std::size_t i = 0; i < out.size() && i < 32; ++i)
    if (n >> i & 1) out[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[i])));
  return out;
}

// Many spellings of callsign, each an object member of its own, some of
// them repeated exactly later with another value or null.
std::string manySpellings(unsigned count) {
  std::string doc = R"({"selectedUnit":{)";
  for (unsigned i = 0; i < count; ++i)
    doc += "\"" + spelling("callsign", i) + "\":\"v" + std::to_string(i) + "\",";
  for (unsigned i = 0; i < count; i += 3)
    doc += "\"" + spelling("callsign", i) + "\":" + (i % 2 ? "null" : "\"again\"") + ",";
  doc += R"("status":"x"}})";
  return doc;
}

// Small documents, each read in pieces of every size. What each row shows
// is in its neighbourhood's comment; the expected record is whatever the
// tree gives.
TEST(StateStreamReader, ReadsEveryDocumentAsTheTreeDoes) {
  const std::string rows[] = {
      // Not a state document, or not JSON at all.
      "",
      "   ",
      " \t\r\n",
      "nonsense",
      "[]",
      "[1,{\"authenticated\":true}]",
      "\"text\"",
      "5",
      "-1.5e3",
      "18446744073709551615",
      "true",
      "false",
      "nul",
      "{",
      "{\"authenticated\":",
      R"({"authenticated" true})",
      R"({"authenticated":true,})",
      "[1,2",
      "\"cut",
      // Only the first value counts.
      "null",
      "null{",
      "{}",
      " {} trailing",
      "{}}",
      "{} {",
      "123 456",
      "12",
      R"({"authenticated":true} {"cadConnected":true})",
      R"({"cadConnected":true}xyz)",
      // Every field.
      R"({"authenticated": true, "cadConnected": true,
          "selectedUnit": {"id": "u1", "callsign": "2A-12", "status": "available", "emergencyState": "none"},
          "currentAssignment": {"id": "a1", "callId": "c1", "number": "24-17", "callNumber": "X",
                                "type": "MVA", "assignmentStatus": "en_route", "acknowledgedAt": "12:00"},
          "currentActivity": {"code": "busy", "label": "Busy"},
          "activityDefinitions": [{"code": "busy", "label": "Busy"}, null, {"code": "lunch"}],
          "activityDefinitionsLoaded": true})",
      // Nulls at every level.
      R"({"authenticated":null,"cadConnected":null,"selectedUnit":null,"currentAssignment":null,)"
      R"("currentActivity":null,"activityDefinitions":null,"activityDefinitionsLoaded":null})",
      R"({"selectedUnit":{"id":null,"callsign":null,"status":null,"emergencyState":null}})",
      R"({"currentAssignment":{"id":null,"number":null,"acknowledgedAt":null}})",
      R"({"currentActivity":{"code":null,"label":null}})",
      R"({"activityDefinitions":[null,{"code":null},null]})",
      R"({"selectedUnit":{},"currentAssignment":{},"currentActivity":{},"activityDefinitions":[]})",
      // Wrong kinds at the top.
      R"({"authenticated":"yes","cadConnected":true})",
      R"({"authenticated":1})",
      R"({"authenticated":[true]})",
      R"({"authenticated":{"authenticated":true}})",
      R"({"activityDefinitionsLoaded":1.5})",
      R"({"cadConnected":-7})",
      R"({"selectedUnit":"2A-12"})",
      R"({"selectedUnit":[{"callsign":"x"}]})",
      R"({"selectedUnit":true})",
      R"({"currentAssignment":"x"})",
      R"({"currentActivity":[]})",
      R"({"activityDefinitions":{}})",
      R"({"activityDefinitions":{"code":"x"}})",
      R"({"activityDefinitions":"busy"})",
      R"({"activityDefinitions":false})",
      R"({"authenticated":[],"cadConnected":{},"selectedUnit":5,"currentAssignment":"x",)"
      R"("currentActivity":true,"activityDefinitions":"busy","activityDefinitionsLoaded":"true"})",
      // Wrong kinds inside the records, with the other fields still filled.
      R"({"selectedUnit":{"callsign":5,"status":"busy"},"cadConnected":true})",
      R"({"selectedUnit":{"id":true,"callsign":[],"status":{"status":"x"},"emergencyState":1e2}})",
      R"({"currentAssignment":{"number":2417,"type":"FIRE"},"cadConnected":true})",
      R"({"currentAssignment":{"callNumber":["x"],"assignmentStatus":{},"acknowledgedAt":1}})",
      R"({"currentActivity":{"code":false,"label":"L"}})",
      // Wrong elements of the list, and wrong fields in its elements.
      R"({"activityDefinitions":[1,"busy",true,[{"code":"x"}],{"code":"ok"},[],{}]})",
      R"({"activityDefinitions":[{"code":1,"label":"one"},{"code":"two","label":[2]}]})",
      R"({"activityDefinitions":[{"code":"a"},7],"authenticated":"late"})",
      // Members that name no field, at every level, whatever they hold.
      R"({"authenticated":true,"extra":{"deep":[1,2]}})",
      R"({"extra":{"authenticated":true,"selectedUnit":{"callsign":"no"}},"cadConnected":true})",
      R"({"extra":[{"currentAssignment":{}}],"x":"y","n":1,"b":false,"z":null})",
      R"({"selectedUnit":{"x":{"callsign":"no"},"callsign":"yes","y":[1,"2"]}})",
      R"({"currentAssignment":{"note":{"acknowledgedAt":1},"tags":["a"],"type":"T"}})",
      R"({"activityDefinitions":[{"code":"a","extra":[{"code":"b"}],"more":{"label":"no"}}]})",
      R"({"authenticate":true,"authenticatedd":true,"cadconnectedx":true,"":1})",
      // Keys ignoring letter case, under Unicode's simple folding.
      R"({"AUTHENTICATED":true,"CadConnected":true,"SELECTEDUNIT":{"CALLSIGN":"x","\u017Ftatus":"busy"}})",
      R"({"currentassignment":{"AC\u212ANOWLEDGEDAT":"","NUMBER":"7"},"CURRENTACTIVITY":{"cOdE":"c"}})",
      R"({"\u0061uthenticated":true,"ACTIVITYDEFINITIONS":[{"LABEL":"l"}],"activitydefinitionsloaded":true})",
      "{\"authenticated\xff\":true,\"cadConnected\":true}",
      // acknowledgedAt: present for every value but null.
      R"({"currentAssignment":{"acknowledgedAt":""}})",
      R"({"currentAssignment":{"acknowledgedAt":0}})",
      R"({"currentAssignment":{"acknowledgedAt":false}})",
      R"({"currentAssignment":{"acknowledgedAt":{}}})",
      R"({"currentAssignment":{"acknowledgedAt":[]}})",
      R"({"currentAssignment":{"acknowledgedAt":-1.25e-3}})",
      R"({"currentAssignment":{"acknowledgedAt":18446744073709551615}})",
      R"({"currentAssignment":{"acknowledgedAt":{"at":[1,{"b":null,"c":"d\u00e9"}],"x":true}}})",
      R"({"currentAssignment":{"acknowledgedAt":[[[]],{},null,"\ud83d"],"type":"t"}})",
      // Duplicate keys (see DuplicateKeysResolveAsInAParsedObject).
      R"({"authenticated":true,"AUTHENTICATED":false,"authenticated":true})",
      R"({"selectedUnit":{"callsign":"A","CALLSIGN":"B","callsign":"C"},"SelectedUnit":5})",
      // Strings as they come: escapes, lone surrogates mended, stray bytes kept.
      R"({"selectedUnit":{"callsign":"\ud83d","status":"x\udc00","id":"\ud83d\ude00","emergencyState":"\\ud83d"}})",
      R"({"selectedUnit":{"callsign":"\ud83d\u0041"}})",
      R"({"selectedUnit":{"callsign":"a\"b\\c\/d\b\f\n\r\t\u0000"}})",
      R"({"\ud83d":{"\ud83d":"\udc00"},"selectedUnit":{"callsign":"\ud83d)",
      "{\"selectedUnit\":{\"callsign\":\"A\xff\xc3\",\"status\":\"\xe2\x9c\x93\"}}",
      R"({"selectedUnit":{"callsign":"\uZZZZ"}})",
      // Deep nesting, read or skipped.
      R"({"authenticated":true,"extra":)" + nested(50, "{\"a\":" + nested(20) + "}") + "}",
      R"({"currentAssignment":{"acknowledgedAt":)" + nested(40, "1") + "}}",
      // Many spellings of one key, more than are searched one by one.
      manySpellings(40),
  };
  for (const auto& text : rows) expectSameReading(text, everyPieceSize(text));
}

// A parsed object keeps one member for each exact key, where the key first
// appeared, with the value it was last given; another spelling of a key is
// another member. Fields are filled walking those members in order, so the
// last spelling to appear first wins, whatever came last in the text.
TEST(StateStreamReader, DuplicateKeysResolveAsInAParsedObject) {
  struct row {
    std::string text;
    void (*want)(companionState&);  // what the document makes of an empty record
    std::string outcome = "(success)";
  };
  const auto none = [](companionState&) {};
  const row rows[] = {
      {R"({"authenticated":true,"AUTHENTICATED":false})", none},
      {R"({"AUTHENTICATED":false,"authenticated":true})",
       [](companionState& s) { s.Authenticated = true; }},
      {R"({"authenticated":true,"authenticated":false})", none},
      {R"({"authenticated":false,"authenticated":true})",
       [](companionState& s) { s.Authenticated = true; }},
      {R"({"authenticated":true,"AUTHENTICATED":false,"authenticated":true})", none},
      {R"({"AUTHENTICATED":false,"authenticated":false,"AUTHENTICATED":true})", none},
      {R"({"authenticated":true,"\u0061uthenticated":false})", none},
      // A repeated key takes away the earlier member's failure, or brings one.
      {R"({"authenticated":"yes","authenticated":true})",
       [](companionState& s) { s.Authenticated = true; }},
      {R"({"authenticated":true,"authenticated":"yes"})", none,
       "JSON: cannot read string into authenticated (boolean expected)"},
      // The first failure is the first in the members' order.
      {R"({"cadConnected":1,"authenticated":"yes","cadConnected":true})",
       [](companionState& s) { s.CADConnected = true; },
       "JSON: cannot read string into authenticated (boolean expected)"},
      {R"({"authenticated":"yes","cadConnected":1,"authenticated":null})", none,
       "JSON: cannot read number into cadConnected (boolean expected)"},
      // Inside the records.
      {R"({"selectedUnit":{"callsign":"A","CALLSIGN":"B","callsign":"C"}})",
       [](companionState& s) { s.SelectedUnit.emplace().Callsign = "B"; }},
      {R"({"selectedUnit":{"callsign":"A","status":"s"},"selectedUnit":{"status":"x"}})",
       [](companionState& s) { s.SelectedUnit.emplace().Status = "x"; }},
      {R"({"selectedUnit":{"callsign":"A"},"SELECTEDUNIT":null})", none},
      {R"({"SELECTEDUNIT":null,"selectedUnit":{"callsign":"A"}})",
       [](companionState& s) { s.SelectedUnit.emplace().Callsign = "A"; }},
      {R"({"selectedUnit":{"callsign":"A"},"SelectedUnit":{"status":"B"},"selectedUnit":5})",
       [](companionState& s) { s.SelectedUnit.emplace().Status = "B"; },
       "JSON: cannot read number into selectedUnit (object expected)"},
      {R"({"currentAssignment":{"number":1},"currentAssignment":{"number":"2"}})",
       [](companionState& s) { s.CurrentAssignment.emplace().Number = "2"; }},
      {R"({"currentActivity":{"code":"a"},"currentactivity":{"label":"L"},"currentActivity":{"code":"c"}})",
       [](companionState& s) { s.CurrentActivity.emplace().Label = "L"; }},
      {R"({"currentAssignment":{"acknowledgedAt":1,"ACKNOWLEDGEDAT":null}})",
       [](companionState& s) { s.CurrentAssignment.emplace(); }},
      {R"({"currentAssignment":{"ACKNOWLEDGEDAT":null,"acknowledgedAt":1}})",
       [](companionState& s) { s.CurrentAssignment.emplace().AcknowledgedAt = true; }},
      {R"({"currentAssignment":{"acknowledgedAt":1,"acknowledgedAt":null}})",
       [](companionState& s) { s.CurrentAssignment.emplace(); }},
      {R"({"currentAssignment":{"acknowledgedAt":{"a":1,"b":[],"a":2}}})",
       [](companionState& s) { s.CurrentAssignment.emplace().AcknowledgedAt = true; }},
      // In the list and its elements.
      {R"({"activityDefinitions":[{"code":"a"}],"ACTIVITYDEFINITIONS":null})", none},
      {R"({"activityDefinitions":[{"code":"a","CODE":"b","code":"c"}]})",
       [](companionState& s) { s.ActivityDefinitions.emplace_back().Code = "b"; }},
      {R"({"activityDefinitions":[{"code":"a"}],"activityDefinitions":"x"})", none,
       "JSON: cannot read string into activityDefinitions (array expected)"},
  };
  for (const auto& r : rows) {
    companionState want;
    r.want(want);
    const reading tree = byTree(r.text, {});
    EXPECT_EQ(tree.outcome, r.outcome) << r.text;
    EXPECT_EQ(tree.state, want) << r.text;
    for (const std::size_t size : {r.text.size(), std::size_t{1}, std::size_t{5}}) {
      const reading stream = byStream(r.text, size, {});
      EXPECT_EQ(stream.outcome, r.outcome) << r.text << " in pieces of " << size;
      EXPECT_EQ(stream.state, want) << r.text << " in pieces of " << size;
    }
    expectSameReading(r.text, everyPieceSize(r.text));
  }
}

// Documents too large to read in every piece size: read whole, in pieces of
// one byte where that stays quick, and in a few sizes that cut everywhere.
TEST(StateStreamReader, ReadsHostileDocumentsAsTheTreeDoes) {
  const std::string huge(2'000'000, 'x');
  std::string manyDefinitions = R"({"activityDefinitionsLoaded":true,"activityDefinitions":[)";
  for (int i = 0; i < 20'000; ++i)
    manyDefinitions +=
        R"({"code":"c)" + std::to_string(i) + R"(","extra":{"order":)" + std::to_string(i) + "}},";
  manyDefinitions += "null]}";
  const std::string rows[] = {
      R"({"cadConnected":true,"selectedUnit":{"callsign":")" + huge + R"("}})",
      R"({"extra":")" + huge + R"(","cadConnected":true})",
      R"({")" + huge + R"(":1,"authenticated":true})",
      R"({"authenticated":")" + huge + R"(","cadConnected":true})",
      R"({"currentAssignment":{"acknowledgedAt":")" + huge + R"("}})",
      R"({"authenticated":true,"extra":)" + nested(4000) + "}",
      R"({"authenticated":true,"extra":)" + nested(json::maxDepth - 1) + "}",
      R"({"authenticated":true,"extra":)" + nested(json::maxDepth) + "}",
      R"({"authenticated":true,"extra":)" + std::string(json::maxDepth + 1, '['),
      R"({"currentAssignment":{"acknowledgedAt":)" + nested(3000) + "}}",
      manyDefinitions,
      manySpellings(3000),
  };
  for (const auto& text : rows) expectSameReading(text, {text.size(), 4093, 7});
}

// Megabytes of members that name no field pass through in pieces of 4 KiB,
// each piece nearly all of such members' text, while the reader holds less
// than one piece: it keeps the few keys and texts that are read, and at
// most a key's length of an unknown key, never the unknown members' text.
TEST(StateStreamReader, HoldsNoTextOfMembersThatNameNoField) {
  const std::string big(1 << 20, 'y');
  const std::string text =
      R"({"extra":")" + big + R"(","selectedUnit":{"callsign":"2A-12","note":")" + big + R"("},")" +
      big + R"(":1,"authenticated":")" + big + R"(","activityDefinitions":[{"code":"busy","x":[")" +
      big + R"("]}],"currentAssignment":{"type":{"a":")" + big + R"("}}})";
  constexpr std::size_t piece = 4096;
  stateStreamReader reader;
  std::size_t most = 0;
  for (std::size_t at = 0; at < text.size(); at += piece) {
    reader.feed(std::string_view(text).substr(at, piece));
    most = std::max(most, reader.heldBytesForTesting());
  }
  EXPECT_LT(most, piece);
  companionState got;
  const reading tree = byTree(text, {});
  EXPECT_EQ(outcomeText(reader.finish(got)), tree.outcome);
  EXPECT_EQ(got, tree.state);
  ASSERT_TRUE(got.SelectedUnit);
  EXPECT_EQ(got.SelectedUnit->Callsign, "2A-12");
}

}  // namespace
}  // namespace varek
