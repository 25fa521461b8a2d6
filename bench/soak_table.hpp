#pragma once

// The soak's figures for the plugin and its floor side by side, with the
// plugin's figure as a multiple of the floor's.

#include <chrono>

#include "soak_run.hpp"
#include "startup_time.hpp"

namespace varek::bench {

struct programFigures {
  startupFigures startup;
  soakFigures soak;
};

void printTable(const programFigures& plugin, const programFigures& floor,
                std::chrono::seconds soakLength);

}  // namespace varek::bench
