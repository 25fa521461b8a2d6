#include "json/reader.hpp"

#include <boost/json/error.hpp>
#include <boost/json/parser.hpp>

#include "json/lone_surrogates.hpp"

namespace varek::json {

boost::json::parse_options readingOptions() {
  boost::json::parse_options o;
  o.max_depth = maxDepth;
  // A stray byte inside one text must not make the whole document unreadable;
  // the writer turns such bytes into U+FFFD wherever they are sent on.
  o.allow_invalid_utf8 = true;
  return o;
}

error parseError(boost::system::error_code ec) {
  if (ec == boost::json::error::incomplete) return error("JSON: unexpected end of input");
  if (ec == boost::json::error::too_deep)
    return error("JSON: nested deeper than " + std::to_string(maxDepth) + " levels");
  return error("JSON: " + ec.message());
}

namespace {

// The parser takes the buffer as the whole input: write_some stops after
// the first value, write insists that only white space follows it.
enum class extent { firstValue, wholeText };

result<boost::json::value> parse(std::string_view text, boost::json::storage_ptr sp, extent e) {
  if (onlyWhiteSpace(text)) return fail("JSON: end of input");
  surrogateMender mender;
  text = mender.mendWhole(text);
  boost::json::parser p({}, readingOptions());
  p.reset(std::move(sp));  // the value's storage; the parser's own stack stays on the heap
  boost::system::error_code ec;
  if (e == extent::firstValue)
    p.write_some(text.data(), text.size(), ec);
  else
    p.write(text.data(), text.size(), ec);
  if (ec) return std::unexpected(parseError(ec));
  return p.release();
}

}  // namespace

result<boost::json::value> parseFirst(std::string_view text, boost::json::storage_ptr sp) {
  return parse(text, std::move(sp), extent::firstValue);
}

result<boost::json::value> parseWhole(std::string_view text, boost::json::storage_ptr sp) {
  return parse(text, std::move(sp), extent::wholeText);
}

std::string_view kindName(boost::json::kind k) {
  switch (k) {
    case boost::json::kind::null:
      return "null";
    case boost::json::kind::bool_:
      return "boolean";
    case boost::json::kind::int64:
    case boost::json::kind::uint64:
    case boost::json::kind::double_:
      return "number";
    case boost::json::kind::string:
      return "string";
    case boost::json::kind::array:
      return "array";
    case boost::json::kind::object:
      return "object";
  }
  return "value";
}

void decoding::wrongKind(std::string_view field, boost::json::kind got, std::string_view want) {
  if (!outcome_) return;
  outcome_ = error("JSON: cannot read " + std::string(kindName(got)) + " into " +
                   std::string(field) + " (" + std::string(want) + " expected)");
}

void readText(decoding& d, std::string_view field, const boost::json::value& v, std::string& out) {
  if (const auto* s = v.if_string())
    out.assign(s->data(), s->size());
  else if (!v.is_null())
    d.wrongKind(field, v, "string");
}

void readBool(decoding& d, std::string_view field, const boost::json::value& v, bool& out) {
  if (const auto* b = v.if_bool())
    out = *b;
  else if (!v.is_null())
    d.wrongKind(field, v, "boolean");
}

const boost::json::object* objectOrNull(decoding& d, std::string_view field,
                                        const boost::json::value& v) {
  if (const auto* o = v.if_object()) return o;
  if (!v.is_null()) d.wrongKind(field, v, "object");
  return nullptr;
}

}  // namespace varek::json
