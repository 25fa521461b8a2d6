#include "companion/answers.hpp"

#include <memory>

#include "companion/client.hpp"
#include "companion/first_value_memo.hpp"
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
  explicit firstValueSink(memoedReader& reader) : reader_(reader) {}
  bool wantBody(int code) override { return succeeded(code); }
  bool consume(std::string_view piece) override { return !reader_.feed(piece); }

 private:
  memoedReader& reader_;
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

// What a GET's answer means once it is in.
status firstValueOutcome(const result<answer>& got, memoedReader& reader, const decoder& decode) {
  if (!got) return got.error();
  if (!succeeded(got->code)) return refusedWith(got->code);
  // A transport failure after the value was complete costs nothing. Only
  // then is it asked: a body that repeats the last one is not parsed.
  if (!got->bodyRead && !reader.complete()) return got->bodyRead;
  auto value = reader.finish();
  if (!value) return value.error();
  if ((*value)->is_null()) return {};
  return decode(**value);
}

// What a POST's answer means once it is in.
status wholeBodyOutcome(const result<answer>& got, const std::string& bytes,
                        const decoder* decode) {
  if (!got) return got.error();
  // A body cut short by a read error is taken as far as it came.
  if (succeeded(got->code)) {
    if (!decode || bytes.empty()) return {};
    auto value = json::parseWhole(bytes);
    if (!value) return value.error();
    if (value->is_null()) return {};
    return (*decode)(*value);
  }
  companionError refusal;
  if (auto value = json::parseWhole(bytes)) decodeJson(*value, refusal);
  if (!refusal.Error.empty()) return error(refusal.Error);
  return refusedWith(got->code);
}

httpRequest getRequest(std::string_view path) {
  return httpRequest{"GET", path, {}, {}, true};
}

httpRequest postRequest(std::string_view path, std::string_view body) {
  return httpRequest{"POST", path, body, "application/json"};
}

}  // namespace

status getAnswer(const transport& send, std::string_view path, const decoder& decode,
                 firstValueMemo* memo) {
  memoedReader reader(memo, path);
  firstValueSink sink(reader);
  return firstValueOutcome(send(getRequest(path), sink), reader, decode);
}

status postAnswer(const transport& send, std::string_view path, const std::string& body,
                  const decoder* decode) {
  wholeBodySink sink;
  return wholeBodyOutcome(send(postRequest(path, body), sink), sink.bytes, decode);
}

void getAnswerThen(const asyncTransport& send, std::string_view path, decoder decode,
                   statusHandler done, firstValueMemo* memo) {
  struct call {
    call(firstValueMemo* memo, std::string_view path) : reader(memo, path) {}
    memoedReader reader;
    firstValueSink sink{reader};
    decoder decode;
  };
  auto c = std::make_shared<call>(memo, path);
  c->decode = std::move(decode);
  auto& sink = c->sink;
  send(getRequest(path), sink, [c, done = std::move(done)](result<answer> got) {
    done(firstValueOutcome(got, c->reader, c->decode));
  });
}

void postAnswerThen(const asyncTransport& send, std::string_view path, const std::string& body,
                    statusHandler done) {
  auto sink = std::make_shared<wholeBodySink>();
  send(postRequest(path, body), *sink, [sink, done = std::move(done)](result<answer> got) {
    done(wholeBodyOutcome(got, sink->bytes, nullptr));
  });
}

}  // namespace varek::companion
