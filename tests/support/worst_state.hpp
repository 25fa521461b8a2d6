#pragma once

// The state documents that ask the most of the loop's stack, on which every
// answer is read: for the test that the loop survives them and the bench
// that measures how deep they go.

#include <string>
#include <string_view>
#include <vector>

#include "json/reader.hpp"

namespace varek::testing {

struct stateDocument {
  std::string name;
  std::string body;
};

inline std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Nested as deep as the reader takes, one level deeper, and as wide as the
// 2 MiB read limit allows; with an ordinary document to compare.
inline std::vector<stateDocument> worstStateDocuments() {
  constexpr std::size_t depth = json::maxDepth;
  auto arrays = [](std::size_t levels) { return repeated("[", levels) + repeated("]", levels); };
  std::string wide = R"({"activityDefinitionsLoaded":true,"activityDefinitions":[{"code":"busy"})";
  while (wide.size() < (2u << 20) - 64) wide += R"(,{"code":"lunch","label":"Lunch break"})";
  wide += "]}";
  return {
      {"ordinary state",
       R"({"authenticated":true,"selectedUnit":{"callsign":"2A-12","status":"available"}})"},
      {"arrays nested to the limit", arrays(depth)},
      {"objects nested to the limit",
       repeated(R"({"a":)", depth - 1) + "{}" + repeated("}", depth - 1)},
      {"arrays and objects to the limit",
       repeated(R"([{"a":)", depth / 2 - 1) + "[{}]" + repeated("}]", depth / 2 - 1)},
      {"a member nested to the limit",
       R"({"selectedUnit":{"callsign":)" + arrays(depth - 2) + "}}"},
      {"one level too deep", arrays(depth + 1)},
      {"2 MiB wide", std::move(wide)},
  };
}

}  // namespace varek::testing
