/*
 * Calls the HTTP client against scripted servers on local ports and compares what comes back, as
 * text, with what the answer should lead to. A test usually starts a server with a fixed answer,
 * makes a client for that server's port, makes the call through a helper that waits, then checks
 * the outcome, the state record and the requests the server saw. The server has to exist before
 * the client, since the client needs its port. The last tests use the calls that do not wait
 * directly, on the client's loop thread or on a loop the test runs itself, and collect the
 * outcomes in promises or a list.
 */
#include "companion/client.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>
#include <limits>
#include <set>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/json/object.hpp>

#include "catalogue/catalogue.hpp"
#include "client_for.hpp"
#include "command_line.hpp"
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
using testing::threadedClient;
using clock = std::chrono::steady_clock;

// For tests about what is read rather than how fast: megabytes through an
// emulated or busy machine may take longer than the production deadlines.
threadedClient patientClientFor(std::uint16_t port) {
  // The three times are raised together because the overall timeout cuts a longer call deadline:
  // with only the call deadlines at 20 s, a call would still end at the production overall
  // timeout.
  companionClient::settings s;
  s.port = port;
  s.getDeadline = s.postDeadline = s.overallTimeout = std::chrono::seconds(20);
  return threadedClient(s);
}

TEST(CompanionGetTest, SuccessIsAStatusFrom200To299) {
  struct statusCase {
    std::string answer;
    std::string want;  // "(success)" or the error text
  };
  // The range is tried at both inner edges, 200 and 299, and just past it at 300. The 204 passes
  // the status check but has no body, so its failure comes from reading the JSON and not as
  // "Companion 204".
  const statusCase cases[] = {
      {httpAnswer(200, R"({"authenticated":true})"), "(success)"},
      {httpAnswer(299, R"({"authenticated":true})"), "(success)"},
      {httpAnswer(300, R"({"authenticated":true})"), "Companion 300"},
      {httpAnswer(404, R"({"authenticated":true})"), "Companion 404"},
      {"HTTP/1.1 204 No Content\r\n\r\n", "JSON: end of input"},
  };
  for (const auto& c : cases) {
    // Each case has a server of its own, so no connection or request of one case can reach the
    // next.
    scriptedServer server(scriptedReply{c.answer});
    companionState state;
    EXPECT_EQ(textOf(getAndWait(clientFor(server.port()), companion::statePath, state)), c.want)
        << c.answer;
    // The refused answers carry the same body as the successful ones, so a false flag here shows
    // that the body of a refused answer does not reach the record.
    EXPECT_EQ(state.Authenticated, c.want == "(success)") << c.answer;
  }
}

// The record handed to done starts empty.
TEST(CompanionGetTest, ReadsTheFirstValueOfTheBodyByTheJsonRules) {
  struct bodyCase {
    std::string body;
    std::string want;
    bool authenticated;  // after the call
    bool cadConnected;   // after the call
  };
  // In the first case the value ends at its closing brace, so the later "authenticated":true is
  // not read and that flag stays false. Field names match in any case of letters. A string where a
  // boolean belongs fails the call, yet cadConnected, which comes after it, is still filled. An
  // empty or blank body is "end of input", while a value broken off inside is "unexpected end of
  // input".
  const bodyCase cases[] = {
      {R"({"cadConnected":true} and then some text {"authenticated":true})", "(success)", false,
       true},
      {R"({"CADCONNECTED":true,"authenticated":true})", "(success)", true, true},
      {"null", "(success)", false, false},
      {R"({"authenticated":"yes","cadConnected":true})",
       "JSON: cannot read string into authenticated (boolean expected)", false, true},
      {"42", "JSON: cannot read number into companionState (object expected)", false, false},
      {"", "JSON: end of input", false, false},
      {" \r\n ", "JSON: end of input", false, false},
      {R"({"cadConnected":tr)", "JSON: unexpected end of input", false, false},
  };
  for (const auto& c : cases) {
    scriptedServer server(scriptedReply{httpAnswer(200, c.body)});
    companionState state;
    EXPECT_EQ(textOf(getAndWait(clientFor(server.port()), companion::statePath, state)), c.want)
        << c.body;
    // The flags are checked after failed calls too, because a failure may leave a partly filled
    // record.
    EXPECT_EQ(state.Authenticated, c.authenticated) << c.body;
    EXPECT_EQ(state.CADConnected, c.cadConnected) << c.body;
  }
}

