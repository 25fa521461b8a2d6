// companion-sim: a stand-in for the VAREK Companion (see --help).

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "cad_state.hpp"
#include "json/reader.hpp"
#include "options.hpp"
#include "server.hpp"

namespace {

using namespace varek;

// Without a file the built-in state is used; a failure comes back as an error naming the file, for
// main to print.
result<boost::json::object> initialState(const std::string& file) {
  if (file.empty()) return sim::shiftStartState();
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail("cannot read " + file);
  std::ostringstream text;
  text << in.rdbuf();
  auto document = json::parseWhole(text.str());
  if (!document) return fail(file + ": " + document.error().text());
  if (!document->is_object()) return fail(file + ": the state must be a JSON object");
  return document->as_object();
}

}  // namespace

// Exit codes: 2 for bad options or an unusable state file, 1 when the server cannot open, 0 after
// help or a finished run.
int main(int argc, char** argv) {
  // With argc 0 the range stays empty; a plain argv + 1 would put its start past its end.
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  auto options = sim::parseOptions(arguments);
  if (!options) {
    std::cerr << "companion-sim: " << options.error().text() << "\n";
    return 2;
  }
  if (options->help) {
    std::cout << sim::helpText();
    return 0;
  }
  auto state = initialState(options->stateFile);
  if (!state) {
    std::cerr << "companion-sim: " << state.error().text() << "\n";
    return 2;
  }

  sim::simulator simulation(std::move(*state));
  // Has to come before the simulator is moved into the server below.
  simulation.misbehave(options->misbehave);
  sim::serverSettings settings;
  settings.port = options->port;
  settings.scenario = options->scenario;
  settings.step = options->step;
  settings.verbose = options->verbose;
  settings.stopOnInterrupt = true;
  // std::endl flushes each line, so a reader on a pipe sees it at once.
  if (!options->quiet) settings.log = [](std::string_view line) { std::cout << line << std::endl; };

  auto server = sim::simServer::open(std::move(simulation), std::move(settings));
  if (!server) {
    std::cerr << "companion-sim: " << server.error().text() << "\n";
    return 1;
  }
  // Printed even with quiet set, and flushed before run takes over; the port is asked of the
  // server itself.
  std::cout << "companion-sim listening on 127.0.0.1:" << (*server)->port() << std::endl;

  (*server)->run();
  return 0;
}
