/*
 * Turns the argument list into one decision: end now with a line and a status, or run the plugin
 * with its launch values. A mode word counts only right after the program path and is settled
 * before any flag is looked up. The port's form is checked last, once no launch value is empty.
 */
#include "command_line.hpp"

#include <cstdint>
#include <limits>

#include "self_test.hpp"

namespace varek {

std::string flagValue(std::span<const std::string> args, std::string_view name) {
  // Written as i + 1 because size() - 1 would wrap round for an empty list.
  for (std::size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == name) return args[i + 1];
  return {};
}

bool isDecimalInteger(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return false;
  // Accumulate the magnitude; the negative side holds one more than the positive.
  const std::uint64_t limit =
      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
  std::uint64_t magnitude = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Asked before multiplying, so the sum never wraps. For 9223372036854775808 without a minus,
    // the last digit 8 gives (limit - 8) / 10 = 922337203685477579, and the magnitude
    // 922337203685477580 is above it.
    if (magnitude > (limit - digit) / 10) return false;
    magnitude = magnitude * 10 + digit;
  }
  return true;
}

std::variant<exitNow, launchValues> readCommandLine(std::span<const std::string> args) {
  if (args.size() > 1 && args[1] == "--self-test") {
    if (auto passed = selfTest(); !passed) return exitNow{1, passed.error().text(), false};
    return exitNow{0, "VAREK Stream Deck native plugin self-test passed", true};
  }
  if (args.size() > 1 && args[1] == "--version") return exitNow{0, std::string(versionText), true};

  launchValues launch{flagValue(args, "-port"), flagValue(args, "-pluginUUID"),
                      flagValue(args, "-registerEvent")};
  if (launch.port.empty() || launch.pluginUUID.empty() || launch.registerEvent.empty())
    return exitNow{2, "VAREK Stream Deck plugin must be launched by Stream Deck.", false};
  if (!isDecimalInteger(launch.port)) return exitNow{2, "Invalid Stream Deck port", false};
  return launch;
}

}  // namespace varek