TEST(CompanionGetTest, SendsAPlainGetToTheCompanionsAddress) {
  // An empty object is enough for success: no field of the state is required.
  scriptedServer server(scriptedReply{httpAnswer(200, "{}")});
  companionState state;
  ASSERT_TRUE(getAndWait(clientFor(server.port()), companion::statePath, state));
  const auto seen = server.requests();
  // An assertion that stops the test, because the lines below index the first request and there
  // must be one.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].target, "/v1/state");
  EXPECT_EQ(seen[0].contentType, "");
  EXPECT_EQ(seen[0].body, "");
}

TEST(CompanionPostTest, SendsTheValueAsJsonWithItsTypeAndLength) {
  scriptedServer server(scriptedReply{httpAnswer(200, "")});
  const actionRequest request{"assignment.progress", "en_route", "", "streamdeck"};
  ASSERT_TRUE(postAndWait(clientFor(server.port()), companion::actionsPath, request));
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  // The third field of the request is empty and does not appear in the expected JSON, while the
  // other three keep their order.
  const std::string want =
      R"({"action":"assignment.progress","value":"en_route","source":"streamdeck"})";
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/v1/actions");
  EXPECT_EQ(seen[0].contentType, "application/json");
  // The header arrives as text, so the length is compared as text: the body here is 73 bytes long,
  // hence "73".
  EXPECT_EQ(seen[0].contentLength, std::to_string(want.size()));
  EXPECT_EQ(seen[0].body, want);
}

TEST(CompanionPostTest, ARefusalGivesItsErrorTextOnlyFromAWholeObject) {
  struct refusalCase {
    int status;
    std::string body;
    std::string want;
  };
  // Unlike a GET, which ignores what follows the first value, a refusal must be one whole object:
  // spaces around it are accepted, but trailing text drops the error text and leaves "Companion
  // 409". An empty, null or numeric "error" falls back to the status in the same way. The 302 is a
  // refusal like the others, since only 200 to 299 is success.
  const refusalCase cases[] = {
      {409, R"({"error":"Unit 2A-12 is not on a call"})", "Unit 2A-12 is not on a call"},
      {503, R"( {"Error":"CAD offline"} )", "CAD offline"},
      {409, R"({"error":"Unit 2A-12 is not on a call"} and more)", "Companion 409"},
      {409, R"({"error":""})", "Companion 409"},
      {409, R"({"error":null})", "Companion 409"},
      {409, R"({"error":42})", "Companion 409"},
      {500, R"(["error"])", "Companion 500"},
      {500, "Internal Server Error", "Companion 500"},
      {500, "", "Companion 500"},
      {302, R"({"error":"moved"})", "moved"},
  };
  for (const auto& c : cases) {
    scriptedServer server(scriptedReply{httpAnswer(c.status, c.body)});
    const actionRequest request{"cad.refresh", "", "", "streamdeck"};
    EXPECT_EQ(textOf(postAndWait(clientFor(server.port()), companion::actionsPath, request)),
              c.want)
        << c.body;
  }
}

TEST(CompanionPostTest, TheBodyOfASuccessfulAnswerMeansNothing) {
  // Each body would cause trouble if it were looked at: the first is not JSON, the second carries
  // an "error" text and the third breaks off inside a value.
  const std::string answers[] = {
      httpAnswer(200, "done, thank you", "text/plain"),
      httpAnswer(200, R"({"error":"Unit 2A-12 is not on a call"})"),
      httpAnswer(201, R"({"cadConnected":tr)"),
  };
  const actionRequest request{"cad.refresh", "", "", "streamdeck"};
  for (const auto& answer : answers) {
    scriptedServer server(scriptedReply{answer});
    EXPECT_EQ(textOf(postAndWait(clientFor(server.port()), companion::actionsPath, request)),
              "(success)")
        << answer;
  }
}

