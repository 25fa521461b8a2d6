#include "companion/answers.hpp"

#include <memory>

#include "catalogue/state_stream_reader.hpp"
#include "companion/client.hpp"
#include "json/reader.hpp"

namespace varek::companion {
namespace {

bool succeeded(int code) {
  return code >= 200 && code <= 299;
}

error refusedWith(int code) {
  return error("Companion " + std::to_string(code));
}

// The state's GET: the body only on success, and only up to the end of its
// first value.
class stateSink : public answerSink {
 public:
  bool wantBody(int code) override { return succeeded(code); }
  bool consume(std::string_view piece) override { return !reader.feed(piece); }
  stateStreamReader reader;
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

// What the state's answer means once it is in.
status stateOutcome(const result<answer>& got, stateStreamReader& reader, companionState& into) {
  if (!got) return got.error();
  if (!succeeded(got->code)) return refusedWith(got->code);
  // A transport failure after the value was complete costs nothing.
  if (!got->bodyRead && !reader.complete()) return got->bodyRead;
  return reader.finish(into);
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

status getState(const transport& send, std::string_view path, companionState& into) {
  stateSink sink;
  return stateOutcome(send(getRequest(path), sink), sink.reader, into);
}

status postAnswer(const transport& send, std::string_view path, const std::string& body,
                  const decoder* decode) {
  wholeBodySink sink;
  return wholeBodyOutcome(send(postRequest(path, body), sink), sink.bytes, decode);
}

void getStateThen(const asyncTransport& send, std::string_view path, stateHandler done) {
  struct call {
    stateSink sink;
    companionState state;
  };
  auto c = std::make_shared<call>();
  send(getRequest(path), c->sink, [c, done = std::move(done)](result<answer> got) {
    done(stateOutcome(got, c->sink.reader, c->state), c->state);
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
