#pragma once

#include <string>
#include <vector>

namespace varek::platform {

// The program's command line as UTF-8 texts, its own path first. On Windows
// it is read as UTF-16 from the system, so arguments beyond the ANSI code
// page arrive intact.
std::vector<std::string> commandLine(int argc, char** argv);

}  // namespace varek::platform
