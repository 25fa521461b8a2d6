/*
 * Looks the variable up with getenv; one set to the empty text gives an empty string, not nothing.
 */
#include <cstdlib>
#include <string>

#include "platform/environment.hpp"

namespace varek::platform {

std::optional<std::string> environmentVariable(std::string_view name) {
  // The copy adds the terminating null that a string_view does not promise.
  const char* value = std::getenv(std::string(name).c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

}  // namespace varek::platform
