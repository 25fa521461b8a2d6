#pragma once

// Starts the VAREK Companion when it does not answer, at most once every 30
// seconds. The program has one for its whole life, reached through the
// companion service's start hook; a refresh whose state read failed asks
// it to start the companion.

#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "error/error.hpp"
#include "platform/guarded.hpp"
#include "platform/path.hpp"

namespace varek {

class companionLauncher {
 public:
  using clock = std::chrono::steady_clock;

  // What the launcher asks of the world, replaceable so that tests need
  // not wait 30 seconds nor start real programs.
  struct hooks {
    std::function<clock::time_point()> now;
    std::function<std::optional<std::string>(std::string_view name)> environment;
    std::function<status(const std::string& path)> fileStatus;
    std::function<status(const std::string& path, std::span<const std::string> arguments)> start;
    platform::pathStyle paths = platform::nativePathStyle;
  };
  static hooks systemHooks();

  companionLauncher() : companionLauncher(systemHooks()) {}
  explicit companionLauncher(hooks h) : hooks_(std::move(h)) {}

  // Claims the attempt (the first one at once, the next when 30 seconds
  // have passed, exactly 30 included), then starts
  // %LOCALAPPDATA%\VAREK Companion\VAREKCompanion.exe --background unless
  // the variable is unset or empty or the file has no status. Reports
  // nothing: a failed attempt still counts, and the next failed state
  // fetch after the 30 seconds tries again.
  void tryStartCompanion();

 private:
  // The test of lastStart and its update, as one step under startMu.
  bool claimAttempt();

  hooks hooks_;
  platform::checkedMutex startMu;
  // Empty until the first attempt, so that the first is never held back,
  // however recently the machine (and with it the monotonic clock) started.
  std::optional<clock::time_point> lastStart VAREK_GUARDED_BY(startMu);
};

}  // namespace varek