TEST(CompanionPostTest, AValueTheWriterRefusesIsNotSent) {
  scriptedServer server(scriptedReply{httpAnswer(200, "")});
  // JSON has no form for NaN, which makes this a value that the writer refuses.
  const boost::json::object value{{"speed", std::numeric_limits<double>::quiet_NaN()}};
  const auto outcome = postAndWait(clientFor(server.port()), companion::actionsPath, value);
  ASSERT_FALSE(outcome);
  // The error is the writer's own, word for word: as no request was made, no method or address is
  // put before it.
  EXPECT_EQ(outcome.error().text(), json::encode(value).error().text());
  EXPECT_TRUE(server.requests().empty());
}

TEST(CompanionPostTest, ABodyCutShortIsTakenAsFarAsItCame) {
  // The header promises 100 bytes and 16 follow. Those 16 are a whole object, so the refusal can
  // still give its text, and the success does not depend on its body at all.
  const std::string cut = "Content-Length: 100\r\n\r\n" + std::string(R"({"error":"boom"})");
  scriptedServer refused(scriptedReply{"HTTP/1.1 500 Oops\r\n" + cut});
  scriptedServer accepted(scriptedReply{"HTTP/1.1 200 OK\r\n" + cut});
  const actionRequest request{"cad.refresh", "", "", "streamdeck"};
  EXPECT_EQ(textOf(postAndWait(clientFor(refused.port()), companion::actionsPath, request)),
            "boom");
  EXPECT_TRUE(succeeded(postAndWait(clientFor(accepted.port()), companion::actionsPath, request)));
}

// HTTP/1.1 lets a server send interim answers (1xx, but for 101) before
// the final one, codes that it does not define among them; they carry no
// body and are passed over within the same deadline. An interim answer and
// then the end of the connection is no answer at all.
TEST(CompanionAnswerTest, InterimAnswersBeforeTheFinalOneArePassedOver) {
  const std::string continue100 = "HTTP/1.1 100 Continue\r\n\r\n";
  const std::string processing102 = "HTTP/1.1 102 Processing\r\n\r\n";
  const std::string earlyHints103 =
      "HTTP/1.1 103 Early Hints\r\nLink: </style.css>; rel=preload\r\n\r\n";
  const std::string closed = "connection closed before the answer was complete";
  struct interimCase {
    std::string answer;
    bool post;
    std::string want;  // "(success)", the error text, or after "<METHOD> <address>: "
    bool withAddress;
  };
  // The final answer follows the interim ones in the same bytes and may arrive in one read with
  // them, so whatever was read past an interim answer has to be kept for the next one. Runs of
  // several interim answers are tried as well as single ones, and codes without a defined meaning,
  // 150 and 199, are treated like the known ones.
  const interimCase cases[] = {
      {continue100 + httpAnswer(200, R"({"authenticated":true})"), false, "(success)", false},
      {processing102 + httpAnswer(409, R"({"error":"Unit 2A-12 is not on a call"})"), true,
       "Unit 2A-12 is not on a call", false},
      {continue100 + processing102 + earlyHints103 + continue100 +
           httpAnswer(200, R"({"authenticated":true})"),
       false, "(success)", false},
      {earlyHints103 + processing102 + httpAnswer(503, R"({"error":"CAD offline"})"), true,
       "CAD offline", false},
      {processing102 + httpAnswer(404, ""), false, "Companion 404", false},
      {"HTTP/1.1 199 Odd\r\n\r\n" + httpAnswer(200, R"({"authenticated":true})"), false,
       "(success)", false},
      {"HTTP/1.1 150 Unknown\r\nX-Note: passed over\r\n\r\n" + httpAnswer(200, "{}"), true,
       "(success)", false},
      {"HTTP/1.1 150 Unknown\r\n\r\n" + httpAnswer(409, R"({"error":"Unit is busy"})"), true,
       "Unit is busy", false},
      {"", false, closed, true},
      {continue100, false, closed, true},
      {processing102 + earlyHints103, true, closed, true},
      // 101 is not interim here: the companion was asked for no upgrade.
      {"HTTP/1.1 101 Switching Protocols\r\n\r\n" + httpAnswer(200, "{}"), false, "Companion 101",
       false},
  };
  for (const auto& c : cases) {
    scriptedServer server(scriptedReply{c.answer});
    const auto client = clientFor(server.port());
    const std::string path(c.post ? companion::actionsPath : companion::statePath);
    companionState state;
    const status outcome =
        c.post ? postAndWait(client, path, actionRequest{"cad.refresh", "", "", "streamdeck"})
               : getAndWait(client, path, state);
    const std::string want =
        c.withAddress ? (c.post ? "POST " : "GET ") + client.baseAddress() + path + ": " + c.want
                      : c.want;
    EXPECT_EQ(textOf(outcome), want) << c.answer;
    // A POST never touches the record, so it says something only about a GET.
    if (!c.post) {
      EXPECT_EQ(state.Authenticated, c.want == "(success)") << c.answer;
    }
  }
}

