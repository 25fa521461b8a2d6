/*
 * Turns the command line into one simOptions value, or into an error whose text names the option
 * at fault. parseOptions walks the arguments once from left to right; options that need a value
 * take the next argument, which goes through a range check, a route lookup or is stored as it is.
 * The misbehaviour options all write into the same misbehaviour member, so they combine freely
 * except for the two idle ones. Nothing is printed or started here: help is a flag for the caller,
 * and helpText supplies the words.
 */
#include "options.hpp"

#include <algorithm>
#include <array>
#include <charconv>

namespace varek::sim {
namespace {

// The text has to be a number from its first character to its last. from_chars skips no leading
// space, accepts no plus sign and stops at the first character that doesn't fit, so "12ab" yields
// 12 with end at the "a" and is turned down by the end check. An empty text or a number too big
// for long long sets ec.
result<long long> wholeNumber(const std::string& option, const std::string& text, long long low,
                              long long high) {
  long long n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size() || n < low || n > high)
    return fail(option + " takes a whole number from " + std::to_string(low) + " to " +
                std::to_string(high) + ", not \"" + text + "\"");
  return n;
}

// The range test is written as a negated "inside" because from_chars also reads "nan": each
// comparison with NaN is false, so the negation refuses it, where "s < 0.1 || s > 3600" would let
// it through.
result<std::chrono::milliseconds> seconds(const std::string& option, const std::string& text) {
  double s = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), s);
  if (ec != std::errc() || end != text.data() + text.size() || !(s >= 0.1 && s <= 3600))
    return fail(option + " takes seconds from 0.1 to 3600, not \"" + text + "\"");
  // The added half rounds to the nearest millisecond, since the cast cuts off the fraction: 1.5
  // becomes 1500.5 and then 1500, and a product that falls a hair below a whole number isn't one
  // millisecond short.
  return std::chrono::milliseconds(static_cast<long long>(s * 1000 + 0.5));
}

// Has to agree with the branches of parseOptions that read text. An option left out here would see
// an empty text, and its value would then be parsed as an option of its own.
bool takesValue(std::string_view option) {
  // The size is written out, so it changes with the list: a larger one would leave empty names at
  // the end, and an empty argument would then count as an option with a value.
  static constexpr std::array<std::string_view, 10> withValue{
      "--port",  "--state", "--step",         "--on",          "--refuse",
      "--error", "--delay", "--idle-timeout", "--idle-repeat", "--count"};
  return std::find(withValue.begin(), withValue.end(), option) != withValue.end();
}

}  // namespace

// The first error ends the parse and nothing of the options read so far is returned. When an
// option that sets a plain member is repeated, the last one wins; --oversized and --broken share
// one member, so the later of those wins too.
result<simOptions> parseOptions(std::span<const std::string> arguments) {
  simOptions o;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& option = arguments[i];
    std::string text;
    if (takesValue(option)) {
      // The value is taken whatever it looks like: in "--error --hang" the text is "--hang" and no
      // hang is set.
      if (i + 1 >= arguments.size()) return fail(option + " needs a value");
      text = arguments[++i];
    }
    if (option == "--help" || option == "-h") {
      // Parsing goes on after this, so a bad option later on the line still gives an error rather
      // than the help.
      o.help = true;
    } else if (option == "--port") {
      auto n = wholeNumber(option, text, 0, 65535);
      if (!n) return std::unexpected(n.error());
      // Can't lose digits, since the range above is that of 16 unsigned bits.
      o.port = static_cast<std::uint16_t>(*n);
    } else if (option == "--state") {
      o.stateFile = text;
    } else if (option == "--scenario") {
      o.scenario = true;
    } else if (option == "--step") {
      auto step = seconds(option, text);
      if (!step) return std::unexpected(step.error());
      o.step = *step;
    } else if (option == "--on") {
      if (text == "all") {
        // An empty route means every route, so this also undoes an earlier --on.
        o.misbehave.only.reset();
      } else {
        auto r = routeNamed(text);
        if (!r) return std::unexpected(r.error());
        o.misbehave.only = *r;
      }
    } else if (option == "--refuse") {
      auto n = wholeNumber(option, text, 100, 599);
      if (!n) return std::unexpected(n.error());
      o.misbehave.refuseStatus = static_cast<int>(*n);
    } else if (option == "--error") {
      o.misbehave.errorText = text;
    } else if (option == "--delay") {
      auto n = wholeNumber(option, text, 0, 600000);
      if (!n) return std::unexpected(n.error());
      o.misbehave.delay = std::chrono::milliseconds(*n);
    } else if (option == "--hang") {
      o.misbehave.hang = true;
    } else if (option == "--oversized") {
      o.misbehave.body = bodyShape::oversized;
    } else if (option == "--broken") {
      o.misbehave.body = bodyShape::broken;
    } else if (option == "--idle-timeout" || option == "--idle-repeat") {
      auto n = wholeNumber(option, text, 0, 600000);
      if (!n) return std::unexpected(n.error());
      // whenIdle holds one choice and idleAfter one time, so a second idle option is refused
      // instead of replacing the first, even when it is the same one again.
      if (o.misbehave.whenIdle != idleSend::nothing)
        return fail("--idle-timeout and --idle-repeat exclude each other");
      o.misbehave.whenIdle = option == "--idle-timeout" ? idleSend::timeout : idleSend::repeat;
      o.misbehave.idleAfter = std::chrono::milliseconds(*n);
    } else if (option == "--count") {
      // Starts at 1 because a remaining count of 0 makes misbehaviour::active() false; without the
      // option it stays -1, for every call.
      auto n = wholeNumber(option, text, 1, 1000000);
      if (!n) return std::unexpected(n.error());
      o.misbehave.remaining = static_cast<int>(*n);
    } else if (option == "--quiet") {
      o.quiet = true;
    } else if (option == "--verbose") {
      o.verbose = true;
    } else {
      return fail("unknown option " + option + " (see --help)");
    }
  }
  // Checked after the loop so that the order doesn't matter: "--error why --refuse 503" is as good
  // as the reverse.
  if (!o.misbehave.errorText.empty() && o.misbehave.refuseStatus == 0)
    return fail("--error needs --refuse");
  return o;
}

