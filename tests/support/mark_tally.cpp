/*
 * Sorts the messages about one key by their event, resuming at next so that repeated updates count
 * none twice.
 */
#include "mark_tally.hpp"

#include <boost/json/parse.hpp>

namespace varek::support {

void markTally::update(const peers::wsPeer& deck) {
  for (const auto count = deck.messageCount(); next < count; ++next) {
    const auto message = boost::json::parse(deck.message(next)).as_object();
    if (message.at("context").as_string() != context) continue;
    const auto event = message.at("event").as_string();
    // Each comparison adds 1 or 0; a setTitle message changes no count.
    ok += event == "showOk";
    alerts += event == "showAlert";
    others += event != "showOk" && event != "showAlert" && event != "setTitle";
  }
}

}  // namespace varek::support
