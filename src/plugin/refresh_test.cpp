#include "plugin_fixture.hpp"

namespace varek {
namespace {

struct Refresh : testing::pluginFixture {
  // One refresh, to its end.
  void refresh() {
    p.refreshThen();
    settle();
  }
};

TEST_F(Refresh, NothingVisibleAsksNothing) {
  refresh();
  EXPECT_TRUE(log.entries().empty());
}

TEST_F(Refresh, OneStateRequestServesEveryKey) {
  deliver(appear("A", "com.varek.cad.connection"));
  deliver(appear("B", "com.varek.cad.emergency"));
  deliver(appear("C", "com.varek.cad.current-call"));
  log.clear();
  companion.answer(R"({"authenticated":true,"selectedUnit":{"callsign":"2A-12"}})");
  refresh();
  auto entries = log.entries();
  EXPECT_EQ(log.count("fetch"), 1u);
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"fetch", title("A", R"("VAREK\n2A-12")"),
                                               title("B", R"("EMERGENCY")"),
                                               title("C", R"("NO ACTIVE\nCALL")")}));
}

// The events of a page come one by one; the refresh they ask for waits
// for them all.
TEST_F(Refresh, APageOfKeysCostsOneStateRead) {
  constexpr int keys = 200;
  for (int i = 0; i < keys; ++i)
    p.handle(appear(std::string("K").append(std::to_string(i)), "com.varek.cad.connection"));
  EXPECT_EQ(log.count("fetch"), 0u) << "events already received come first";
  settle();
  EXPECT_EQ(log.count("fetch"), 1u);
  EXPECT_EQ(log.count("sent"), std::size_t{keys});
}

TEST_F(Refresh, OfflineLaunchesOnceThenMarksOnlyConnectionKeys) {
  deliver(appear("A", "com.varek.cad.connection"));
  deliver(appear("B", "com.varek.cad.connection"));
  deliver(appear("C", "com.varek.cad.unit-status"));
  log.clear();
  companion.goOffline();
  refresh();
  const auto entries = log.entries();
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0], "fetch");
  EXPECT_EQ(entries[1], "launch");
  std::vector<std::string> titles(entries.begin() + 2, entries.end());
  std::sort(titles.begin(), titles.end());
  EXPECT_EQ(titles, (std::vector<std::string>{title("A", R"("COMPANION\nOFFLINE")"),
                                              title("B", R"("COMPANION\nOFFLINE")")}));
}

TEST_F(Refresh, AStateThatDoesNotDecodeCountsAsOffline) {
  deliver(appear("A", "com.varek.cad.connection"));
  deliver(appear("C", "com.varek.cad.emergency"));
  log.clear();
  companion.answer(R"({"authenticated":"yes"})");
  refresh();
  EXPECT_EQ(log.count("launch"), 1u);
  EXPECT_EQ(log.count("sent"), 1u);
}

// A key whose context no message can carry, a frame's worth of it: one
// line says so, not one at every refresh, and its title is not made again,
// whatever the state, until the key gets new settings. The other keys go
// on as before.
TEST_F(Refresh, AKeyThatNoMessageCanReachIsRefusedOnceUntilItChanges) {
  const std::string huge(deckConnection::largestMessage, 'x');
  const std::string refusedLine = "stderr Stream Deck send failed: WebSocket payload too large";
  deliver(appear(huge, "com.varek.cad.connection"));
  deliver(appear("B", "com.varek.cad.connection"));
  for (const auto* callsign : {"2A-12", "3B-07"}) {
    companion.answer(R"({"authenticated":true,"selectedUnit":{"callsign":")" +
                     std::string(callsign) + R"("}})");
    refresh();
  }
  companion.goOffline();
  refresh();
  EXPECT_EQ(log.count(refusedLine), 1u);
  EXPECT_EQ(log.count(R"(sent {"context":"x)"), 0u);
  EXPECT_EQ(log.count(R"(sent {"context":"B")"), 4u);  // its appearance, three refreshes

  deliver(R"({"event":"didReceiveSettings","action":"com.varek.cad.connection","context":")" +
          huge + R"(","payload":{"settings":{"a":"b"}}})");
  refresh();
  EXPECT_EQ(log.count(refusedLine), 2u);
}

TEST_F(Refresh, AFailedSendIsLoggedAndTheOtherKeysStillGetTheirTitles) {
  deliver(appear("A", "com.varek.cad.open"));
  deliver(appear("B", "com.varek.cad.open"));
  log.clear();
  deck.failWith = "broken pipe";
  refresh();
  EXPECT_EQ(log.count("stderr Stream Deck send failed: broken pipe"), 2u);
}

}  // namespace
}  // namespace varek
