// Answers that go on for ever where the client waits for an end: of the
// status line, of a header, of the interim answers before the final one, of a chunk-size line, of
// the trailers, of the body; written as fast as the client takes them. What a call holds for its
// answer has a fixed bound, and reaching it ends the call long before its deadline would. The
// outcome follows the usual rules: a GET without its first value fails, a POST whose status has
// come keeps what its body brought and its status decides.

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <string_view>

#include "catalogue/catalogue.hpp"
#include "client_for.hpp"
#include "companion/client.hpp"
#include "scripted_server.hpp"

namespace varek {
namespace {

using namespace std::chrono_literals;
using testing::getAndWait;
using testing::postAndWait;
using testing::scriptedReply;
using testing::scriptedServer;
using testing::textOf;
using clock = std::chrono::steady_clock;

// Short, so that an answer only the deadline ends costs the test little.
constexpr std::chrono::milliseconds shortDeadline = 3s;
// The 2 MiB that the read limit lets through may take long on an emulated
// or busy machine.
constexpr std::chrono::milliseconds patientDeadline = 20s;

testing::threadedClient clientWithDeadline(std::uint16_t port, std::chrono::milliseconds deadline) {
  companionClient::settings s;
  s.port = port;
  s.getDeadline = s.postDeadline = s.overallTimeout = deadline;
  return testing::threadedClient(s);
}

// A call's own failure with the cause, or the text as it is.
struct outcomeText {
  bool callFailed;
  std::string text;
};
outcomeText failsWith(std::string cause) {
  return {true, std::move(cause)};
}
outcomeText gives(std::string text) {
  return {false, std::move(text)};
}

std::string chunk(std::string_view data) {
  std::ostringstream size;
  size << std::hex << data.size();
  return size.str() + "\r\n" + std::string(data) + "\r\n";
}

struct endlessForm {
  std::string name;
  std::string start;  // the answer up to where it never ends
  outcomeText get;
  outcomeText post;
  std::chrono::milliseconds deadline = shortDeadline;
  std::string repeated = "a";  // written without end after start
};

TEST(AnswerLimitTest, AnAnswerWithoutEndIsCutByTheBoundBeforeTheDeadline) {
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  const std::string chunked = "Transfer-Encoding: chunked\r\n\r\n";
  const std::string headerLimit = "malformed answer: header limit exceeded";
  const std::string tooLarge = "answer too large: over 72 KiB of chunk lines or trailers";
  const endlessForm forms[] = {
      {"a status line", "HTTP/1.1 200 OK", failsWith(headerLimit), failsWith(headerLimit)},
      {"a header line", ok + "X-Pad: ", failsWith(headerLimit), failsWith(headerLimit)},
      // Interim answers count against the bound of the head they come before.
      {"interim answers", "", failsWith(headerLimit), failsWith(headerLimit), shortDeadline,
       "HTTP/1.1 100 Continue\r\n\r\n"},
      {"a chunk-size line's extension", ok + chunked + "1;", failsWith(tooLarge),
       gives("(success)")},
      {"a trailer", ok + chunked + "0\r\nX-Pad: ", failsWith(tooLarge), gives("(success)")},
      {"a trailer after a refusal",
       "HTTP/1.1 409 Conflict\r\n" + chunked + chunk(R"({"error":"Unit is busy"})") +
           "0\r\nX-Pad: ",
       gives("Companion 409"), gives("Unit is busy")},
      // The 2 MiB read limit ends it, as it ends any body.
      {"a body", ok + "Content-Type: application/json\r\n\r\n" + R"({"pad":")",
       gives("JSON: unexpected end of input"), gives("(success)"), patientDeadline},
  };
  const actionRequest press{"cad.refresh", "", "", "streamdeck"};
  for (const auto& form : forms) {
    scriptedServer server(scriptedReply{.bytes = form.start, .endless = form.repeated});
    const auto client = clientWithDeadline(server.port(), form.deadline);
    const auto expected = [&](const outcomeText& want, std::string_view method,
                              std::string_view path) {
      if (!want.callFailed) return want.text;
      return std::string(method) + " " + client.baseAddress() + std::string(path) + ": " +
             want.text;
    };
    // A POST that succeeds looks the same whether the bound or the
    // deadline ended its body: only the time tells them apart. The deadline
    // closes the connection once it has passed, so a call that ends sooner
    // was ended by something else.
    auto start = clock::now();
    companionState state;
    EXPECT_EQ(textOf(getAndWait(client, companion::statePath, state)),
              expected(form.get, "GET", companion::statePath))
        << form.name;
    EXPECT_LT(clock::now() - start, form.deadline) << form.name;

    start = clock::now();
    EXPECT_EQ(textOf(postAndWait(client, companion::actionsPath, press)),
              expected(form.post, "POST", companion::actionsPath))
        << form.name;
    EXPECT_LT(clock::now() - start, form.deadline) << form.name;
  }
}

}  // namespace
}  // namespace varek
