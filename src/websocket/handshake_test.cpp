/*
 * Checks the handshake's texts and rules one function at a time, then the reading of a whole
 * response head, and last the parsing of the port text. Most cases are tables of rows, each with
 * its input and the exact outcome or error text. The head's rows are run through readHead in
 * several piece sizes, because the outcome must not depend on how the stream was cut.
 */
#include <gtest/gtest.h>

#include "websocket/handshake.hpp"

#include <optional>

#include "websocket/connect.hpp"

namespace varek::websocket {
namespace {

// The port is passed as text and not as a number, so its leading zeros must survive into the Host
// line.
TEST(HandshakeRequest, IsTheExactRequestWithThePortTextAsPassed) {
  EXPECT_EQ(handshakeRequest("0080", "dGhlIHNhbXBsZSBub25jZQ=="),
            "GET / HTTP/1.1\r\n"
            "Host: 127.0.0.1:0080\r\n"
            "Upgrade: websocket\r\n"
            "Connection: Upgrade\r\n"
            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
            "Sec-WebSocket-Version: 13\r\n"
            "\r\n");
}

// The key and accept value are the sample pair printed in RFC 6455, so the GUID, the hash and the
// base64 form are checked together.
TEST(HandshakeAccept, MatchesTheRfc6455WorkedPair) {
  const auto accept = acceptFor("dGhlIHNhbXBsZSBub25jZQ==");
  ASSERT_TRUE(accept) << accept.error().text();
  EXPECT_EQ(*accept, "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST(HandshakeStatus, NeedsSpace101SpaceAndQuotesTheTrimmedLineOtherwise) {
  struct row {
    std::string_view line;
    bool switches;
    std::string_view failure;
  };
  // What counts is " 101 " with its spaces, not the HTTP version or the place in the line.
  // "HTTP/1.1 101" fails because a CR and not a space follows the number. The last row trims to
  // nothing, so its error ends after the colon and space.
  const row rows[] = {
      {"HTTP/1.1 101 Switching Protocols\r\n", true, ""},
      {"HTTP/1.0 101 \n", true, ""},
      {"anything 101 goes\r\n", true, ""},
      {"HTTP/1.1 101\r\n", false, "Stream Deck WebSocket handshake failed: HTTP/1.1 101"},
      {"HTTP/1.1 400 Bad Request\r\n", false,
       "Stream Deck WebSocket handshake failed: HTTP/1.1 400 Bad Request"},
      {"HTTP/1.1 1010 x\r\n", false, "Stream Deck WebSocket handshake failed: HTTP/1.1 1010 x"},
      {"\r\n", false, "Stream Deck WebSocket handshake failed: "},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(switchesProtocols(r.line), r.switches) << r.line;
    if (!r.switches) {
      EXPECT_EQ(handshakeFailed(r.line).text(), r.failure);
    }
  }
}

TEST(HandshakeHeaders, NamesAreTrimmedAndLowerCasedValuesTrimmedLastWins) {
  headerTable table;
  // The two accept lines differ in case and spacing yet come to one name, so "second" replaces
  // "first". The lines without a name or without a colon leave no entry, while "Empty:" leaves one
  // with an empty value.
  for (std::string_view line : {
           "SEC-WEBSOCKET-ACCEPT   :   first  ",
           "no colon here",
           ": leading colon",
           "Sec-WebSocket-Accept:\tsecond\u00a0",  // no-break space is White_Space
           "\u00c4rger\u2003: Umlaut",             // non-ASCII name, em space
           "Empty:",
           "Colons: a:b:c",
       })
    recordHeader(line, table);
  const headerTable expected = {
      {"sec-websocket-accept", "second"},
      {"\u00e4rger", "Umlaut"},
      {"empty", ""},
      {"colons", "a:b:c"},
  };
  EXPECT_EQ(table, expected);
}

TEST(HandshakeHeaders, LineEndsAreEveryTrailingCarriageReturnAndLineFeed) {
  EXPECT_EQ(withoutLineEnd("Name: v\r\n"), "Name: v");
  EXPECT_EQ(withoutLineEnd("Name: v\n"), "Name: v");
  EXPECT_EQ(withoutLineEnd("Name: v\r\r\n"), "Name: v");
  EXPECT_EQ(withoutLineEnd("\r\n"), "");
  EXPECT_EQ(withoutLineEnd("\n"), "");
  // A CR in the middle is content; stripping stops at the first other character from the end.
  EXPECT_EQ(withoutLineEnd("a\rb\n"), "a\rb");
}

TEST(HandshakeAccept, TakesExactlyTheAcceptValueForTheKey) {
  const std::string key = "dGhlIHNhbXBsZSBub25jZQ==";
  const std::string failed(handshakeValidationFailed);
  struct row {
    headerTable headers;
    std::string outcome;
  };
  // Base64 tells upper from lower case and the padding is part of the value, so a change of case
  // or a lost "=" fails like an empty or missing header.
  const row rows[] = {
      {{{"sec-websocket-accept", "s3pPLMBiTxaQ9kYGzzhZRbK+xOo="}}, "ok"},
      {{{"sec-websocket-accept", "S3PPLMBITXAQ9KYGZZHZRBK+XOO="}}, failed},
      {{{"sec-websocket-accept", "s3pPLMBiTxaQ9kYGzzhZRbK+xOo"}}, failed},
      {{{"sec-websocket-accept", ""}}, failed},
      {{{"upgrade", "websocket"}}, failed},
  };
  for (const auto& r : rows) {
    const auto got = checkAccept(r.headers, key);
    EXPECT_EQ(got ? "ok" : got.error().text(), r.outcome);
  }
}

// How the head ends, whatever pieces it comes in: where, with which
// headers, or why not.
struct headOutcome {
  std::string error;                // empty: ended, or still open
  std::optional<std::size_t> size;  // where the head ended
  headerTable headers;
  bool operator==(const headOutcome&) const = default;
};

// One responseHead takes all the pieces, for it carries the unfinished line and the budget from
// one to the next. An outcome with nothing set means the bytes ran out with the head still open.
headOutcome readHead(std::string_view bytes, std::size_t piece) {
  responseHead head;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    const auto got = head.take(bytes.substr(at, piece));
    if (!got) return {got.error().text(), std::nullopt, {}};
    // take counts within its own piece, so the piece's start is added: an end 2 bytes into the
    // piece at 35 is 37 in the whole.
    if (*got) return {"", at + **got, head.headers()};
  }
  return {};
}

TEST(ResponseHead, EndsAtTheEmptyLineWithinItsBudgetHoweverItIsCut) {
  const std::string ok = "HTTP/1.1 101 Switching Protocols\r\n";
  const std::string tooLarge(handshakeTooLarge);
  // The filler of a head of exactly size bytes: the status line, one
  // filler header, the empty line.
  const auto filler = [&ok](std::size_t size) {
    // The fixed parts are 34 bytes of status line and 14 around the filler, so a head of 65,536
    // bytes gets 65,488 of filler. A size under 48 would wrap around.
    return std::string(size - (ok + "X-Filler: \r\n\r\n").size(), 'f');
  };
  const auto filled = [&](std::size_t size) {
    return ok + "X-Filler: " + filler(size) + "\r\n\r\n";
  };
  // 13 characters before the filler and CR LF after it make 15, so this line alone is exactly
  // maxResponseHead bytes.
  const std::string longStatus = "HTTP/1.1 101 " + std::string(maxResponseHead - 15, 's') + "\r\n";
  struct row {
    const char* what;
    std::string head;
    std::string error;  // empty: the head ends after head, or goes on
    bool ends;
    headerTable headers;
  };
  // The long rows pin the order of the checks. A status line is judged once its line feed is read,
  // even if it used the last byte of the budget, so the one with 400 gets the status error. The
  // one with 101 passes, and is then refused because nothing is left for the empty line. Without a
  // line feed inside the budget, the status is not judged at all.
  const row rows[] = {
      {"headers",
       ok + "Upgrade: websocket\r\nSec-WebSocket-Accept: abc\r\n\r\n",
       "",
       true,
       {{"upgrade", "websocket"}, {"sec-websocket-accept", "abc"}}},
      {"lines ended by a line feed alone, a lone CR kept inside",
       "HTTP/1.1 101 x\nA: 1\rb\n\n",
       "",
       true,
       {{"a", "1\rb"}}},
      {"a line of CRs ends the head", ok + "A: 1\r\n\r\r\n", "", true, {{"a", "1"}}},
      {"no end yet", ok + "A: 1\r\n", "", false, {}},
      {"a status that does not switch, refused before the headers",
       "HTTP/1.1 400 Bad Request\r\n",
       "Stream Deck WebSocket handshake failed: HTTP/1.1 400 Bad Request",
       false,
       {}},
      {"a head of exactly the budget",
       filled(maxResponseHead),
       "",
       true,
       {{"x-filler", filler(maxResponseHead)}}},
      {"one byte more", filled(maxResponseHead + 1), tooLarge, false, {}},
      {"a status line that fills the budget without its end",
       std::string(maxResponseHead, ' ') + "101 \r\n",
       tooLarge,
       false,
       {}},
      {"a status line that fills the budget, its end included, leaving no room",
       longStatus,
       tooLarge,
       false,
       {}},
      {"a status line that fills the budget and does not switch",
       "HTTP/1.1 400" + longStatus.substr(12),
       "Stream Deck WebSocket handshake failed: HTTP/1.1 400 " +
           std::string(maxResponseHead - 15, 's'),
       false,
       {}},
  };
  // Bytes of a frame behind the head: the size reported must stop before them. They hold no line
  // feed, so the row with no end yet stays open.
  const std::string frames = "\x81\x02hi";
  for (const auto& r : rows) {
    const headOutcome want = !r.error.empty() ? headOutcome{r.error, std::nullopt, {}}
                             : r.ends         ? headOutcome{"", r.head.size(), r.headers}
                                              : headOutcome{};
    // The largest size is longer than any head here, so everything comes in one piece.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7},
                                    std::size_t{4096}, std::size_t{1} << 30}) {
      // Single bytes would mean one call for each of some 65,000 bytes; the long heads are still
      // cut into pieces of two.
      if (piece == 1 && r.head.size() > 5000) continue;
      // Compared inside EXPECT_TRUE, so a failure names the row and the piece size instead of
      // printing heads of 65,536 bytes.
      EXPECT_TRUE(readHead(r.head + frames, piece) == want) << r.what << ", in pieces of " << piece;
    }
  }
}

TEST(PortText, AcceptsDecimalPortsOnly) {
  struct row {
    std::string_view text;
    std::optional<std::uint16_t> port;
  };
  // A leading plus and leading zeros are taken, and so is 0; 65,535 is the last value that fits.
  // The longest number is ten times 2^64, which would come out as 0 if the sum were left to wrap
  // in 64 bits.
  const row rows[] = {
      {"28196", 28196},
      {"0080", 80},
      {"+443", 443},
      {"65535", 65535},
      {"0", 0},
      {"-1", std::nullopt},
      {"65536", std::nullopt},
      {"99999", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"80a", std::nullopt},
      {" 80", std::nullopt},
      {"184467440737095516160", std::nullopt},
  };
  for (const auto& r : rows) EXPECT_EQ(parsePort(r.text), r.port) << r.text;
}

}  // namespace
}  // namespace varek::websocket
