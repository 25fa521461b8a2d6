// Connections the companion keeps open serve later state reads and
// heartbeats, a connection on which anything came while it was idle serves
// none and is closed at once, a read that the companion's idle close cut
// off is sent once more on a new connection, and an action goes on a
// connection of its own and is never sent twice.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/catalogue.hpp"
#include "client_for.hpp"
#include "companion/client.hpp"
#include "scripted_server.hpp"
#include "succeeded.hpp"

using varek::testing::succeeded;

namespace varek {
namespace {

using namespace std::chrono_literals;
using testing::clientFor;
using testing::getAndWait;
using testing::heartbeatAndWait;
using testing::httpAnswer;
using testing::postAndWait;
using testing::scriptedReply;
using testing::scriptedServer;
using testing::textOf;

const std::string stateBody = R"({"authenticated":true})";

status getState(const testing::threadedClient& client) {
  companionState state;
  return getAndWait(client, companion::statePath, state);
}

// A GET whose answer must be the one it asked for: {"authenticated":true}.
status authenticatedState(const testing::threadedClient& client) {
  companionState state;
  if (auto done = getAndWait(client, companion::statePath, state); !done) return done;
  if (!state.Authenticated) return error("the answer of another request");
  return {};
}

template <class Check>
bool eventually(Check check) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!check()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

std::vector<std::size_t> connectionsOf(const scriptedServer& server) {
  std::vector<std::size_t> numbers;
  for (const auto& seen : server.requests()) numbers.push_back(seen.connection);
  return numbers;
}

std::vector<std::string> targetsOf(const scriptedServer& server) {
  std::vector<std::string> targets;
  for (const auto& seen : server.requests()) targets.push_back(seen.target);
  return targets;
}

// Whether the second of two GETs goes on the first one's connection: only
// when the first answer was read to its end and the connection stayed open.
TEST(CompanionKeepAliveTest, AGetReusesAConnectionOnlyWhenTheLastAnswerEndedWholeAndOpen) {
  struct reuseCase {
    const char* name;
    scriptedReply first;
    std::vector<std::size_t> connections;  // of the two requests
  };
  const std::string closing = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " +
                              std::to_string(stateBody.size()) + "\r\n\r\n" + stateBody;
  const std::string toTheEnd = "HTTP/1.1 200 OK\r\n\r\n" + stateBody;
  const reuseCase cases[] = {
      {"kept open", {.bytes = httpAnswer(200, stateBody), .keepOpen = true}, {0, 0}},
      {"closed after the answer", {.bytes = httpAnswer(200, stateBody)}, {0, 1}},
      {"says it closes", {.bytes = closing, .keepOpen = true}, {0, 1}},
      {"body up to the end of the stream", {.bytes = toTheEnd, .keepOpen = true}, {0, 1}},
      {"body not read", {.bytes = httpAnswer(404, stateBody), .keepOpen = true}, {0, 1}},
      {"more than the answer",
       {.bytes = httpAnswer(200, stateBody) + "HTTP/1.1 200 OK\r\n", .keepOpen = true},
       {0, 1}},
  };
  for (const auto& c : cases) {
    int served = 0;
    scriptedServer server([&](const testing::seenRequest&) {
      return served++ == 0 ? c.first
                           : scriptedReply{.bytes = httpAnswer(200, stateBody), .keepOpen = true};
    });
    const auto client = clientFor(server.port());
    (void)getState(client);
    std::this_thread::sleep_for(50ms);  // what the companion sent after its answer has come
    EXPECT_TRUE(getState(client)) << c.name;
    EXPECT_EQ(connectionsOf(server), c.connections) << c.name;
  }
}

// Whatever the companion sent on a kept connection while it was idle (a
// 408 before it closes, an answer nobody asked for, or just its end) is
// never taken for the next call's answer: each kind of call goes on a new
// connection instead and gets its own answer, and so does the call after.
TEST(CompanionKeepAliveTest, BytesThatCameOnAnIdleKeptConnectionAreNeverTakenForAnAnswer) {
  struct idleCase {
    const char* name;
    std::string idleBytes;  // sent a while after the second answer
    bool keepOpen;
  };
  const idleCase idleCases[] = {
      {"408 and close",
       "HTTP/1.1 408 Request Timeout\r\nConnection: close\r\nContent-Length: 0\r\n\r\n", false},
      {"an answer nobody asked for", httpAnswer(200, R"({"authenticated":false})"), true},
      {"closed without a word", "", false},
  };
  struct callCase {
    const char* name;
    std::string_view path;
    std::function<status(const testing::threadedClient&)> call;
  };
  const actionRequest refresh{"cad.refresh", "", "", "streamdeck"};
  const callCase callCases[] = {
      {"a GET", companion::statePath, authenticatedState},
      {"a heartbeat", companion::heartbeatPath,
       [](const testing::threadedClient& client) -> status {
         heartbeatAndWait(client);
         return {};
       }},
      {"an action", companion::actionsPath,
       [&](const testing::threadedClient& client) {
         return postAndWait(client, companion::actionsPath, refresh);
       }},
  };
  for (const auto& idle : idleCases) {
    for (const auto& call : callCases) {
      const std::string name = std::string(idle.name) + ", then " + call.name;
      std::size_t served = 0;
      // A heartbeat's and an action's answer is not a state, so that a GET
      // that took one for its own would show.
      scriptedServer server([&](const testing::seenRequest& seen) {
        const auto body = seen.method == "GET" ? stateBody : R"({"ok":true})";
        scriptedReply reply{.bytes = httpAnswer(200, body), .keepOpen = true};
        if (served++ == 1) {
          reply.later = {idle.idleBytes};
          reply.keepOpen = idle.keepOpen;
        }
        return reply;
      });
      const auto client = clientFor(server.port());
      ASSERT_TRUE(succeeded(authenticatedState(client))) << name;
      ASSERT_TRUE(succeeded(authenticatedState(client))) << name;
      ASSERT_TRUE(eventually([&] { return server.repliesWritten() >= 2; })) << name;
      EXPECT_EQ(textOf(call.call(client)), "(success)") << name;
      EXPECT_EQ(textOf(authenticatedState(client)), "(success)") << name;
      const std::string state(companion::statePath);
      EXPECT_EQ(targetsOf(server),
                (std::vector<std::string>{state, state, std::string(call.path), state}))
          << name;
      EXPECT_EQ(connectionsOf(server), (std::vector<std::size_t>{0, 0, 1, 1})) << name;
    }
  }
}

// The companion's idle close meeting a request on a kept connection, as
// it does when its idle timeout is close to the plugin's periods: this
// companion closes a connection unanswered as soon as a second request
// comes on it. A state read and a heartbeat are sent once more, on a new
// connection, when no byte of their answer came; then never again. An
// action goes on a new connection and is sent once.
TEST(CompanionKeepAliveTest, AReadCutOffByAnIdleCloseIsSentOnceMoreOnANewConnection) {
  const std::string dropped = "connection closed before the answer was complete";
  struct lostCase {
    const char* name;
    std::string_view path;
    // The reply to a request that is not the first on its connection, and
    // to the first one on a connection after the first.
    scriptedReply onReuse;
    scriptedReply onNewConnection;
    std::string want;  // the outcome of the call, after "<METHOD> <address>: " when it fails
    std::vector<std::size_t> connections;
  };
  const scriptedReply answered{.bytes = httpAnswer(200, stateBody), .keepOpen = true};
  const scriptedReply unanswered{.bytes = ""};
  const lostCase cases[] = {
      {"a state read", companion::statePath, unanswered, answered, "(success)", {0, 0, 1}},
      {"a heartbeat", companion::heartbeatPath, unanswered, answered, "", {0, 0, 1}},
      {"a state read whose second try fails too",
       companion::statePath,
       unanswered,
       unanswered,
       dropped,
       {0, 0, 1}},
      {"a state read whose answer began",
       companion::statePath,
       {.bytes = "HTTP/1.1 200 OK\r\n"},
       answered,
       dropped,
       {0, 0}},
      {"an action", companion::actionsPath, unanswered, answered, "(success)", {0, 1}},
  };
  const actionRequest refresh{"cad.refresh", "", "", "streamdeck"};
  for (const auto& c : cases) {
    std::vector<std::size_t> seenOn;
    scriptedServer server([&](const testing::seenRequest& seen) {
      const bool reused = std::find(seenOn.begin(), seenOn.end(), seen.connection) != seenOn.end();
      seenOn.push_back(seen.connection);
      if (reused) return c.onReuse;
      return seen.connection == 0 ? answered : c.onNewConnection;
    });
    const auto client = clientFor(server.port());
    ASSERT_TRUE(succeeded(getState(client))) << c.name;
    std::string outcome;
    if (c.path == companion::statePath) {
      outcome = textOf(authenticatedState(client));
    } else if (c.path == companion::actionsPath) {
      outcome = textOf(postAndWait(client, companion::actionsPath, refresh));
    } else {
      heartbeatAndWait(client);
    }
    if (c.want == dropped) {
      EXPECT_EQ(outcome, "GET " + client.baseAddress() + std::string(c.path) + ": " + dropped)
          << c.name;
    } else if (!c.want.empty()) {
      EXPECT_EQ(outcome, c.want) << c.name;
    }
    const std::string state(companion::statePath);
    std::vector<std::string> targets{state};
    targets.resize(c.connections.size(), std::string(c.path));
    EXPECT_EQ(targetsOf(server), targets) << c.name;
    EXPECT_EQ(connectionsOf(server), c.connections) << c.name;
  }
}

// The second try keeps the call's deadline, counted from the first: a
// kept connection that the companion holds silent and then closes, and a
// new one on which it never answers, end the call when the first try's
// deadline passes.
TEST(CompanionKeepAliveTest, TheSecondTryKeepsTheDeadlineOfTheFirst) {
  constexpr auto deadline = 2s;
  std::vector<std::size_t> seenOn;
  scriptedServer server([&](const testing::seenRequest& seen) {
    const bool reused = std::find(seenOn.begin(), seenOn.end(), seen.connection) != seenOn.end();
    seenOn.push_back(seen.connection);
    if (seen.connection == 0 && !reused)
      return scriptedReply{.bytes = httpAnswer(200, stateBody), .keepOpen = true};
    if (reused) return scriptedReply{.bytes = "", .delay = 1500ms};
    return scriptedReply{.bytes = "", .neverAnswer = true};
  });
  companionClient::settings s;
  s.port = server.port();
  s.getDeadline = s.overallTimeout = deadline;
  const testing::threadedClient client(s);
  ASSERT_TRUE(succeeded(getState(client)));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(textOf(getState(client)),
            "GET " + client.baseAddress() + "/v1/state: deadline of 2 s passed");
  // A deadline counted again from the second try would pass 1.5 s later.
  EXPECT_LT(std::chrono::steady_clock::now() - start, deadline + 1s);
  EXPECT_EQ(connectionsOf(server), (std::vector<std::size_t>{0, 0, 1}));
}

// Every action goes on a connection of its own, however fresh the kept
// one: a companion's idle close can never meet it. A state read or a
// heartbeat takes the kept one, which may be the action's.
TEST(CompanionKeepAliveTest, AnActionGoesOnANewConnectionEveryTime) {
  scriptedServer server(scriptedReply{.bytes = httpAnswer(200, "{}"), .keepOpen = true});
  const auto client = clientFor(server.port());
  const actionRequest request{"cad.refresh", "", "", "streamdeck"};
  ASSERT_TRUE(succeeded(getState(client)));
  ASSERT_TRUE(succeeded(getState(client)));
  ASSERT_TRUE(succeeded(postAndWait(client, companion::actionsPath, request)));
  ASSERT_TRUE(succeeded(postAndWait(client, companion::actionsPath, request)));
  heartbeatAndWait(client);
  ASSERT_TRUE(succeeded(getState(client)));
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[4].target, "/v1/streamdeck/heartbeat");
  EXPECT_EQ(connectionsOf(server), (std::vector<std::size_t>{0, 0, 1, 2, 2, 2}));
}

// A kept connection that the companion ends while it is idle is closed on
// the plugin's side at once, with no call to find it: nothing is left half
// closed until the next call.
TEST(CompanionKeepAliveTest, AKeptConnectionThatTheCompanionEndsIsClosedAtOnce) {
  scriptedServer server(scriptedReply{
      .bytes = httpAnswer(200, stateBody), .later = {""}, .pause = 200ms, .awaitClientEnd = true});
  const auto client = clientFor(server.port());
  ASSERT_TRUE(succeeded(getState(client)));
  EXPECT_TRUE(eventually([&] { return server.clientEnds() == 1; }));
  EXPECT_EQ(server.requests().size(), 1u);
}

}  // namespace
}  // namespace varek
