// One message from Stream Deck, read as an event.
//
// Checks: no exception escapes; an event that was read, written out again
// as JSON by the program's writer, is valid UTF-8 and JSON by Boost.JSON's
// strict rules and reads back as an event; after that one round (which
// replaces bytes that are not UTF-8) writing and reading changes nothing.
// A refusal says why.

#include <cstddef>
#include <cstdint>
#include <string>

#include <boost/json/object.hpp>

#include "check.hpp"
#include "json/writer.hpp"
#include "plugin/event.hpp"

namespace varek::fuzz {
namespace {

// Boost.JSON 1.81 does not always read a number to the nearest double:
// "2.05e301" comes back one unit in the last place off, and so the double
// our writer writes from it does not read back as itself. The round trip is
// about our writer and reader, so doubles become null before it.
void dropDoubles(boost::json::value& v) {
  if (v.is_double()) {
    v = nullptr;
  } else if (auto* array = v.if_array()) {
    for (auto& element : *array) dropDoubles(element);
  } else if (auto* object = v.if_object()) {
    for (auto& member : *object) dropDoubles(member.value());
  }
}

// The event as a message again, settings and all (but for doubles, and so
// for the infinities that the writer refuses).
std::string written(const streamDeckEvent& e) {
  boost::json::value settings = nullptr;
  if (e.Payload.Settings) settings = *e.Payload.Settings;
  dropDoubles(settings);
  const boost::json::object message{{"event", e.Event},
                                    {"action", e.Action},
                                    {"context", e.Context},
                                    {"payload", {{"settings", std::move(settings)}}}};
  auto text = json::encode(message);
  require(text.has_value(), "an event without doubles can be written");
  return std::move(*text);
}

// An event that was written once is written the same way ever after.
std::string writtenAgain(const std::string& text) {
  strictlyParsed(text, "a written event");
  auto e = readEvent(text);
  require(e.has_value(), "a written event reads back");
  return written(*e);
}

}  // namespace
}  // namespace varek::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varek::fuzz;
  auto event = varek::readEvent(textOf(data, size));
  if (!event) {
    require(!event.error().text().empty(), "a refusal says why");
    return 0;
  }
  const std::string twice = writtenAgain(written(*event));
  require(writtenAgain(twice) == twice, "writing and reading an event again changes nothing");
  return 0;
}
