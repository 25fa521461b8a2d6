/*
 * Appends JSON text to out_, with object members sorted by key and strings escaped for use inside
 * HTML as well. The methods share needComma_: a finished value sets it, and the next separate()
 * turns it into a comma and clears it. Opening an object or writing a key leaves it clear, so no
 * comma follows '{' or ':'. A number that is not finite ends the walk with an error, and what was
 * written before it stays in out_.
 */
#include "json/writer.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <vector>

#include "text/utf8.hpp"

namespace varek::json {
namespace {

constexpr std::string_view hexDigits = "0123456789abcdef";

// Writes four digits from the highest down: 0x2028 is shifted by 12, 8, 4 and 0, giving 2, 0, 2,
// 8. A code above 0xFFFF would lose its upper bits; callers here pass ASCII, 0x2028 or 0x2029.
void appendUnicodeEscape(std::string& out, unsigned code) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += hexDigits[(code >> shift) & 0xF];
}

// Characters that can be copied as they are: printable ASCII other than the
// quote, the backslash and the three characters that could close an HTML tag
// or start an entity.
constexpr std::array<bool, 128> plainAscii = [] {
  std::array<bool, 128> plain{};
  // Bytes below 0x20 stay false, which sends control characters to appendEscapedAscii.
  for (unsigned c = 0x20; c < 0x80; ++c) plain[c] = true;
  for (char c : {'"', '\\', '<', '>', '&'}) plain[static_cast<unsigned char>(c)] = false;
  return plain;
}();

void appendEscapedAscii(std::string& out, unsigned char c) {
  switch (c) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    default:
      appendUnicodeEscape(out, c);
      return;
  }
}

}  // namespace

void appendString(std::string& out, std::string_view s) {
  out += '"';
  std::size_t i = 0;
  while (i < s.size()) {
    const auto byte = static_cast<unsigned char>(s[i]);
    if (byte < 0x80) {
      // Plain bytes are copied a run at a time. In a<b the first run is a; at < the run is empty,
      // so that byte is escaped alone, and b starts a new run.
      std::size_t run = i;
      while (run < s.size() && static_cast<unsigned char>(s[run]) < 0x80 &&
             plainAscii[static_cast<unsigned char>(s[run])])
        ++run;
      if (run > i) {
        out.append(s.substr(i, run - i));
        i = run;
        continue;
      }
      appendEscapedAscii(out, byte);
      ++i;
      continue;
    }
    const auto d = text::decodeFront(s.substr(i));
    if (!d.valid) {
      out += "\\ufffd";
    } else if (d.codePoint == 0x2028 || d.codePoint == 0x2029) {
      // JSON allows these two separators in a string, but JavaScript before ES2019 did not allow
      // them in a string literal.
      appendUnicodeEscape(out, d.codePoint);
    } else {
      out.append(s.substr(i, d.size));
    }
    // Invalid input advances by d.size too, so decodeFront must report at least one byte for it or
    // the loop would not end.
    i += d.size;
  }
  out += '"';
}

void writer::separate() {
  if (needComma_) out_ += ',';
  needComma_ = false;
}

void writer::string(std::string_view s) {
  separate();
  appendString(out_, s);
  needComma_ = true;
}

template <class Number>
void writer::number(Number n) {
  separate();
  std::array<char, 32> buf;  // room for any double in its shortest form
  // Without a precision, to_chars gives the shortest digits that read back as the same double,
  // whatever the locale. The double 1.0 comes out as 1, so a later parse yields an integer kind.
  auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), n);
  out_.append(buf.data(), end);
  needComma_ = true;
}

void writer::integer(std::int64_t n) {
  number(n);
}

void writer::boolean(bool b) {
  separate();
  out_ += b ? "true" : "false";
  needComma_ = true;
}

void writer::null() {
  separate();
  out_ += "null";
  needComma_ = true;
}

void writer::beginObject() {
  separate();
  out_ += '{';
}

void writer::key(std::string_view k) {
  separate();
  appendString(out_, k);
  out_ += ':';
}

void writer::endObject() {
  out_ += '}';
  // Set without regard to the members, so an empty object still gets a comma before its next
  // sibling.
  needComma_ = true;
}

status writer::value(const boost::json::value& v) {
  switch (v.kind()) {
    case boost::json::kind::null:
      null();
      return {};
    case boost::json::kind::bool_:
      boolean(v.get_bool());
      return {};
    case boost::json::kind::int64:
      integer(v.get_int64());
      return {};
    case boost::json::kind::uint64:
      number(v.get_uint64());
      return {};
    case boost::json::kind::double_: {
      const double d = v.get_double();
      // JSON has no spelling for NaN or infinity.
      if (!std::isfinite(d)) return error("JSON: unsupported number " + std::to_string(d));
      number(d);
      return {};
    }
    case boost::json::kind::string:
      string(v.get_string());
      return {};
    case boost::json::kind::array: {
      separate();
      out_ += '[';
      // A failed element returns at once and leaves the array unclosed, so the text is not usable
      // after an error. Each nesting level also takes stack, which maxDepth bounds for values that
      // came from the reader.
      for (const auto& element : v.get_array())
        if (auto done = value(element); !done) return done;
      out_ += ']';
      needComma_ = true;
      return {};
    }
    case boost::json::kind::object:
      return object(v.get_object());
  }
  return {};
}

status writer::object(const boost::json::object& o) {
  // Pointers are sorted, so no member is copied and o keeps its own order. The output then depends
  // on the keys alone and not on insertion order: "Z" comes before "a".
  std::vector<const boost::json::key_value_pair*> members;
  members.reserve(o.size());
  for (const auto& member : o) members.push_back(&member);
  // Byte order: char_traits<char> compares as unsigned char.
  std::sort(members.begin(), members.end(), [](auto* a, auto* b) { return a->key() < b->key(); });
  beginObject();
  for (const auto* member : members) {
    key(member->key());
    if (auto done = value(member->value()); !done) return done;
  }
  endObject();
  return {};
}

status writeJson(writer& w, const boost::json::value& v) {
  return w.value(v);
}

status writeJson(writer& w, const boost::json::object& o) {
  return w.object(o);
}

}  // namespace varek::json
