#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace varek::platform {

// Base64 of data with the standard alphabet and '=' padding (RFC 4648, section 4).
std::string base64Encode(std::span<const std::byte> data);

}  // namespace varek::platform
