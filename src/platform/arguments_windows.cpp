// windows.h must come first.
#include <windows.h>

#include <shellapi.h>

#include "platform/arguments.hpp"
#include "platform/wide.hpp"

namespace varek::platform {

std::vector<std::string> commandLine(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  // When the system cannot split the line, the arguments of main serve instead.
  if (!wide) return {argv, argv + argc};
  std::vector<std::string> args;
  args.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) args.push_back(toUtf8(wide[i]));
  // The pointers and their texts share one block, so a single call frees them, after the last
  // conversion.
  LocalFree(wide);
  return args;
}

}  // namespace varek::platform
