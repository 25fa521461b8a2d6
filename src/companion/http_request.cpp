/*
 * Vets a request and builds its text for the wire. requestText appends its arguments unchecked, so
 * the text may be sent only once checkRequest has passed the same request; pendingCall builds it
 * first but checks before it connects.
 */
#include "companion/http_request.hpp"

#include <algorithm>

#include "companion/call_errors.hpp"

namespace varek::companion {
namespace {

// A path that can stand in the request line as it is: "/" and then
// printable ASCII without spaces.
bool isOriginForm(std::string_view path) {
  if (path.empty() || path.front() != '/') return false;
  // Bytes above 0x7f fail whether char is signed (negative, so below the space) or unsigned.
  return std::all_of(path.begin(), path.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

// Spaces may stand here, line breaks may not: one would start another header. An empty value
// passes.
bool isHeaderValue(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) { return c >= ' ' && c < 0x7f; });
}

}  // namespace

status checkRequest(const httpRequest& request) {
  if (request.method != "GET" && request.method != "POST") return error("unknown method");
  if (!isOriginForm(request.path))
    return error("not a path: " + oneLine(std::string(request.path)));
  if (!isHeaderValue(request.contentType)) return error("bad content type");
  return {};
}

std::string requestText(std::string_view host, std::uint16_t port, const httpRequest& request) {
  std::string text;
  text.reserve(160 + request.body.size());
  text.append(request.method).append(" ").append(request.path).append(" HTTP/1.1\r\n");
  text.append("Host: ").append(host).append(":").append(std::to_string(port)).append("\r\n");
  if (!request.contentType.empty())
    text.append("Content-Type: ").append(request.contentType).append("\r\n");
  // A POST without a body still says "Content-Length: 0"; a GET without one has no such header.
  if (request.method == "POST" || !request.body.empty())
    text.append("Content-Length: ").append(std::to_string(request.body.size())).append("\r\n");
  text.append("\r\n").append(request.body);
  return text;
}

}  // namespace varek::companion
