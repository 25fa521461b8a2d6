#include "first_value.hpp"

#include <boost/json/monotonic_resource.hpp>

#include "json/reader.hpp"

namespace varek::testing {

firstValueReader::firstValueReader() : parser_({}, json::readingOptions()) {
  // The tree lives in one arena that the value itself keeps alive.
  parser_.reset(boost::json::make_shared_resource<boost::json::monotonic_resource>());
}

bool firstValueReader::feed(std::string_view piece) {
  if (!parsed_ || parser_.done()) return true;
  sawText_ = sawText_ || !json::onlyWhiteSpace(piece);
  return write(mender_.push(piece, false));
}

bool firstValueReader::write(std::string_view text) {
  boost::system::error_code ec;
  parser_.write_some(text.data(), text.size(), ec);
  if (ec) parsed_ = json::parseError(ec);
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
    if (ec) return std::unexpected(json::parseError(ec));
  }
  return parser_.release();
}

}  // namespace varek::testing
