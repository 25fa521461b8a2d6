// Starts a real program the way the plugin starts the companion: from
// %LOCALAPPDATA%\VAREK Companion\VAREKCompanion.exe, under a folder whose
// name has a space and letters beyond ASCII.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#endif

#include "companion/launcher.hpp"
#include "installed_stand_in.hpp"

namespace varek {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

#ifdef _WIN32
void setLocalAppData(const fs::path& root) {
  SetEnvironmentVariableW(L"LOCALAPPDATA", root.c_str());
}

// For the duration of the start, our own standard streams are pipes, so a
// child that inherited them instead of getting the null device would say so.
class ownStreamsOnPipes {
 public:
  ownStreamsOnPipes() {
    CreatePipe(&read_, &write_, nullptr, 0);
    for (int i = 0; i < 3; ++i) {
      saved_[i] = GetStdHandle(which[i]);
      SetStdHandle(which[i], i == 0 ? read_ : write_);
    }
  }
  ~ownStreamsOnPipes() {
    for (int i = 0; i < 3; ++i) SetStdHandle(which[i], saved_[i]);
    CloseHandle(read_);
    CloseHandle(write_);
  }

 private:
  static constexpr DWORD which[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  HANDLE read_ = nullptr, write_ = nullptr;
  HANDLE saved_[3] = {};
};
#else
void setLocalAppData(const fs::path& root) {
  setenv("LOCALAPPDATA", root.c_str(), 1);
}

class ownStreamsOnPipes {
 public:
  ownStreamsOnPipes() {
    if (pipe(pipe_) != 0) return;
    for (int fd = 0; fd < 3; ++fd) {
      saved_[fd] = dup(fd);
      dup2(fd == 0 ? pipe_[0] : pipe_[1], fd);
    }
  }
  ~ownStreamsOnPipes() {
    for (int fd = 0; fd < 3; ++fd) {
      dup2(saved_[fd], fd);
      close(saved_[fd]);
    }
    close(pipe_[0]);
    close(pipe_[1]);
  }

 private:
  int pipe_[2] = {-1, -1};
  int saved_[3] = {-1, -1, -1};
};
#endif

TEST(LaunchTest, StartsTheCompanionDetachedWithItsStreamsOnTheNullDevice) {
  const fs::path root =
      fs::temp_directory_path() / u8"varek launch Zoë Ångström" / "AppData" / "Local";
  fs::remove_all(root.parent_path().parent_path());
  {
    const support::installedStandIn installed(root);
    setLocalAppData(root);

    companionLauncher launcher;
    {
      const ownStreamsOnPipes pipes;
      launcher.tryStartCompanion();
      // The start is made on the launcher's own thread: the streams stay
      // on the pipes until it is over.
      launcher.waitForStart();
    }

    const auto until = std::chrono::steady_clock::now() + 30s;
    while (installed.starts().empty() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(50ms);
    ASSERT_FALSE(installed.starts().empty())
        << "the companion did not start: " << installed.executable();

    std::string want =
        "arguments 1\n"
        "argument --background\n"
        "stdin null\n"
        "stdout null\n"
        "stderr null\n";
#ifndef _WIN32
    want += "inherited none\n";
    // Nothing of the start is left for us to reap: no zombie, however many
    // times the companion is started over the days the plugin runs.
    int ignored = 0;
    EXPECT_EQ(waitpid(-1, &ignored, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
#endif
    want += "end\n";
    // One start, recorded whole.
    EXPECT_EQ(readFile(installed.record()), want);
  }

  // The stand-in may still be on its way out; a leftover folder harms nothing.
  for (int i = 0; i < 50; ++i) {
    std::error_code failed;
    fs::remove_all(root.parent_path().parent_path(), failed);
    if (!failed) break;
    std::this_thread::sleep_for(100ms);
  }
}

}  // namespace
}  // namespace varek
