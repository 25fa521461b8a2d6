#pragma once

// Conversions between UTF-8 and the UTF-16 that Windows APIs take. Only the
// Windows build compiles this.

#include <string>
#include <string_view>

namespace varek::platform {

std::string toUtf8(std::wstring_view wide);
std::wstring toWide(std::string_view utf8);

}  // namespace varek::platform
