/*
 * Sends HTTP requests over one loopback socket and blocks until each answer has arrived in full. A
 * call writes its request, gathers bytes until the blank line that ends the head, then works out
 * from the head how many more to wait for. The receive buffer is a member that each call empties
 * first, so calls must not overlap.
 */
#include "kept_alive_client.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace varek::bench {
namespace {

bool sendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // A send may take only part of the bytes, so the loop goes on with what is left; MSG_NOSIGNAL
    // turns a closed peer into an error return instead of SIGPIPE.
    const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool receiveMore(int fd, std::string& into) {
  char chunk[16384];
  const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
  if (n <= 0) return false;
  into.append(chunk, static_cast<std::size_t>(n));
  return true;
}

// The leading line break in the name makes it match only at the start of a header line. The view
// must lie inside a null-terminated string, since the number is parsed without regard to the
// view's end and stops at the first non-digit. Without the header the length is 0.
std::size_t contentLength(std::string_view head) {
  static constexpr std::string_view name = "\r\ncontent-length:";
  for (std::size_t at = 0; (at = head.find("\r\n", at)) != std::string_view::npos; at += 2)
    if (strncasecmp(head.data() + at, name.data(), name.size()) == 0)
      return std::strtoul(head.data() + at + name.size(), nullptr, 10);
  return 0;
}

}  // namespace

keptAliveClient::keptAliveClient(int port) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(static_cast<std::uint16_t>(port));
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int on = 1;
  setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  if (connect(fd_, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
    close(fd_);
    // Marks the client as unconnected: each call then returns -1 and the destructor closes
    // nothing.
    fd_ = -1;
  }
}

keptAliveClient::~keptAliveClient() {
  if (fd_ >= 0) close(fd_);
}

int keptAliveClient::call(std::string_view method, std::string_view path, std::string_view body) {
  if (fd_ < 0) return -1;
  std::string request;
  request.append(method).append(" ").append(path).append(" HTTP/1.1\r\nHost: 127.0.0.1\r\n");
  if (method == "POST")
    request.append("Content-Type: application/json\r\nContent-Length: ")
        .append(std::to_string(body.size()))
        .append("\r\n");
  request.append("\r\n").append(body);
  if (!sendAll(fd_, request)) return -1;

  in_.clear();
  std::size_t headEnd;
  while ((headEnd = in_.find("\r\n\r\n")) == std::string::npos)
    if (!receiveMore(fd_, in_)) return -1;
  // A head of 80 bytes with a length of 20 gives 80 + 4 + 20 = 104 bytes to wait for.
  const std::size_t whole = headEnd + 4 + contentLength(std::string_view(in_).substr(0, headEnd));
  while (in_.size() < whole)
    if (!receiveMore(fd_, in_)) return -1;
  // The status follows the 9 characters of "HTTP/1.1 ", and atoi stops at the space after it.
  return in_.size() > 12 ? std::atoi(in_.c_str() + 9) : -1;
}

}  // namespace varek::bench
