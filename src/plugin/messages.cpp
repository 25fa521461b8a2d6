#include "json/writer.hpp"
#include "plugin/plugin.hpp"

namespace varek {
namespace {

// {"context":…,"event":"…" — how every message to one key begins, its
// fields in the order the JSON writer gives them, with room for the rest.
std::string keyMessage(std::string_view context, std::string_view event, std::size_t room) {
  std::string text;
  // The fixed text and the quotes of the context take 24 bytes, so 8 of the 32 are spare. Escapes
  // may need more, and then the string grows.
  text.reserve(32 + context.size() + event.size() + room);
  text.append(R"({"context":)");
  json::appendString(text, context);
  text.append(R"(,"event":")").append(event).append("\"");
  return text;
}

// titleOf stays empty, so no later message takes the place of a waiting mark.
void sendOne(plugin& p, std::string text) {
  std::vector<deckMessage> one;
  one.push_back({std::move(text), {}});
  p.sendAll(std::move(one));
}

}  // namespace

std::string titleText(std::string_view context, std::string_view title) {
  // The rest takes 35 bytes beside the title: the 32 asked for here and 3 of the 8 spare ones.
  std::string text = keyMessage(context, "setTitle", 32 + title.size());
  text.append(R"(,"payload":{"target":0,"title":)");
  json::appendString(text, title);
  text.append("}}");
  return text;
}

void plugin::sendAll(std::vector<deckMessage> messages) {
  // The handler may be called later and on another thread, so logLine_ must bear that.
  ws.send(std::move(messages),
          [this](const error& why) { logLine_("Stream Deck send failed: " + why.text()); });
}

void plugin::showAlert(std::string_view context) {
  sendOne(*this, keyMessage(context, "showAlert", 1) + "}");
}

void plugin::showOK(std::string_view context) {
  sendOne(*this, keyMessage(context, "showOk", 1) + "}");
}

}  // namespace varek
