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
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) {
      failedStep_ = "InitializeProcThreadAttributeList";
      failure_ = GetLastError();
      return;
    }
    initialised_ = true;
    if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &handle_,
                                   sizeof handle_, nullptr, nullptr)) {
      failedStep_ = "UpdateProcThreadAttribute";
      failure_ = GetLastError();
      return;
    }
    list_ = list;
  }
  ~inheritOnly() {
    if (initialised_)
      DeleteProcThreadAttributeList(
          reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data()));
  }
  inheritOnly(const inheritOnly&) = delete;
  inheritOnly& operator=(const inheritOnly&) = delete;

  // Null when the list could not be built; then the call that failed and
  // its error code say why.
  LPPROC_THREAD_ATTRIBUTE_LIST list() const { return list_; }
  const char* failedStep() const { return failedStep_; }
  DWORD failure() const { return failure_; }

 private:
  HANDLE handle_;
  std::vector<unsigned char> storage_;
  bool initialised_ = false;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
  const char* failedStep_ = nullptr;
  DWORD failure_ = 0;
};

}  // namespace

status startDetached(const std::string& path, std::span<const std::string> arguments) {
  auto commandLine = windowsCommandLine(path, arguments);
  if (!commandLine) return error("start " + path + ": " + commandLine.error().text());
  const std::wstring application = toWide(path);
  std::wstring wideCommandLine = toWide(*commandLine);  // CreateProcessW may write to it

  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE nullDevice =
      CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inheritable, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (nullDevice == INVALID_HANDLE_VALUE) return windowsError(path, "NUL", GetLastError());

  // Without the list the child would inherit every inheritable handle of
  // ours, the plugin's sockets among them, and could hold them open long
  // after the plugin is gone; such a start is refused rather than made.
  inheritOnly handles(nullDevice);
  if (!handles.list()) {
    const DWORD failure = handles.failure();
    CloseHandle(nullDevice);
    return windowsError(path, handles.failedStep(), failure);
  }
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = nullDevice;
  startup.StartupInfo.hStdOutput = nullDevice;
  startup.StartupInfo.hStdError = nullDevice;
  startup.lpAttributeList = handles.list();
  const DWORD flags = DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP | EXTENDED_STARTUPINFO_PRESENT;

  // Stream Deck may run its plugins in a job that is killed with them; the
  // companion must outlive the plugin, so it leaves the job when the job
  // allows it, and starts inside it otherwise.
  PROCESS_INFORMATION process{};
  BOOL started = CreateProcessW(application.c_str(), wideCommandLine.data(), nullptr, nullptr, TRUE,
                                flags | CREATE_BREAKAWAY_FROM_JOB, nullptr, nullptr,
                                &startup.StartupInfo, &process);
  if (!started && GetLastError() == ERROR_ACCESS_DENIED) {
    wideCommandLine = toWide(*commandLine);
    started = CreateProcessW(application.c_str(), wideCommandLine.data(), nullptr, nullptr, TRUE,
                             flags, nullptr, nullptr, &startup.StartupInfo, &process);
  }
  const DWORD failure = started ? 0 : GetLastError();
  CloseHandle(nullDevice);
  if (!started) return windowsError(path, "CreateProcess", failure);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return {};
}

}  // namespace varek::platform
