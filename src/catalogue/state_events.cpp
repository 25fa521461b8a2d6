/*
 * Turns the parser's callbacks into a companionState in two stages. During parsing, target_ says
 * where the next value belongs: a key sets it through member, an opening container pushes a frame
 * through open, and a finished value resets it through valueDone. Values land as outcomes in
 * slots, and closing a nested object or list settles it into the state slot that was claimed for
 * it. Two depth counters go before the frames: skipping_ inside values to be dropped, building_
 * inside a nested acknowledgedAt value. After parsing, decodeInto walks the state's slots and
 * moves their contents into the caller's record.
 */
#include "catalogue/state_events.hpp"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

namespace varek::stateReading {
namespace {

namespace bj = boost::json;

// The place of "acknowledgedAt" in assignmentKeys, which must move with that list: member and
// settleAssignment both tell this field from the text fields by it.
constexpr std::size_t acknowledgedAtField = 6;

// Evaluated at compile time, so a longer key added to a list raises the limit below by itself. The
// longest now is "activityDefinitionsLoaded", 25 bytes, which makes that limit 100.
template <std::size_t N>
constexpr std::size_t longest(const std::array<std::string_view, N>& keys) {
  std::size_t n = 0;
  for (const auto key : keys) n = std::max(n, key.size());
  return n;
}

// A key matches a field exactly or under simple case folding, code point
// for code point; no code point takes more than four bytes of UTF-8, so a
// longer key names no field and need not be held whole.
constexpr std::size_t longestFieldKey =
    4 * std::max({longest(stateKeys), longest(unitKeys), longest(assignmentKeys),
                  longest(activityKeys)});

// A null outcome matches neither branch, so out keeps what it had. A wrong kind also leaves out
// alone but is noted in d under the field's name. It is a template because unit and assignment
// slots hold different variants.
template <class Outcome>
void settleText(json::decoding& d, std::string_view field, Outcome& o, std::string& out) {
  if (auto* s = std::get_if<std::string>(&o))
    out = std::move(*s);
  else if (const auto* w = std::get_if<wrongKind>(&o))
    d.wrongKind(field, w->got, "string");
}

template <class Slots>
settled<unitState> settleUnit(Slots& slots) {
  settled<unitState> out;
  json::decoding d;
  auto& u = out.record;
  for (auto& s : slots.inOrder()) {
    // Indexed by s.field, so the order here must be that of unitKeys.
    std::string* fields[] = {&u.ID, &u.Callsign, &u.Status, &u.EmergencyState};
    settleText(d, unitKeys[s.field], s.outcome, *fields[s.field]);
  }
  out.outcome = d.outcome();
  return out;
}

template <class Slots>
settled<assignmentState> settleAssignment(Slots& slots) {
  settled<assignmentState> out;
  json::decoding d;
  auto& a = out.record;
  for (auto& s : slots.inOrder()) {
    // Handled before the array below, which has six entries and no place for index 6. A null
    // outcome clears the value, whereas a null text leaves its string as it was.
    if (s.field == acknowledgedAtField) {
      if (auto* v = std::get_if<bj::value>(&s.outcome))
        a.AcknowledgedAt = std::move(*v);
      else
        a.AcknowledgedAt.reset();
      continue;
    }
    std::string* fields[] = {&a.ID,         &a.CallID, &a.Number,
                             &a.CallNumber, &a.Type,   &a.AssignmentStatus};
    settleText(d, assignmentKeys[s.field], s.outcome, *fields[s.field]);
  }
  out.outcome = d.outcome();
  return out;
}

template <class Slots>
settled<activityEntry> settleActivity(Slots& slots) {
  settled<activityEntry> out;
  json::decoding d;
  // Serves both currentActivity and the entries of the definitions list, as both have the keys
  // code and label; field 0 is code.
  for (auto& s : slots.inOrder())
    settleText(d, activityKeys[s.field], s.outcome,
               s.field == 0 ? out.record.Code : out.record.Label);
  out.outcome = d.outcome();
  return out;
}

// As with text, null leaves the flag as it was, and so does a wrong kind, which is noted as a
// failure.
void settleBool(json::decoding& d, std::string_view field, const stateOutcome& o, bool& out) {
  if (const auto* b = std::get_if<bool>(&o))
    out = *b;
  else if (const auto* w = std::get_if<wrongKind>(&o))
    d.wrongKind(field, w->got, "boolean");
}

// Present for an object, absent for null and for a value of the wrong kind.
template <class Record>
void settleRecord(json::decoding& d, std::string_view field, stateOutcome& o,
                  std::optional<Record>& out) {
  if (auto* nested = std::get_if<std::unique_ptr<settled<Record>>>(&o)) {
    // A failure inside the nested record is passed up, yet the record is still taken with whatever
    // fields it did get. It replaces the old one whole: fields missing from the document are not
    // carried over from out.
    d.adopt((*nested)->outcome);
    out = std::move((*nested)->record);
    return;
  }
  if (const auto* w = std::get_if<wrongKind>(&o)) d.wrongKind(field, w->got, "object");
  out.reset();
}

// Null empties the list; a value of the wrong kind leaves it as it was.
void settleList(json::decoding& d, std::string_view field, stateOutcome& o,
                std::vector<activityEntry>& out) {
  using list = std::unique_ptr<settled<std::vector<activityEntry>>>;
  if (auto* nested = std::get_if<list>(&o)) {
    d.adopt((*nested)->outcome);
    out = std::move((*nested)->record);
  } else if (const auto* w = std::get_if<wrongKind>(&o)) {
    d.wrongKind(field, w->got, "array");
  } else {
    out.clear();
  }
}

template <class Outcome>
std::size_t textBytes(const Outcome& o) {
  const auto* s = std::get_if<std::string>(&o);
  return s ? s->size() : 0;
}

}  // namespace

stateEvents::stateEvents()
    : state_(stateKeys), unit_(unitKeys), assignment_(assignmentKeys), activity_(activityKeys) {}

void stateEvents::open(frame f) {
  // The array has three places, enough for the deepest path: state, definitions, definition. Slots
  // are cleared on opening because the same set serves one object after another, as with each
  // entry of the definitions list.
  frames_[open_++] = f;
  switch (f) {
    case frame::state:
      state_.clear();
      break;
    case frame::unit:
      unit_.clear();
      break;
    case frame::assignment:
      assignment_.clear();
      break;
    case frame::activity:
    case frame::definition:
      activity_.clear();
      break;
    case frame::definitions:
      definitions_ = {};
      definitionsDecoding_ = {};
      // An array's elements have no keys, so the next value is already known to be an entry; hence
      // the early return past awaitingKey.
      target_ = target::definition;
      return;
  }
  target_ = target::awaitingKey;
}

// Pops the frame first, so that valueDone sees the enclosing one. stateSlot_ still names the
// member that opened the nested value, since keys inside it change only innerSlot_.
void stateEvents::close() {
  switch (frames_[--open_]) {
    case frame::state:
      // The state's own slots stay as they are until decodeInto reads them.
      break;
    case frame::unit:
      state_.outcome(stateSlot_) = std::make_unique<settled<unitState>>(settleUnit(unit_));
      break;
    case frame::assignment:
      state_.outcome(stateSlot_) =
          std::make_unique<settled<assignmentState>>(settleAssignment(assignment_));
      break;
    case frame::activity:
      state_.outcome(stateSlot_) =
          std::make_unique<settled<activityEntry>>(settleActivity(activity_));
      break;
    case frame::definition: {
      auto entry = settleActivity(activity_);
      // The entry was added when its object began, so back() is the one now ending.
      definitions_.record.back() = std::move(entry.record);
      definitionsDecoding_.adopt(entry.outcome);
      break;
    }
    case frame::definitions:
      definitions_.outcome = definitionsDecoding_.outcome();
      state_.outcome(stateSlot_) =
          std::make_unique<settled<std::vector<activityEntry>>>(std::move(definitions_));
      break;
  }
  valueDone();
}

void stateEvents::valueDone() {
  // After an entry of the list comes another entry or the list's end; after a member of an object
  // comes a key. With no frame open the document is finished, and the check on open_ keeps the
  // index from going below zero.
  target_ = open_ > 0 && frames_[open_ - 1] == frame::definitions ? target::definition
                                                                  : target::awaitingKey;
}

// The slots differ in variant type, so visit has to be callable with each of them. State and list
// frames have no text fields, and there nothing is visited.
template <class Visit>
void stateEvents::withInnerOutcome(Visit&& visit) {
  switch (frames_[open_ - 1]) {
    case frame::unit:
      visit(unit_.outcome(innerSlot_));
      break;
    case frame::assignment:
      visit(assignment_.outcome(innerSlot_));
      break;
    case frame::activity:
    case frame::definition:
      visit(activity_.outcome(innerSlot_));
      break;
    case frame::state:
    case frame::definitions:
      break;
  }
}

// A value of a kind that its target cannot hold.
void stateEvents::misfit(bj::kind got) {
  // Records the mismatch without moving on: callers with a scalar call valueDone next, while those
  // with a container set skipping_ and leave that to the container's end.
  switch (target_) {
    case target::document:
      document_ = shape::wrong;
      documentKind_ = got;
      break;
    case target::boolean:
    case target::unit:
    case target::assignment:
    case target::activity:
    case target::definitions:
      state_.outcome(stateSlot_) = wrongKind{got};
      break;
    case target::text:
      withInnerOutcome([got](auto& o) { o = wrongKind{got}; });
      break;
    case target::definition:
      // An entry of the wrong kind still takes its place in the list as an empty record, so [5,
      // {"code":"A"}] gives two entries and a failure.
      definitions_.record.emplace_back();
      definitionsDecoding_.wrongKind("activityDefinitions[]", got, "object");
      break;
    case target::awaitingKey:
    case target::skipped:
    case target::acknowledgedAt:
      break;
  }
}

// Past longestFieldKey bytes a key names no field, so no more of it is held.
void stateEvents::holdKey(text s) {
  if (key_.size() > longestFieldKey) return;
  // Holds one byte over the limit at most, which is enough for member to refuse the key. With 90
  // bytes held and a part of 20, 11 are added, making 101. The return above keeps the subtraction
  // from wrapping.
  key_.append(s.data(), std::min(s.size(), longestFieldKey + 1 - key_.size()));
}

// The member whose key has just been read: which field, if any, its value
// goes to.
void stateEvents::member(std::string_view key) {
  // Set first, so that each early return below leaves the member's value to be dropped.
  target_ = target::skipped;
  if (key.size() > longestFieldKey) return;
  switch (frames_[open_ - 1]) {
    case frame::state: {
      // In the order of stateKeys: entry i is what field i expects.
      static constexpr std::array<target, 7> targets{
          target::boolean,  target::boolean,     target::unit,   target::assignment,
          target::activity, target::definitions, target::boolean};
      const std::size_t i = json::fieldIndex(key, stateKeys);
      // fieldIndex gives the list's size when no key matches.
      if (i == stateKeys.size()) return;
      stateSlot_ = state_.claim(key, i);
      target_ = targets[i];
      return;
    }
    case frame::unit: {
      const std::size_t i = json::fieldIndex(key, unitKeys);
      if (i == unitKeys.size()) return;
      innerSlot_ = unit_.claim(key, i);
      target_ = target::text;
      return;
    }
    case frame::assignment: {
      const std::size_t i = json::fieldIndex(key, assignmentKeys);
      if (i == assignmentKeys.size()) return;
      innerSlot_ = assignment_.claim(key, i);
      target_ = target::text;
      if (i == acknowledgedAtField) {
        target_ = target::acknowledgedAt;
      }
      return;
    }
    case frame::activity:
    case frame::definition: {
      const std::size_t i = json::fieldIndex(key, activityKeys);
      if (i == activityKeys.size()) return;
      innerSlot_ = activity_.claim(key, i);
      target_ = target::text;
      return;
    }
    case frame::definitions:
      return;
  }
}

void stateEvents::appendText(text s) {
  withInnerOutcome([s](auto& o) {
    auto* held = std::get_if<std::string>(&o);
    // The first piece turns the slot into a string, and later pieces extend it. An empty text also
    // does so, which keeps "" distinct from null.
    if (!held) held = &o.template emplace<std::string>();
    held->append(s.data(), s.size());
  });
}

bool stateEvents::acknowledgedAtDone(bj::value v) {
  assignment_.outcome(innerSlot_).emplace<bj::value>(std::move(v));
  valueDone();
  return true;
}

// A value that is one scalar, as acknowledgedAt's nearly always is, is made
// at once; the parser's way of building values is needed only for the rest.
bool stateEvents::acknowledgedAtDone() {
  return acknowledgedAtDone(acknowledged_.release());
}

bool stateEvents::on_object_begin(errorCode&) {
  // Must come first: inside a dropped value target_ is out of date, and only the depth matters for
  // finding its end.
  if (skipping_) {
    ++skipping_;
    return true;
  }
  switch (target_) {
    case target::acknowledgedAt:
      // Only the outermost container starts the stack afresh; a reset deeper in would lose the
      // parts already pushed. target_ stays acknowledgedAt throughout, so nested containers come
      // here too.
      if (building_++ == 0) acknowledged_.reset();
      break;
    case target::document:
      document_ = shape::object;
      open(frame::state);
      break;
    case target::unit:
      open(frame::unit);
      break;
    case target::assignment:
      open(frame::assignment);
      break;
    case target::activity:
      open(frame::activity);
      break;
    case target::definition:
      definitions_.record.emplace_back();
      open(frame::definition);
      break;
    default:
      misfit(bj::kind::object);
      // Counts this container itself, so {"a":[1]} goes 1, 2, 1, 0, and the zero calls valueDone.
      skipping_ = 1;
      break;
  }
  return true;
}

bool stateEvents::on_object_end(std::size_t n, errorCode&) {
  if (skipping_) {
    if (--skipping_ == 0) valueDone();
  } else if (building_) {
    // Replaces the top n keys and values on the stack with one object. At depth zero that object
    // is the whole value and can be released.
    acknowledged_.push_object(n);
    if (--building_ == 0) acknowledgedAtDone();
  } else {
    close();
  }
  return true;
}

bool stateEvents::on_array_begin(errorCode&) {
  if (skipping_) {
    ++skipping_;
  } else if (target_ == target::acknowledgedAt) {
    if (building_++ == 0) acknowledged_.reset();
  } else if (target_ == target::definitions) {
    open(frame::definitions);
  } else {
    // Covers an array as the document, as an entry of the list, and for any field other than
    // acknowledgedAt and activityDefinitions.
    misfit(bj::kind::array);
    skipping_ = 1;
  }
  return true;
}

bool stateEvents::on_array_end(std::size_t n, errorCode&) {
  if (skipping_) {
    if (--skipping_ == 0) valueDone();
  } else if (building_) {
    acknowledged_.push_array(n);
    if (--building_ == 0) acknowledgedAtDone();
  } else {
    close();
  }
  return true;
}

bool stateEvents::on_key_part(text s, std::size_t, errorCode&) {
  if (skipping_) return true;
  if (building_)
    acknowledged_.push_chars(s);
  else
    holdKey(s);
  return true;
}

bool stateEvents::on_key(text s, std::size_t, errorCode&) {
  if (skipping_) return true;
  if (building_) {
    acknowledged_.push_key(s);
    return true;
  }
  if (key_.empty()) {
    member(s);  // the whole key in one piece, as nearly every key comes: read in place
    return true;
  }
  holdKey(s);
  member(key_);
  // Cleared only after member has read it, and needed because an empty key_ is how the next key is
  // known to have come whole.
  key_.clear();
  return true;
}

bool stateEvents::on_string_part(text s, std::size_t n, errorCode&) {
  if (skipping_) return true;
  if (target_ == target::acknowledgedAt) {
    // n counts the text so far, this part included, so it equals s.size() at the first part.
    // Inside a container the stack was reset when that container opened.
    if (!building_ && n == s.size()) acknowledged_.reset();  // the first part of a text
    acknowledged_.push_chars(s);
  } else if (target_ == target::text)
    appendText(s);
  return true;
}

bool stateEvents::on_string(text s, std::size_t n, errorCode&) {
  if (skipping_) return true;
  if (target_ == target::acknowledgedAt) {
    // Not split and not nested: the value is made directly, without the stack. Otherwise
    // push_string joins this last piece to the characters already pushed.
    if (!building_ && n == s.size()) return acknowledgedAtDone(bj::value(s));
    acknowledged_.push_string(s);
    if (!building_) acknowledgedAtDone();
    return true;
  }
  if (target_ == target::text)
    appendText(s);
  else
    misfit(bj::kind::string);
  valueDone();
  return true;
}

bool stateEvents::on_int64(std::int64_t i, text, errorCode&) {
  if (skipping_) return true;
  if (target_ == target::acknowledgedAt) {
    // Outside a container the number is the whole value; inside one it waits on the stack for the
    // enclosing push_array or push_object. The other scalar callbacks follow the same pattern.
    if (!building_) return acknowledgedAtDone(bj::value(i));
    acknowledged_.push_int64(i);
    return true;
  }
  // acknowledgedAt is the one field that takes numbers, so here a number is a mismatch, or is
  // ignored if the member is skipped.
  misfit(bj::kind::int64);
  valueDone();
  return true;
}

bool stateEvents::on_uint64(std::uint64_t u, text, errorCode&) {
  if (skipping_) return true;
  if (target_ == target::acknowledgedAt) {
    if (!building_) return acknowledgedAtDone(bj::value(u));
    acknowledged_.push_uint64(u);
    return true;
  }
  misfit(bj::kind::uint64);
  valueDone();
  return true;
}

bool stateEvents::on_double(double d, text, errorCode&) {
  if (skipping_) return true;
  if (target_ == target::acknowledgedAt) {
    if (!building_) return acknowledgedAtDone(bj::value(d));
    acknowledged_.push_double(d);
    return true;
  }
  misfit(bj::kind::double_);
  valueDone();
  return true;
}

bool stateEvents::on_bool(bool b, errorCode&) {
  if (skipping_) return true;
  if (target_ == target::acknowledgedAt) {
    if (!building_) return acknowledgedAtDone(bj::value(b));
    acknowledged_.push_bool(b);
    return true;
  }
  if (target_ == target::boolean)
    state_.outcome(stateSlot_) = b;
  else
    misfit(bj::kind::bool_);
  valueDone();
  return true;
}

bool stateEvents::on_null(errorCode&) {
  if (skipping_) return true;
  // Within acknowledgedAt's value a null is real content and must be pushed, or the counts given
  // at the container's end would not match the stack.
  if (building_) {
    acknowledged_.push_null();
    return true;
  }
  // Null is what a member holds until its value arrives, so a null member
  // leaves its slot as the key left it; acknowledgedAt's null is absence,
  // not a value.
  if (target_ == target::document) document_ = shape::null;
  // A null entry adds an empty record as a wrong kind does, but without a failure.
  if (target_ == target::definition) definitions_.record.emplace_back();
  valueDone();
  return true;
}

status stateEvents::decodeInto(companionState& into) {
  json::decoding d;
  switch (document_) {
    // With no document value or a null one, into is left untouched and no failure is reported.
    case shape::none:
    case shape::null:
      return {};
    case shape::wrong:
      d.wrongKind("companionState", documentKind_, "object");
      return d.outcome();
    case shape::object:
      break;
  }
  // Visits the members that were read, so a field the document doesn't mention keeps its value in
  // into. A failure doesn't stop the loop: later members are still applied, and d gives the
  // outcome at the end.
  for (auto& s : state_.inOrder()) {
    const std::string_view field = stateKeys[s.field];
    switch (s.field) {
      case 0:
        settleBool(d, field, s.outcome, into.Authenticated);
        break;
      case 1:
        settleBool(d, field, s.outcome, into.CADConnected);
        break;
      case 2:
        settleRecord(d, field, s.outcome, into.SelectedUnit);
        break;
      case 3:
        settleRecord(d, field, s.outcome, into.CurrentAssignment);
        break;
      case 4:
        settleRecord(d, field, s.outcome, into.CurrentActivity);
        break;
      case 5:
        settleList(d, field, s.outcome, into.ActivityDefinitions);
        break;
      case 6:
        settleBool(d, field, s.outcome, into.ActivityDefinitionsLoaded);
        break;
    }
  }
  return d.outcome();
}

std::size_t stateEvents::heldBytesForTesting() const {
  // State slots count no text for their values, since they hold flags or records already settled;
  // their keys are left to the slots' own count.
  const auto none = [](const stateOutcome&) { return std::size_t{0}; };
  const auto texts = [](const auto& o) { return textBytes(o); };
  return key_.size() + state_.heldBytesForTesting(none) + unit_.heldBytesForTesting(texts) +
         assignment_.heldBytesForTesting(texts) + activity_.heldBytesForTesting(texts);
}

}  // namespace varek::stateReading
