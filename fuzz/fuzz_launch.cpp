// The launch values: the command line Stream Deck starts the plugin with.
// Input: the arguments, the program's path first, separated by NUL bytes.
//
// Checks, against plain reference readings: flagValue finds the first
// position of the name that has a value after it; isDecimalInteger accepts
// exactly an optional sign and digits of a signed 64-bit value, as
// std::from_chars reads them; parsePort accepts exactly an optional '+' and
// digits up to 65535, and only text that isDecimalInteger accepts;
// readCommandLine hands a plugin run the port text unchanged, only when
// all three values are there and the port is a decimal integer.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "check.hpp"
#include "command_line.hpp"
#include "websocket/connect.hpp"

namespace varek::fuzz {
namespace {

template <class Number>
std::optional<Number> wholeNumber(std::string_view s) {
  Number n{};
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return n;
}

bool allDigits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// from_chars reads a '-' but no '+'.
bool referenceDecimal(std::string_view s) {
  std::string_view digits = s;
  if (s.starts_with('+') || s.starts_with('-')) digits.remove_prefix(1);
  if (!allDigits(digits)) return false;
  return wholeNumber<std::int64_t>(s.starts_with('+') ? digits : s).has_value();
}

std::optional<std::uint16_t> referencePort(std::string_view s) {
  if (s.starts_with('+')) s.remove_prefix(1);
  if (!allDigits(s)) return std::nullopt;
  const auto n = wholeNumber<std::uint64_t>(s);
  if (!n || *n > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(*n);
}

std::string referenceFlag(const std::vector<std::string>& args, std::string_view name) {
  for (std::size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == name) return args[i + 1];
  return {};
}

void checkNumberText(std::string_view s) {
  const bool decimal = isDecimalInteger(s);
  require(decimal == referenceDecimal(s), "isDecimalInteger reads as from_chars does");
  const auto port = websocket::parsePort(s);
  require(port == referencePort(s), "parsePort accepts '+' and digits up to 65535");
  require(!port || decimal, "a port text is a decimal integer");
}

void checkCommandLine(const std::vector<std::string>& args) {
  for (std::string_view name : {"-port", "-pluginUUID", "-registerEvent"})
    require(flagValue(args, name) == referenceFlag(args, name),
            "flagValue takes the value after the first occurrence");
  const auto mode = readCommandLine(args);
  if (const auto* launch = std::get_if<launchValues>(&mode)) {
    require(launch->port == referenceFlag(args, "-port") &&
                launch->pluginUUID == referenceFlag(args, "-pluginUUID") &&
                launch->registerEvent == referenceFlag(args, "-registerEvent"),
            "a plugin run gets the launch values as given");
    require(!launch->pluginUUID.empty() && !launch->registerEvent.empty() &&
                referenceDecimal(launch->port),
            "a plugin run has every launch value and a decimal port");
    return;
  }
  const auto& done = std::get<exitNow>(mode);
  if (args.size() > 1 && (args[1] == "--version" || args[1] == "--self-test")) {
    require(done.status == 0 && done.toStandardOutput, "--version and --self-test succeed");
    return;
  }
  require(done.status == 2 && !done.toStandardOutput, "a refused command line exits with 2");
  const bool missing = referenceFlag(args, "-port").empty() ||
                       referenceFlag(args, "-pluginUUID").empty() ||
                       referenceFlag(args, "-registerEvent").empty();
  require(done.line == (missing ? "VAREK Stream Deck plugin must be launched by Stream Deck."
                                : "Invalid Stream Deck port"),
          "a missing value comes before a bad port");
}

}  // namespace
}  // namespace varek::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varek::fuzz;
  const std::string_view input = textOf(data, size);
  checkNumberText(input);
  std::vector<std::string> args;
  for (std::size_t start = 0;;) {
    const auto end = input.find('\0', start);
    args.emplace_back(input.substr(start, end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  for (const auto& arg : args) checkNumberText(arg);
  checkCommandLine(args);
  return 0;
}
