#pragma once

// The simulator's command line.

#include <chrono>
#include <cstdint>
#include <span>
#include <string>

#include "error/error.hpp"
#include "misbehaviour.hpp"

namespace varek::sim {

struct simOptions {
  std::uint16_t port = 17891;
  std::string stateFile;  // the initial state document; the shift's start when empty
  misbehaviour misbehave;
  bool scenario = false;
  std::chrono::milliseconds step{4000};
  bool quiet = false;
  bool verbose = false;
  bool help = false;
};

// The arguments after the program's name.
result<simOptions> parseOptions(std::span<const std::string> arguments);

std::string helpText();

}  // namespace varek::sim
