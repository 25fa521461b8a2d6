#pragma once

// What the stand-in companion (stand_in_companion.cpp) records of each
// start, one block after another:
//
//   arguments 1
//   argument --background
//   stdin null
//   stdout null
//   stderr null
//   inherited none        (Linux only: descriptors beyond the three)
//   end
//
// Pure: the blocks from the record's text.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace varek::support {

struct standInStart {
  std::vector<std::string> arguments;
  // "stdin", "stdout", "stderr" (and "inherited"): what they were.
  std::map<std::string, std::string> streams;

  // The arguments joined by spaces, as a shell's "$*".
  std::string argumentLine() const;
};

// The starts whose block is whole; a block still being written is left out.
std::vector<standInStart> parseStarts(std::string_view record);

}  // namespace varek::support
