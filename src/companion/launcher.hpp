#pragma once

// Starts the VAREK Companion when it does not answer, at most once every 30
// seconds. The program has one for its whole life, reached through the
// companion service's start hook; a refresh whose state read failed asks
// it to start the companion, on the program's loop. The loop never waits
// for the start: reading the environment, looking for the file and
// creating the process (which antivirus software can hold up for hundreds
// of milliseconds) happen on a short-lived thread of the launcher's own.

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "error/error.hpp"
#include "platform/guarded.hpp"
#include "platform/path.hpp"
#include "platform/thread.hpp"

namespace varek {

class companionLauncher {
 public:
  using clock = std::chrono::steady_clock;

  // What the launcher asks of the world, replaceable so that tests need
  // not wait 30 seconds nor start real programs. All but now are asked on
  // the start's own thread.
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
  // Waits for the start under way, if any.
  ~companionLauncher();
  companionLauncher(const companionLauncher&) = delete;
  companionLauncher& operator=(const companionLauncher&) = delete;

  // Claims the attempt on the caller's thread (the first one at once, the
  // next when 30 seconds have passed, exactly 30 included), then returns
  // while a thread of its own starts
  // %LOCALAPPDATA%\VAREK Companion\VAREKCompanion.exe --background unless
  // the variable is unset or empty or the file has no status. Reports
  // nothing: a failed attempt still counts, and the next failed state
  // fetch after the 30 seconds tries again. An attempt whose thread cannot
  // start, or that finds the last start still under way, starts nothing.
  // Callable from any thread.
  void tryStartCompanion();

  // Waits until the start under way, if any, has ended: for the end of the
  // process, so that no thread is cut off in the middle of creating a
  // process (see platform::joinableThread), and for tests.
  void waitForStart();

 private:
  // On the start's own thread.
  void start();

  hooks hooks_;
  platform::checkedMutex startMu;
  // Empty until the first attempt, so that the first is never held back,
  // however recently the machine (and with it the monotonic clock) started.
  std::optional<clock::time_point> lastStart VAREK_GUARDED_BY(startMu);
  // The last start's thread, and whether its work is over: then only its
  // exit is left, and joining it costs the caller nothing.
  platform::joinableThread starting VAREK_GUARDED_BY(startMu);
  std::atomic<bool> startOver{true};
};

}  // namespace varek
