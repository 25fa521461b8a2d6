#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace varek::platform {

// The value of an environment variable of this process as UTF-8, or nothing
// when it is not set. On Windows it is read as UTF-16, so that a value
// beyond the ANSI code page (a user name with accents, say) arrives intact.
std::optional<std::string> environmentVariable(std::string_view name);

}  // namespace varek::platform
