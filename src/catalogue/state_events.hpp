#pragma once

// What Boost.JSON's incremental parser reports of a state document, taken
// straight to what a companionState needs. The members that name fields
// are kept until their object ends, because a later member with the same
// key still replaces them where they stood; members that name no field
// cost nothing, not even the text of their strings. A record read from
// these events is the one decodeState reads from the parsed document.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <boost/json/array.hpp>
#include <boost/json/error.hpp>
#include <boost/json/kind.hpp>
#include <boost/json/object.hpp>
#include <boost/json/string.hpp>
#include <boost/json/string_view.hpp>

#include "catalogue/state.hpp"
#include "catalogue/state_keys.hpp"
#include "error/error.hpp"
#include "json/member_slots.hpp"
#include "json/reader.hpp"

namespace varek::stateReading {

// A member's value of a kind that its field cannot hold.
struct wrongKind {
  boost::json::kind got;
};

// A nested record read on its own, with the first failure inside it.
template <class Record>
struct settled {
  Record record;
  status outcome;
};

// What one member gives its field: null (which is also what a member holds
// until its value arrives), a value of the wrong kind, or the value.
using textOutcome = std::variant<std::monostate, wrongKind, std::string>;
// acknowledgedAt's member gives only that it held a value other than null.
struct given {};
using assignmentOutcome = std::variant<std::monostate, wrongKind, std::string, given>;
// Nested records wait behind a pointer: most members of the state record
// are booleans, and each slot is as large as its largest kind.
using stateOutcome =
    std::variant<std::monostate, wrongKind, bool, std::unique_ptr<settled<unitState>>,
                 std::unique_ptr<settled<assignmentState>>, std::unique_ptr<settled<activityEntry>>,
                 std::unique_ptr<settled<std::vector<activityEntry>>>>;

class stateEvents {
 public:
  // The limits of the parser that builds a tree, so that the same documents
  // are too large.
  static constexpr std::size_t max_object_size = boost::json::object::max_size();
  static constexpr std::size_t max_array_size = boost::json::array::max_size();
  static constexpr std::size_t max_key_size = boost::json::string::max_size();
  static constexpr std::size_t max_string_size = boost::json::string::max_size();

  using errorCode = boost::json::error_code;
  using text = boost::json::string_view;

  stateEvents();

  bool on_document_begin(errorCode&) { return true; }
  bool on_document_end(errorCode&) { return true; }
  bool on_object_begin(errorCode&);
  bool on_object_end(std::size_t n, errorCode&);
  bool on_array_begin(errorCode&);
  bool on_array_end(std::size_t n, errorCode&);
  bool on_key_part(text s, std::size_t, errorCode&);
  bool on_key(text s, std::size_t, errorCode&);
  bool on_string_part(text s, std::size_t, errorCode&);
  bool on_string(text s, std::size_t, errorCode&);
  bool on_number_part(text, errorCode&) { return true; }
  bool on_int64(std::int64_t, text, errorCode&) { return number(boost::json::kind::int64); }
  bool on_uint64(std::uint64_t, text, errorCode&) { return number(boost::json::kind::uint64); }
  bool on_double(double, text, errorCode&) { return number(boost::json::kind::double_); }
  bool on_bool(bool b, errorCode&);
  bool on_null(errorCode&);
  bool on_comment_part(text, errorCode&) { return true; }
  bool on_comment(text, errorCode&) { return true; }

  // Once the whole first value has parsed: fills into as decodeState fills
  // it from the parsed value. Called once.
  status decodeInto(companionState& into);

  // The text held so far: the key being read and, in the open objects, the
  // keys and strings of the members that name fields.
  std::size_t heldBytesForTesting() const;

 private:
  // The open containers whose members are read; at most three deep (the
  // state, its list of activity definitions, one definition).
  enum class frame : std::uint8_t { state, unit, assignment, activity, definitions, definition };
  // What the next value goes to.
  enum class target : std::uint8_t {
    awaitingKey,
    document,
    skipped,  // a member that names no field, or what a value of the wrong kind contains
    boolean,
    text,
    acknowledgedAt,
    unit,
    assignment,
    activity,
    definitions,
    definition,
  };
  enum class shape : std::uint8_t { none, null, object, wrong };

  void open(frame f);
  void close();
  void valueDone();
  void misfit(boost::json::kind got);
  void holdKey(text s);
  void member(std::string_view key);
  void appendText(text s);
  void acknowledgedAtGiven();
  bool number(boost::json::kind got);
  template <class Visit>
  void withInnerOutcome(Visit&& visit);

  std::array<frame, 3> frames_{};
  std::size_t open_ = 0;
  target target_ = target::document;
  shape document_ = shape::none;
  boost::json::kind documentKind_ = boost::json::kind::null;

  std::size_t skipping_ = 0;  // depth inside a skipped value

  std::string key_;  // a key that arrives in parts

  json::memberSlots<stateOutcome, stateKeys.size()> state_;
  std::size_t stateSlot_ = 0;
  // One of each, since no two objects of a kind are open at once.
  json::memberSlots<textOutcome, unitKeys.size()> unit_;
  json::memberSlots<assignmentOutcome, assignmentKeys.size()> assignment_;
  json::memberSlots<textOutcome, activityKeys.size()> activity_;
  std::size_t innerSlot_ = 0;
  settled<std::vector<activityEntry>> definitions_;
  json::decoding definitionsDecoding_;
};

}  // namespace varek::stateReading
