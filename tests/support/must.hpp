#pragma once

// For the benches: a step whose failure leaves nothing worth measuring ends
// the run with one line that says which step failed and why.

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "error/error.hpp"

namespace varek::support {

inline void must(const status& outcome, std::string_view step) {
  if (outcome) return;
  std::fprintf(stderr, "%.*s failed: %s\n", static_cast<int>(step.size()), step.data(),
               outcome.error().text().c_str());
  std::exit(1);
}

}  // namespace varek::support
