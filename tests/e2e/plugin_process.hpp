#pragma once

// The plugin run as Stream Deck runs it: a process of its own with the
// three launch values, its standard error kept in a file for the test.

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varek::e2e {

// The command that starts the plugin: the native build, or the executable
// that VAREK_E2E_PLUGIN names, run by VAREK_E2E_EMULATOR when that is set
// (for example "wine" and path/to/varek-streamdeck.exe).
std::vector<std::string> pluginCommand();

class pluginProcess {
 public:
  // Starts the plugin with -port, -pluginUUID and -registerEvent; extra
  // environment variables are added to the test's own.
  pluginProcess(const std::string& port, const std::string& uuid, const std::string& event,
                const std::map<std::string, std::string>& environment = {});
  ~pluginProcess();
  pluginProcess(const pluginProcess&) = delete;
  pluginProcess& operator=(const pluginProcess&) = delete;

  // The exit status, or nothing when the limit passed first.
  std::optional<int> waitForExit(std::chrono::milliseconds limit);
  // What the plugin wrote on standard error so far.
  std::string standardError() const;
  std::vector<std::string> standardErrorLines() const;
  // Resident memory, now and at its peak so far, and CPU time, from /proc
  // (Linux only).
  long residentKilobytes() const;
  long peakResidentKilobytes() const;
  double cpuSeconds() const;
  pid_t pid() const { return pid_; }

 private:
  long statusKilobytes(std::string_view field) const;

  pid_t pid_ = -1;
  std::string errFile_;
  std::optional<int> status_;
};

}  // namespace varek::e2e
