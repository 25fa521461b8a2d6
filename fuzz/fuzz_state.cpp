// The companion's state document and everything the keys make of it.
// Input: a key's settings as JSON, a NUL byte, then the state document;
// without a NUL the whole input is the document. Every one of the nine
// keys is asked for its title and its action request with those settings
// and with none; the request is also written as JSON.
//
// Checks: no exception escapes; the parts of a title that are cut stay
// within their cut; the emergency key's title and request agree; every
// action request names the action and the source "streamdeck", and its
// JSON is valid UTF-8 and JSON by Boost.JSON's strict rules, with exactly
// the members the request has; a title written as a JSON string reads
// back the same way; after one round (which replaces bytes that are not
// UTF-8) writing and reading again changes nothing; an identifier outside
// the catalogue gets "VAREK" and the documented error.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include <boost/json/object.hpp>

#include "catalogue/catalogue.hpp"
#include "check.hpp"
#include "filled_state.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"
#include "state_description.hpp"
#include "state_readings.hpp"
#include "text/text.hpp"

namespace varek::fuzz {
namespace {

constexpr std::array<std::string_view, 9> keys{
    actions::connection,         actions::unitStatus,  actions::unitActivity,
    actions::assignmentProgress, actions::acknowledge, actions::currentCall,
    actions::clearCall,          actions::emergency,   actions::open};

std::size_t length(std::string_view s) {
  return text::codePointCount(s);
}

// What follows prefix in title, when title starts with it.
std::optional<std::string_view> after(std::string_view title, std::string_view prefix) {
  if (!title.starts_with(prefix)) return std::nullopt;
  return title.substr(prefix.size());
}

void checkTitleCuts(std::string_view key, const std::string& title, const companionState& state) {
  if (key == actions::connection && state.Authenticated) {
    const auto callsign = after(title, "VAREK\n");
    require(callsign && length(*callsign) <= 12, "the connection key's callsign is cut at 12");
  }
  if (key == actions::clearCall && state.CurrentAssignment) {
    const auto callsign = after(title, "CLEAR\n");
    require(callsign && length(*callsign) <= 12, "the clear-call key's callsign is cut at 12");
  }
  if (key == actions::currentCall && state.CurrentAssignment)
    require(length(title) <= 16 + 1 + 18, "the current call's number and type are cut at 16, 18");
}

void checkTrimTitle(std::string_view s) {
  for (std::size_t limit : {0, 1, 2, 12, 16, 18}) {
    const std::string cut = trimTitle(s, limit);
    require(length(cut) <= limit, "trimTitle keeps to its limit");
    if (length(text::trimSpace(s)) <= limit)
      require(cut == text::trimSpace(s), "trimTitle leaves a text that fits whole, trimmed");
  }
}

// One JSON text through Boost.JSON's strict reader and back through our
// writer.
std::string titleRound(const std::string& written) {
  const auto value = strictlyParsed(written, "a title written as JSON");
  require(value.is_string(), "a title is written as a JSON string");
  std::string again;
  json::appendString(again, value.as_string());
  return again;
}

std::string_view member(const boost::json::object& o, std::string_view name) {
  const auto* v = o.if_contains(name);
  return v && v->is_string() ? std::string_view(v->as_string()) : std::string_view();
}

std::string requestRound(const std::string& written) {
  const auto value = strictlyParsed(written, "an action request written as JSON");
  const auto* o = value.if_object();
  require(o != nullptr, "an action request is written as a JSON object");
  const actionRequest back{std::string(member(*o, "action")), std::string(member(*o, "value")),
                           std::string(member(*o, "target")), std::string(member(*o, "source"))};
  const std::size_t members = 2 + !back.Value.empty() + !back.Target.empty();
  require(o->size() == members, "an action request has exactly its members");
  auto again = json::encode(back);
  require(again.has_value(), "an action request can be written");
  return std::move(*again);
}

void checkRequest(std::string_view key, const actionRequest& request, const std::string& title) {
  require(!request.Action.empty() && request.Source == "streamdeck",
          "an action request names its action and the source");
  auto written = json::encode(request);
  require(written.has_value(), "an action request can be written");
  const std::string once = requestRound(*written);
  require(requestRound(once) == once, "writing and reading a request again changes nothing");
  if (key == actions::emergency)
    require(title.starts_with("CLEAR\n") == (request.Action == "emergency.clear"),
            "the emergency key clears exactly when its title offers to");
}

void checkKeys(const settingsMap* settings, const companionState& state) {
  for (std::string_view key : keys) {
    const std::string title = titleFor(key, settings, state);
    checkTitleCuts(key, title, state);
    std::string written;
    json::appendString(written, title);
    const std::string once = titleRound(written);
    require(titleRound(once) == once, "writing and reading a title again changes nothing");

    auto request = actionFor(key, settings, state);
    require(request.has_value(), "every key of the catalogue has an action request");
    checkRequest(key, *request, title);
  }
  constexpr std::string_view stranger = "com.varek.cad.open ";
  require(titleFor(stranger, settings, state) == "VAREK", "a key outside the catalogue: VAREK");
  const auto refused = actionFor(stranger, settings, state);
  require(!refused && refused.error().text() == "unknown VAREK action com.varek.cad.open ",
          "a key outside the catalogue has no action request");
}

using testing::byFirstValue;
using testing::byStream;
using testing::byTree;
using testing::reading;

void requireSame(const reading& got, const reading& want, std::string_view how) {
  if (got.outcome == want.outcome && got.state == want.state) return;
  std::fprintf(stderr, "fuzz: %.*s\n  got:  %s %s\n  want: %s %s\n", static_cast<int>(how.size()),
               how.data(), got.outcome.c_str(), testing::describeState(got.state).c_str(),
               want.outcome.c_str(), testing::describeState(want.state).c_str());
  require(false, how);
}

void checkStreamReading(std::string_view text) {
  const std::size_t sizes[] = {
      text.size() + 1, 1 + text.size() % 7,
      1 + (text.empty() ? 0 : std::size_t{static_cast<unsigned char>(text[0])} % 61),
      1 + text.size() / 3};
  for (const companionState& start : {companionState{}, testing::filledState()}) {
    const reading tree = byTree(text, start);
    for (const std::size_t size : sizes) {
      const reading first = byFirstValue(text, size, start);
      requireSame(first, tree, "firstValueReader and decodeState read as readState does");
      const reading stream = byStream(text, size, start);
      requireSame(stream, tree, "stateStreamReader reads as readState does");
      require(stream.fed == first.fed && stream.complete == first.complete,
              "stateStreamReader stops where firstValueReader stops");
    }
  }
}

}  // namespace
}  // namespace varek::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varek::fuzz;
  std::string_view input = textOf(data, size);
  std::optional<varek::settingsMap> settings;
  if (const auto nul = input.find('\0'); nul != std::string_view::npos) {
    if (auto parsed = varek::json::parseWhole(input.substr(0, nul)); parsed && parsed->is_object())
      settings = std::move(parsed->as_object());
    input.remove_prefix(nul + 1);
  }

  checkStreamReading(input);

  varek::companionState state;
  // A key press goes on with a record that failed to decode, as far as it
  // was filled; so do the checks.
  if (auto outcome = varek::readState(input, state); !outcome)
    require(!outcome.error().text().empty(), "a failed decoding says why");

  if (state.SelectedUnit) checkTrimTitle(state.SelectedUnit->Callsign);
  if (state.CurrentAssignment) {
    checkTrimTitle(state.CurrentAssignment->Number);
    checkTrimTitle(state.CurrentAssignment->Type);
  }
  checkKeys(settings ? &*settings : nullptr, state);
  if (settings) checkKeys(nullptr, state);
  return 0;
}
