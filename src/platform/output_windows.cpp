#include <windows.h>

#include <string>

#include "platform/output.hpp"

namespace varek::platform {

// A GUI-subsystem process has no console; its standard handles are whatever
// the parent redirected them to, or none at all.
void writeLine(stream to, std::string_view text) {
  HANDLE handle = GetStdHandle(to == stream::standardOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text);
  line += '\n';
  const char* p = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    DWORD written = 0;
    const DWORD chunk = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
    if (!WriteFile(handle, p, chunk, &written, nullptr) || written == 0) return;
    p += written;
    left -= written;
  }
}

}  // namespace varek::platform
