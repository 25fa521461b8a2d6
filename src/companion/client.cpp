#include "companion/client.hpp"

#include <algorithm>
#include <array>

#include "companion/first_value.hpp"
#include "companion/http_exchange.hpp"
#include "json/reader.hpp"

namespace varek {
namespace {

bool succeeded(int code) {
  return code >= 200 && code <= 299;
}

error refusedWith(int code) {
  return error("Companion " + std::to_string(code));
}

// GET: the body only on success, and only up to the end of its first value.
class firstValueSink : public companion::answerSink {
 public:
  explicit firstValueSink(companion::firstValueReader& reader) : reader_(reader) {}
  bool wantBody(int code) override { return succeeded(code); }
  bool consume(std::string_view piece) override { return !reader_.feed(piece); }

 private:
  companion::firstValueReader& reader_;
};

// POST: the whole body, up to the read limit, whatever the status.
class wholeBodySink : public companion::answerSink {
 public:
  bool wantBody(int) override { return true; }
  bool consume(std::string_view piece) override {
    bytes.append(piece);
    return true;
  }
  std::string bytes;
};

}  // namespace

status decodeJson(const boost::json::value& document, companionError& into) {
  json::decoding d;
  const auto* top = json::objectOrNull(d, "companionError", document);
  if (!top) return d.outcome();
  static constexpr std::array<std::string_view, 1> keys{"error"};
  json::forEachField(*top, keys, [&](std::size_t i, const boost::json::value& v) {
    json::readText(d, keys[i], v, into.Error);
  });
  return d.outcome();
}

status writeJson(json::writer& w, const heartbeatBody& body) {
  w.beginObject();
  w.key("version");
  w.string(body.Version);
  w.endObject();
  return {};
}

std::string companionClient::baseAddress() const {
  return "http://" + settings_.host + ":" + std::to_string(settings_.port);
}

std::chrono::milliseconds companionClient::budget(std::chrono::milliseconds callDeadline) const {
  return std::min(callDeadline, settings_.overallTimeout);
}

status companionClient::get(std::string_view path, const decoder& decode) const {
  companion::firstValueReader reader;
  firstValueSink sink(reader);
  const companion::httpRequest request{"GET", path, {}, {}};
  auto answer = companion::exchange(settings_.host, settings_.port, request,
                                    budget(settings_.getDeadline), settings_.readLimit, sink);
  if (!answer) return answer.error();
  if (!succeeded(answer->code)) return refusedWith(answer->code);
  // A transport failure after the value was complete costs nothing.
  if (!reader.complete() && answer->bodyError) return answer->bodyError;
  auto value = reader.finish();
  if (!value) return value.error();
  if (value->is_null()) return {};
  return decode(*value);
}

status companionClient::post(std::string_view path, const std::string& body,
                             const decoder* decode) const {
  wholeBodySink sink;
  const companion::httpRequest request{"POST", path, body, "application/json"};
  auto answer = companion::exchange(settings_.host, settings_.port, request,
                                    budget(settings_.postDeadline), settings_.readLimit, sink);
  if (!answer) return answer.error();
  // A body cut short by a read error is taken as far as it came.
  if (succeeded(answer->code)) {
    if (!decode || sink.bytes.empty()) return {};
    auto value = json::parseWhole(sink.bytes);
    if (!value) return value.error();
    if (value->is_null()) return {};
    return (*decode)(*value);
  }
  companionError refusal;
  if (auto value = json::parseWhole(sink.bytes)) decodeJson(*value, refusal);
  if (!refusal.Error.empty()) return error(refusal.Error);
  return refusedWith(answer->code);
}

void companionClient::heartbeat() const {
  (void)companionPost(companion::heartbeatPath,
                      heartbeatBody{std::string(companion::pluginVersion)});
}

}  // namespace varek
