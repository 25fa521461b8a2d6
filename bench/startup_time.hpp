#pragma once

// How long a program takes from its start to its registration reaching
// the host: a fresh host for each start, closed at once once the program
// has registered.

#include <vector>

#include "bench_program.hpp"

namespace varek::bench {

struct startupFigures {
  std::vector<double> ms;
  int cleanExits = 0;  // ended with status 0 after the host's close
};

// One start-up of the program; adds to figures. Throws std::runtime_error
// when the program does not register.
void startOnce(const benchProgram& program, startupFigures& figures);

}  // namespace varek::bench