// Answers that arrive in pieces read as if they came whole. Among them an
// empty chunked body whose last chunk comes apart from its end: Beast 1.81
// asserts on it (wrongly) in a build with assertions.
TEST(CompanionAnswerTest, AnAnswerInPiecesReadsAsTheWholeAnswer) {
  const std::string chunked = "Transfer-Encoding: chunked\r\n\r\n";
  struct piecesCase {
    std::vector<std::string> pieces;
    bool post;
    std::string want;
  };
  // Chunk sizes are hexadecimal: "10" announces 16 bytes, the 9 of {"error": and the 7 of "boom"},
  // and "16" announces the 22 bytes of {"authenticated":true}, the same number that the last case
  // gives in decimal as its Content-Length. The cuts fall in awkward places on purpose: inside the
  // status code, a header name, the blank line and the end of the last chunk.
  const piecesCase cases[] = {
      {{"HTTP/1.1 200 OK\r\n" + chunked + "0\r\n", "\r", "\n"}, false, "JSON: end of input"},
      {{"HTTP/1.1 409 Conflict\r\n" + chunked + "0\r\n", "\r", "\n"}, true, "Companion 409"},
      {{"HTTP/1.1 409 Conflict\r\n" + chunked + "0\r\n", "\r\n"}, true, "Companion 409"},
      {{"HTTP/1.1 409 Conflict\r\n" + chunked + "10\r\n{\"error\":", "\"boom\"}\r\n0\r\n", "\r",
        "\n"},
       true,
       "boom"},
      {{"HTTP/1.1 200 OK\r\n" + chunked + "16\r\n{\"authenticated\"", ":true}\r\n0\r\n\r\n"},
       false,
       "(success)"},
      {{"HTTP/1.1 2", "00 OK\r\nContent-Le", "ngth: 22\r\n\r", "\n{\"authenticated\":true}"},
       false,
       "(success)"},
  };
  for (const auto& c : cases) {
    scriptedReply reply{c.pieces.front()};
    reply.later.assign(c.pieces.begin() + 1, c.pieces.end());
    // The pause makes the pieces arrive in separate reads. The longest cases have four pieces, so
    // three pauses add about 0.3 s, which fits in the GET deadline of 1.4 s.
    reply.pause = 100ms;
    scriptedServer server(reply);
    const auto client = clientFor(server.port());
    companionState state;
    const status outcome = c.post ? postAndWait(client, companion::actionsPath,
                                                actionRequest{"cad.refresh", "", "", "streamdeck"})
                                  : getAndWait(client, companion::statePath, state);
    EXPECT_EQ(textOf(outcome), c.want) << c.pieces.front();
    if (!c.post) {
      EXPECT_EQ(state.Authenticated, c.want == "(success)") << c.pieces.front();
    }
  }
}

TEST(CompanionHeartbeatTest, PostsTheVersionAndDropsTheOutcome) {
  // The server refuses the heartbeat with an error text, yet the caller only learns that it is
  // over.
  scriptedServer server(scriptedReply{httpAnswer(500, R"({"error":"not now"})")});
  heartbeatAndWait(clientFor(server.port()));
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/v1/streamdeck/heartbeat");
  EXPECT_EQ(seen[0].contentType, "application/json");
  EXPECT_EQ(seen[0].body, R"({"version":")" + std::string(companion::pluginVersion) + R"("})");
  // The version is held in two constants. The check of the body would pass with either of them
  // outdated, so their agreement is checked on its own.
  EXPECT_EQ(companion::pluginVersion, versionText);
}

