/*
 * Rebuilds the recorded starts by reading the text line by line into one block, which moves to the
 * result when its "end" line comes; lines after the last "end" yield nothing.
 */
#include "stand_in_record.hpp"

namespace varek::support {

std::string standInStart::argumentLine() const {
  std::string line;
  for (const auto& argument : arguments) {
    if (!line.empty()) line += ' ';
    line += argument;
  }
  return line;
}

std::vector<standInStart> parseStarts(std::string_view record) {
  std::vector<standInStart> starts;
  standInStart block;
  while (!record.empty()) {
    const auto end = record.find('\n');
    if (end == std::string_view::npos) break;  // a line still being written
    const auto line = record.substr(0, end);
    record.remove_prefix(end + 1);
    if (line == "end") {
      starts.push_back(std::move(block));
      // A moved-from block has to be reset, or leftovers could reach the next start.
      block = {};
      continue;
    }
    const auto space = line.find(' ');
    const auto name = line.substr(0, space);
    // Only the first space splits: "argument --a b" gives "--a b", and a line without a space has
    // an empty value.
    const auto value =
        space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    if (name == "argument")
      block.arguments.emplace_back(value);
    else if (name != "arguments")
      block.streams[std::string(name)] = value;
  }
  return starts;
}

}  // namespace varek::support
