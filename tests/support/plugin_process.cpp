/*
 * Starts the plugin as a child process with its standard error sent to a temporary file, and polls
 * for its exit. Once the child has been reaped its status is kept in status_, which both
 * waitForExit and the destructor consult, since a process can be waited for only once. Under an
 * emulator the child may not be the process that runs the plugin, so workingPid looks for that one
 * in /proc.
 */
#include "plugin_process.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "spawned.hpp"

namespace varek::support {

std::vector<std::string> pluginCommand() {
  std::vector<std::string> command;
  // A variable that is set but empty counts as unset. The value is split at white space, so "wine
  // -x" becomes two arguments.
  if (const char* emulator = std::getenv("VAREK_E2E_EMULATOR"); emulator && *emulator) {
    std::istringstream words(emulator);
    for (std::string word; words >> word;) command.push_back(word);
  }
  const char* configured = std::getenv("VAREK_E2E_PLUGIN");
  command.emplace_back(configured && *configured ? configured : VAREK_PLUGIN_EXE);
  return command;
}

pluginProcess::pluginProcess(std::vector<std::string> command, const std::string& port,
                             const std::string& uuid, const std::string& event,
                             const std::map<std::string, std::string>& environment)
    : command_(std::move(command)), uuid_(uuid) {
  errFile_ = temporaryFile("/tmp/varek-e2e-stderr-XXXXXX");
  std::vector<std::string> args = command_;
  for (const auto& a : {std::string("-port"), port, std::string("-pluginUUID"), uuid,
                        std::string("-registerEvent"), event})
    args.push_back(a);
  pid_ = spawnProcess(args, environment, "/dev/null", errFile_);
}

pluginProcess::~pluginProcess() {
  // Until the child is reaped its pid cannot be given to another process, so the signal reaches
  // the right one. The waitpid then leaves no zombie behind.
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  unlink(errFile_.c_str());
}

std::optional<int> pluginProcess::waitForExit(std::chrono::milliseconds limit) {
  // The child is checked before the deadline, so a limit of 0 still notices one that has exited.
  // Later calls return the stored status at once.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!status_) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // As shells report it: exit code 3 gives 3, death by SIGKILL (9) gives 137.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status_;
}

std::string pluginProcess::standardError() const {
  std::ifstream in(errFile_);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> pluginProcess::standardErrorLines() const {
  std::vector<std::string> lines;
  std::istringstream in(standardError());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

namespace {

std::string commandLineOf(const std::filesystem::path& process) {
  std::ifstream in(process / "cmdline");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The kernel separates the arguments with NUL bytes; as spaces they let "-pluginUUID" and its
  // value be found as one string.
  std::replace(text.begin(), text.end(), '\0', ' ');
  return text;
}

}  // namespace

pid_t pluginProcess::workingPid() const {
  // A command of one word has no emulator in front, so the child is the plugin itself.
  if (command_.size() == 1) return pid_;
  const auto& exe = command_.back();
  // Cuts at either kind of slash. Without one, npos + 1 wraps to 0 and the whole name is kept.
  const auto name = exe.substr(exe.find_last_of("/\\") + 1);
  const auto uuid = "-pluginUUID " + uuid_;
  for (int attempt = 0; attempt < 100; ++attempt) {
    pid_t found = -1;
    std::error_code ec;
    for (std::filesystem::directory_iterator entry("/proc", ec), end; !ec && entry != end;
         entry.increment(ec)) {
      const auto pid = entry->path().filename().string();
      if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
      // A process that ended since the listing gives an empty text and does not match.
      const auto command = commandLineOf(entry->path());
      // The emulator's own process can match too; the highest pid is taken as the newest.
      if (command.find(name) != std::string::npos && command.find(uuid) != std::string::npos)
        found = std::max<pid_t>(found, std::stoi(pid));
    }
    if (found > 0) return found;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return pid_;
}

}  // namespace varek::support
