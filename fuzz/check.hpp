#pragma once

// How a fuzz target says that a property failed: one line naming it, then
// a crash, which libFuzzer records together with the input.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include "json/reader.hpp"

namespace varek::fuzz {

inline void require(bool holds, std::string_view property) {
  if (holds) return;
  std::fprintf(stderr, "fuzz: property failed: %.*s\n", static_cast<int>(property.size()),
               property.data());
  std::abort();
}

// Text the program wrote as JSON, read back by Boost.JSON's strict rules:
// valid UTF-8 throughout, and JSON. A check that does not lean on our own
// reader or UTF-8 decoder.
inline boost::json::value strictlyParsed(std::string_view text, std::string_view what) {
  boost::json::parse_options strict;
  strict.max_depth = json::maxDepth;
  boost::system::error_code ec;
  auto value = boost::json::parse(text, ec, {}, strict);
  if (ec) {
    std::fprintf(stderr, "fuzz: %.*s does not read back (%s): %.*s\n",
                 static_cast<int>(what.size()), what.data(), ec.message().c_str(),
                 static_cast<int>(text.size()), text.data());
    std::abort();
  }
  return value;
}

// The input as text, for the targets that read one text.
inline std::string_view textOf(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace varek::fuzz
