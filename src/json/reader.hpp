#pragma once

// Reading JSON documents into records, the same way for every document the
// program reads: a member goes to the field whose key it matches exactly, or
// failing that, ignoring letter case; members that name no field are
// skipped; missing members and nulls leave fields empty; a value of the
// wrong kind fails the read but the other fields are still filled.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include <boost/json/kind.hpp>
#include <boost/json/parse_options.hpp>
#include <boost/json/storage_ptr.hpp>
#include <boost/json/value.hpp>
#include <boost/system/error_code.hpp>

#include "error/error.hpp"
#include "text/text.hpp"

namespace varek::json {

// Far deeper than any honest document (the companion's state goes five
// levels down; Stream Deck's settings fewer), and shallow enough that what
// walks or frees a parsed value stays well within the stack that a thread
// gets by default on every system (bench/press_stack).
inline constexpr std::size_t maxDepth = 1000;

// How every document is parsed: at most maxDepth levels deep, and a stray
// byte that is not UTF-8 is kept rather than refused.
boost::json::parse_options readingOptions();

// The error for a parse that failed with ec.
error parseError(boost::system::error_code ec);

// Whether s holds nothing but JSON's white space: what a body that is
// "end of input" holds.
inline bool onlyWhiteSpace(std::string_view s) {
  return s.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// The first JSON value at the front of text; what follows it is not looked
// at. An empty text, or white space only, is "end of input"; a value cut
// short is "unexpected end of input".
result<boost::json::value> parseFirst(std::string_view text, boost::json::storage_ptr sp = {});

// The whole text must be one JSON value, with nothing but white space after it.
result<boost::json::value> parseWhole(std::string_view text, boost::json::storage_ptr sp = {});

std::string_view kindName(boost::json::kind k);
inline std::string_view kindName(const boost::json::value& v) {
  return kindName(v.kind());
}

// Collects the first failure of one document's decoding; the decoding goes
// on after it so that every readable field is still filled.
class decoding {
 public:
  void wrongKind(std::string_view field, const boost::json::value& got, std::string_view want) {
    wrongKind(field, got.kind(), want);
  }
  void wrongKind(std::string_view field, boost::json::kind got, std::string_view want);
  // The outcome of a part decoded on its own, at the place where the part
  // stands in the document: its failure counts unless an earlier one does.
  void adopt(const status& part) {
    if (outcome_ && !part) outcome_ = part;
  }
  status outcome() const { return outcome_; }
  bool failed() const { return !outcome_; }

 private:
  status outcome_;
};

// The field that a member key names, and whether the key is that field's
// own spelling rather than one in other letter case.
struct fieldMatch {
  std::size_t index;
  bool exact;
};
template <std::size_t N>
fieldMatch matchField(std::string_view memberKey, const std::array<std::string_view, N>& keys) {
  for (std::size_t i = 0; i < N; ++i)
    if (keys[i] == memberKey) return {i, true};
  for (std::size_t i = 0; i < N; ++i)
    if (text::equalFold(keys[i], memberKey)) return {i, false};
  return {N, false};
}

// Index of the field that a member key names: the exact key first, else the
// first key equal under simple case folding; keys.size() when none.
template <std::size_t N>
std::size_t fieldIndex(std::string_view memberKey, const std::array<std::string_view, N>& keys) {
  return matchField(memberKey, keys).index;
}

// Calls visit(index, value) for every member of o that names one of the keys,
// in the document's order.
template <std::size_t N, class Visit>
void forEachField(const boost::json::object& o, const std::array<std::string_view, N>& keys,
                  Visit&& visit) {
  for (const auto& member : o) {
    const std::size_t i = fieldIndex(member.key(), keys);
    if (i < N) visit(i, member.value());
  }
}

// Field readers: null leaves the field as it is; a value of another kind is
// reported to d and leaves the field as it is.
void readText(decoding& d, std::string_view field, const boost::json::value& v, std::string& out);
void readBool(decoding& d, std::string_view field, const boost::json::value& v, bool& out);

// For a nested record: the object to decode, or nullptr for null and for a
// value of another kind (which is reported to d).
const boost::json::object* objectOrNull(decoding& d, std::string_view field,
                                        const boost::json::value& v);

}  // namespace varek::json
