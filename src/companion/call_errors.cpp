/*
 * Turns an error code, or a cause already in words, into the single text of a failed call. The
 * overload for codes finds the words with causeOf and passes them to the overload for text, which
 * alone puts method, host, port and path in front. Nothing is stored: the host, path and request
 * are only viewed, so they must outlive the context.
 */
#include "companion/call_errors.hpp"

#include <algorithm>

#include <boost/asio/error.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/error.hpp>

#include "companion/http_answer.hpp"

namespace varek::companion {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

std::string causeOf(boost::system::error_code ec, std::chrono::milliseconds budget) {
  if (ec == beast::error::timeout) return "deadline of " + secondsText(budget) + " s passed";
  if (ec == asio::error::connection_refused) return "connection refused";
  if (ec == http::error::buffer_overflow)
    return "answer too large: over " + std::to_string(answerReader::heldBytes / 1024) +
           " KiB of chunk lines or trailers";
  if (ec == asio::error::eof || ec == asio::error::connection_reset ||
      ec == asio::error::connection_aborted || ec == http::error::end_of_stream ||
      ec == http::error::partial_message)
    return "connection closed before the answer was complete";
  // The category is compared, not the code: bad_version is just a sample of it. Codes of that
  // category with wording of their own must therefore be tested above this line.
  if (ec.category() == http::make_error_code(http::error::bad_version).category())
    return "malformed answer: " + oneLine(ec.message());
  return oneLine(ec.message());
}

}  // namespace

std::unexpected<error> callContext::failed(std::string_view cause) const {
  return fail(std::string(request.method) + " http://" + std::string(host) + ":" +
              std::to_string(port) + std::string(request.path) + ": " + std::string(cause));
}

std::unexpected<error> callContext::failed(boost::system::error_code ec) const {
  return failed(causeOf(ec, budget));
}

std::string secondsText(std::chrono::milliseconds duration) {
  const auto ms = duration.count();
  std::string text = std::to_string(ms / 1000);
  if (ms % 1000 != 0) {
    // Adding 1000 keeps leading zeros: for 1050 ms, 1050 loses its first digit to give "050", then
    // "05", so the result is "1.05". The remainder is not zero, so the loop meets another digit
    // before the string is empty.
    std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
    while (fraction.back() == '0') fraction.pop_back();
    text += "." + fraction;
  }
  return text;
}

std::string oneLine(std::string text) {
  std::replace_if(
      text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
  return text;
}

}  // namespace varek::companion
