/*
 * Decodes a state document straight from parser events, without building a tree. The callbacks
 * follow the nesting with a stack of frames and a target that says where the next value goes: a
 * key sets the target through member, and the value then fills a slot or is skipped. When a nested
 * object closes, its slots are settled into a record held in the parent's slot. decodeInto finally
 * moves the top-level slots into a companionState, which nothing touches before that. Wrong kinds
 * are recorded rather than stopping the parse: every callback returns true.
 */
#include "catalogue/state_events.hpp"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

namespace varek::stateReading {
namespace {

namespace bj = boost::json;

// Position of the acknowledgement in assignmentKeys. settleAssignment and member both depend on
// it, and the other six fields must keep positions 0 to 5 because they index an array of text
// pointers.
constexpr std::size_t acknowledgedAtField = 6;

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

// Moves the text out of the slot, so a slot can be settled only once. An outcome that is neither
// text nor a wrong kind, as after null, leaves `out` alone, which in a fresh record means empty.
template <class Outcome>
void settleText(json::decoding& d, std::string_view field, Outcome& o, std::string& out) {
  if (auto* s = std::get_if<std::string>(&o))
    out = std::move(*s);
  else if (const auto* w = std::get_if<wrongKind>(&o))
    d.wrongKind(field, w->got, "string");
}

// Each settles a closed object's slots into a record made where it is to
// stay, so that no text is moved twice.
template <class Slots>
void settleUnit(Slots& slots, settled<unitState>& out) {
  // A record has its own decoding because it is settled when its object closes, before decodeInto
  // starts one for the document. The result is stored beside the record and handed on by
  // settleRecord.
  json::decoding d;
  auto& u = out.record;
  for (auto& s : slots.inOrder()) {
    std::string* fields[] = {&u.ID, &u.Callsign, &u.Status, &u.EmergencyState};
    settleText(d, unitKeys[s.field], s.outcome, *fields[s.field]);
  }
  out.outcome = d.outcome();
}

template <class Slots>
void settleAssignment(Slots& slots, settled<assignmentState>& out) {
  json::decoding d;
  auto& a = out.record;
  for (auto& s : slots.inOrder()) {
    if (s.field == acknowledgedAtField) {
      // Any value but null has put `given` in the slot, so the test is for presence alone; a null
      // leaves the slot without it and gives false.
      a.AcknowledgedAt = std::holds_alternative<given>(s.outcome);
      continue;
    }
    std::string* fields[] = {&a.ID,         &a.CallID, &a.Number,
                             &a.CallNumber, &a.Type,   &a.AssignmentStatus};
    settleText(d, assignmentKeys[s.field], s.outcome, *fields[s.field]);
  }
  out.outcome = d.outcome();
}

template <class Slots>
status settleActivity(Slots& slots, activityEntry& out) {
  json::decoding d;
  for (auto& s : slots.inOrder())
    settleText(d, activityKeys[s.field], s.outcome, s.field == 0 ? out.Code : out.Label);
  return d.outcome();
}

// Replaces what the slot held with an empty record on the heap, then lets `settle` fill it in
// place. The slot itself holds only the pointer.
template <class Record, class Outcome, class Settle>
void settleInto(Outcome& slot, Settle settle) {
  auto& out =
      *slot.template emplace<std::unique_ptr<settled<Record>>>(std::make_unique<settled<Record>>());
  settle(out);
}

// With neither a boolean nor a wrong kind in the slot, `out` keeps its earlier value, so a null
// does not reset the flag to false.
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
  // A record with a bad field is still present: for {"number":2417,"type":"FIRE"} the failure goes
  // to `d`, while the record moves out with Type "FIRE" and an empty Number.
  if (auto* nested = std::get_if<std::unique_ptr<settled<Record>>>(&o)) {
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

// Pushes a frame and clears its slots, which are reused for each object of that kind. A current
// activity and a list definition can share activity_ because neither can be open inside the other.
// The stack grows to three frames at most, state, definitions and definition: members of the inner
// objects are texts, the acknowledgement or skipped, and none of these opens a frame.
void stateEvents::open(frame f) {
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
    // List elements come without keys, so the next value is itself the target; hence the return
    // before awaitingKey is set.
    case frame::definitions:
      definitions_ = {};
      definitionsDecoding_ = {};
      target_ = target::definition;
      return;
  }
  target_ = target::awaitingKey;
}

// Pops the frame, then settles it into the parent. stateSlot_ still names the member that opened
// the nested value, because only a key of the state object changes it; keys of inner objects
// change innerSlot_.
void stateEvents::close() {
  switch (frames_[--open_]) {
    case frame::state:
      break;
    case frame::unit:
      settleInto<unitState>(state_.outcome(stateSlot_),
                            [this](auto& out) { settleUnit(unit_, out); });
      break;
    case frame::assignment:
      settleInto<assignmentState>(state_.outcome(stateSlot_),
                                  [this](auto& out) { settleAssignment(assignment_, out); });
      break;
    case frame::activity:
      settleInto<activityEntry>(state_.outcome(stateSlot_), [this](auto& out) {
        out.outcome = settleActivity(activity_, out.record);
      });
      break;
    // Fills the entry that on_object_begin appended. Failures gather in definitionsDecoding_
    // across all elements and become the list's outcome when the array closes.
    case frame::definition:
      definitionsDecoding_.adopt(settleActivity(activity_, definitions_.record.back()));
      break;
    case frame::definitions:
      definitions_.outcome = definitionsDecoding_.outcome();
      state_.outcome(stateSlot_) =
          std::make_unique<settled<std::vector<activityEntry>>>(std::move(definitions_));
      break;
  }
  valueDone();
}

// Must follow every finished value, skipped ones included, or the next event would meet the old
// target. Inside the definitions list the next value is another element; elsewhere a key has to
// come first.
void stateEvents::valueDone() {
  target_ = open_ > 0 && frames_[open_ - 1] == frame::definitions ? target::definition
                                                                  : target::awaitingKey;
}

// innerSlot_ is an index into the slots of the innermost frame, so that frame decides which set to
// look in. The visitor is generic because it is applied to the outcomes of three different sets.
// State and definitions frames have no text members and are not visited.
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
  // A member's misfit waits in its slot and is reported when the slot is settled. A list element
  // has no slot, so its failure is recorded at once.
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
      // The entry is added even for a misfit, so later definitions keep their positions: [1] gives
      // one empty entry and a failure.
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
  // Keeps at most one byte more than the limit, and that extra byte is what marks the key as too
  // long. If the limit were 100, a key of 250 bytes would be held as 101 and then turned away by
  // the length check in member.
  if (key_.size() > longestFieldKey) return;
  key_.append(s.data(), std::min(s.size(), longestFieldKey + 1 - key_.size()));
}

// The member whose key has just been read: which field, if any, its value
// goes to.
void stateEvents::member(std::string_view key) {
  // Skipping is the default, so each early return below leaves the member's value ignored.
  target_ = target::skipped;
  if (key.size() > longestFieldKey) return;
  switch (frames_[open_ - 1]) {
    case frame::state: {
      // Indexed by position in stateKeys, so the order must agree with that table and with the
      // cases in decodeInto.
      static constexpr std::array<target, 7> targets{
          target::boolean,  target::boolean,     target::unit,   target::assignment,
          target::activity, target::definitions, target::boolean};
      const auto [i, exact] = json::matchField(key, stateKeys);
      // An index equal to the table's size means that no field matched.
      if (i == stateKeys.size()) return;
      stateSlot_ = state_.claim(key, i, exact);
      target_ = targets[i];
      return;
    }
    case frame::unit: {
      const auto [i, exact] = json::matchField(key, unitKeys);
      if (i == unitKeys.size()) return;
      innerSlot_ = unit_.claim(key, i, exact);
      target_ = target::text;
      return;
    }
    case frame::assignment: {
      const auto [i, exact] = json::matchField(key, assignmentKeys);
      if (i == assignmentKeys.size()) return;
      innerSlot_ = assignment_.claim(key, i, exact);
      target_ = target::text;
      // The one assignment member that is not a text: its target accepts any kind of value and
      // keeps none of it.
      if (i == acknowledgedAtField) {
        target_ = target::acknowledgedAt;
      }
      return;
    }
    case frame::activity:
    case frame::definition: {
      const auto [i, exact] = json::matchField(key, activityKeys);
      if (i == activityKeys.size()) return;
      innerSlot_ = activity_.claim(key, i, exact);
      target_ = target::text;
      return;
    }
    case frame::definitions:
      return;
  }
}

void stateEvents::appendText(text s) {
  // A text may arrive in several pieces. If the slot holds no string yet, an empty one replaces
  // its outcome, and each piece is then appended: "2A" and "-12" become "2A-12". An empty text
  // thus still counts as a string.
  withInnerOutcome([s](auto& o) {
    auto* held = std::get_if<std::string>(&o);
    if (!held) held = &o.template emplace<std::string>();
    held->append(s.data(), s.size());
  });
}

// What the value holds is never read, so a list or an object is skipped
// like a member that names no field.
void stateEvents::acknowledgedAtGiven() {
  assignment_.outcome(innerSlot_).emplace<given>();
}

bool stateEvents::on_object_begin(errorCode&) {
  // skipping_ is the nesting depth inside a value being ignored. For [[1],2] it goes 1, 2, 1, 0,
  // and while it is not zero the other events are passed over.
  if (skipping_) {
    ++skipping_;
    return true;
  }
  switch (target_) {
    case target::acknowledgedAt:
      acknowledgedAtGiven();
      skipping_ = 1;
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
      // Appended before the frame opens, because close writes to the last entry.
      definitions_.record.emplace_back();
      open(frame::definition);
      break;
    // Reached for a boolean, a text, the definitions list or a member that names no field. misfit
    // records the wrong kind for the first three and does nothing for the last; the contents are
    // skipped either way.
    default:
      misfit(bj::kind::object);
      skipping_ = 1;
      break;
  }
  return true;
}

bool stateEvents::on_object_end(std::size_t, errorCode&) {
  if (skipping_) {
    // Only the end of the outermost skipped value completes the member; inner ends just lower the
    // depth.
    if (--skipping_ == 0) valueDone();
  } else {
    close();
  }
  return true;
}

bool stateEvents::on_array_begin(errorCode&) {
  if (skipping_) {
    ++skipping_;
  } else if (target_ == target::acknowledgedAt) {
    acknowledgedAtGiven();
    skipping_ = 1;
  } else if (target_ == target::definitions) {
    // The definitions list is the only array that is entered; any other is skipped whole, after a
    // misfit where its target calls for one.
    open(frame::definitions);
  } else {
    misfit(bj::kind::array);
    skipping_ = 1;
  }
  return true;
}

bool stateEvents::on_array_end(std::size_t, errorCode&) {
  if (skipping_) {
    if (--skipping_ == 0) valueDone();
  } else {
    close();
  }
  return true;
}

bool stateEvents::on_key_part(text s, std::size_t, errorCode&) {
  if (!skipping_) holdKey(s);
  return true;
}

bool stateEvents::on_key(text s, std::size_t, errorCode&) {
  if (skipping_) return true;
  // An empty key_ means that no earlier piece was held, so `s` is the complete key.
  if (key_.empty()) {
    member(s);  // the whole key in one piece, as nearly every key comes: read in place
    return true;
  }
  holdKey(s);
  member(key_);
  // Cleared only after member has run, since member reads a view of key_; left filled, it would
  // run into the next key.
  key_.clear();
  return true;
}

bool stateEvents::on_string_part(text s, std::size_t, errorCode&) {
  if (skipping_) return true;
  // A misfit is not noted here but once in on_string, when the text ends. Noting it for each piece
  // would add several entries to the definitions list for a single element.
  if (target_ == target::acknowledgedAt)
    acknowledgedAtGiven();
  else if (target_ == target::text)
    appendText(s);
  return true;
}

bool stateEvents::on_string(text s, std::size_t, errorCode&) {
  if (skipping_) return true;
  if (target_ == target::acknowledgedAt)
    acknowledgedAtGiven();
  else if (target_ == target::text)
    appendText(s);
  else
    misfit(bj::kind::string);
  // The last piece ends the value, so the target moves on here and not in on_string_part.
  valueDone();
  return true;
}

// A number: a value that only acknowledgedAt can take.
bool stateEvents::number(bj::kind got) {
  if (skipping_) return true;
  if (target_ == target::acknowledgedAt)
    acknowledgedAtGiven();
  else
    misfit(got);
  valueDone();
  return true;
}

bool stateEvents::on_bool(bool b, errorCode&) {
  if (skipping_) return true;
  if (target_ == target::acknowledgedAt)
    acknowledgedAtGiven();
  else if (target_ == target::boolean)
    state_.outcome(stateSlot_) = b;
  else
    misfit(bj::kind::bool_);
  valueDone();
  return true;
}

bool stateEvents::on_null(errorCode&) {
  if (skipping_) return true;
  // Null is what a member holds until its value arrives, so a null member
  // leaves its slot as the key left it; acknowledgedAt's null is absence,
  // not a value.
  if (target_ == target::document) document_ = shape::null;
  // A null element still takes a place in the list, as an empty entry and without a failure.
  if (target_ == target::definition) definitions_.record.emplace_back();
  valueDone();
  return true;
}

// To be called once the parse has ended, and once only, since texts and records are moved out of
// the slots. With no document or a null one it succeeds and leaves `into` untouched; a top level
// of another kind fails and changes nothing either.
status stateEvents::decodeInto(companionState& into) {
  json::decoding d;
  switch (document_) {
    case shape::none:
    case shape::null:
      return {};
    case shape::wrong:
      d.wrongKind("companionState", documentKind_, "object");
      return d.outcome();
    case shape::object:
      break;
  }
  for (auto& s : state_.inOrder()) {
    const std::string_view field = stateKeys[s.field];
    // A slot left at null acts by type: a boolean keeps the value `into` had, an optional record
    // becomes absent and the list is emptied.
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
  // Top-level slots count as zero whatever they hold, so the sum covers the pending key and the
  // texts still in the inner slots, not the records already settled.
  const auto none = [](const stateOutcome&) { return std::size_t{0}; };
  const auto texts = [](const auto& o) { return textBytes(o); };
  return key_.size() + state_.heldBytesForTesting(none) + unit_.heldBytesForTesting(texts) +
         assignment_.heldBytesForTesting(texts) + activity_.heldBytesForTesting(texts);
}

}  // namespace varek::stateReading
