#include "platform/spawn.hpp"

namespace varek::platform {
namespace {

void appendArgument(std::string& out, std::string_view argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) {
    out.append(argument);
    return;
  }
  // Backslashes are literal except in front of a quote, where each pair
  // stands for one backslash; the closing quote counts too.
  out += '"';
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      out.append(2 * backslashes + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  out.append(2 * backslashes, '\\');
  out += '"';
}

}  // namespace

result<std::string> windowsCommandLine(std::string_view program,
                                       std::span<const std::string> arguments) {
  if (program.find('"') != std::string_view::npos)
    return fail("program name holds a quote: " + std::string(program));
  std::string out;
  out += '"';
  out.append(program);
  out += '"';
  for (const auto& argument : arguments) {
    out += ' ';
    appendArgument(out, argument);
  }
  return out;
}

}  // namespace varek::platform
