#pragma once

// Reads the companion's state document as its body arrives, piece by piece,
// straight into a companionState, without a tree of the document: what it
// holds is bounded by what the record needs (the keys and text of the
// members that name fields), never by the members that name nothing. It reads only the first JSON
// value of the body, mends lone surrogate escapes, and gives the same record and the same error as
// reading the first value into a tree and decoding that.

#include <cstddef>
#include <memory>
#include <string_view>

#include "catalogue/state.hpp"
#include "error/error.hpp"

namespace varek {

class stateStreamReader {
 public:
  stateStreamReader();
  ~stateStreamReader();
  stateStreamReader(stateStreamReader&&) noexcept;
  stateStreamReader& operator=(stateStreamReader&&) noexcept;

  // Takes the next piece of the body; true once nothing more is needed:
  // the first value is complete, or the text cannot be JSON.
  bool feed(std::string_view piece);

  // Whether the first value is complete; what followed it was not looked at.
  bool complete() const;

  // Once the body has ended or feed() said it has enough: fills into as
  // decodeState does. An empty body, or white space only, is "end of
  // input"; a value cut short is "unexpected end of input"; a body that is
  // not JSON leaves into untouched. Called once.
  status finish(companionState& into);

  // The text held so far for members whose objects are still open.
  std::size_t heldBytesForTesting() const;

 private:
  struct parsing;
  std::unique_ptr<parsing> parsing_;
};

}  // namespace varek
