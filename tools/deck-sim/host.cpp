/*
 * Plays the host for a plugin process: it listens on a loopback port, starts the plugin with that
 * port in its arguments, accepts one WebSocket connection and records what arrives. start comes
 * first and launches a thread that runs all network handlers. The connection and the outbox belong
 * to that thread, so sendText and close post their work to it. What the plugin has shown is shared
 * with callers under mu, and cv wakes those who wait for a change.
 */
#include "host.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/json.hpp>
#include <thread>

#include "profile.hpp"

extern char** environ;

namespace decksim {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

struct host::impl {
  hostOptions options;
  // Declared before the acceptor and the stream, so it is destroyed after them.
  net::io_context ioc;
  // Keeps run() from returning when no operation is pending, for instance after the connection
  // ended; otherwise later posts would not be handled.
  net::executor_work_guard<net::io_context::executor_type> work{ioc.get_executor()};
  tcp::acceptor acceptor{ioc};
  std::optional<websocket::stream<tcp::socket>> ws;
  beast::flat_buffer buffer;
  // Messages to send, in order; an empty optional stands for the close.
  std::deque<std::optional<std::string>> outbox;
  // True from the start of a write or close until its handler runs, because the stream allows only
  // one write at a time.
  bool writing = false;
  std::thread thread;

  mutable std::mutex mu;
  std::condition_variable cv;
  std::map<int, keyFace> faces;
  // Totals per key and mark, whereas a face holds only the latest mark.
  std::map<std::pair<int, std::string>, int> markCounts;
  std::size_t messages = 0;
  bool registered = false;
  // Set by any read error, an orderly close included.
  bool ended = false;
  std::string failure;

  // Used on the calling thread without the lock, so start, waitForExit and destruction must not
  // overlap.
  pid_t pid = -1;
  std::optional<int> exitStatus;

  void notify() { cv.notify_all(); }

  // Keeps the first reason only. It takes mu itself, so the caller must not hold it.
  void fail(std::string why) {
    {
      std::lock_guard lock(mu);
      if (failure.empty()) failure = std::move(why);
    }
    notify();
  }

  void spawnPlugin(unsigned short port) {
    std::vector<std::string> args = options.pluginCommand;
    for (auto extra : {std::string("-port"), std::to_string(port), std::string("-pluginUUID"),
                       options.pluginUUID, std::string("-registerEvent"), options.registerEvent})
      args.push_back(std::move(extra));
    std::vector<char*> argv;
    // argv points into the strings of args, so args must be complete by now; growing it later
    // could move them.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The plugin reads end of file on its input. Its error output goes to the log, emptied at each
    // start, if one is named; standard output is inherited.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (!options.pluginLog.empty())
      posix_spawn_file_actions_addopen(&actions, 2, options.pluginLog.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number instead of setting errno. Resetting pid keeps reap and
    // the destructor from acting on a process that does not exist.
    if (rc != 0) {
      pid = -1;
      fail("cannot start " + args[0] + ": " + std::strerror(rc));
    }
  }

  // Not started again after a connection, so the host serves exactly one.
  void acceptOne() {
    acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
      if (ec) return fail("accept: " + ec.message());
      ws.emplace(std::move(socket));
      ws->async_accept([this](beast::error_code ec) {
        if (ec) return fail("WebSocket handshake: " + ec.message());
        readNext();
      });
    });
  }

  void readNext() {
    ws->async_read(buffer, [this](beast::error_code ec, std::size_t) {
      if (ec) {
        {
          std::lock_guard lock(mu);
          ended = true;
        }
        notify();
        return;
      }
      std::string text = beast::buffers_to_string(buffer.data());
      // async_read appends to the buffer, so without this the next message would follow the old
      // one.
      buffer.consume(buffer.size());
      received(text);
      readNext();
    });
  }

  void received(const std::string& text) {
    std::unique_lock lock(mu);
    ++messages;
    if (!registered) {
      const std::string expected =
          R"({"event":")" + options.registerEvent + R"(","uuid":")" + options.pluginUUID + R"("})";
      // Compared as text, so member order and spacing must match too. The registration itself is
      // already included in messages.
      if (text != expected) {
        // fail locks mu again, and std::mutex is not recursive.
        lock.unlock();
        return fail("the first message was " + text + ", not the registration " + expected);
      }
      registered = true;
      lock.unlock();
      return notify();
    }
    // With an error code parse does not throw. Malformed text gives a null value, so the message
    // is counted and otherwise ignored.
    boost::system::error_code ec;
    const auto message = boost::json::parse(text, ec);
    const auto* object = message.if_object();
    const auto* event = object ? object->if_contains("event") : nullptr;
    const auto* context = object ? object->if_contains("context") : nullptr;
    // 0 stands for no key: "key-3" gives 3, while "key-" or "key-x" gives 0 and is skipped below.
    int key = 0;
    if (context && context->is_string()) {
      const std::string_view c = context->get_string();
      if (c.starts_with("key-")) key = std::atoi(std::string(c.substr(4)).c_str());
    }
    if (event && event->is_string() && key > 0) {
      const std::string_view name = event->get_string();
      if (name == "setTitle") {
        const auto* payload = object->if_contains("payload");
        const auto* title =
            payload && payload->is_object() ? payload->as_object().if_contains("title") : nullptr;
        if (title && title->is_string()) faces[key].title = title->get_string();
      } else if (name == "showOk" || name == "showAlert") {
        const std::string mark = name == "showOk" ? "OK" : "ALERT";
        faces[key].mark = mark;
        ++markCounts[{key, mark}];
      }
    }
    lock.unlock();
    notify();
  }

