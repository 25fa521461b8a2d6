#pragma once

// Reads the first JSON value of a body that arrives in pieces, and says as
// soon as it has it, so that nothing after the value needs to be read. The
// companion's client read its bodies so, into a tree for decodeState,
// before it read them as a stream; the stream reader is held to it.

#include <string_view>

#include <boost/json/stream_parser.hpp>
#include <boost/json/value.hpp>

#include "error/error.hpp"
#include "json/lone_surrogates.hpp"

namespace varek::testing {

class firstValueReader {
 public:
  firstValueReader();

  // Takes the next piece of the body; true once nothing more is needed:
  // the first value is complete, or the text cannot be JSON.
  bool feed(std::string_view piece);

  // Whether the first value is complete; what followed it was not looked at.
  bool complete() const { return parser_.done(); }

  // The value, once the body has ended or feed() said it has enough. An
  // empty body, or white space only, is "end of input"; a value cut short
  // is "unexpected end of input". Called once.
  result<boost::json::value> finish();

 private:
  // Hands mended text to the parser; true once nothing more is needed.
  bool write(std::string_view text);

  boost::json::stream_parser parser_;
  json::surrogateMender mender_;
  status parsed_;  // whether the text so far parsed, and if not why
  bool sawText_ = false;
};

}  // namespace varek::testing
