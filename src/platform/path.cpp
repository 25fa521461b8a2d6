#include "platform/path.hpp"

#include <vector>

namespace varek::platform {
namespace {

bool isSeparator(pathStyle style, char c) {
  return c == '/' || (style == pathStyle::windows && c == '\\');
}

char separatorOf(pathStyle style) {
  return style == pathStyle::windows ? '\\' : '/';
}

bool isLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The length of the volume at the front of a Windows path: "C:" or
// "\\server\share". A volume is never touched by cleaning, except that its
// separators become backslashes.
std::size_t windowsVolumeLength(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':' && isLetter(path[0])) return 2;
  const auto sep = [](char c) { return c == '/' || c == '\\'; };
  if (path.size() < 3 || !sep(path[0]) || !sep(path[1]) || sep(path[2])) return 0;
  std::size_t i = 2;
  while (i < path.size() && !sep(path[i])) ++i;  // server
  if (i == path.size()) return 0;                // "\\server" alone names no share
  ++i;
  const std::size_t shareStart = i;
  while (i < path.size() && !sep(path[i])) ++i;  // share
  return i == shareStart ? 0 : i;
}

}  // namespace

std::string cleanPath(pathStyle style, std::string_view path) {
  const char sep = separatorOf(style);
  const std::size_t volumeLength = style == pathStyle::windows ? windowsVolumeLength(path) : 0;
  std::string volume(path.substr(0, volumeLength));
  for (char& c : volume)
    if (c == '/') c = sep;
  const std::string_view rest = path.substr(volumeLength);
  // A share is always a root: "\\server\share" is "\\server\share\".
  const bool share = volumeLength > 2;
  const bool rooted = share || (!rest.empty() && isSeparator(style, rest.front()));

  std::vector<std::string_view> kept;
  std::size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && isSeparator(style, rest[i])) ++i;
    const std::size_t start = i;
    while (i < rest.size() && !isSeparator(style, rest[i])) ++i;
    const std::string_view element = rest.substr(start, i - start);
    if (element.empty() || element == ".") continue;
    if (element == "..") {
      if (!kept.empty() && kept.back() != "..")
        kept.pop_back();
      else if (!rooted)
        kept.push_back(element);  // a relative path may climb above its start
      continue;                   // ".." at the root stays at the root
    }
    kept.push_back(element);
  }

  std::string out = std::move(volume);
  if (rooted) out += sep;
  for (std::size_t k = 0; k < kept.size(); ++k) {
    if (k > 0) out += sep;
    out.append(kept[k]);
  }
  if (kept.empty() && !rooted) out += '.';
  return out;
}

std::string joinPath(pathStyle style, std::initializer_list<std::string_view> elements) {
  std::string joined;
  for (const auto element : elements) {
    if (element.empty()) continue;
    if (!joined.empty()) joined += separatorOf(style);
    joined.append(element);
  }
  if (joined.empty()) return joined;
  return cleanPath(style, joined);
}

}  // namespace varek::platform
