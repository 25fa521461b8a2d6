/*
 * Starts a program with CreateProcessW, detached from this process's console and, where possible,
 * from its job. The path and arguments become one quoted command line, the null device is opened
 * as an inheritable handle, and an attribute list limits inheritance to it. The first attempt asks
 * to leave the job; if access is denied, a second goes without that request.
 */
#include <windows.h>

#include <string>
#include <vector>

#include "platform/spawn.hpp"
#include "platform/wide.hpp"

namespace varek::platform {
namespace {

// The code is passed in because a later system call may replace the last error. A missing program
// reads as "start C:\a.exe: CreateProcess: Windows error 2".
error windowsError(const std::string& path, const char* step, DWORD code) {
  return error("start " + path + ": " + step + ": Windows error " + std::to_string(code));
}

// Exactly one handle, the null device, reaches the child: the list keeps
// every other inheritable handle of ours (sockets included) out of it.
class inheritOnly {
 public:
  explicit inheritOnly(HANDLE handle) : handle_(handle) {
    SIZE_T size = 0;
    // This call is expected to fail: given no list, it only stores the size one needs.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
    // Kept apart from list_, so that the destructor also deletes a list that was set up but could
    // not take the handle.
    initialised_ = true;
    if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &handle_,
                                   sizeof handle_, nullptr, nullptr))
      return;
    list_ = list;
  }
  ~inheritOnly() {
    if (initialised_)
      DeleteProcThreadAttributeList(
          reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data()));
  }
  inheritOnly(const inheritOnly&) = delete;
  inheritOnly& operator=(const inheritOnly&) = delete;

  LPPROC_THREAD_ATTRIBUTE_LIST list() const { return list_; }

 private:
  // The attribute list keeps a pointer to this field, not a copy of the handle, so the object must
  // stay in place while the list is in use.
  HANDLE handle_;
  std::vector<unsigned char> storage_;
  bool initialised_ = false;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

}  // namespace

status startDetached(const std::string& path, std::span<const std::string> arguments) {
  auto commandLine = windowsCommandLine(path, arguments);
  if (!commandLine) return error("start " + path + ": " + commandLine.error().text());
  // Naming the program apart from the command line keeps CreateProcessW from working it out from
  // that text or searching for it.
  const std::wstring application = toWide(path);
  std::wstring wideCommandLine = toWide(*commandLine);  // CreateProcessW may write to it

  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE nullDevice =
      CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inheritable, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (nullDevice == INVALID_HANDLE_VALUE) return windowsError(path, "NUL", GetLastError());

  inheritOnly handles(nullDevice);
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = nullDevice;
  startup.StartupInfo.hStdOutput = nullDevice;
  startup.StartupInfo.hStdError = nullDevice;
  DWORD flags = DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP;
  if (handles.list()) {
    startup.lpAttributeList = handles.list();
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  } else {
    // Without the extended flag, cb must give the size of the plain structure.
    startup.StartupInfo.cb = sizeof startup.StartupInfo;
  }

  // Stream Deck may run its plugins in a job that is killed with them; the
  // companion must outlive the plugin, so it leaves the job when the job
  // allows it, and starts inside it otherwise.
  PROCESS_INFORMATION process{};
  BOOL started = CreateProcessW(application.c_str(), wideCommandLine.data(), nullptr, nullptr, TRUE,
                                flags | CREATE_BREAKAWAY_FROM_JOB, nullptr, nullptr,
                                &startup.StartupInfo, &process);
  if (!started && GetLastError() == ERROR_ACCESS_DENIED) {
    // The first attempt may have changed the buffer, so it is built afresh.
    wideCommandLine = toWide(*commandLine);
    started = CreateProcessW(application.c_str(), wideCommandLine.data(), nullptr, nullptr, TRUE,
                             flags, nullptr, nullptr, &startup.StartupInfo, &process);
  }
  // Read before CloseHandle, which may replace the last error.
  const DWORD failure = started ? 0 : GetLastError();
  CloseHandle(nullDevice);
  if (!started) return windowsError(path, "CreateProcess", failure);
  // Closing these handles does not end the child; it lets the system drop the process object once
  // the child exits.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return {};
}

}  // namespace varek::platform
