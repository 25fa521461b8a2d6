/*
 * Asks stat, which follows symbolic links, so a link whose target is gone counts as an error.
 */
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "platform/file_status.hpp"

namespace varek::platform {

status fileStatus(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) return {};
  return error("status of " + path + ": " + std::generic_category().message(errno));
}

}  // namespace varek::platform
