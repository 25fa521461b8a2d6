#include "plugin/plugin.hpp"

namespace varek {

void plugin::send(const boost::json::object& message) {
  if (auto failed = ws.sendJSON(message)) logLine_("Stream Deck send failed: " + failed->text());
}

void plugin::sendAll(std::span<const boost::json::object> messages) {
  for (const auto& outcome : ws.sendAllJSON(messages))
    if (outcome) logLine_("Stream Deck send failed: " + outcome->text());
}

boost::json::object titleMessage(std::string_view context, std::string_view title) {
  boost::json::object payload;
  payload["title"] = title;
  payload["target"] = 0;
  boost::json::object message;
  message["event"] = "setTitle";
  message["context"] = context;
  message["payload"] = std::move(payload);
  return message;
}

void plugin::setTitle(std::string_view context, std::string_view title) {
  send(titleMessage(context, title));
}

void plugin::showAlert(std::string_view context) {
  boost::json::object message;
  message["event"] = "showAlert";
  message["context"] = context;
  send(message);
}

void plugin::showOK(std::string_view context) {
  boost::json::object message;
  message["event"] = "showOk";
  message["context"] = context;
  send(message);
}

}  // namespace varek
