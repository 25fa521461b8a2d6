// The companion's answer to a call, read on the road every call takes
// (status line, headers, a sized, chunked or unbounded body, the read
// limit) and then taken as a state read or an action takes it, by a
// transport that tells it at once, on this thread. The first byte of the
// input chooses the call and how the bytes arrive (see callShape); the
// rest is what the companion sends, its last byte repeated past what the
// reader holds when the first byte says so (an answer that never ends
// where the reader waits for an end).
//
// Checks: the outcome, and the record the answer was read into, do not
// depend on how the bytes are split (see sameOutcome); an interim answer
// (100, 102, 103) is never taken for the answer; a transport failure names
// the call and one of the reader's causes, too large only when the answer
// is longer than what the reader holds; with a small read limit no text
// from the body longer than the limit reaches an error.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include "catalogue/state.hpp"
#include "check.hpp"
#include "companion/answers.hpp"
#include "companion/contract.hpp"
#include "companion/http_answer.hpp"
#include "read_answer.hpp"

namespace varek::fuzz {
namespace {

namespace beast = boost::beast;

// The companion's bytes, at most chunk of them per read; then it closes.
class memoryConnection {
 public:
  memoryConnection(std::string_view bytes, std::size_t chunk) : bytes_(bytes), chunk_(chunk) {}

  boost::system::error_code readSome(beast::flat_buffer& buffer) {
    if (bytes_.empty()) return boost::asio::error::eof;
    const std::size_t n = std::min({bytes_.size(), chunk_, buffer.max_size() - buffer.size()});
    const auto room = buffer.prepare(n);
    std::memcpy(room.data(), bytes_.data(), n);
    buffer.commit(n);
    bytes_.remove_prefix(n);
    return {};
  }

