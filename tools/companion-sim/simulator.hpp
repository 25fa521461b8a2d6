#pragma once

// The simulated companion's behaviour, request by request, without any
// I/O: the server hands it each request and carries out the planned answer.
// Not thread-safe; the server serialises the calls.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include <boost/json/object.hpp>

#include "misbehaviour.hpp"

namespace varek::sim {

struct plannedAnswer {
  int status = 200;
  std::string body;  // JSON, or empty
  std::chrono::milliseconds delay{0};
  bool hang = false;
  std::string log;       // one line about what happened
  bool routine = false;  // state fetches and heartbeats: logged only when asked for
  // On a kept-alive connection, what follows the answer once the
  // connection has been idle for idleAfter.
  idleSend whenIdle = idleSend::nothing;
  std::chrono::milliseconds idleAfter{0};
};

struct simCounters {
  std::uint64_t stateRequests = 0;
  std::uint64_t heartbeats = 0;
  std::uint64_t actions = 0;    // applied ones
  std::uint64_t idleSends = 0;  // 408s and repeated answers on idle connections
  std::string lastHeartbeatVersion;
};

class simulator {
 public:
  explicit simulator(boost::json::object initial);

  // Routes:
  //   GET  /v1/state                 the state document
  //   POST /v1/actions               applies an action request
  //   POST /v1/streamdeck/heartbeat  counted
  //   GET  /sim/stats                counters, recent actions, scenario step
  //   POST /sim/misbehave            {"on","refuse","error","delayMs","hang","body",
  //                                   "idleTimeoutMs" or "idleRepeatMs","count"}
  //   POST /sim/behave               misbehaviour off
  //   POST /sim/state                replaces the state document
  //   POST /sim/scenario/next        the next step of the shift
  //   POST /sim/reset                start state, counters, good behaviour
  plannedAnswer handle(std::string_view method, std::string_view target, std::string_view body,
                       std::string_view now);

  std::string nextShiftStep(std::string_view now);
  void misbehave(misbehaviour m) { misbehaviour_ = std::move(m); }
  // The server sent what an answer's whenIdle asked for.
  void idleSent() { ++counters_.idleSends; }

  const boost::json::object& state() const { return state_; }
  const simCounters& counters() const { return counters_; }
  const std::deque<std::string>& recentActions() const { return recentActions_; }

 private:
  plannedAnswer companionRoute(route r, std::string_view body, std::string_view now);
  plannedAnswer controlRoute(std::string_view method, std::string_view path, std::string_view body,
                             std::string_view now);
  plannedAnswer stats() const;
  void remember(std::string summary);

  boost::json::object initial_;
  boost::json::object state_;
  misbehaviour misbehaviour_;
  simCounters counters_;
  std::deque<std::string> recentActions_;  // the last few, for /sim/stats
  std::size_t shiftStep_ = 0;
};

}  // namespace varek::sim
