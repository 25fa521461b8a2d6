// The simulator served over HTTP, checked with the plugin's own client.

#include "server.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#ifdef __linux__
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
// Runs the simulator's server on a loopback port and checks what comes back over real sockets.
// Most tests go through the plugin's client: they post a misbehaviour or an action, fetch the
// state, then compare the parsed result or error text with the simulator's counters. Where the
// server speaks unasked, a raw connection reads instead, since it must see each answer separately.
// The last tests open a server without running it, because binding and listening are already done
// by then.
extern char** environ;
#endif

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>

#include "cad_state.hpp"
#include "catalogue/catalogue.hpp"
#include "client_for.hpp"
#include "companion/client.hpp"
#include "running_companion.hpp"
#include "succeeded.hpp"

using varek::testing::succeeded;

namespace varek::sim {
namespace {

using namespace std::chrono_literals;
using testing::getAndWait;
using testing::heartbeatAndWait;
using testing::postAndWait;

// Everything but the port keeps its default, so the server is silent, plays no scenario and does
// not time its answers. Port 0 picks a free one, which keeps tests from colliding.
serverSettings onPort(std::uint16_t port) {
  serverSettings s;
  s.port = port;
  return s;
}

// Each test gets a server of its own at the shift's start, so a misbehaviour or action left behind
// by one test cannot reach the next.
class SimServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = support::runningCompanion::start(shiftStartState(), onPort(0));
    ASSERT_TRUE(started.has_value()) << started.error().text();
    server_ = std::move(*started);
  }

  testing::threadedClient client(std::chrono::milliseconds deadline = 1400ms) const {
    companionClient::settings s;
    s.port = server_->port();
    s.getDeadline = deadline;
    // Raised along with the GET deadline so that the overall limit never cuts it short:
    // client(20s) gets at least 20 s overall, while client(400ms) keeps the default if that is
    // longer.
    s.overallTimeout = std::max(deadline, s.overallTimeout);
    return testing::threadedClient(s);
  }
  // Goes over HTTP through a client of its own, so the connection of the client under test is not
  // involved.
  status misbehave(const boost::json::object& how) const {
    return postAndWait(client(), "/sim/misbehave", how);
  }

  std::unique_ptr<support::runningCompanion> server_;
};

TEST_F(SimServerTest, ActsAsTheCompanionForThePlugin) {
  const auto http = client();
  companionState before;
  ASSERT_TRUE(getAndWait(http, companion::statePath, before));
  EXPECT_EQ(titleFor(actions::connection, nullptr, before), "VAREK\n2A-12");

  const actionRequest onScene{"unit.status", "on_scene", "", "streamdeck"};
  EXPECT_TRUE(postAndWait(http, companion::actionsPath, onScene));
  const actionRequest teleport{"unit.teleport", "", "", "streamdeck"};
  const auto refused = postAndWait(http, companion::actionsPath, teleport);
  ASSERT_FALSE(refused);
  // The simulator's own error text has to come through the client unchanged.
  EXPECT_EQ(refused.error().text(), "Unknown action unit.teleport");

  companionState after;
  ASSERT_TRUE(succeeded(getAndWait(http, companion::statePath, after)));
  ASSERT_TRUE(after.SelectedUnit.has_value());
  EXPECT_EQ(after.SelectedUnit->Status, "on_scene");

  heartbeatAndWait(http);
  heartbeatAndWait(http);
  // The lambda returns the counters by value, so the copy is made under the simulator's lock while
  // the server's thread keeps running.
  const auto counters = server_->withSimulator([](simulator& sim) { return sim.counters(); });
  EXPECT_EQ(counters.heartbeats, 2u);
  EXPECT_EQ(counters.lastHeartbeatVersion, "0.1.2");
  // Two actions were posted; the refused one does not count.
  EXPECT_EQ(counters.actions, 1u);
}

TEST_F(SimServerTest, MisbehavesWhenToldWhileRunning) {
  // Generous for answers that come (an oversized one takes a while under
  // emulation); short for the one that never does.
  const auto http = client(20s);
  companionState state;

  ASSERT_TRUE(succeeded(misbehave({{"on", "state"}, {"refuse", 503}})));
  // No error text was given with the refusal, so the message is made from the status; the 409
  // below carries one, and that text is expected instead.
  EXPECT_EQ(getAndWait(http, companion::statePath, state).error().text(), "Companion 503");

  ASSERT_TRUE(succeeded(misbehave({{"on", "actions"}, {"refuse", 409}, {"error", "CAD offline"}})));
  const actionRequest refresh{"cad.refresh", "", "", "streamdeck"};
  EXPECT_EQ(postAndWait(http, companion::actionsPath, refresh).error().text(), "CAD offline");

  ASSERT_TRUE(succeeded(misbehave({{"on", "state"}, {"body", "oversized"}})));
  // The 3 MiB member comes first, so the 2 MiB read limit ends the text inside it. Getting this
  // error rather than the 503 also shows that the newer setting has replaced the first one.
  EXPECT_EQ(getAndWait(http, companion::statePath, state).error().text(),
            "JSON: unexpected end of input");

  ASSERT_TRUE(succeeded(misbehave({{"on", "state"}, {"hang", true}})));
  // A separate client with a short deadline: the 20 s one would hold the test that long.
  const auto hung = getAndWait(client(400ms), companion::statePath, state);
  ASSERT_FALSE(hung);
  EXPECT_NE(hung.error().text().find("deadline of 0.4 s passed"), std::string::npos)
      << hung.error().text();

  ASSERT_TRUE(succeeded(postAndWait(client(), "/sim/behave", boost::json::object{})));
  EXPECT_TRUE(succeeded(getAndWait(http, companion::statePath, state)));
}

