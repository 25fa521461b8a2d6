#pragma once

// Joining path elements lexically, by the rules of one platform. Both sets
// of rules are pure text functions, compiled and tested everywhere; the
// program uses the native ones.

#include <initializer_list>
#include <string>
#include <string_view>

namespace varek::platform {

enum class pathStyle {
  // Backslash separators (a slash also counts as one), a leading drive
  // ("C:") or UNC share ("\\server\share") kept as the path's volume.
  windows,
  posix,
};

#ifdef _WIN32
inline constexpr pathStyle nativePathStyle = pathStyle::windows;
#else
inline constexpr pathStyle nativePathStyle = pathStyle::posix;
#endif

// The shortest equivalent path by lexical processing: separators collapsed,
// "." elements dropped, each ".." removed with the element before it, ".."
// at the root dropped, no trailing separator. An empty path becomes ".".
std::string cleanPath(pathStyle style, std::string_view path);

// The non-empty elements joined by the separator, then cleaned; "" when
// every element is empty.
std::string joinPath(pathStyle style, std::initializer_list<std::string_view> elements);

}  // namespace varek::platform
