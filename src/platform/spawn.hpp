#pragma once

#include <span>
#include <string>
#include <string_view>

#include "error/error.hpp"

namespace varek::platform {

// Starts the program at path (UTF-8) with the given arguments, its standard
// input, output and error on the null device, in this process's working
// folder and environment, and without a console window. Nothing waits for
// it and no handle to it is kept: it lives on after this process ends and
// leaves nothing behind here when it ends itself. The error tells why the
// system refused to start it.
status startDetached(const std::string& path, std::span<const std::string> arguments);

// The command line that Windows hands to the new process: the program
// quoted as the system splits program names (quote to quote, backslashes
// literal), then each argument quoted so that CommandLineToArgvW and the C
// runtime give back exactly the text. A program name holding a quote cannot
// be written and is refused.
result<std::string> windowsCommandLine(std::string_view program,
                                       std::span<const std::string> arguments);

}  // namespace varek::platform
