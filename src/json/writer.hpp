#pragma once

// The one JSON writer of the program. Its text is compact (no white space
// anywhere), map keys come out in ascending byte order at every level, and
// strings are escaped so that the text is safe to embed anywhere: <, > and &
// become \u003c, \u003e and \u0026, U+2028 and U+2029 are escaped, and every
// byte that is not valid UTF-8 becomes \ufffd.

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

#include <boost/json/value.hpp>

#include "error/error.hpp"

namespace varek::json {

class writer {
 public:
  // Any JSON value; objects are written with their keys sorted. Fails on a
  // number that JSON cannot hold (NaN, infinity); what was written up to then
  // is left in the buffer and should be dropped.
  status value(const boost::json::value& v);
  status object(const boost::json::object& o);

  void string(std::string_view s);
  void integer(std::int64_t n);
  void boolean(bool b);
  void null();

  // Records: fields are written in the order the caller gives them.
  void beginObject();
  void key(std::string_view k);
  void endObject();

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void separate();
  template <class Number>
  void number(Number n);

  std::string out_;
  bool needComma_ = false;
};

// A type is writable when writeJson(writer&, const T&) -> status is found for
// it, by ADL for records or here for plain JSON values.
status writeJson(writer& w, const boost::json::value& v);
status writeJson(writer& w, const boost::json::object& o);

template <class T>
concept writable = requires(writer& w, const T& v) {
  { writeJson(w, v) } -> std::same_as<status>;
};

template <writable T>
result<std::string> encode(const T& v) {
  writer w;
  if (auto done = writeJson(w, v); !done) return std::unexpected(done.error());
  return w.take();
}

// Appends s as a quoted JSON string by the escaping rules above.
void appendString(std::string& out, std::string_view s);

}  // namespace varek::json
