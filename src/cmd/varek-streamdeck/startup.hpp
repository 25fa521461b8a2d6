#pragma once

#include "command_line.hpp"

namespace varek {

// Connects to Stream Deck, registers, and serves it until the connection
// ends; then ends the process: status 0, or 3 when connecting or
// registering fails.
[[noreturn]] void runPlugin(const launchValues& launch);

}  // namespace varek
