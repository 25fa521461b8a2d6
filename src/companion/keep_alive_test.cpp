// Connections the companion keeps open serve later calls, a connection on
// which anything came while it was idle serves none, and no call is ever
// sent twice.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/catalogue.hpp"
#include "companion/client.hpp"
#include "error/testing/succeeded.hpp"
#include "testing/client_for.hpp"
#include "testing/scripted_server.hpp"

using varek::testing::succeeded;

namespace varek {
namespace {

using namespace std::chrono_literals;
using testing::clientFor;
using testing::httpAnswer;
using testing::scriptedReply;
using testing::scriptedServer;
using testing::textOf;

const std::string stateBody = R"({"authenticated":true})";

status getState(const companionClient& client) {
  companionState state;
  return client.companionGet(companion::statePath, state);
}

// A GET whose answer must be the one it asked for: {"authenticated":true}.
status authenticatedState(const companionClient& client) {
  companionState state;
  if (auto done = client.companionGet(companion::statePath, state); !done) return done;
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
    std::function<status(const companionClient&)> call;
  };
  const actionRequest refresh{"cad.refresh", "", "", "streamdeck"};
  const callCase callCases[] = {
      {"a GET", companion::statePath, authenticatedState},
      {"a heartbeat", companion::heartbeatPath,
       [](const companionClient& client) -> status {
         client.heartbeat();
         return {};
       }},
      {"an action", companion::actionsPath,
       [&](const companionClient& client) {
         return client.companionPost(companion::actionsPath, refresh);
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
        // The second answer makes the connection one that an action may
        // take too: two answers read on it, the last just now.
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

// When the companion closes a kept connection just as a request goes out on
// it, which no look beforehand can see, the call fails: the companion may
// have got the request, and none is ever sent twice.
TEST(CompanionKeepAliveTest, ACallLostOnAKeptConnectionFailsAndIsNeverSentTwice) {
  struct lostCase {
    std::string method;
    std::string_view path;
    std::function<status(const companionClient&)> call;
  };
  const actionRequest refresh{"cad.refresh", "", "", "streamdeck"};
  const lostCase cases[] = {
      {"GET", companion::statePath, getState},
      {"POST", companion::actionsPath,
       [&](const companionClient& client) {
         return client.companionPost(companion::actionsPath, refresh);
       }},
  };
  for (const auto& c : cases) {
    std::size_t served = 0;
    scriptedServer server([&](const testing::seenRequest&) {
      if (served++ == 2) return scriptedReply{.bytes = ""};  // dropped unanswered
      return scriptedReply{.bytes = httpAnswer(200, stateBody), .keepOpen = true};
    });
    const auto client = clientFor(server.port());
    ASSERT_TRUE(succeeded(getState(client))) << c.method;
    ASSERT_TRUE(succeeded(getState(client))) << c.method;
    EXPECT_EQ(textOf(c.call(client)),
              c.method + " http://127.0.0.1:" + std::to_string(server.port()) +
                  std::string(c.path) + ": connection closed before the answer was complete");
    const std::string state(companion::statePath);
    EXPECT_EQ(targetsOf(server), (std::vector<std::string>{state, state, std::string(c.path)}))
        << c.method;
    EXPECT_EQ(connectionsOf(server), (std::vector<std::size_t>{0, 0, 0})) << c.method;
  }
}

// An action goes on a kept connection only once the companion has kept it
// after an answer and while it answered on it within the last second; a
// GET or a heartbeat whenever it is open.
TEST(CompanionKeepAliveTest, AnActionTakesAKeptConnectionOnlyWhenItIsProvenAndFresh) {
  scriptedServer server(scriptedReply{.bytes = httpAnswer(200, "{}"), .keepOpen = true});
  const auto client = clientFor(server.port());
  const actionRequest request{"cad.refresh", "", "", "streamdeck"};
  ASSERT_TRUE(succeeded(getState(client)));
  // One answer on the kept connection: not proven kept yet.
  ASSERT_TRUE(succeeded(client.companionPost(companion::actionsPath, request)));
  client.heartbeat();
  // Two answers, the last just now.
  ASSERT_TRUE(succeeded(client.companionPost(companion::actionsPath, request)));
  std::this_thread::sleep_for(1100ms);
  ASSERT_TRUE(succeeded(client.companionPost(companion::actionsPath, request)));
  std::this_thread::sleep_for(1100ms);
  ASSERT_TRUE(succeeded(getState(client)));
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[2].target, "/v1/streamdeck/heartbeat");
  EXPECT_EQ(connectionsOf(server), (std::vector<std::size_t>{0, 1, 1, 1, 2, 2}));
}

}  // namespace
}  // namespace varek
