#include "plugin/plugin_fixture.hpp"

namespace varek {
namespace {

using Messages = testing::pluginFixture;

TEST_F(Messages, ExactTextOnTheWire) {
  p.setTitle("ctx", "COMPANION\nOFFLINE");
  p.setTitle("", "");
  p.setTitle("c<1>", "✓\n<A&B>");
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

TEST_F(Messages, AFailedSendWritesOneLineAndReturns) {
  deck.failWith = "WebSocket payload too large";
  p.setTitle("ctx", "x");
  p.showOK("ctx");
  EXPECT_EQ(log.entries(), (std::vector<std::string>{
                               "stderr Stream Deck send failed: WebSocket payload too large",
                               "stderr Stream Deck send failed: WebSocket payload too large"}));
}

}  // namespace
}  // namespace varek
