// Which of the companion's answers were a press's own, and what is left of
// the press once they are taken away.

#include "press_share.hpp"

#include <gtest/gtest.h>

#include <string>

namespace varek::bench {
namespace {

using namespace std::chrono_literals;
// The clock's epoch is a fixed origin, so each case is written as offsets in milliseconds and
// gives the same result on every run.
const std::chrono::steady_clock::time_point t0{};

sim::servedRequest read(int fromMs, int toMs) {
  return {"GET", "/v1/state", t0 + std::chrono::milliseconds(fromMs),
          t0 + std::chrono::milliseconds(toMs)};
}

sim::servedRequest action(int fromMs, int toMs) {
  return {"POST", "/v1/actions", t0 + std::chrono::milliseconds(fromMs),
          t0 + std::chrono::milliseconds(toMs)};
}

struct shareCase {
  std::string name;
  std::vector<sim::servedRequest> served;
  std::optional<pressShare> want;  // for a press sent at 100 ms and marked at 120 ms
};

TEST(PressShareTest, PairsEachPressWithItsOwnReadAndAction) {
  // The press lasts 20 ms in each case. In the first, the read takes 2 ms and the action 5, so 7
  // are the companion's and 13 the press's own. In the fourth, the read from 102 to 104 is the
  // pair's, 2 + 4 = 6, and the earlier one only sets anotherRead. A read still running when the
  // action begins does not set it.
  const shareCase cases[] = {
      {"its read and its action", {read(101, 103), action(104, 109)}, pressShare{7, 13, false}},
      {"a heartbeat and answers outside its time are not its own",
       {read(90, 95),
        {"POST", "/v1/streamdeck/heartbeat", t0 + 102ms, t0 + 103ms},
        read(101, 103),
        action(104, 109),
        action(121, 122)},
       pressShare{7, 13, false}},
      {"a refresh that began before the keyDown is not its read",
       {read(99, 104), read(101, 103), action(104, 109)},
       pressShare{7, 13, false}},
      {"of two reads in its time, the one that ended last before the action",
       {read(101, 102), read(102, 104), action(105, 109)},
       pressShare{6, 14, true}},
      {"a read that ended after the action began is not its read",
       {read(101, 103), read(102, 106), action(104, 109)},
       pressShare{7, 13, false}},
      {"no action", {read(101, 103)}, std::nullopt},
      {"an action not answered before the mark", {read(101, 103), action(104, 125)}, std::nullopt},
      {"no read before the action", {action(104, 109), read(110, 111)}, std::nullopt},
      {"two actions", {read(101, 103), action(104, 109), action(110, 111)}, std::nullopt},
  };
  for (const auto& c : cases) {
    // An unpaired press still has its entry, an empty one, so the size is 1 even where want is
    // nullopt.
    const auto shares = sharesOf({{t0 + 100ms, t0 + 120ms}}, c.served);
    ASSERT_EQ(shares.size(), 1u) << c.name;
    ASSERT_EQ(shares[0].has_value(), c.want.has_value()) << c.name;
    // The assertion above has made both sides agree, so past this line both hold a value and may
    // be dereferenced.
    if (!c.want) continue;
    EXPECT_DOUBLE_EQ(shares[0]->companionMs, c.want->companionMs) << c.name;
    EXPECT_DOUBLE_EQ(shares[0]->ownMs, c.want->ownMs) << c.name;
    EXPECT_EQ(shares[0]->anotherRead, c.want->anotherRead) << c.name;
  }
}

}  // namespace
}  // namespace varek::bench
