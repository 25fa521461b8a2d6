/*
 * Joins the text and its line feed in one buffer before writing, and gives up silently on an
 * error.
 */
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/output.hpp"

namespace varek::platform {

void writeLine(stream to, std::string_view text) {
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text);
  line += '\n';
  const int fd = to == stream::standardOutput ? STDOUT_FILENO : STDERR_FILENO;
  const char* p = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    // A signal interrupted the call before any byte went out, so the same bytes are tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    // write may take only part of the buffer; the next round sends the rest.
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

}  // namespace varek::platform