// Bodies around the 2 MiB read limit: {"authenticated":true,"pad":"xxx…"}
// exactly `size` bytes long, followed by `after`.
std::string paddedDocument(std::size_t size, std::string_view after = {}) {
  const std::string head = R"({"authenticated":true,"pad":")";
  const std::string tail = R"("})";
  // The size must be at least 31, the length of head and tail together, or the unsigned
  // subtraction wraps round to a huge count. For a document of 2 MiB, 2097152 bytes, the padding
  // is 2097121 characters.
  std::string body = head + std::string(size - head.size() - tail.size(), 'x') + tail;
  body.append(after);
  return body;
}

TEST(CompanionLimitTest, GetSucceedsOnlyWhenTheFirstValueEndsWithinTheLimit) {
  const std::size_t limit = companion::answerReadLimit;
  struct limitCase {
    std::string body;
    std::string want;
  };
  // At exactly the limit the closing brace is the last byte read. The second case has 1 MiB more
  // behind the value, which does no harm because the value is complete by then. One byte over the
  // limit cuts off the brace, and the error is the same as for a document that broke off: going
  // over the limit has no message of its own.
  const limitCase cases[] = {
      {paddedDocument(limit), "(success)"},
      {paddedDocument(limit, std::string(1 << 20, ' ') + "{}"), "(success)"},
      {paddedDocument(limit + 1), "JSON: unexpected end of input"},
      {paddedDocument(3 * limit / 2), "JSON: unexpected end of input"},
  };
  for (const auto& c : cases) {
    scriptedServer server(scriptedReply{httpAnswer(200, c.body)});
    companionState state;
    EXPECT_EQ(textOf(getAndWait(patientClientFor(server.port()), companion::statePath, state)),
              c.want)
        << c.body.size();
  }
}

TEST(CompanionLimitTest, PostReadsARefusalOnlyUpToTheLimit) {
  const std::size_t limit = companion::answerReadLimit;
  const auto refusal = [](std::size_t size) {
    const std::string head = R"({"error":"too big","pad":")";
    // The 2 stands for the closing quote and brace, so that the whole body is exactly size bytes
    // long.
    return head + std::string(size - head.size() - 2, 'x') + R"("})";
  };
  const actionRequest request{"cad.refresh", "", "", "streamdeck"};
  scriptedServer within(scriptedReply{httpAnswer(500, refusal(limit))});
  EXPECT_EQ(textOf(postAndWait(patientClientFor(within.port()), companion::actionsPath, request)),
            "too big");
  // The "error" text stands at the front, well within the limit, but the object loses its closing
  // brace at the limit and is no longer whole, so the outcome falls back to the status.
  scriptedServer beyond(scriptedReply{httpAnswer(500, refusal(limit + 1))});
  EXPECT_EQ(textOf(postAndWait(patientClientFor(beyond.port()), companion::actionsPath, request)),
            "Companion 500");
}

TEST(CompanionFailureTest, NothingListeningFailsAtOnce) {
  const auto port = testing::closedPort();
  const auto client = clientFor(port);
  const auto address = "http://127.0.0.1:" + std::to_string(port);
  const auto start = clock::now();
  companionState state;
  EXPECT_EQ(textOf(getAndWait(client, companion::statePath, state)),
            "GET " + address + "/v1/state: connection refused");
  const actionRequest request{"cad.refresh", "", "", "streamdeck"};
  EXPECT_EQ(textOf(postAndWait(client, companion::actionsPath, request)),
            "POST " + address + "/v1/actions: connection refused");
  // Both calls together stay under 1 s, so neither waited for its deadline, 1.4 s for the GET and
  // 5 s for the POST.
  EXPECT_LT(clock::now() - start, 1s);
}

TEST(CompanionFailureTest, AMalformedAnswerFailsTheCall) {
  scriptedServer server(scriptedReply{"SMTP ready\r\n\r\n"});
  companionState state;
  const auto outcome = getAndWait(clientFor(server.port()), companion::statePath, state);
  ASSERT_FALSE(outcome);
  // Only this part of the text is compared: the method and address come before it, and whatever
  // detail follows is left open.
  EXPECT_NE(outcome.error().text().find("/v1/state: malformed answer"), std::string::npos)
      << outcome.error().text();
}

