/*
 * Takes the file attributes as the status: whatever their bits say, being able to read them is
 * success.
 */
#include <windows.h>

#include <string>

#include "platform/file_status.hpp"
#include "platform/wide.hpp"

namespace varek::platform {

status fileStatus(const std::string& path) {
  if (GetFileAttributesW(toWide(path).c_str()) != INVALID_FILE_ATTRIBUTES) return {};
  return error("status of " + path + ": Windows error " + std::to_string(GetLastError()));
}

}  // namespace varek::platform