  // Sends at most one entry and is called again from its completion handler, which drains the
  // queue in order. Must run on the network thread, as it uses ws and outbox without a lock.
  void pump() {
    if (writing || outbox.empty() || !ws) return;
    writing = true;
    auto next = std::move(outbox.front());
    outbox.pop_front();
    // The close waits its turn in the queue, so texts queued before it are sent first.
    if (!next) {
      ws->async_close(websocket::close_code::normal, [this](beast::error_code) {
        writing = false;
        pump();
      });
      return;
    }
    // async_write does not copy the bytes; the handler's shared pointer keeps them alive until the
    // write is done.
    auto text = std::make_shared<std::string>(std::move(*next));
    ws->text(true);
    ws->async_write(net::buffer(*text), [this, text](beast::error_code, std::size_t) {
      writing = false;
      pump();
    });
  }

  // A child can be waited for only once, so the status is stored and later calls return at once.
  // An exit code is kept as it is; death by signal 9 becomes 128 + 9 = 137.
  void reap(bool block) {
    if (pid <= 0 || exitStatus) return;
    int status = 0;
    const pid_t done = waitpid(pid, &status, block ? 0 : WNOHANG);
    if (done == pid) exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
};

host::host(hostOptions options) : impl_(std::make_unique<impl>()) {
  impl_->options = std::move(options);
}

host::~host() {
  // SIGKILL cannot be caught, so the blocking wait ends soon and no zombie is left.
  if (impl_->pid > 0 && !impl_->exitStatus) {
    kill(impl_->pid, SIGKILL);
    impl_->reap(true);
  }
  impl_->work.reset();
  // Makes run() return even with a read pending. The join has to come before impl_ goes, because
  // the handlers use it.
  impl_->ioc.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::optional<std::string> host::start(std::chrono::milliseconds timeout) {
  auto& i = *impl_;
  beast::error_code ec;
  // Port 0 lets the system pick a free port, which is read back for the plugin's arguments below.
  const tcp::endpoint loopback(net::ip::make_address("127.0.0.1"), 0);
  i.acceptor.open(loopback.protocol(), ec);
  if (!ec) i.acceptor.bind(loopback, ec);
  if (!ec) i.acceptor.listen(1, ec);
  if (ec) return "cannot listen on 127.0.0.1: " + ec.message();
  i.acceptOne();
  i.thread = std::thread([&i] { i.ioc.run(); });
  // The socket is already listening, so the plugin can connect as soon as it runs.
  i.spawnPlugin(i.acceptor.local_endpoint().port());

  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock lock(i.mu);
  while (!i.registered && i.failure.empty()) {
    if (std::chrono::steady_clock::now() >= deadline) return "the plugin did not register in time";
    // An exiting plugin does not signal cv, so the wait is cut to 50 ms and reap looks for the
    // exit each time round.
    i.cv.wait_for(lock, std::chrono::milliseconds(50));
    lock.unlock();
    i.reap(false);
    lock.lock();
    if (i.exitStatus && !i.registered)
      return "the plugin exited with status " + std::to_string(*i.exitStatus) +
             " before it registered";
  }
  if (!i.failure.empty()) return i.failure;
  return std::nullopt;
}

void host::sendText(std::string text) {
  net::post(impl_->ioc, [this, text = std::move(text)]() mutable {
    impl_->outbox.emplace_back(std::move(text));
    impl_->pump();
  });
}

void host::close() {
  net::post(impl_->ioc, [this] {
    impl_->outbox.emplace_back(std::nullopt);
    impl_->pump();
  });
}

// check runs without mu, so it may call the getters below, which lock it. A change between check
// and wait can miss its wakeup; the 20 ms limit bounds that delay. Even a zero timeout checks
// once.
bool host::waitFor(const std::function<bool()>& check, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!check()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::unique_lock lock(impl_->mu);
    impl_->cv.wait_for(lock, std::chrono::milliseconds(20));
  }
  return true;
}

// Returns a copy, which the caller can read while new messages arrive.
std::map<int, keyFace> host::faces() const {
  std::lock_guard lock(impl_->mu);
  return impl_->faces;
}

keyFace host::face(int key) const {
  std::lock_guard lock(impl_->mu);
  const auto found = impl_->faces.find(key);
  return found == impl_->faces.end() ? keyFace{} : found->second;
}

int host::marks(int key, const std::string& mark) const {
  std::lock_guard lock(impl_->mu);
  const auto found = impl_->markCounts.find({key, mark});
  return found == impl_->markCounts.end() ? 0 : found->second;
}

std::size_t host::messageCount() const {
  std::lock_guard lock(impl_->mu);
  return impl_->messages;
}

bool host::connectionEnded() const {
  std::lock_guard lock(impl_->mu);
  return impl_->ended;
}

// Polls for the exit at least once, even with a zero timeout. An empty result means either that
// time ran out or that no plugin was started.
std::optional<int> host::waitForExit(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    impl_->reap(false);
    if (impl_->exitStatus || impl_->pid <= 0) return impl_->exitStatus;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace decksim