// Both deadlines at their production values, run side by side.
TEST(CompanionFailureTest, ACompanionThatNeverAnswersRunsIntoTheDeadlines) {
  scriptedServer silent(scriptedReply{.bytes = "", .neverAnswer = true});
  const auto client = clientFor(silent.port());
  // Gives the outcome of a call together with the time it took, measured on the thread that waits
  // for it.
  const auto timed = [](auto call) {
    const auto start = clock::now();
    const status outcome = call();
    return std::pair{outcome, clock::now() - start};
  };
  // The helpers block, so each call gets a thread of its own. Both use the same client at once,
  // and the test takes about 5 s instead of 6.4 s.
  auto get = std::async(std::launch::async, [&] {
    return timed([&] {
      companionState state;
      return getAndWait(client, companion::statePath, state);
    });
  });
  auto post = std::async(std::launch::async, [&] {
    return timed([&] {
      return postAndWait(client, companion::actionsPath,
                         actionRequest{"cad.refresh", "", "", "streamdeck"});
    });
  });
  // The wait has a limit, whereas get() would wait for as long as the call lasts, so readiness is
  // checked first.
  ASSERT_EQ(get.wait_for(20s), std::future_status::ready);
  ASSERT_EQ(post.wait_for(20s), std::future_status::ready);
  const auto [getOutcome, getTook] = get.get();
  const auto [postOutcome, postTook] = post.get();
  EXPECT_NE(textOf(getOutcome).find("/v1/state: deadline of 1.4 s passed"), std::string::npos)
      << textOf(getOutcome);
  EXPECT_NE(textOf(postOutcome).find("/v1/actions: deadline of 5 s passed"), std::string::npos)
      << textOf(postOutcome);
  // The lower bounds lie 0.1 s under the deadlines, and the upper ones leave room for a busy
  // machine. The 4 s for the GET is still less than the POST's 5 s, so a GET that used the wrong
  // deadline would be noticed.
  EXPECT_GE(getTook, 1300ms);
  EXPECT_LT(getTook, 4s);
  EXPECT_GE(postTook, 4900ms);
  EXPECT_LT(postTook, 10s);

  // The calling thread is free for the next call.
  scriptedServer answering(scriptedReply{httpAnswer(200, R"({"authenticated":true})")});
  companionState state;
  EXPECT_TRUE(succeeded(getAndWait(clientFor(answering.port()), companion::statePath, state)));
}

TEST(CompanionFailureTest, TheOverallTimeoutCutsALongerDeadline) {
  scriptedServer silent(scriptedReply{.bytes = "", .neverAnswer = true});
  companionClient::settings s;
  s.port = silent.port();
  // The POST deadline keeps its default of 5 s, so the smaller of the two times applies, and it is
  // also the one that the error text names: 300 ms reads as "0.3 s".
  s.overallTimeout = 300ms;
  const auto start = clock::now();
  // The client is a temporary that lives to the end of this statement, by which time the helper
  // has returned the outcome.
  const auto outcome =
      postAndWait(threadedClient(s), companion::actionsPath, heartbeatBody{"0.1.2"});
  EXPECT_NE(textOf(outcome).find("deadline of 0.3 s passed"), std::string::npos) << textOf(outcome);
  EXPECT_LT(clock::now() - start, 3s);
}

// Sets the usual proxy variables for as long as the object lives. The environment belongs to the
// whole process, so they must be gone again before other tests run.
class proxyEnvironment {
 public:
  explicit proxyEnvironment(const std::string& proxy) {
    for (const char* name : names) set(name, proxy.c_str());
  }
  ~proxyEnvironment() {
    for (const char* name : names) set(name, nullptr);
  }

