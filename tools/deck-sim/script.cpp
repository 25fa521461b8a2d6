/*
 * Turns the text of a script into a list of steps, or into an error that names the first bad line.
 * parseScript cuts off one line at a time, takes the verb and, where the verb needs one, the key
 * number, and then reads the rest as that verb demands. The helpers work on views into the script,
 * and a step copies what it keeps, so the result does not depend on the script's text staying
 * alive.
 */
#include "script.hpp"

#include <charconv>
#include <set>

namespace decksim {
namespace {

// Cuts the next word off the front of rest and returns it, or an empty view when only blanks are
// left. The blanks after the word stay: " 1 x" gives "1" and leaves " x".
std::string_view nextWord(std::string_view& rest) {
  const auto start = rest.find_first_not_of(" \t");
  if (start == std::string_view::npos) {
    rest = {};
    return {};
  }
  rest.remove_prefix(start);
  const auto end = rest.find_first_of(" \t");
  const auto word = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
  return word;
}

// Also drops a carriage return, so scripts with Windows line ends parse the same.
std::string_view trimmed(std::string_view s) {
  const auto start = s.find_first_not_of(" \t\r");
  if (start == std::string_view::npos) return {};
  const auto end = s.find_last_not_of(" \t\r");
  return s.substr(start, end - start + 1);
}

// The whole word must be a number: "12x" stops before the x and is refused, as are an empty word
// and a value too large for long.
bool toNumber(std::string_view word, long& out) {
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), out);
  return ec == std::errc() && end == word.data() + word.size();
}

// "text with \n and \" escapes" → the text it stands for.
std::expected<std::string, std::string> unquote(std::string_view s) {
  if (s.size() < 2 || s.front() != '"' || s.back() != '"')
    return std::unexpected("expected a quoted text");
  std::string out;
  // Runs between the outer quotes. A bare quote inside them is kept as it is.
  for (std::size_t i = 1; i + 1 < s.size(); ++i) {
    if (s[i] != '\\') {
      out += s[i];
      continue;
    }
    // In "a\" the backslash is at index 2 of 4 characters, so it would escape the closing quote
    // and leave the text open.
    if (i + 2 >= s.size()) return std::unexpected("a backslash ends the text");
    switch (s[++i]) {
      case 'n':
        out += '\n';
        break;
      case '"':
        out += '"';
        break;
      case '\\':
        out += '\\';
        break;
      default:
        return std::unexpected(std::string("unknown escape \\") + s[i]);
    }
  }
  return out;
}

}  // namespace

std::expected<std::vector<step>, std::string> parseScript(std::string_view script) {
  static const std::set<std::string_view> keyed{"appear",       "disappear", "settings",    "press",
                                                "expect-title", "expect-ok", "expect-alert"};
  std::vector<step> steps;
  int lineNumber = 0;
  while (!script.empty()) {
    const auto newline = script.find('\n');
    std::string_view line = trimmed(script.substr(0, newline));
    script = newline == std::string_view::npos ? std::string_view{} : script.substr(newline + 1);
    // Counted before blank lines and comments are skipped, so the numbers match those in an
    // editor.
    ++lineNumber;
    if (line.empty() || line.front() == '#') continue;

    auto failAt = [&](std::string_view why) {
      return std::unexpected("line " + std::to_string(lineNumber) + ": " + std::string(why));
    };
    step s;
    s.line = lineNumber;
    std::string_view rest = line;
    s.verb = nextWord(rest);
    if (keyed.contains(s.verb)) {
      long n = 0;
      if (!toNumber(nextWord(rest), n) || n < 1) return failAt("expected a key number");
      s.key = static_cast<int>(n);
    }
    rest = trimmed(rest);
    if (s.verb == "appear") {
      s.action = nextWord(rest);
      if (s.action.empty()) return failAt("expected an action identifier");
      // Everything after the action is kept whole, so the JSON may contain spaces. It is not
      // checked here.
      s.text = trimmed(rest).empty() ? "null" : std::string(trimmed(rest));
    } else if (s.verb == "settings") {
      s.text = rest.empty() ? "null" : std::string(rest);
    } else if (s.verb == "send") {
      s.text = rest;
    } else if (s.verb == "wait" || s.verb == "expect-no-message" || s.verb == "expect-exit") {
      if (!toNumber(rest, s.number) || s.number < 0) return failAt("expected a number");
    } else if (s.verb == "expect-title" || s.verb == "expect-log") {
      auto text = unquote(rest);
      if (!text) return failAt(text.error());
      s.text = std::move(*text);
    } else if (s.verb == "disappear" || s.verb == "press" || s.verb == "expect-ok" ||
               s.verb == "expect-alert" || s.verb == "close") {
      if (!rest.empty()) return failAt("unexpected text after the step");
    } else {
      return failAt("unknown step \"" + s.verb + "\"");
    }
    steps.push_back(std::move(s));
  }
  return steps;
}

}  // namespace decksim
