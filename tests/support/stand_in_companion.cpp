// Stands in for VAREKCompanion.exe wherever the plugin's launcher is to
// start it: installed under a test LOCALAPPDATA (installed_stand_in.hpp), it
// appends a record of each start to "<its own path>.record": its arguments
// and what its standard streams are, ended by a line "end" (the record's
// format is in stand_in_record.hpp).

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/arguments.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
fs::path ownPath() {
  std::wstring path(32768, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return fs::path(path);
}

// The null device is a character device that is not a console.
std::string streamKind(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return "none";
  switch (GetFileType(handle)) {
    case FILE_TYPE_CHAR: {
      DWORD mode = 0;
      return GetConsoleMode(handle, &mode) ? "console" : "null";
    }
    case FILE_TYPE_PIPE:
      return "pipe";
    case FILE_TYPE_DISK:
      return "file";
    default:
      return "unknown";
  }
}

std::string streams() {
  return "stdin " + streamKind(STD_INPUT_HANDLE) + "\nstdout " + streamKind(STD_OUTPUT_HANDLE) +
         "\nstderr " + streamKind(STD_ERROR_HANDLE) + "\n";
}
#else
fs::path ownPath() {
  return fs::read_symlink("/proc/self/exe");
}

std::string streamKind(int fd) {
  struct stat got {
  }, null{};
  if (fstat(fd, &got) != 0) return "none";
  if (stat("/dev/null", &null) == 0 && S_ISCHR(got.st_mode) && got.st_rdev == null.st_rdev)
    return "null";
  return S_ISFIFO(got.st_mode) ? "pipe" : "other";
}

// Descriptors beyond the standard three that the starter let through.
std::string inherited() {
  std::string list;
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return "unknown";
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || std::stoi(name) <= 2 || std::stoi(name) == dirfd(dir))
      continue;
    list += " " + name;
  }
  closedir(dir);
  return list.empty() ? " none" : list;
}

std::string streams() {
  return "stdin " + streamKind(0) + "\nstdout " + streamKind(1) + "\nstderr " + streamKind(2) +
         "\ninherited" + inherited() + "\n";
}
#endif

}  // namespace

int main(int argc, char** argv) {
  const auto arguments = varek::platform::commandLine(argc, argv);
  std::string record = "arguments " + std::to_string(arguments.size() - 1) + "\n";
  for (std::size_t i = 1; i < arguments.size(); ++i) record += "argument " + arguments[i] + "\n";
  // Before the record is opened, whose descriptor is none of the starter's.
  record += streams();
  record += "end\n";

  fs::path path = ownPath();
  path += ".record";
  // One write at the end of what is there: a start never splits another's
  // record, and a reader takes a record only once its "end" line is in.
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out.write(record.data(), static_cast<std::streamsize>(record.size()));
  out.close();
  return out ? 0 : 1;
}
