#include "companion/first_value_memo.hpp"

#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>

#include "companion/answers.hpp"
#include "testing/client_for.hpp"

namespace varek::companion {
namespace {

struct gotState {
  std::string text;  // the value as compact JSON, or the error's text
  const boost::json::value* value = nullptr;
  std::size_t fed = 0;  // bytes handed to the reader
};

// A GET whose body comes in pieces of pieceSize, then ends, or fails as a
// connection reset does when cut is set.
gotState get(firstValueMemo* memo, std::string_view path, std::string_view body,
             std::size_t pieceSize, bool cut = false) {
  gotState got;
  const transport send = [&](const httpRequest&, answerSink& sink) -> result<answer> {
    answer a;
    a.code = 200;
    if (sink.wantBody(a.code)) {
      while (got.fed < body.size()) {
        const auto piece = body.substr(got.fed, pieceSize);
        got.fed += piece.size();
        if (!sink.consume(piece)) break;
      }
    }
    if (cut) a.bodyRead = error("Connection reset by peer");
    return a;
  };
  const decoder decode = [&](const boost::json::value& v) -> status {
    got.value = &v;
    got.text = boost::json::serialize(v);
    return {};
  };
  const auto outcome = getAnswer(send, path, decode, memo);
  if (got.text.empty()) got.text = testing::textOf(outcome);
  return got;
}

// Each body is read as if no memo were there; only one equal to the last
// body read for its path gives the kept value, and one that differs is
// parsed and stops at its first value as a plain read does.
TEST(FirstValueMemo, OnlyABodyEqualToTheLastGivesTheKeptValue) {
  const std::string large = "[\"" + std::string(firstValueMemo::maxBytes, 'x') + "\"]";
  struct step {
    std::string path;
    std::string body;
    std::size_t pieceSize;
    bool cut;
    int reuses;  // the step whose value comes back, or -1 for a value read afresh
    std::size_t fedAtMost;
  };
  const step steps[] = {
      /*0*/ {"/v1/state", "{\"a\":1}\n", 3, false, -1, 8},
      /*1*/ {"/v1/state", "{\"a\":1}\n", 1, false, 0, 8},
      /*2*/ {"/v1/state", "{\"a\":1}\n", 64, false, 0, 8},
      // A body that goes on past the last one, or ends before it, differs.
      /*3*/ {"/v1/state", "{\"a\":1}\n\n", 64, false, -1, 9},
      /*4*/ {"/v1/state", "{\"a\":1}", 64, false, -1, 7},
      /*5*/ {"/v1/state", "{\"a\":2}", 2, false, -1, 7},
      // A body cut short fails and leaves the kept one in place.
      /*6*/ {"/v1/state", "{\"a\":", 2, false, -1, 5},
      /*7*/ {"/v1/state", "{\"a\":2}", 7, false, 5, 7},
      // One that differs is read only up to its first value.
      /*8*/ {"/v1/state", "{\"a\":3} and more", 2, false, -1, 8},
      // A connection lost after the value costs nothing; before it, the call.
      /*9*/ {"/v1/state", "{\"a\":3}", 2, true, -1, 7},
      /*10*/ {"/v1/state", "{\"a\":", 2, true, -1, 5},
      /*11*/ {"/v1/other", "{\"a\":3}", 7, false, -1, 7},
      // Only the body's end completes a number, so a lost connection does not.
      /*12*/ {"/v1/state", "123", 3, false, -1, 3},
      /*13*/ {"/v1/state", "123", 1, true, -1, 3},
      /*14*/ {"/v1/state", "1234", 4, false, -1, 4},
      /*15*/ {"/v1/state", "123", 3, false, -1, 3},
      /*16*/ {"/v1/state", "123", 3, false, 15, 3},
      /*17*/ {"/v1/state", "", 1, false, -1, 0},
      // Too large to keep.
      /*18*/ {"/v1/state", large, 4096, false, -1, large.size()},
      /*19*/ {"/v1/state", large, 4096, false, -1, large.size()},
  };
  firstValueMemo memo;
  std::vector<gotState> got;
  // What the memo held after each step, kept alive so that no value's
  // address can come back for another.
  std::vector<std::shared_ptr<const firstValueMemo::readBody>> kept;
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const auto& s = steps[i];
    got.push_back(get(&memo, s.path, s.body, s.pieceSize, s.cut));
    const auto fresh = get(nullptr, s.path, s.body, s.body.size() + 1, s.cut);
    EXPECT_EQ(got.back().text, fresh.text) << "step " << i;
    EXPECT_LE(got.back().fed, s.fedAtMost) << "step " << i;
    if (s.reuses >= 0) {
      EXPECT_EQ(got.back().value, got[s.reuses].value) << "step " << i;
    } else {
      for (std::size_t j = 0; j < i; ++j)
        EXPECT_TRUE(!kept[j] || got.back().value != &kept[j]->value)
            << "step " << i << " and " << j;
    }
    kept.push_back(memo.lastFor(s.path));
  }
}

}  // namespace
}  // namespace varek::companion
