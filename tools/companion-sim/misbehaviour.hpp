#pragma once

// How the simulated companion can be told to misbehave, so that the plugin
// can be seen (and tested) against a companion that refuses, is slow, never
// answers, sends a body too large or not JSON, or speaks on a kept-alive
// connection while nobody asked.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include <boost/json/value.hpp>

#include "error/error.hpp"

namespace varek::sim {

enum class route { state, actions, heartbeat };

enum class bodyShape {
  normal,
  oversized,  // the answer's JSON with a 3 MiB member in front: no first value within 2 MiB
  broken,     // the answer's JSON cut in half
};

// What goes on a kept-alive connection once it has been idle for a while
// after an answer, as some HTTP servers do.
enum class idleSend {
  nothing,
  timeout,  // "408 Request Timeout" with "Connection: close", then the close
  repeat,   // the answer once more, whole, the connection still open
};

struct misbehaviour {
  std::optional<route> only;  // the one route it applies to; every /v1 route when empty
  int refuseStatus = 0;       // answer with this status instead, the action not applied
  std::string errorText;      // with refuseStatus: sent as {"error": errorText} when not empty
  std::chrono::milliseconds delay{0};
  bool hang = false;  // accept the request and never answer
  bodyShape body = bodyShape::normal;
  idleSend whenIdle = idleSend::nothing;
  std::chrono::milliseconds idleAfter{0};  // of quiet after the answer, for whenIdle
  int remaining = -1;                      // calls it still applies to; -1 for every call

  bool active() const {
    return remaining != 0 && (refuseStatus != 0 || delay.count() > 0 || hang ||
                              body != bodyShape::normal || whenIdle != idleSend::nothing);
  }
  bool appliesTo(route r) const { return active() && (!only || *only == r); }
};

result<route> routeNamed(std::string_view name);  // "state", "actions", "heartbeat"
result<bodyShape> bodyShapeNamed(std::string_view name);

// From a control request such as
// {"on":"actions","refuse":503,"error":"CAD offline","delayMs":0,"hang":false,
//  "body":"normal","idleTimeoutMs":300,"count":1}; every member is optional,
// and "idleRepeatMs" stands in for "idleTimeoutMs" for the answer repeated.
result<misbehaviour> misbehaviourFrom(const boost::json::value& control);

// The body with the shape applied: oversized and broken bodies are made from
// the normal one (or from {} when it is empty).
std::string shapeBody(bodyShape shape, std::string body);

}  // namespace varek::sim
