#include "companion/answers.hpp"

#include <array>
#include <memory>

#include <boost/json/value.hpp>

#include "catalogue/state_stream_reader.hpp"
#include "json/reader.hpp"

namespace varek::companion {
namespace {

bool succeeded(int code) {
  return code >= 200 && code <= 299;
}

error refusedWith(int code) {
  return error("Companion " + std::to_string(code));
}

// The body of a refused POST, read for its "error" text.
struct companionError {
  std::string Error;
};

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
status wholeBodyOutcome(const result<answer>& got, const std::string& bytes) {
  if (!got) return got.error();
  if (succeeded(got->code)) return {};
  // A body cut short by a read error is taken as far as it came.
  companionError refusal;
  // An "error" that is not text leaves the refusal to say its status alone.
  if (auto value = json::parseWhole(bytes)) (void)decodeJson(*value, refusal);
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
    done(wholeBodyOutcome(got, sink->bytes));
  });
}

}  // namespace varek::companion
