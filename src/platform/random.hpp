#pragma once

#include <cstddef>
#include <span>

#include "error/error.hpp"

namespace varek::platform {

// Fills out with bytes from the operating system's cryptographically secure
// source. On failure the contents of out are unspecified and must not be used.
status secureRandom(std::span<std::byte> out);

}  // namespace varek::platform
