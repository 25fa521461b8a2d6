/*
 * Gathers the arguments and lets readCommandLine choose: either one line is written and the
 * process ends with its status, or runPlugin takes the launch values and never returns.
 */
#include <cstdlib>
#include <variant>

#include "command_line.hpp"
#include "platform/arguments.hpp"
#include "platform/output.hpp"
#include "startup.hpp"

using varek::platform::stream;
using varek::platform::writeLine;

int main(int argc, char** argv) {
  const auto args = varek::platform::commandLine(argc, argv);
  const auto mode = varek::readCommandLine(args);
  if (const auto* done = std::get_if<varek::exitNow>(&mode)) {
    writeLine(done->toStandardOutput ? stream::standardOutput : stream::standardError, done->line);
    std::_Exit(done->status);
  }
  varek::runPlugin(std::get<varek::launchValues>(mode));
}
