#include "companion/client.hpp"

#include <algorithm>

#include "companion/answers.hpp"

namespace varek {
namespace {

// The companion's own socket, under the call's deadline; every request
// sent through it is repeatable when repeatable is set.
companion::asyncTransport socketThen(companion::connectionPool& pool,
                                     const companionClient::settings& s,
                                     std::chrono::milliseconds budget, bool repeatable = false) {
  return [&pool, &s, budget, repeatable](const companion::httpRequest& request,
                                         companion::answerSink& sink,
                                         companion::answerHandler done) {
    companion::httpRequest sent = request;
    sent.repeatable = sent.repeatable || repeatable;
    companion::exchangeThen(pool, s.host, s.port, sent, budget, s.readLimit, sink, std::move(done));
  };
}

}  // namespace

status writeJson(json::writer& w, const heartbeatBody& body) {
  w.beginObject();
  w.key("version");
  w.string(body.Version);
  w.endObject();
  return {};
}

std::chrono::milliseconds companionClient::budget(std::chrono::milliseconds callDeadline) const {
  // The shorter limit wins: a deadline of 5 s under an overall timeout of 300 ms gives the call
  // 300 ms.
  return std::min(callDeadline, settings_.overallTimeout);
}

void companionClient::companionGetThen(std::string_view path,
                                       std::function<void(status, companionState&)> done) const {
  companion::getStateThen(socketThen(*pool_, settings_, budget(settings_.getDeadline)), path,
                          std::move(done));
}

void companionClient::postThen(std::string_view path, const std::string& body,
                               std::function<void(status)> done) const {
  companion::postAnswerThen(socketThen(*pool_, settings_, budget(settings_.postDeadline)), path,
                            body, std::move(done));
}

void companionClient::heartbeatThen(std::function<void()> done) const {
  // A heartbeat that arrives twice says nothing new, so it may go on any
  // kept connection, as a GET may.
  const auto body = json::encode(heartbeatBody{std::string(companion::pluginVersion)});
  // Without a body nothing is sent, but done is still told, here on the calling thread.
  if (!body) return done();
  companion::postAnswerThen(socketThen(*pool_, settings_, budget(settings_.postDeadline), true),
                            companion::heartbeatPath, *body,
                            [done = std::move(done)](status) { done(); });
}

}  // namespace varek