// A client that keeps its connection and reads whatever comes on it, asked
// for or not.
class keptConnection {
 public:
  explicit keptConnection(std::uint16_t port) {
    socket_.connect({boost::asio::ip::make_address("127.0.0.1"), port});
  }
  void get(std::string_view path) {
    // HTTP/1.1 without a Connection header means keep-alive, which the server needs to see before
    // it waits for the idle time instead of closing.
    boost::asio::write(socket_, boost::asio::buffer("GET " + std::string(path) +
                                                    " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  }
  // The next answer, or why none came within a generous bound.
  struct next {
    boost::system::error_code error;
    boost::beast::http::response<boost::beast::http::string_body> answer;
  };
  next read() {
    next got{boost::asio::error::timed_out, {}};
    boost::beast::http::async_read(
        socket_, buffer_, got.answer,
        [&](boost::system::error_code e, std::size_t) { got.error = e; });
    // A run that finished its work leaves the context stopped, and the next run would return at
    // once without reading.
    context_.restart();
    context_.run_for(10s);
    // Not stopped means the read is still pending after 10 s. Its handler refers to the local
    // result, so it is cancelled and run to its end before returning; the cancellation's own error
    // is then replaced by the timeout.
    if (!context_.stopped()) {
      socket_.cancel();
      context_.run();
      got.error = boost::asio::error::timed_out;
    }
    return got;
  }

 private:
  boost::asio::io_context context_;
  boost::asio::ip::tcp::socket socket_{context_};
  // Kept between reads, since one read may take in bytes that belong to the next answer.
  boost::beast::flat_buffer buffer_;
};

// What a companion that speaks on idle connections sends there, and that it
// still answers a request that comes before the quiet has lasted.
TEST_F(SimServerTest, SpeaksOnAKeptConnectionOnceItIsIdle) {
  ASSERT_TRUE(succeeded(misbehave({{"on", "state"}, {"idleTimeoutMs", 100}})));
  keptConnection closing(server_->port());
  closing.get("/v1/state");
  const auto first = closing.read();
  ASSERT_FALSE(first.error) << first.error.message();
  EXPECT_EQ(first.answer.result_int(), 200);
  EXPECT_TRUE(first.answer.keep_alive());
  // Nothing was requested here: this read takes what the server sends after 100 ms of quiet.
  const auto timeout = closing.read();
  ASSERT_FALSE(timeout.error) << timeout.error.message();
  EXPECT_EQ(timeout.answer.result_int(), 408);
  EXPECT_EQ(timeout.answer.reason(), "Request Timeout");
  EXPECT_FALSE(timeout.answer.keep_alive());
  EXPECT_EQ(timeout.answer[boost::beast::http::field::content_length], "0");
  EXPECT_EQ(closing.read().error, boost::beast::http::error::end_of_stream);

  ASSERT_TRUE(succeeded(misbehave({{"on", "state"}, {"idleRepeatMs", 100}})));
  keptConnection repeating(server_->port());
  // After a repeat the server simply reads the next request, so each GET yields two answers and
  // the second round proves the connection still works.
  for (int round = 0; round < 2; ++round) {
    repeating.get("/v1/state");
    const auto asked = repeating.read();
    ASSERT_FALSE(asked.error) << asked.error.message();
    const auto again = repeating.read();
    ASSERT_FALSE(again.error) << again.error.message();
    EXPECT_EQ(again.answer.result_int(), 200);
    EXPECT_TRUE(again.answer.keep_alive());
    EXPECT_EQ(boost::json::parse(again.answer.body()), boost::json::parse(asked.answer.body()));
  }

  // Ten minutes, far beyond the test's length, so the second GET always arrives while the idle
  // timer is pending and must cancel it.
  ASSERT_TRUE(succeeded(misbehave({{"on", "state"}, {"idleTimeoutMs", 600'000}})));
  keptConnection patient(server_->port());
  for (int round = 0; round < 2; ++round) {
    patient.get("/v1/state");
    const auto asked = patient.read();
    ASSERT_FALSE(asked.error) << asked.error.message();
    EXPECT_EQ(asked.answer.result_int(), 200);
  }
  const auto counters = server_->withSimulator([](simulator& sim) { return sim.counters(); });
  EXPECT_EQ(counters.idleSends, 3u);  // the 408 and two repeats
}

// A server that times its answers tells each one from the request's first
// byte to the answer's last: a delay planned for the answer falls inside,
// and the quiet on a kept connection before the request does not.
TEST(SimServerTimingTest, TellsEachAnswerFromTheRequestsFirstByteToItsLast) {
  // The callback runs on the server's thread. The mutex and the vector are declared before the
  // server so that they outlive it.
  std::mutex mu;
  std::vector<servedRequest> served;
  auto settings = onPort(0);
  settings.served = [&](const servedRequest& request) {
    std::lock_guard lock(mu);
    served.push_back(request);
  };
  auto running = support::runningCompanion::start(shiftStartState(), settings);
  ASSERT_TRUE(running.has_value()) << running.error().text();
  misbehaviour slowActions;
  slowActions.only = route::actions;
  slowActions.delay = 200ms;
  (*running)->misbehave(slowActions);
  companionClient::settings clientSettings;
  clientSettings.port = (*running)->port();
  const testing::threadedClient http(clientSettings);

  // Two answers on a connection, and the client keeps it for an action too.
  companionState state;
  ASSERT_TRUE(succeeded(getAndWait(http, companion::statePath, state)));
  ASSERT_TRUE(succeeded(getAndWait(http, companion::statePath, state)));
  // If timing began when the server started waiting for a request, this pause would put the third
  // GET's first byte before the time taken next.
  std::this_thread::sleep_for(300ms);
  const auto asked = std::chrono::steady_clock::now();
  ASSERT_TRUE(succeeded(getAndWait(http, companion::statePath, state)));
  const actionRequest onScene{"unit.status", "on_scene", "", "streamdeck"};
  ASSERT_TRUE(succeeded(postAndWait(http, companion::actionsPath, onScene)));

  // The report may come just after the client has read the answer.
  const auto until = std::chrono::steady_clock::now() + 10s;
  const auto all = [&] {
    std::lock_guard lock(mu);
    return served.size() >= 4;
  };
  while (!all() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
  std::lock_guard lock(mu);
  ASSERT_EQ(served.size(), 4u);
  EXPECT_EQ(served[2].method, "GET");
  EXPECT_EQ(served[2].target, "/v1/state");
  EXPECT_GE(served[2].firstByte, asked);
  EXPECT_LE(served[2].firstByte, served[2].lastByte);
  EXPECT_EQ(served[3].method, "POST");
  EXPECT_EQ(served[3].target, "/v1/actions");
  EXPECT_GE(served[3].firstByte, served[2].lastByte);
  // The delay starts only after the request is parsed and ends before the answer is written, so
  // all 200 ms lie between the two times.
  EXPECT_GE(served[3].lastByte - served[3].firstByte, 200ms);
}

TEST(SimServerOpenTest, ATakenPortIsAClearError) {
  auto first = simServer::open(simulator(shiftStartState()), onPort(0));
  ASSERT_TRUE(first.has_value());
  // Uses the port the first server was really given; it stays taken while that server exists,
  // though it never runs.
  auto second = simServer::open(simulator(shiftStartState()), onPort((*first)->port()));
  ASSERT_FALSE(second.has_value());
  EXPECT_NE(second.error().text().find("cannot listen on 127.0.0.1:"), std::string::npos);
}

#ifdef __linux__
// The plugin under test is a child of the process that hosts the simulator;
// a listening socket it inherited would hold the port long after the
// simulator has stopped.
TEST(SimServerOpenTest, ChildrenOfItsProcessInheritNoSocket) {
  auto server = simServer::open(simulator(shiftStartState()), onPort(0));
  ASSERT_TRUE(server.has_value());
  pid_t child = 0;
  char name[] = "sleep", seconds[] = "10";
  char* argv[] = {name, seconds, nullptr};
  // With no file actions or attributes, the child inherits every descriptor not marked to close on
  // exec.
  ASSERT_EQ(posix_spawnp(&child, "sleep", nullptr, nullptr, argv, environ), 0);
  // posix_spawn returns once the child runs sleep, its descriptors settled.
  std::vector<std::string> sockets;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(child) + "/fd")) {
    std::error_code unreadable;
    // A link that cannot be read gives an empty path, which does not count as a socket.
    const auto target = std::filesystem::read_symlink(entry.path(), unreadable).string();
    if (target.starts_with("socket:")) sockets.push_back(target);
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  // The message is evaluated only on failure, when the list has a first element.
  EXPECT_TRUE(sockets.empty()) << sockets.size() << " inherited, e.g. " << sockets.front();
}
#endif

}  // namespace
}  // namespace varek::sim
