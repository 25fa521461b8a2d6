// Connections the companion keeps open serve later calls, and a connection
// that went stale while idle never costs a GET nor sends an action twice.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/catalogue.hpp"
#include "companion/client.hpp"
#include "testing/client_for.hpp"
#include "testing/scripted_server.hpp"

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

std::vector<std::size_t> connectionsOf(const scriptedServer& server) {
  std::vector<std::size_t> numbers;
  for (const auto& seen : server.requests()) numbers.push_back(seen.connection);
  return numbers;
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
    EXPECT_EQ(getState(client), std::nullopt) << c.name;
    EXPECT_EQ(connectionsOf(server), c.connections) << c.name;
  }
}

// The companion may close an idle connection just as a GET goes out on it.
TEST(CompanionKeepAliveTest, AGetThatFindsItsKeptConnectionDeadGoesOnceMoreOnANewOne) {
  struct retryCase {
    const char* name;
    std::vector<scriptedReply> replies;  // in the order of the requests
    std::string want;
    std::vector<std::size_t> connections;
  };
  const scriptedReply kept{.bytes = httpAnswer(200, stateBody), .keepOpen = true};
  const scriptedReply dropped{.bytes = ""};  // the connection closes without an answer
  const scriptedReply halfAnswer{.bytes = "HTTP/1.1 200 OK\r\nContent-Le"};
  const std::string closedEarly =
      "GET http://127.0.0.1:PORT/v1/state: connection closed before the answer was complete";
  const retryCase cases[] = {
      {"dropped, then answered", {kept, dropped, kept}, "(success)", {0, 0, 1}},
      {"dropped twice", {kept, dropped, dropped}, closedEarly, {0, 0, 1}},
      {"dropped after a byte came", {kept, halfAnswer}, closedEarly, {0, 0}},
  };
  for (const auto& c : cases) {
    std::size_t served = 0;
    scriptedServer server([&](const testing::seenRequest&) {
      return served < c.replies.size() ? c.replies[served++] : kept;
    });
    const auto client = clientFor(server.port());
    ASSERT_EQ(getState(client), std::nullopt) << c.name;
    std::string want = c.want;
    if (auto at = want.find("PORT"); at != std::string::npos)
      want.replace(at, 4, std::to_string(server.port()));
    EXPECT_EQ(textOf(getState(client)), want) << c.name;
    EXPECT_EQ(connectionsOf(server), c.connections) << c.name;
  }
}

TEST(CompanionKeepAliveTest, AnActionLostOnAKeptConnectionFailsAndIsNeverSentTwice) {
  scriptedServer server([](const testing::seenRequest& seen) {
    if (seen.method == "POST") return scriptedReply{.bytes = ""};  // dropped unanswered
    return scriptedReply{.bytes = httpAnswer(200, stateBody), .keepOpen = true};
  });
  const auto client = clientFor(server.port());
  ASSERT_EQ(getState(client), std::nullopt);
  ASSERT_EQ(getState(client), std::nullopt);
  const actionRequest request{"cad.refresh", "", "", "streamdeck"};
  EXPECT_EQ(textOf(client.companionPost(companion::actionsPath, request)),
            "POST http://127.0.0.1:" + std::to_string(server.port()) +
                "/v1/actions: connection closed before the answer was complete");
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2].method, "POST");
  EXPECT_EQ(connectionsOf(server), (std::vector<std::size_t>{0, 0, 0}));
}

// An action goes on a kept connection only once the companion has kept it
// after an answer and while it answered on it within the last second; a
// GET or a heartbeat whenever it is open.
TEST(CompanionKeepAliveTest, AnActionTakesAKeptConnectionOnlyWhenItIsProvenAndFresh) {
  scriptedServer server(scriptedReply{.bytes = httpAnswer(200, "{}"), .keepOpen = true});
  const auto client = clientFor(server.port());
  const actionRequest request{"cad.refresh", "", "", "streamdeck"};
  ASSERT_EQ(getState(client), std::nullopt);
  // One answer on the kept connection: not proven kept yet.
  ASSERT_EQ(client.companionPost(companion::actionsPath, request), std::nullopt);
  client.heartbeat();
  // Two answers, the last just now.
  ASSERT_EQ(client.companionPost(companion::actionsPath, request), std::nullopt);
  std::this_thread::sleep_for(1100ms);
  ASSERT_EQ(client.companionPost(companion::actionsPath, request), std::nullopt);
  std::this_thread::sleep_for(1100ms);
  ASSERT_EQ(getState(client), std::nullopt);
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[2].target, "/v1/streamdeck/heartbeat");
  EXPECT_EQ(connectionsOf(server), (std::vector<std::size_t>{0, 1, 1, 1, 2, 2}));
}

}  // namespace
}  // namespace varek
