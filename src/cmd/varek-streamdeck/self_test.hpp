#pragma once

#include <span>
#include <string>
#include <string_view>

#include "catalogue/catalogue.hpp"
#include "error/error.hpp"

namespace varek {

struct selfTestCase {
  std::string_view action;
  const settingsMap* settings;
  std::string_view expectedTitle;
};

// Runs the catalogue against its built-in fixture; an error names the first
// check that failed.
status selfTest();

// The two checks, apart, so that their failure texts can be shown.
status checkTitles(const companionState& fixture, std::span<const selfTestCase> cases);
status checkBusyMapping(const result<actionRequest>& mapped);

// The request as a record literal, each field's value quoted.
std::string describe(const actionRequest& r);

}  // namespace varek
