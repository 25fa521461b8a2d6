#include "companion/first_value.hpp"

#include <algorithm>

#include <boost/json/error.hpp>
#include <boost/json/monotonic_resource.hpp>

#include "json/reader.hpp"

namespace varek::companion {
namespace {

// The same reading rules as every other document the program reads.
boost::json::parse_options options() {
  boost::json::parse_options o;
  o.max_depth = json::maxDepth;
  o.allow_invalid_utf8 = true;
  return o;
}

error parseError(boost::system::error_code ec) {
  if (ec == boost::json::error::incomplete) return error("JSON: unexpected end of input");
  if (ec == boost::json::error::too_deep)
    return error("JSON: nested deeper than " + std::to_string(json::maxDepth) + " levels");
  return error("JSON: " + ec.message());
}

bool isWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

firstValueReader::firstValueReader() : parser_({}, options()) {
  // The tree lives in one arena that the value itself keeps alive.
  parser_.reset(boost::json::make_shared_resource<boost::json::monotonic_resource>());
}

bool firstValueReader::feed(std::string_view piece) {
  if (!parsed_ || parser_.done()) return true;
  if (!sawText_) {
    const auto* end = piece.data() + piece.size();
    sawText_ = std::find_if_not(piece.data(), end, isWhiteSpace) != end;
  }
  return write(mender_.push(piece, false));
}

bool firstValueReader::write(std::string_view text) {
  boost::system::error_code ec;
  parser_.write_some(text.data(), text.size(), ec);
  if (ec) parsed_ = parseError(ec);
  return !parsed_ || parser_.done();
}

result<boost::json::value> firstValueReader::finish() {
  if (!parsed_) return std::unexpected(parsed_.error());
  if (!sawText_) return fail("JSON: end of input");
  // What the mender held back in case the body went on.
  if (!parser_.done()) write(mender_.push({}, true));
  if (!parsed_) return std::unexpected(parsed_.error());
  if (!parser_.done()) {
    boost::system::error_code ec;
    parser_.finish(ec);  // the end of the body may be what ends a number
    if (ec) return std::unexpected(parseError(ec));
  }
  return parser_.release();
}

}  // namespace varek::companion
