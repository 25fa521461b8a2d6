/*
 * Starts the companion program detached, at most once per launch interval. An attempt first passes
 * a claim under the lock, and only then builds the path from the environment, asks for the file's
 * status and starts it; the first step that fails ends it silently. The clock, environment, file
 * system and start are reached through hooks_, which tests replace.
 */
#include "companion/launcher.hpp"

#include <array>

#include "companion/contract.hpp"
#include "platform/environment.hpp"
#include "platform/file_status.hpp"
#include "platform/spawn.hpp"

namespace varek {

companionLauncher::hooks companionLauncher::systemHooks() {
  return {
      .now = [] { return clock::now(); },
      .environment = [](std::string_view name) { return platform::environmentVariable(name); },
      .fileStatus = [](const std::string& path) { return platform::fileStatus(path); },
      .start =
          [](const std::string& path, std::span<const std::string> arguments) {
            return platform::startDetached(path, arguments);
          },
      .paths = platform::nativePathStyle,
  };
}

bool companionLauncher::claimAttempt() {
  platform::lockGuard lock(startMu);
  const auto now = hooks_.now();
  // A refused caller leaves lastStart alone, so calls at 10 and 20 seconds do not push back the
  // one that may go at 30.
  if (lastStart && now - *lastStart < companion::launchInterval) return false;
  lastStart = now;
  return true;
}

// No lock is held from here on: reading the environment, asking the file
// system and starting the child all happen outside startMu.
void companionLauncher::tryStartCompanion() {
  if (!claimAttempt()) return;
  const auto root = hooks_.environment(companion::installRootVariable);
  if (!root || root->empty()) return;
  const std::string path = platform::joinPath(
      hooks_.paths, {*root, companion::installFolder, companion::executableName});
  if (!hooks_.fileStatus(path)) return;
  static const std::array<std::string, 1> arguments{std::string(companion::backgroundArgument)};
  (void)hooks_.start(path, arguments);
}

}  // namespace varek
