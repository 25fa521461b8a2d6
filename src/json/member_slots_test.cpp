#include "json/member_slots.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/json/parse.hpp>

namespace varek::json {
namespace {

using members = std::vector<std::pair<std::string, int>>;

// The members as Boost.JSON's parsed object keeps them, in its order.
members asParsed(const members& given) {
  std::string text = "{";
  for (const auto& [key, value] : given)
    text += (text.size() > 1 ? ",\"" : "\"") + key + "\":" + std::to_string(value);
  const auto parsed = boost::json::parse(text + "}").as_object();
  members out;
  for (const auto& m : parsed) out.emplace_back(std::string(m.key()), m.value().as_int64());
  return out;
}

members asSlotted(const members& given) {
  struct keyed {  // each outcome says which key it came with
    std::string key;
    int value = 0;
  };
  // Keys that start with k go to a field whose own key is "k0", the rest to
  // one whose own key is "a": the slots hold the bytes of all other keys.
  static constexpr std::array<std::string_view, 2> fieldKeys{"a", "k0"};
  memberSlots<keyed, 2> slots(fieldKeys);
  for (const auto& [key, value] : given)
    slots.outcome(slots.claim(key, key.starts_with('k') ? 1 : 0)) = {key, value};
  members out;
  for (const auto& s : slots.inOrder()) out.emplace_back(s.outcome.key, s.outcome.value);
  return out;
}

std::string keyNumber(int i) {
  std::string key(1, 'k');  // not "k" + …, which GCC 12 warns of wrongly (-Wrestrict)
  key += std::to_string(i);
  return key;
}

members spread(int distinct, int repeatEvery) {
  members out;
  for (int i = 0; i < distinct; ++i) out.emplace_back(keyNumber(i), i);
  for (int i = 0; i < distinct; i += repeatEvery) out.emplace_back(keyNumber(i), -i);
  out.emplace_back("k0", 1000);
  return out;
}

TEST(MemberSlots, KeepTheOrderAndValuesOfAParsedObject) {
  const members rows[] = {
      {},
      {{"a", 1}},
      {{"a", 1}, {"b", 2}},
      {{"a", 1}, {"a", 2}},
      {{"a", 1}, {"b", 2}, {"a", 3}},
      {{"a", 1}, {"A", 2}, {"a", 3}, {"A", 4}, {"b", 5}},
      {{"", 1}, {"", 2}},
      // Past the slots searched one by one, and repeats on both sides of it.
      spread(16, 5),
      spread(17, 4),
      spread(300, 7),
  };
  for (const auto& r : rows) EXPECT_EQ(asSlotted(r), asParsed(r)) << r.size() << " members";
}

TEST(MemberSlots, ARepeatedKeyReplacesTheOutcomeAndClearStartsAfresh) {
  static constexpr std::array<std::string_view, 1> fieldKeys{"a"};
  memberSlots<std::string, 1> slots(fieldKeys);
  slots.outcome(slots.claim("a", 0)) = "first";
  const std::size_t again = slots.claim("a", 0);
  EXPECT_EQ(again, 0u);
  EXPECT_EQ(slots.outcome(again), "") << "the earlier member's value is dropped";
  slots.clear();
  EXPECT_TRUE(slots.inOrder().empty());
  EXPECT_EQ(slots.claim("a", 0), 0u);
}

}  // namespace
}  // namespace varek::json
