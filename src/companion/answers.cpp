#include "companion/answers.hpp"

#include "companion/client.hpp"
#include "companion/first_value.hpp"
#include "json/reader.hpp"

namespace varek::companion {
namespace {

bool succeeded(int code) {
  return code >= 200 && code <= 299;
}

error refusedWith(int code) {
  return error("Companion " + std::to_string(code));
}

// GET: the body only on success, and only up to the end of its first value.
class firstValueSink : public answerSink {
 public:
  explicit firstValueSink(firstValueReader& reader) : reader_(reader) {}
  bool wantBody(int code) override { return succeeded(code); }
  bool consume(std::string_view piece) override { return !reader_.feed(piece); }

 private:
  firstValueReader& reader_;
};

// POST: the whole body, up to the read limit, whatever the status.
class wholeBodySink : public answerSink {
 public:
  bool wantBody(int) override { return true; }
  bool consume(std::string_view piece) override {
    bytes.append(piece);
    return true;
  }
  std::string bytes;
};

}  // namespace

status getAnswer(const transport& send, std::string_view path, const decoder& decode) {
  firstValueReader reader;
  firstValueSink sink(reader);
  auto answer = send(httpRequest{"GET", path, {}, {}, true}, sink);
  if (!answer) return answer.error();
  if (!succeeded(answer->code)) return refusedWith(answer->code);
  // A transport failure after the value was complete costs nothing.
  if (!reader.complete() && answer->bodyError) return answer->bodyError;
  auto value = reader.finish();
  if (!value) return value.error();
  if (value->is_null()) return {};
  return decode(*value);
}

status postAnswer(const transport& send, std::string_view path, const std::string& body,
                  const decoder* decode) {
  wholeBodySink sink;
  auto answer = send(httpRequest{"POST", path, body, "application/json"}, sink);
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

}  // namespace varek::companion
