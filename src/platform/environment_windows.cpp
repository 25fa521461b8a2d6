#include <windows.h>

#include <string>

#include "platform/environment.hpp"
#include "platform/wide.hpp"

namespace varek::platform {

std::optional<std::string> environmentVariable(std::string_view name) {
  const std::wstring wideName = toWide(name);
  std::wstring value(256, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD length =
        GetEnvironmentVariableW(wideName.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      // Zero is both "not set" and "set to the empty text".
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (length < value.size()) {
      value.resize(length);
      return toUtf8(value);
    }
    // Too small: length is the size needed, terminator included. The value
    // may grow between the two calls, hence the loop.
    value.resize(length);
  }
}

}  // namespace varek::platform
