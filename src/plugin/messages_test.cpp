/*
 * Pins down the exact JSON text of titles and marks, and what happens when the connection cannot
 * send them. titleText builds its message by hand, so it is compared with the JSON writer over
 * awkward strings.
 */
#include <boost/json/object.hpp>

#include "json/writer.hpp"
#include "plugin_fixture.hpp"

namespace varek {
namespace {

using Messages = testing::pluginFixture;
using testing::sendTitle;

TEST_F(Messages, ExactTextOnTheWire) {
  sendTitle(p, "ctx", "COMPANION\nOFFLINE");
  sendTitle(p, "", "");
  sendTitle(p, "c<1>", "✓\n<A&B>");
  p.showOK("ctx");
  p.showAlert("ctx");
  EXPECT_EQ(
      log.entries(),
      (std::vector<std::string>{
          R"(sent {"context":"ctx","event":"setTitle","payload":{"target":0,"title":"COMPANION\nOFFLINE"}})",
          R"(sent {"context":"","event":"setTitle","payload":{"target":0,"title":""}})",
          R"(sent {"context":"c\u003c1\u003e","event":"setTitle","payload":{"target":0,"title":"✓\n\u003cA\u0026B\u003e"}})",
          R"(sent {"context":"ctx","event":"showOk"})",
          R"(sent {"context":"ctx","event":"showAlert"})",
      }));
}

// A title's text is written directly; it must be byte for byte what the
// JSON writer makes of the same message as an object.
TEST(TitleText, IsWhatTheJsonWriterMakesOfTheMessage) {
  // The last text needs its length, 3 + 1 + 6 = 10, because a plain literal would end at the nul.
  const std::string_view texts[] = {
      "",
      "EN ROUTE",
      "\u2713\nCODE 3",
      "quote \" backslash \\ slash /",
      "controls \x01\x1f\x7f tab\t",
      "<html> & 'apostrophe'",
      "line\u2028para\u2029",
      "emoji \U0001F6A8 and \xe2\x9c",  // the last a cut sequence
      "\xff\xfe\xc0\x80 invalid bytes",
      std::string_view("nul\0inside", 10),
  };
  for (std::string_view context : texts)
    for (std::string_view title : texts) {
      // Members are added in another order than titleText writes them, so the match rests on the
      // writer's own field order.
      boost::json::object payload;
      payload["title"] = title;
      payload["target"] = 0;
      boost::json::object message;
      message["event"] = "setTitle";
      message["context"] = context;
      message["payload"] = std::move(payload);
      EXPECT_EQ(titleText(context, title), json::encode(message).value())
          << "context " << context << " title " << title;
    }
}

TEST_F(Messages, AFailedSendWritesOneLineAndReturns) {
  // The fake now reports a failure for each message, so two sends give two lines and nothing is
  // journaled as sent.
  deck.failWith = "WebSocket payload too large";
  sendTitle(p, "ctx", "x");
  p.showOK("ctx");
  EXPECT_EQ(log.entries(), (std::vector<std::string>{
                               "stderr Stream Deck send failed: WebSocket payload too large",
                               "stderr Stream Deck send failed: WebSocket payload too large"}));
}

}  // namespace
}  // namespace varek
