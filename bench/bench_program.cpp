#include "bench_program.hpp"

namespace varek::bench {

std::unique_ptr<support::pluginProcess> launch(const benchProgram& program, const std::string& port,
                                               const std::string& uuid, const std::string& event) {
  // A native program of the bench's own runs without the emulator that the
  // plugin may be given.
  auto command =
      program.executable.empty() ? support::pluginCommand() : std::vector{program.executable};
  return std::make_unique<support::pluginProcess>(std::move(command), port, uuid, event);
}

}  // namespace varek::bench
