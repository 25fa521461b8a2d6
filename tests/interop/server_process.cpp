/*
 * Runs a server command as a child process with its output going to a temporary file, and polls
 * the port until a connection succeeds. The object is built before the spawn, so a start that
 * fails later still runs the destructor, which stops the child and removes the file.
 */
#include "server_process.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "spawned.hpp"

namespace varek::interop {
namespace {

bool accepts(std::uint16_t port) {
  boost::asio::io_context context;
  boost::asio::ip::tcp::socket socket(context);
  boost::system::error_code ec;
  socket.connect({boost::asio::ip::make_address("127.0.0.1"), port}, ec);
  return !ec;
}

bool ended(pid_t pid) {
  // With WNOHANG, waitpid gives 0 while the child still runs. Once it gives the pid, the child has
  // been reaped.
  return waitpid(pid, nullptr, WNOHANG) == pid;
}

}  // namespace

result<std::unique_ptr<serverProcess>> serverProcess::start(const std::vector<std::string>& command,
                                                            std::uint16_t port,
                                                            std::chrono::milliseconds limit) {
  std::unique_ptr<serverProcess> server(new serverProcess());
  server->outputFile_ = support::temporaryFile("/tmp/varek-interop-server-XXXXXX");
  try {
    server->pid_ = support::spawnProcess(command, {}, server->outputFile_, server->outputFile_);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!accepts(port)) {
    // Checked only after a failed attempt, so even a limit of zero tries the port once.
    if (std::chrono::steady_clock::now() >= deadline)
      return fail(command[0] + " does not accept connections on port " + std::to_string(port) +
                  "; it printed: " + server->output());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return server;
}

serverProcess::~serverProcess() {
  // After a failed spawn pid_ is still -1, and kill(-1) would signal every process the user may
  // signal.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!ended(pid_)) {
      if (std::chrono::steady_clock::now() >= deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  unlink(outputFile_.c_str());
}

std::string serverProcess::output() const {
  // Opened afresh on each call, so the text includes whatever the server has written by then.
  std::ifstream in(outputFile_);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace varek::interop
