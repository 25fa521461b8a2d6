#include "companion/launcher.hpp"

#include <array>

#include "companion/contract.hpp"
#include "platform/environment.hpp"
#include "platform/file_status.hpp"
#include "platform/spawn.hpp"

namespace varek {
namespace {

// Process creation goes through the system's hooks and any antivirus
// software's, whose depth nobody here knows: the stack Windows gives a
// thread by default. Only address space is reserved.
constexpr std::size_t startStackBytes = 1 << 20;

}  // namespace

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

companionLauncher::~companionLauncher() {
  waitForStart();
}

void companionLauncher::tryStartCompanion() {
  platform::lockGuard lock(startMu);
  const auto now = hooks_.now();
  if (lastStart && now - *lastStart < companion::launchInterval) return;
  lastStart = now;
  // A start held up for the whole interval is not joined by a second one,
  // nor waited for.
  if (!startOver.load(std::memory_order_acquire)) return;
  starting.join();
  startOver.store(false, std::memory_order_relaxed);
  auto started = platform::joinableThread::start(startStackBytes, [this] {
    start();
    startOver.store(true, std::memory_order_release);
  });
  if (!started) {
    startOver.store(true, std::memory_order_relaxed);
    return;
  }
  starting = std::move(*started);
}

void companionLauncher::waitForStart() {
  platform::joinableThread ending;
  {
    platform::lockGuard lock(startMu);
    ending = std::move(starting);
  }
  ending.join();
}

// No lock is held here: a caller that is merely told it is too early never
// waits for the environment, the file system or the child.
void companionLauncher::start() {
  const auto root = hooks_.environment(companion::installRootVariable);
  if (!root || root->empty()) return;
  const std::string path = platform::joinPath(
      hooks_.paths, {*root, companion::installFolder, companion::executableName});
  if (!hooks_.fileStatus(path)) return;
  static const std::array<std::string, 1> arguments{std::string(companion::backgroundArgument)};
  (void)hooks_.start(path, arguments);
}

}  // namespace varek
