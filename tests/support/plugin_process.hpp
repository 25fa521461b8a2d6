#pragma once

// The plugin run as Stream Deck runs it: a process of its own with the
// three launch values, its standard error kept in a file for the caller.

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace varek::support {

// The command that starts the plugin: the native build, or the executable
// that VAREK_E2E_PLUGIN names, run by VAREK_E2E_EMULATOR when that is set
// (for example "wine" and path/to/varek-streamdeck.exe).
std::vector<std::string> pluginCommand();

class pluginProcess {
 public:
  // Starts command with -port, -pluginUUID and -registerEvent; extra
  // environment variables are added to the caller's own.
  pluginProcess(std::vector<std::string> command, const std::string& port, const std::string& uuid,
                const std::string& event,
                const std::map<std::string, std::string>& environment = {});
  // The plugin as pluginCommand() names it.
  pluginProcess(const std::string& port, const std::string& uuid, const std::string& event,
                const std::map<std::string, std::string>& environment = {})
      : pluginProcess(pluginCommand(), port, uuid, event, environment) {}
  ~pluginProcess();
  pluginProcess(const pluginProcess&) = delete;
  pluginProcess& operator=(const pluginProcess&) = delete;

  // The exit status, or nothing when the limit passed first.
  std::optional<int> waitForExit(std::chrono::milliseconds limit);
  // What the plugin wrote on standard error so far.
  std::string standardError() const;
  std::vector<std::string> standardErrorLines() const;

  pid_t pid() const { return pid_; }
  // The process that runs the plugin's own code, whose figures are the
  // plugin's: pid(), or under an emulator the newest process whose command
  // line names the executable and the UUID (pid() when none shows within
  // 10 s).
  pid_t workingPid() const;

 private:
  std::vector<std::string> command_;
  std::string uuid_;
  pid_t pid_ = -1;
  std::string errFile_;
  std::optional<int> status_;
};

}  // namespace varek::support
