#pragma once

// A state document read each of the ways the program has read it: whole
// into a tree, in pieces into a tree (the companion's client until now),
// and in pieces as a stream. The differential test and the fuzz target
// hold the stream to the two trees.

#include <cstddef>
#include <string>
#include <string_view>

#include "catalogue/state.hpp"
#include "catalogue/state_stream_reader.hpp"
#include "first_value.hpp"

namespace varek::testing {

// A document read one way: the outcome, the record, and for a reader fed
// in pieces how many bytes it took before it said it had enough.
struct reading {
  std::string outcome;  // "(success)" or the error's text
  companionState state;
  std::size_t fed = 0;
  bool complete = false;
};

inline std::string outcomeText(const status& s) {
  return s ? "(success)" : s.error().text();
}

inline reading byTree(std::string_view text, const companionState& start) {
  reading r{"", start};
  r.outcome = outcomeText(readState(text, r.state));
  return r;
}

// Feeds pieces of pieceSize as the companion's client does: until the
// reader says it has enough, then finish.
template <class Reader, class Finish>
reading inPieces(std::string_view text, std::size_t pieceSize, const companionState& start,
                 Finish finish) {
  Reader reader;
  reading r{"", start};
  while (r.fed < text.size()) {
    const auto piece = text.substr(r.fed, pieceSize);
    r.fed += piece.size();
    if (reader.feed(piece)) break;
  }
  r.complete = reader.complete();
  r.outcome = outcomeText(finish(reader, r.state));
  return r;
}

inline reading byFirstValue(std::string_view text, std::size_t pieceSize,
                            const companionState& start) {
  return inPieces<firstValueReader>(
      text, pieceSize, start, [](firstValueReader& reader, companionState& into) {
        auto value = reader.finish();
        return value ? decodeState(*value, into) : status(value.error());
      });
}

inline reading byStream(std::string_view text, std::size_t pieceSize, const companionState& start) {
  return inPieces<stateStreamReader>(
      text, pieceSize, start,
      [](stateStreamReader& reader, companionState& into) { return reader.finish(into); });
}

}  // namespace varek::testing
