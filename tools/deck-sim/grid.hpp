#pragma once

// The keys as the user sees them: a grid of cells, each with the key's
// number, its last mark and the lines of its title.

#include <map>
#include <string>
#include <vector>

#include "profile.hpp"

namespace decksim {

struct keyFace {
  std::string title;
  std::string mark;  // "OK", "ALERT" or empty
};

std::string renderGrid(const std::vector<key>& keys, const std::map<int, keyFace>& faces,
                       int columns);

}  // namespace decksim