 private:
  std::string_view bytes_;
  std::size_t chunk_;
};

struct callShape {
  bool post;
  std::size_t chunk;
  std::size_t readLimit;
  bool endless;
};

// Bit 0: POST rather than GET; bit 1 is not read; bits 2-4: bytes per
// read; bit 5: a read limit of a few bytes rather than the real 2 MiB;
// bits 6 and 7 both: the answer's last byte goes on past what the reader
// holds, read 64 bytes at a time at least (one by one, such an answer
// would cost a run a hundred times as much as any other).
callShape shapeOf(std::uint8_t flags) {
  static constexpr std::array<std::size_t, 8> chunks{1, 2, 3, 7, 64, 4096, 65536, 1 << 30};
  const bool endless = (flags & 0xc0) == 0xc0;
  const std::size_t chunk = chunks[(flags >> 2) & 7];
  return {(flags & 1) != 0, endless ? std::max<std::size_t>(chunk, 64) : chunk,
          (flags & 32) ? 40 : companion::answerReadLimit, endless};
}

constexpr std::string_view postBody = R"({"action":"cad.refresh","source":"streamdeck"})";

// Every field of the record, one after another.
std::string describe(const companionState& s) {
  std::string out;
  const auto add = [&out](std::string_view field) { out.append(field).push_back('\x1f'); };
  add(s.Authenticated ? "A" : "a");
  add(s.CADConnected ? "C" : "c");
  add(s.ActivityDefinitionsLoaded ? "L" : "l");
  if (const auto& u = s.SelectedUnit) {
    for (const auto& field : {u->ID, u->Callsign, u->Status, u->EmergencyState}) add(field);
  }
  if (const auto& a = s.CurrentAssignment) {
    for (const auto& field :
         {a->ID, a->CallID, a->Number, a->CallNumber, a->Type, a->AssignmentStatus})
      add(field);
    add(a->AcknowledgedAt ? "(given)" : "(none)");
  }
  if (const auto& c = s.CurrentActivity) add(c->Code + "=" + c->Label);
  for (const auto& d : s.ActivityDefinitions) add(d.Code + "=" + d.Label);
  return out;
}

struct outcome {
  std::string text;  // "(success)" or the error's
  std::string record;
  bool operator==(const outcome&) const = default;
};

outcome call(std::string_view answer, const callShape& shape, std::size_t chunk) {
  const companion::asyncTransport send = [&](const companion::httpRequest& request,
                                             companion::answerSink& sink,
                                             companion::answerHandler done) {
    memoryConnection connection(answer, chunk);
    const companion::callContext context{companion::host, companion::port, request,
                                         companion::postDeadline};
    done(testing::readAnswer(connection, context, shape.readLimit, sink));
  };
  const auto told = [](const status& s, const companionState& state) {
    return outcome{s ? "(success)" : s.error().text(), describe(state)};
  };
  std::optional<outcome> got;
  if (!shape.post)
    companion::getStateThen(send, companion::statePath,
                            [&](status s, companionState& state) { got = told(s, state); });
  else
    companion::postAnswerThen(send, companion::actionsPath, std::string(postBody),
                              [&](status s) { got = told(s, companionState{}); });
  require(got.has_value(), "the outcome is told before the call returns");
  return *got;
}

std::string transportPrefix(const callShape& shape) {
  const std::string address =
      "http://" + std::string(companion::host) + ":" + std::to_string(companion::port);
  return shape.post ? "POST " + address + std::string(companion::actionsPath) + ": "
                    : "GET " + address + std::string(companion::statePath) + ": ";
}

void checkOutcome(const outcome& got, const callShape& shape, std::string_view answer) {
  const std::string transport = transportPrefix(shape);
  // A refusal may carry any text, even one that looks like this.
  const bool mayBeRefusal = answer.find(transport) != std::string_view::npos;
  if (got.text.starts_with(transport) && !mayBeRefusal) {
    const std::string_view cause = std::string_view(got.text).substr(transport.size());
    require(cause == "connection closed before the answer was complete" ||
                cause.starts_with("malformed answer: ") ||
                (cause.starts_with("answer too large: ") &&
                 answer.size() > companion::answerReader::heldBytes),
            "a transport failure is a closed connection, a malformed answer or one longer "
            "than the reader holds");
    return;
  }
  for (int interim : {100, 102, 103}) {
    const std::string taken = "Companion " + std::to_string(interim);
    require(got.text != taken || answer.find(taken) != std::string_view::npos,
            "an interim answer is never taken for the answer");
  }
  const bool ownText = got.text == "(success)" || got.text.starts_with("Companion ") ||
                       got.text.starts_with("JSON: ") || got.text.starts_with(transport);
  require(ownText || got.text.size() <= shape.readLimit,
          "a refusal's text comes from within the read limit");
}

// Beast's parser looks at a status line as soon as it has one when the
// bytes come together, but waits for the end of the head when they trickle
// in; a malformed head that never ends is then a closed connection rather
// than a malformed answer. Either way no answer arrived.
bool sameOutcome(const outcome& a, const outcome& b, const callShape& shape) {
  const std::string transport = transportPrefix(shape);
  if (a.text.starts_with(transport) && b.text.starts_with(transport)) return a.record == b.record;
  return a == b;
}

}  // namespace
}  // namespace varek::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varek::fuzz;
  if (size == 0) return 0;
  const callShape shape = shapeOf(data[0]);
  std::string sent(textOf(data + 1, size - 1));
  if (shape.endless && !sent.empty())
    sent.append(varek::companion::answerReader::heldBytes, sent.back());
  const std::string_view answer = sent;
  const outcome piecemeal = call(answer, shape, shape.chunk);
  checkOutcome(piecemeal, shape, answer);
  const outcome whole = call(answer, shape, 1 << 30);
  if (!sameOutcome(piecemeal, whole, shape))
    std::fprintf(stderr, "in pieces: %s\nat once: %s\n", piecemeal.text.c_str(),
                 whole.text.c_str());
  require(sameOutcome(piecemeal, whole, shape),
          "the outcome does not depend on how the bytes are split");
  return 0;
}
