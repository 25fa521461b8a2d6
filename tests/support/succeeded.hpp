#pragma once

#include <gtest/gtest.h>

#include "error/error.hpp"

namespace varek::testing {

// For EXPECT_TRUE(succeeded(call())): a failure shows the error's text.
inline ::testing::AssertionResult succeeded(const status& outcome) {
  if (outcome) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << outcome.error().text();
}

}  // namespace varek::testing
