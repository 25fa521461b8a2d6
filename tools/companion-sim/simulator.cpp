/*
 * Turns each request into a planned answer without waiting or sending anything. handle matches
 * path and method, then passes /v1/ requests to companionRoute, which works on the shared state
 * document and counters, and /sim/ requests to controlRoute, which reads or changes the simulator
 * itself. A misbehaviour set there bends later companion answers until it is cleared, replaced or
 * its count is spent. Control requests are not subject to it, so it can be switched off at any
 * time.
 */
#include "simulator.hpp"

#include "cad_state.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"
#include "scenario.hpp"

namespace varek::sim {
namespace {

constexpr std::size_t recentActionsKept = 20;

// An encoding failure becomes an empty object, so callers need no error path of their own.
std::string jsonText(const boost::json::value& v) {
  auto text = json::encode(v);
  return text ? *text : std::string("{}");
}

// The values follow the member order of plannedAnswer: status, body, delay, hang, log, routine. A
// member inserted among them shifts the rest.
plannedAnswer answer(int status, const boost::json::value& body, std::string log = {}) {
  return {status, jsonText(body), {}, false, std::move(log), false};
}

plannedAnswer refusal(int status, std::string_view why, std::string log = {}) {
  return answer(status, boost::json::object{{"error", why}}, std::move(log));
}

const boost::json::object ok{{"ok", true}};

}  // namespace

// initial_ is declared before state_, so the copy is made before the argument is moved from.
simulator::simulator(boost::json::object initial) : initial_(initial), state_(std::move(initial)) {}

void simulator::remember(std::string summary) {
  // The newest goes to the back, so the 21st action pushes out the oldest.
  recentActions_.push_back(std::move(summary));
  while (recentActions_.size() > recentActionsKept) recentActions_.pop_front();
}

// The step number advances with each call and is not bounded here; applyShiftStep gets the value
// from before the increment, so the first call passes 0.
std::string simulator::nextShiftStep(std::string_view now) {
  return applyShiftStep(state_, shiftStep_++, now);
}

plannedAnswer simulator::handle(std::string_view method, std::string_view target,
                                std::string_view body, std::string_view now) {
  // Without a query find gives npos and substr keeps the whole target; "/v1/state?x=1" becomes
  // "/v1/state".
  const std::string_view path = target.substr(0, target.find('?'));
  const std::string request = std::string(method) + " " + std::string(path);
  // The method is checked before companionRoute runs, so a 405 neither counts as a request nor
  // uses up a misbehaviour.
  const auto only = [&](std::string_view wanted, route r) -> plannedAnswer {
    if (method != wanted) return refusal(405, "Use " + std::string(wanted), request + " -> 405");
    return companionRoute(r, body, now);
  };
  if (path == "/v1/state") return only("GET", route::state);
  if (path == "/v1/actions") return only("POST", route::actions);
  if (path == "/v1/streamdeck/heartbeat") return only("POST", route::heartbeat);
  if (path.starts_with("/sim/")) return controlRoute(method, path, body, now);
  return refusal(404, "No such endpoint: " + request, request + " -> 404");
}

plannedAnswer simulator::companionRoute(route r, std::string_view body, std::string_view now) {
  // Asked before the count goes down, so a count of 1 still covers this request and leaves 0 for
  // the next one.
  const bool misbehaving = misbehaviour_.appliesTo(r);
  const misbehaviour m = misbehaviour_;
  if (misbehaving && misbehaviour_.remaining > 0) --misbehaviour_.remaining;

  plannedAnswer planned;
  // Heartbeats and state requests are counted even when the answer is replaced by a refusal below.
  if (r == route::heartbeat) {
    ++counters_.heartbeats;
    // A body that is not JSON, or has no string version, keeps the previous version and is still
    // answered with 200.
    if (auto v = json::parseWhole(body); v && v->is_object())
      if (const auto* version = v->as_object().if_contains("version");
          version && version->is_string())
        counters_.lastHeartbeatVersion = std::string(version->get_string());
    planned = answer(200, ok, "heartbeat " + counters_.lastHeartbeatVersion);
    planned.routine = true;
  } else if (r == route::state) {
    ++counters_.stateRequests;
    planned = answer(200, state_, "state served");
    planned.routine = true;
  }

  // Actions are handled only in the else branch, so a refused or hanging action leaves the state
  // as it was.
  if (misbehaving && (m.hang || m.refuseStatus != 0)) {
    planned.hang = m.hang;
    if (m.refuseStatus != 0) {
      planned.status = m.refuseStatus;
      // Without an error text the refusal has an empty body, not an object with an empty error.
      planned.body = m.errorText.empty() ? std::string()
                                         : jsonText(boost::json::object{{"error", m.errorText}});
    }
    planned.routine = false;
    planned.log = m.hang ? "never answering" : "refusing with " + std::to_string(m.refuseStatus);
  } else if (r == route::actions) {
    auto request = json::parseWhole(body);
    if (!request) {
      planned = refusal(400, "The action request is not JSON: " + request.error().text());
    } else {
      const auto outcome = applyAction(state_, *request, now);
      // Only applied actions are counted and remembered; a refused one shows up in the log alone.
      if (outcome.status == 200) {
        ++counters_.actions;
        remember(outcome.summary);
        planned = answer(200, ok, "action: " + outcome.summary);
      } else {
        planned =
            refusal(outcome.status, outcome.error,
                    "action refused " + std::to_string(outcome.status) + ": " + outcome.error);
      }
    }
  }

  // These settings go on top of whatever was planned above, refusals included. A state answer with
  // an idle timeout of 300 logs "state served, then 408 and close when idle for 300 ms".
  if (misbehaving) {
    planned.delay = m.delay;
    planned.body = shapeBody(m.body, std::move(planned.body));
    planned.whenIdle = m.whenIdle;
    planned.idleAfter = m.idleAfter;
    if (m.delay.count() > 0) planned.log += " after " + std::to_string(m.delay.count()) + " ms";
    if (m.body != bodyShape::normal)
      planned.log += m.body == bodyShape::oversized ? " (oversized body)" : " (broken body)";
    if (m.whenIdle != idleSend::nothing)
      planned.log += (m.whenIdle == idleSend::timeout ? ", then 408 and close when idle for "
                                                      : ", then once more when idle for ") +
                     std::to_string(m.idleAfter.count()) + " ms";
    // Clears the flag set for state fetches and heartbeats, so a bent answer is logged like any
    // notable event.
    planned.routine = false;
  }
  return planned;
}

plannedAnswer simulator::stats() const {
  boost::json::array recent;
  for (const auto& a : recentActions_) recent.emplace_back(a);
  return answer(200, boost::json::object{
                         {"stateRequests", counters_.stateRequests},
                         {"heartbeats", counters_.heartbeats},
                         {"actions", counters_.actions},
                         {"idleSends", counters_.idleSends},
                         {"lastHeartbeatVersion", counters_.lastHeartbeatVersion},
                         {"recentActions", std::move(recent)},
                         {"shiftStep", shiftStep_},
                         {"misbehaving", misbehaviour_.active()},
                     });
}

plannedAnswer simulator::controlRoute(std::string_view method, std::string_view path,
                                      std::string_view body, std::string_view now) {
  const std::string request = std::string(method) + " " + std::string(path);
  if (path == "/sim/stats") {
    if (method != "GET") return refusal(405, "Use GET");
    auto planned = stats();
    planned.routine = true;
    return planned;
  }
  if (method != "POST") return refusal(405, "Use POST", request + " -> 405");
  if (path == "/sim/misbehave") {
    auto control = json::parseWhole(body);
    if (!control) return refusal(400, control.error().text(), request + " -> 400");
    auto m = misbehaviourFrom(*control);
    if (!m) return refusal(400, m.error().text(), request + " -> 400");
    // Replaced as a whole, not merged, and only once the request has passed both checks; a bad
    // request leaves the earlier misbehaviour in force.
    misbehaviour_ = *m;
    return answer(200, ok, "misbehaving: " + std::string(body));
  }
  if (path == "/sim/behave") {
    misbehaviour_ = {};
    return answer(200, ok, "behaving again");
  }
  if (path == "/sim/state") {
    auto document = json::parseWhole(body);
    if (!document || !document->is_object())
      return refusal(400, "The state must be a JSON object", request + " -> 400");
    // initial_ stays untouched, so a later reset returns to the document given to the constructor,
    // not to this one.
    state_ = document->as_object();
    return answer(200, ok, "state replaced");
  }
  if (path == "/sim/scenario/next") {
    const std::string step = nextShiftStep(now);
    return answer(200, boost::json::object{{"step", step}}, "scenario: " + step);
  }
  // Every member except initial_ goes back to its starting value; a new member that changes
  // between requests belongs here too.
  if (path == "/sim/reset") {
    state_ = initial_;
    misbehaviour_ = {};
    counters_ = {};
    recentActions_.clear();
    shiftStep_ = 0;
    return answer(200, ok, "reset");
  }
  // Only POST gets this far: an unknown /sim/ path with another method has already been answered
  // with 405.
  return refusal(404, "No such endpoint: " + request, request + " -> 404");
}

}  // namespace varek::sim
