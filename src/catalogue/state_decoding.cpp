/*
 * Turns a parsed JSON state document into a companionState. readState parses the text and hands
 * the tree to decodeState, which picks a reader for a top-level field by its index in stateKeys;
 * nested records and the activity list go through the helpers before it. One decoding object is
 * passed by reference through every level, so a value of the wrong kind is noted there while the
 * walk goes on, and its outcome becomes the returned status.
 */
#include <array>

#include <boost/json/monotonic_resource.hpp>

#include "catalogue/state.hpp"
#include "catalogue/state_keys.hpp"
#include "json/reader.hpp"

namespace varek {
namespace {

using json::decoding;
using json::forEachField;
using json::readBool;
using json::readText;

void decodeUnit(decoding& d, const boost::json::object& o, unitState& u) {
  constexpr const auto& keys = stateReading::unitKeys;
  forEachField(o, keys, [&](std::size_t i, const boost::json::value& v) {
    std::string* fields[] = {&u.ID, &u.Callsign, &u.Status, &u.EmergencyState};
    readText(d, keys[i], v, *fields[i]);
  });
}

void decodeAssignment(decoding& d, const boost::json::object& o, assignmentState& a) {
  constexpr const auto& keys = stateReading::assignmentKeys;
  forEachField(o, keys, [&](std::size_t i, const boost::json::value& v) {
    // Index 6 must be handled before the lookup below, whose array has only the entries 0 to 5.
    if (i == 6) {
      a.AcknowledgedAt = !v.is_null();
      return;
    }
    std::string* fields[] = {&a.ID,         &a.CallID, &a.Number,
                             &a.CallNumber, &a.Type,   &a.AssignmentStatus};
    readText(d, keys[i], v, *fields[i]);
  });
}

void decodeActivity(decoding& d, const boost::json::object& o, activityEntry& e) {
  constexpr const auto& keys = stateReading::activityKeys;
  forEachField(o, keys, [&](std::size_t i, const boost::json::value& v) {
    readText(d, keys[i], v, i == 0 ? e.Code : e.Label);
  });
}

// Optional records: present for an object (even {}), absent for null and
// for a value of the wrong kind.
template <class Record, class Decode>
void decodeOptional(decoding& d, std::string_view field, const boost::json::value& v,
                    std::optional<Record>& out, Decode decode) {
  const auto* o = json::objectOrNull(d, field, v);
  if (!o) {
    out.reset();
    return;
  }
  // A fresh record is made before decoding, so no field of an earlier one survives and {} still
  // gives a present, empty record.
  out.emplace();
  decode(d, *o, *out);
}

void decodeDefinitions(decoding& d, const boost::json::value& v, std::vector<activityEntry>& out) {
  if (v.is_null()) {
    out.clear();
    return;
  }
  const auto* list = v.if_array();
  if (!list) {
    d.wrongKind("activityDefinitions", v, "array");
    return;
  }
  out.clear();
  out.reserve(list->size());
  for (const auto& element : *list) {
    // The entry is added before the element's kind is known, so a null or misfit element still
    // takes its place: three elements always give three entries.
    auto& entry = out.emplace_back();
    if (const auto* o = json::objectOrNull(d, "activityDefinitions[]", element))
      decodeActivity(d, *o, entry);
  }
}

}  // namespace

status decodeState(const boost::json::value& document, companionState& into) {
  decoding d;
  // A null document succeeds and leaves `into` as it was.
  if (document.is_null()) return {};
  const auto* top = document.if_object();
  if (!top) {
    d.wrongKind("companionState", document, "object");
    return d.outcome();
  }
  constexpr const auto& keys = stateReading::stateKeys;
  forEachField(*top, keys, [&](std::size_t i, const boost::json::value& v) {
    // The case numbers are positions in stateKeys and must follow its order.
    switch (i) {
      case 0:
        readBool(d, keys[i], v, into.Authenticated);
        break;
      case 1:
        readBool(d, keys[i], v, into.CADConnected);
        break;
      case 2:
        decodeOptional(d, keys[i], v, into.SelectedUnit, decodeUnit);
        break;
      case 3:
        decodeOptional(d, keys[i], v, into.CurrentAssignment, decodeAssignment);
        break;
      case 4:
        decodeOptional(d, keys[i], v, into.CurrentActivity, decodeActivity);
        break;
      case 5:
        decodeDefinitions(d, v, into.ActivityDefinitions);
        break;
      case 6:
        readBool(d, keys[i], v, into.ActivityDefinitionsLoaded);
        break;
    }
  });
  return d.outcome();
}

status readState(std::string_view text, companionState& into) {
  // The parsed tree lives only for this call, so it is taken from one arena
  // and dropped whole.
  boost::json::monotonic_resource arena;
  // Declared after the arena, so the tree is destroyed before the memory it lies in.
  auto document = json::parseFirst(text, &arena);
  if (!document) return document.error();
  return decodeState(*document, into);
}

}  // namespace varek
