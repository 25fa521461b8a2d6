/*
 * Parses one Stream Deck message into a streamDeckEvent, or fails as a whole. The readers note
 * type errors in one shared decoding, which is checked at the end, so a half-filled event never
 * gets out. Absent members keep their empty defaults.
 */
#include "plugin/event.hpp"

#include <array>

#include "json/reader.hpp"

namespace varek {
namespace {

void readPayload(json::decoding& d, const boost::json::value& v, streamDeckEvent& e) {
  const auto* payload = json::objectOrNull(d, "payload", v);
  if (!payload) return;
  static constexpr std::array<std::string_view, 1> keys{"settings"};
  // Settings are moved out of the parsed message, which keeps them on the
  // heap so they can outlive it.
  json::forEachField(*payload, keys, [&](std::size_t, const boost::json::value& s) {
    const auto* settings = json::objectOrNull(d, "settings", s);
    // A null here leaves no settings, the same as when the member is absent.
    e.Payload.Settings = settings ? std::make_shared<const settingsMap>(*settings) : nullptr;
  });
}

}  // namespace

result<streamDeckEvent> readEvent(std::string_view message) {
  auto document = json::parseWhole(message);
  if (!document) return std::unexpected(document.error());
  streamDeckEvent e;
  // The event name stays empty, so plugin::handle does nothing with it.
  if (document->is_null()) return e;
  json::decoding d;
  const auto* top = json::objectOrNull(d, "streamDeckEvent", *document);
  // A JSON null has already returned, so no object here means a wrong type.
  if (!top) return std::unexpected(d.outcome().error());
  static constexpr std::array<std::string_view, 4> keys{"event", "action", "context", "payload"};
  json::forEachField(*top, keys, [&](std::size_t i, const boost::json::value& v) {
    // The cases follow the order of keys; change both together.
    switch (i) {
      case 0:
        json::readText(d, keys[i], v, e.Event);
        break;
      case 1:
        json::readText(d, keys[i], v, e.Action);
        break;
      case 2:
        json::readText(d, keys[i], v, e.Context);
        break;
      case 3:
        readPayload(d, v, e);
        break;
    }
  });
  if (d.failed()) return std::unexpected(d.outcome().error());
  return e;
}

}  // namespace varek
