#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "error/error.hpp"

namespace varek::platform {

using sha1Digest = std::array<std::byte, 20>;

// The SHA-1 digest of data.
result<sha1Digest> sha1(std::string_view data);

}  // namespace varek::platform