 private:
  // A null value means that the variable is to be removed.
  static void set(const char* name, const char* value) {
#ifdef _WIN32
    // On Windows, setting a variable to an empty value removes it.
    _putenv_s(name, value ? value : "");
#else
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
#endif
  }
  // Both spellings are listed because names of environment variables are case-sensitive outside
  // Windows.
  static constexpr const char* names[] = {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"};
};

TEST(CompanionClientTest, NeverGoesThroughAProxy) {
  scriptedServer server(scriptedReply{httpAnswer(200, R"({"authenticated":true})")});
  // Nothing listens on the proxy's port, so a call sent through it would fail with a refused
  // connection. The variables are set before the client is made, so they would be noticed whether
  // they were read then or at the call.
  const proxyEnvironment deadProxy("http://127.0.0.1:" + std::to_string(testing::closedPort()));
  companionState state;
  EXPECT_TRUE(succeeded(getAndWait(clientFor(server.port()), companion::statePath, state)));
  EXPECT_TRUE(state.Authenticated);
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].target, "/v1/state");  // asked directly, not as a proxy's absolute target
}

TEST(CompanionClientTest, CallsFromManyThreadsDoNotWaitForEachOther) {
  constexpr int callers = 10;
  constexpr auto delay = 1s;  // one after another they would take 10 s
  scriptedServer slow(scriptedReply{httpAnswer(200, R"({"authenticated":true})"), delay});
  // The answers come after 1 s, which leaves only 0.4 s of the production GET deadline for ten
  // threads to get going, hence the longer times.
  const auto client = patientClientFor(slow.port());
  const auto start = clock::now();
  // Declared after the client on purpose: a future from std::async waits for its thread when it is
  // destroyed, so even if the test stops early, the calls end before the client they refer to goes
  // away.
  std::vector<std::future<status>> calls;
  for (int i = 0; i < callers; ++i) {
    calls.push_back(std::async(std::launch::async, [&client] {
      companionState state;
      return getAndWait(client, companion::statePath, state);
    }));
  }
  for (auto& call : calls) {
    ASSERT_EQ(call.wait_for(20s), std::future_status::ready);
    EXPECT_TRUE(succeeded(call.get()));
  }
  // The bound lies between about 1 s, when the calls run side by side, and 10 s, when they run in
  // turn.
  EXPECT_LT(clock::now() - start, 5s);
}

// Calls that do not wait all run on the client's one loop, side by side:
// with answers 3 s late and a deadline of 4.2 s for every call, the ten of
// each kind succeed only if none waits for another, and the twenty
// connects have seconds, not milliseconds, to be made in.
TEST(CompanionClientTest, CallsThatDoNotWaitRunSideBySideEachOnAConnectionOfItsOwn) {
  constexpr int calls = 10;
  // Two answers in turn would take 6 s and miss the deadline, while calls side by side have 1.2 s
  // to spare.
  constexpr std::chrono::milliseconds late = 3s, deadline = 4200ms;  // as 1 s is to 1.4 s
  scriptedServer slow([](const testing::seenRequest& r) {
    return scriptedReply{.bytes = httpAnswer(200, r.method == "GET" ? R"({"authenticated":true})"
                                                                    : R"({"ignored":1})"),
                         .delay = late};
  });
  companionClient::settings s;
  s.port = slow.port();
  s.getDeadline = s.postDeadline = s.overallTimeout = deadline;
  const threadedClient client(s);
  // Places 0 to 9 belong to the GETs and 10 to 19 to the POSTs.
  std::vector<std::promise<std::string>> outcomes(2 * calls);
  // The calls have to be made on the loop's thread, so the whole batch is handed to it, and all
  // twenty are started before the loop can turn to any answer.
  client.post([&] {
    for (int i = 0; i < calls; ++i) {
      // The handler runs after the loop below has moved on, so it takes a copy of its index. The
      // promises are taken by reference, as they belong to the test.
      client.http().companionGetThen(
          companion::statePath, [&outcomes, i](status outcome, companionState& state) {
            outcomes[i].set_value(textOf(outcome) + (state.Authenticated ? " authenticated" : ""));
          });
      client.http().companionPostThen(
          companion::actionsPath, actionRequest{"nav.open", "", "", "streamdeck"},
          [&outcomes, at = calls + i](status outcome) { outcomes[at].set_value(textOf(outcome)); });
    }
  });
  for (int i = 0; i < 2 * calls; ++i) {
    auto told = outcomes[i].get_future();
    ASSERT_EQ(told.wait_for(20s), std::future_status::ready) << i;
    EXPECT_EQ(told.get(), i < calls ? "(success) authenticated" : "(success)") << i;
  }
  std::set<std::size_t> connections;
  for (const auto& seen : slow.requests()) connections.insert(seen.connection);
  // Twenty requests on twenty different connections: none was sent on one that was still waiting
  // for an answer.
  EXPECT_EQ(connections.size(), 2u * calls);
}

