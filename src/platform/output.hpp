#pragma once

#include <string_view>

namespace varek::platform {

enum class stream { standardOutput, standardError };

// Writes text and a line feed in one write, so that lines written by
// different threads never mix. Failures are ignored: there is nowhere left
// to report them.
void writeLine(stream to, std::string_view text);

}  // namespace varek::platform
