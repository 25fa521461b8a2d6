#pragma once

#include <string>

#include "error/error.hpp"

namespace varek::platform {

// Asks the file system for the status of the entry at path (UTF-8). Any
// entry that has one passes, a folder included; a missing entry or one that
// cannot be reached is an error.
status fileStatus(const std::string& path);

}  // namespace varek::platform
