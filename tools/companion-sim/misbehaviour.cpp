/*
 * Turns a JSON control object into a misbehaviour and bends response bodies into the shape one
 * asks for. misbehaviourFrom goes through the members one at a time, checks each value's type and
 * range or name, and stops at the first that is wrong, so a caller gets a whole misbehaviour or an
 * error, never a partly filled one. shapeBody makes the oversized or broken text from a normal
 * body.
 */
#include "misbehaviour.hpp"

namespace varek::sim {

result<route> routeNamed(std::string_view name) {
  if (name == "state") return route::state;
  if (name == "actions") return route::actions;
  if (name == "heartbeat") return route::heartbeat;
  return fail("unknown route " + std::string(name) + " (state, actions, heartbeat or all)");
}

result<bodyShape> bodyShapeNamed(std::string_view name) {
  if (name == "normal") return bodyShape::normal;
  if (name == "oversized") return bodyShape::oversized;
  if (name == "broken") return bodyShape::broken;
  return fail("unknown body " + std::string(name) + " (normal, oversized or broken)");
}

result<misbehaviour> misbehaviourFrom(const boost::json::value& control) {
  const auto* o = control.if_object();
  if (!o) return fail("a misbehaviour is a JSON object");
  misbehaviour m;
  for (const auto& member : *o) {
    const std::string_view key = member.key();
    const auto& v = member.value();
    // Both bounds are allowed, and they are checked on the 64-bit value before it is narrowed to
    // int. 5.0 is a double to Boost.JSON and is refused.
    const auto number = [&](int low, int high) -> result<int> {
      if (!v.is_int64() || v.get_int64() < low || v.get_int64() > high)
        return fail(std::string(key) + " must be a whole number from " + std::to_string(low) +
                    " to " + std::to_string(high));
      return static_cast<int>(v.get_int64());
    };
    const auto text = [&]() -> result<std::string_view> {
      if (!v.is_string()) return fail(std::string(key) + " must be a text");
      return std::string_view(v.get_string());
    };
    if (key == "on") {
      auto name = text();
      if (!name) return std::unexpected(name.error());
      if (*name == "all") {
        // "all" is no route of its own: an empty only stands for it.
        m.only.reset();
        continue;
      }
      auto r = routeNamed(*name);
      if (!r) return std::unexpected(r.error());
      m.only = *r;
    } else if (key == "refuse") {
      auto n = number(100, 599);
      if (!n) return std::unexpected(n.error());
      m.refuseStatus = *n;
    } else if (key == "error") {
      auto t = text();
      if (!t) return std::unexpected(t.error());
      // Copied, because text gives a view into control, which the result may outlive.
      m.errorText = std::string(*t);
    } else if (key == "delayMs") {
      auto n = number(0, 600'000);
      if (!n) return std::unexpected(n.error());
      m.delay = std::chrono::milliseconds(*n);
    } else if (key == "hang") {
      if (!v.is_bool()) return fail("hang must be true or false");
      m.hang = v.get_bool();
    } else if (key == "body") {
      auto t = text();
      if (!t) return std::unexpected(t.error());
      auto shape = bodyShapeNamed(*t);
      if (!shape) return std::unexpected(shape.error());
      m.body = *shape;
    } else if (key == "idleTimeoutMs" || key == "idleRepeatMs") {
      auto n = number(0, 600'000);
      if (!n) return std::unexpected(n.error());
      // Whichever of the two comes second finds whenIdle already set, so their order in the object
      // does not matter.
      if (m.whenIdle != idleSend::nothing)
        return fail("idleTimeoutMs and idleRepeatMs exclude each other");
      m.whenIdle = key == "idleTimeoutMs" ? idleSend::timeout : idleSend::repeat;
      m.idleAfter = std::chrono::milliseconds(*n);
    } else if (key == "count") {
      auto n = number(1, 1'000'000);
      if (!n) return std::unexpected(n.error());
      m.remaining = *n;
    } else {
      return fail("unknown member " + std::string(key));
    }
  }
  return m;
}

std::string shapeBody(bodyShape shape, std::string body) {
  if (shape == bodyShape::normal) return body;
  // The shapes below need an object to work on; anything else is replaced by an empty one.
  if (body.empty() || body.front() != '{') body = "{}";
  // {"ok":true} has 11 characters and is cut to its first 5, {"ok", which no longer parses.
  if (shape == bodyShape::broken)
    return body == "{}" ? std::string(R"({"ok":tr)") : body.substr(0, body.size() / 2);
  const std::size_t padding = 3 * 1024 * 1024;
  std::string out = R"({"padding":")";
  out.append(padding, 'x');
  out += '"';
  if (body != "{}") out += ',';
  // Skips the body's opening brace, since out has its own: {"ok":true} becomes
  // {"padding":"xxx…","ok":true}, still valid JSON but over 3 MiB long.
  out.append(body, 1);
  return out;
}

}  // namespace varek::sim
