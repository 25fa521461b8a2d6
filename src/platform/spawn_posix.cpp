#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "platform/spawn.hpp"

extern char** environ;

namespace varek::platform {
namespace {

std::string systemMessage(int code) {
  return std::generic_category().message(code);
}

// What posix_spawn needs, prepared in the parent: the forked intermediate
// may only do async-signal-safe work, so it must not allocate.
class spawnSetup {
 public:
  spawnSetup() {
    actionsReady_ = posix_spawn_file_actions_init(&actions_) == 0;
    attributesReady_ = posix_spawnattr_init(&attributes_) == 0;
  }
  ~spawnSetup() {
    if (actionsReady_) posix_spawn_file_actions_destroy(&actions_);
    if (attributesReady_) posix_spawnattr_destroy(&attributes_);
  }
  spawnSetup(const spawnSetup&) = delete;
  spawnSetup& operator=(const spawnSetup&) = delete;

  // 0, or the error number of the step that failed.
  int prepare() {
    if (!actionsReady_ || !attributesReady_) return ENOMEM;
    static constexpr const char* nullDevice = "/dev/null";
    if (int rc = posix_spawn_file_actions_addopen(&actions_, 0, nullDevice, O_RDONLY, 0)) return rc;
    if (int rc = posix_spawn_file_actions_addopen(&actions_, 1, nullDevice, O_WRONLY, 0)) return rc;
    if (int rc = posix_spawn_file_actions_addopen(&actions_, 2, nullDevice, O_WRONLY, 0)) return rc;
    // Our sockets are not marked close-on-exec; a child that held the
    // Stream Deck connection would keep it open after we are gone.
    if (int rc = posix_spawn_file_actions_addclosefrom_np(&actions_, 3)) return rc;
    // Its own session, so that a hang-up or interrupt meant for us does not
    // reach it; a clean signal mask, and SIGPIPE back at its default even
    // though we ignore it.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    if (int rc = posix_spawnattr_setsigmask(&attributes_, &none)) return rc;
    if (int rc = posix_spawnattr_setsigdefault(&attributes_, &defaults)) return rc;
    const short flags = POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    return posix_spawnattr_setflags(&attributes_, flags);
  }

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attributes_{};
  bool actionsReady_ = false;
  bool attributesReady_ = false;
};

}  // namespace

// The child is started through a short-lived intermediate, a fork of this
// process, which spawns it and exits at once; we reap the intermediate here,
// and the child, orphaned, is adopted and later reaped by init. So no zombie
// is ever left behind, however long the plugin runs, without touching
// SIGCHLD, which would disturb every other child of the process.
status startDetached(const std::string& path, std::span<const std::string> arguments) {
  std::vector<std::string> texts;
  texts.reserve(arguments.size() + 1);
  texts.push_back(path);
  texts.insert(texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  argv.reserve(texts.size() + 1);
  for (auto& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);

  spawnSetup setup;
  if (const int rc = setup.prepare()) return error("start " + path + ": " + systemMessage(rc));

  const pid_t intermediate = ::fork();
  if (intermediate == 0) {
    pid_t child = 0;
    const int rc =
        ::posix_spawn(&child, argv[0], setup.actions(), setup.attributes(), argv.data(), environ);
    // The exit status carries posix_spawn's error number back.
    ::_exit(rc == 0 ? 0 : (rc > 0 && rc < 256 ? rc : 255));
  }
  if (intermediate < 0) return error("start " + path + ": fork: " + systemMessage(errno));

  int wait = 0;
  while (::waitpid(intermediate, &wait, 0) < 0) {
    if (errno != EINTR) return error("start " + path + ": wait: " + systemMessage(errno));
  }
  if (!WIFEXITED(wait)) return error("start " + path + ": the intermediate process did not exit");
  if (const int rc = WEXITSTATUS(wait)) return error("start " + path + ": " + systemMessage(rc));
  return {};
}

}  // namespace varek::platform
