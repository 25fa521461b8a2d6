#pragma once

#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "varek/version.hpp"

namespace varek {

inline constexpr std::string_view versionText = version;

// The value that follows the first occurrence of name anywhere in args (the
// program's path included), whatever it is; empty when name is missing or last.
std::string flagValue(std::span<const std::string> args, std::string_view name);

// An optional sign and one or more ASCII digits whose value fits in a signed
// 64-bit integer; nothing else, not even white space.
bool isDecimalInteger(std::string_view s);

// The three values Stream Deck passes to a plugin it starts. The port is kept
// as the text it was given.
struct launchValues {
  std::string port;
  std::string pluginUUID;
  std::string registerEvent;
};

// The process ends here: one line on standard output or standard error, and
// the exit status.
struct exitNow {
  int status;
  std::string line;
  bool toStandardOutput;
};

// What the command line asks for: a finished run (version, self-test, or a
// refusal) or a plugin run with its launch values.
std::variant<exitNow, launchValues> readCommandLine(std::span<const std::string> args);

}  // namespace varek
