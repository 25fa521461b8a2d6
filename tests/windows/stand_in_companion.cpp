// Stands in for the companion's executable in the end-to-end tests of the
// Windows build: it appends the arguments it was started with, one line per
// start, to the file "started" in the folder above its own (LOCALAPPDATA, as
// the plugin saw it), so the test can tell whether and how it was started.

#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include <string>

#include "platform/wide.hpp"

namespace {

std::wstring recordPath() {
  std::wstring self(32768, L'\0');
  self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  for (int up = 0; up < 2; ++up) self.resize(self.find_last_of(L'\\'));
  return self + L"\\started";
}

}  // namespace

int main() {
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!arguments) return 1;
  std::string line;
  for (int i = 1; i < count; ++i) {
    if (i > 1) line += ' ';
    line += varek::platform::toUtf8(arguments[i]);
  }
  line += '\n';
  LocalFree(arguments);

  const HANDLE record = CreateFileW(recordPath().c_str(), FILE_APPEND_DATA, FILE_SHARE_READ,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (record == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  const BOOL ok =
      WriteFile(record, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(record);
  return ok ? 0 : 1;
}
