// The whole plugin over a minute of work: 32 keys on screen, refreshed
// every 1.2 s against the companion simulator, then 100 presses. Reports
// what a dispatcher's PC pays for it: start-up, memory, CPU, and how long
// a press takes to come back as the OK mark. A floor program doing the
// same wire work as cheaply as it can be done runs through the same steps,
// so that each figure can be read against what the work itself costs.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "soak_run.hpp"
#include "soak_table.hpp"

using namespace varek::bench;

int main(int argc, char** argv) {
  const auto length = std::chrono::seconds(argc > 1 ? std::atoi(argv[1]) : 60);
  constexpr int startups = 20;
  const benchProgram plugin{"plugin", ""};
  const benchProgram floor{"floor", VAREK_FLOOR_EXE};

  try {
    programFigures pluginFigures, floorFigures;
    {
      // Each registers and then says it is alive to the companion at once.
      const auto companion = startCompanion();
      // Taken in turns, so that whatever else the machine does falls on both.
      for (int i = 0; i < startups; ++i) {
        startOnce(plugin, pluginFigures.startup);
        startOnce(floor, floorFigures.startup);
      }
    }
    // In parts of about 20 s taken in turns, as the start-ups are: the
    // machine's own spells of work then fall on both programs alike.
    const auto parts = std::max<std::chrono::seconds::rep>(1, length.count() / 20);
    const auto part = length / parts;
    for (int i = 0; i < parts; ++i) {
      soakPart(plugin, part, i == parts - 1, pluginFigures.soak);
      soakPart(floor, part, i == parts - 1, floorFigures.soak);
    }
    printTable(pluginFigures, floorFigures, part * parts);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