// A raw string, printed as it stands; a closing parenthesis directly followed by a double quote
// would end it early. The defaults it quotes (port 17891, 4 seconds a step) are plain text and
// have to be kept equal to those in simOptions by hand.
std::string helpText() {
  return R"(companion-sim: a stand-in for the VAREK Companion, for tests and demos.

It serves a simulated CAD on http://127.0.0.1:PORT the way the companion does:
  GET  /v1/state                 the CAD state document
  POST /v1/actions               applies an action: unit.status, unit.activity,
                                 unit.activity.clear, assignment.progress,
                                 assignment.acknowledge, assignment.clear,
                                 emergency.activate, emergency.clear, cad.refresh,
                                 call.open, nav.open (others: 400 {"error":...})
  POST /v1/streamdeck/heartbeat  counted

Usage: companion-sim [options]

  --port N        listen on 127.0.0.1:N (default 17891); 0 picks a free port.
                  The first line on standard output is
                  "companion-sim listening on 127.0.0.1:N".
  --state FILE    start from this state document (a JSON object) instead of
                  the shift's start (2A-12 signed in and available, no call)
  --scenario      play a dispatcher's shift: a call arrives, the unit goes en
                  route and on scene, raises an emergency and clears it, and
                  clears the call; then the next call arrives
  --step SECONDS  time between the scenario's steps (default 4)

Misbehaviour, from the start (the same can be set while running, below):
  --on ROUTE      which calls misbehave: state, actions, heartbeat or all
                  (default all)
  --refuse STATUS answer with this status (100 to 599); an action is not applied
  --error TEXT    with --refuse: the body {"error":TEXT} (else no body)
  --delay MS      answer only after MS milliseconds
  --hang          accept the request and never answer it
  --oversized     put a 3 MiB member in front of the answer's JSON, so that
                  no complete JSON value fits in the plugin's 2 MiB read limit
  --broken        cut the answer's JSON in half
  --idle-timeout MS
                  once a kept-alive connection has been idle for MS
                  milliseconds after an answer, send "408 Request Timeout"
                  with "Connection: close" and close it, as some servers do
  --idle-repeat MS
                  the same, but send the answer once more, whole, and keep
                  the connection open: a client that reads it as its next
                  answer stays one answer behind
  --count N       misbehave for the next N calls only, then behave

  --quiet         print nothing but the listening line
  --verbose       also print state fetches and heartbeats
  --help          this text

Control while running (what tests and demos use):
  POST /sim/misbehave  {"on":"actions","refuse":503,"error":"CAD offline",
                        "delayMs":0,"hang":false,"body":"normal",
                        "idleTimeoutMs":300,"count":1}
                       every member optional, as the options above;
                       "idleRepeatMs" in place of "idleTimeoutMs" repeats
  POST /sim/behave     misbehaviour off
  POST /sim/state      replace the state document (a JSON object)
  POST /sim/scenario/next  play the next step of the shift now
  POST /sim/reset      back to the start: state, counters, good behaviour
  GET  /sim/stats      {"stateRequests":N,"heartbeats":N,"actions":N,
                        "idleSends":N,"lastHeartbeatVersion":...,
                        "recentActions":[...],...}
  for example: curl -d '{"refuse":503,"error":"CAD offline"}' \
                    http://127.0.0.1:17891/sim/misbehave

It stops on Ctrl+C (or SIGTERM).
)";
}

}  // namespace varek::sim