// A handler runs on the loop's thread, and the call it starts there, as a
// press starts its action once the state is in, goes out and ends all the
// same.
TEST(CompanionClientTest, ACallStartedFromAHandlerEndsToo) {
  // The answer depends on the method, so the combined text at the end shows which answer reached
  // which handler.
  scriptedServer server([](const testing::seenRequest& r) {
    if (r.method == "GET") return scriptedReply{httpAnswer(200, R"({"authenticated":true})")};
    return scriptedReply{httpAnswer(409, R"({"error":"Unit 2A-12 is not on a call"})")};
  });
  const auto client = clientFor(server.port());
  std::promise<std::string> inner;
  client.post([&] {
    client.http().companionGetThen(companion::statePath, [&](status read, companionState& state) {
      const std::string first = textOf(read) + (state.Authenticated ? " authenticated" : "");
      // By the time the inner handler runs, the outer one has returned, so the first outcome is
      // carried along as a copy, not by reference to anything in the outer handler.
      client.http().companionPostThen(companion::actionsPath,
                                      actionRequest{"cad.refresh", "", "", "streamdeck"},
                                      [&inner, first](status outcome) {
                                        inner.set_value(first + ", then " + textOf(outcome));
                                      });
    });
  });
  auto told = inner.get_future();
  ASSERT_EQ(told.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(told.get(), "(success) authenticated, then Unit 2A-12 is not on a call");
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].target, "/v1/actions");
}

// The program makes its first calls (the heartbeat before any event, the
// ticker's first timer) on the thread that is about to run the loop, before
// it runs: they go out once it does, and each outcome is told there.
TEST(CompanionClientTest, CallsMadeBeforeTheLoopRunsGoOutOnceItRuns) {
  scriptedServer server([](const testing::seenRequest& r) {
    if (r.method == "GET") return scriptedReply{httpAnswer(200, R"({"authenticated":true})")};
    return scriptedReply{httpAnswer(409, R"({"error":"Unit 2A-12 is not on a call"})")};
  });
  // This loop has no thread of its own: nothing moves until the test calls run(). It is declared
  // before the client, whose connections use it, and so is destroyed after it.
  boost::asio::io_context loop;
  companionClient::settings s;
  s.port = server.port();
  const companionClient client(loop, s);
  std::vector<std::string> told;
  const auto tell = [&](std::string what) {
    // True only inside run() on this thread, so an outcome told straight from the starting call
    // would fail here.
    EXPECT_TRUE(loop.get_executor().running_in_this_thread()) << what;
    told.push_back(std::move(what));
    if (told.size() == 4) loop.stop();  // the kept connections would keep it running
  };
  client.heartbeatThen([&] { tell("heartbeat"); });
  client.companionGetThen(companion::statePath, [&](status outcome, companionState& state) {
    tell("state " + textOf(outcome) + (state.Authenticated ? " authenticated" : ""));
  });
  client.companionPostThen(companion::actionsPath,
                           actionRequest{"cad.refresh", "", "", "streamdeck"},
                           [&](status outcome) { tell("action " + textOf(outcome)); });
  client.after(1ms, [&] { tell("timer"); });
  // Four pieces of work are started by now, and none may have been told yet.
  EXPECT_TRUE(told.empty());
  loop.run();
  // The order in which the four end is not fixed, as the timer may well come before the answers,
  // so they are sorted before the comparison.
  std::sort(told.begin(), told.end());
  EXPECT_EQ(told, (std::vector<std::string>{"action Unit 2A-12 is not on a call", "heartbeat",
                                            "state (success) authenticated", "timer"}));
  // The timer sends nothing, which leaves the heartbeat, the GET and the POST.
  EXPECT_EQ(server.requests().size(), 3u);
}

}  // namespace
}  // namespace varek
