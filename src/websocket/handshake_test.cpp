/*
 * Checks the handshake's text functions and the port parser on literal inputs, without a
 * connection. Most tests are tables or lists of inputs with their expected results, chosen to show
 * how tolerant the parsing is and where it stops.
 */
#include <gtest/gtest.h>

#include "websocket/handshake.hpp"
#include "websocket/tcp_stream.hpp"

namespace varek::websocket {
namespace {

TEST(HandshakeRequest, IsTheExactRequestWithThePortTextAsPassed) {
  // The port goes in as text and is not turned into a number, so "0080" keeps its zeros.
  EXPECT_EQ(handshakeRequest("0080", "dGhlIHNhbXBsZSBub25jZQ=="),
            "GET / HTTP/1.1\r\n"
            "Host: 127.0.0.1:0080\r\n"
            "Upgrade: websocket\r\n"
            "Connection: Upgrade\r\n"
            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
            "Sec-WebSocket-Version: 13\r\n"
            "\r\n");
}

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
  // Only " 101 " matters, not the version or the words around it. "HTTP/1.1 101\r\n" fails because
  // a carriage return, not a space, follows the code.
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
  // Seven lines leave four entries: two are skipped, and the second accept line replaces the first
  // despite its different case. Only the first colon splits a line, so "a:b:c" stays whole.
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
  // A carriage return inside the line stays, as stripping stops at the first other character from
  // the end.
  EXPECT_EQ(withoutLineEnd("a\rb\n"), "a\rb");
}

TEST(PortText, AcceptsDecimalPortsOnly) {
  struct row {
    std::string_view text;
    std::optional<std::uint16_t> port;
  };
  // Leading zeros and a plus sign are accepted, spaces and trailing letters are not. The last row
  // is ten times 2^64: arithmetic that wrapped at 64 bits would give 0, which is a valid result
  // here, so overflow has to be detected.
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
