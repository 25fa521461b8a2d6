#include "catalogue/state_stream_reader.hpp"

#include <boost/json/basic_parser_impl.hpp>

#include "catalogue/state_events.hpp"
#include "json/lone_surrogates.hpp"
#include "json/reader.hpp"

namespace varek {

struct stateStreamReader::parsing {
  boost::json::basic_parser<stateReading::stateEvents> parser{json::readingOptions()};
  json::surrogateMender mender;
  status parsed;  // whether the text so far parsed, and if not why
  bool sawText = false;

  // Hands mended text to the parser; true once nothing more is needed.
  bool write(std::string_view text) {
    boost::system::error_code ec;
    parser.write_some(true, text.data(), text.size(), ec);
    if (ec) parsed = json::parseError(ec);
    return !parsed || parser.done();
  }
};

stateStreamReader::stateStreamReader() : parsing_(std::make_unique<parsing>()) {}
stateStreamReader::~stateStreamReader() = default;
stateStreamReader::stateStreamReader(stateStreamReader&&) noexcept = default;
stateStreamReader& stateStreamReader::operator=(stateStreamReader&&) noexcept = default;

bool stateStreamReader::feed(std::string_view piece) {
  auto& p = *parsing_;
  if (!p.parsed || p.parser.done()) return true;
  p.sawText = p.sawText || !json::onlyWhiteSpace(piece);
  return p.write(p.mender.push(piece, false));
}

bool stateStreamReader::complete() const {
  return parsing_->parser.done();
}

status stateStreamReader::finish(companionState& into) {
  auto& p = *parsing_;
  if (!p.parsed) return p.parsed;
  if (!p.sawText) return error("JSON: end of input");
  // What the mender held back in case the body went on.
  if (!p.parser.done()) p.write(p.mender.push({}, true));
  if (!p.parsed) return p.parsed;
  if (!p.parser.done()) {
    boost::system::error_code ec;
    p.parser.write_some(false, nullptr, 0, ec);  // the end of the body may be what ends a number
    if (ec) return json::parseError(ec);
  }
  return p.parser.handler().decodeInto(into);
}

std::size_t stateStreamReader::heldBytesForTesting() const {
  return parsing_->parser.handler().heldBytesForTesting();
}

}  // namespace varek
