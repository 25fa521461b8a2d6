#pragma once

// Test helpers: states and settings written as JSON, so that a row of a
// table reads like the document the companion would send.

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <optional>
#include <string_view>

#include "catalogue/catalogue.hpp"

namespace varek::testing {

inline companionState stateOf(std::string_view json) {
  companionState s;
  const auto outcome = readState(json, s);
  EXPECT_TRUE(outcome) << json << ": " << outcome.error().text();
  return s;
}

// Settings given as JSON text; "absent" for a key without settings.
class settingsOf {
 public:
  settingsOf(const char* json) {  // NOLINT: implicit on purpose, for tables
    const std::string_view text(json);
    if (text != "absent") map_ = boost::json::parse(text).as_object();
  }
  const settingsMap* get() const { return map_ ? &*map_ : nullptr; }

 private:
  std::optional<settingsMap> map_;
};

}  // namespace varek::testing
