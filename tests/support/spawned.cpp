/*
 * Starts child processes with posix_spawnp, merging the environment and redirecting the three
 * standard streams, and makes the empty files such output can go to. The caller gets a bare pid
 * and has to wait for that child itself.
 */
#include "spawned.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

extern char** environ;

namespace varek::support {

pid_t spawnProcess(const std::vector<std::string>& command,
                   const std::map<std::string, std::string>& environment,
                   const std::string& outputFile, const std::string& errorFile) {
  // posix_spawnp takes pointers to writable text, so the arguments are copied; args and env must
  // not change once their pointers are taken.
  std::vector<std::string> args = command;
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (!environment.contains(entry.substr(0, entry.find('=')))) env.push_back(entry);
  }
  // A name also in the caller's environment was skipped above, so the child sees just the given
  // value.
  for (const auto& [k, v] : environment) env.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // There is no O_CREAT, so the file has to exist beforehand, as temporaryFile leaves it.
  posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_TRUNC, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_TRUNC, 0);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + command[0] + ": " + strerror(rc));
  return pid;
}

std::string temporaryFile(std::string pattern) {
  // mkstemp writes the unique name into pattern itself, which is why pattern is what goes back.
  const int fd = mkstemp(pattern.data());
  if (fd < 0) throw std::runtime_error("cannot make a file like " + pattern);
  close(fd);
  return pattern;
}

}  // namespace varek::support
