#pragma once

// A test peer for the companion client: an HTTP server on a loopback port
// that answers each request with bytes the test chose, late, never or
// without end if the test says so, and records what it was sent.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace varek::testing {

struct seenRequest {
  std::string method;
  std::string target;
  std::string contentType;    // empty when absent
  std::string contentLength;  // as sent; empty when absent
  std::string body;
  std::size_t connection = 0;  // which connection carried it, counted from 0 as accepted
};

struct scriptedReply {
  std::string bytes;                   // written as they are, then the connection closes
  std::chrono::milliseconds delay{0};  // before writing
  bool neverAnswer = false;            // keeps the connection open and silent
  // Written one after another after bytes, each after a pause, so that
  // the client reads them apart; then the connection closes.
  std::vector<std::string> later = {};
  std::chrono::milliseconds pause{100};
  // After writing, the connection stays open for the next request instead.
  bool keepOpen = false;
  // Once its end is sent, the connection is read until the client ends it
  // too, which clientEnds() counts.
  bool awaitClientEnd = false;
  // Written over and over after the rest, as fast as the client takes it,
  // until the client closes the connection.
  std::string endless = {};
};

// An answer with the given status and body, its length declared.
std::string httpAnswer(int status, std::string_view body,
                       std::string_view contentType = "application/json");

class scriptedServer {
 public:
  using script = std::function<scriptedReply(const seenRequest&)>;

  // On the given loopback port, or on one the system picks.
  explicit scriptedServer(script s, std::uint16_t port = 0);
  // The same reply to every request.
  explicit scriptedServer(scriptedReply always);
  ~scriptedServer();
  scriptedServer(const scriptedServer&) = delete;
  scriptedServer& operator=(const scriptedServer&) = delete;

  std::uint16_t port() const;
  std::vector<seenRequest> requests() const;
  // Replies written to their last byte, and their connection's end sent
  // when they do not keep it open.
  std::size_t repliesWritten() const;
  // Connections that the client ended after their reply's end was sent
  // (scriptedReply::awaitClientEnd).
  std::size_t clientEnds() const;

 private:
  struct state;
  std::unique_ptr<state> state_;
};

// A loopback port that nothing listens on (it was free a moment ago).
std::uint16_t closedPort();

}  // namespace varek::testing
