#pragma once

// JSON's grammar lets a \u escape name half of a UTF-16 surrogate pair on
// its own ("\ud83d" with no partner), and a text cut in the middle of an
// emoji produces exactly that. Boost.JSON refuses the whole document for
// it, so one cut callsign would make every key show the companion offline.
// The escapes are rewritten as "\ufffd" before parsing, the same way a
// stray UTF-8 byte ends up as U+FFFD. Both escapes are six bytes long, so
// nothing moves.

#include <string>
#include <string_view>

namespace varek::json {

class surrogateMender {
 public:
  // The bytes of the next piece of a document that are settled, with every
  // lone surrogate escape among them written as \ufffd. An escape that the
  // piece ends in the middle of is held back until the next piece, unless
  // this piece is the last. The view lives until the next call.
  std::string_view push(std::string_view piece, bool last);

  // A whole document at once.
  std::string_view mendWhole(std::string_view text) { return push(text, true); }

 private:
  std::string held_;
  std::string joined_;
  std::string mended_;
};

}  // namespace varek::json
