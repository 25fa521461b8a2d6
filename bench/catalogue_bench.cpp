// How much a refresh costs the plugin: rendering the nine titles, and
// decoding a state document as large as the companion may send.

#include <benchmark/benchmark.h>

#include <array>
#include <boost/json/parse.hpp>
#include <string>

#include <boost/json/monotonic_resource.hpp>
#include "catalogue/catalogue.hpp"
#include "json/reader.hpp"

namespace {

using namespace varek;

// A busy shift: a unit on a call, an activity, a handful of definitions.
companionState shiftState() {
  companionState s;
  readState(R"({"authenticated":true,"cadConnected":true,
    "selectedUnit":{"id":"u1","callsign":"2A-12","status":"en_route","emergencyState":"none"},
    "currentAssignment":{"id":"a1","number":"24-001734","type":"STRUCTURE FIRE WITH ENTRAPMENT",
      "assignmentStatus":"en_route","acknowledgedAt":"2026-12-15T19:00:00Z"},
    "currentActivity":{"code":"busy","label":"Busy"},
    "activityDefinitions":[{"code":"lunch"},{"code":"training"},{"code":"busy"}],
    "activityDefinitionsLoaded":true})",
            s);
  return s;
}

void TitleForNineKeys(benchmark::State& bench) {
  const companionState state = shiftState();
  const settingsMap status = boost::json::parse(R"({"status":"en_route"})").as_object();
  const settingsMap activity = boost::json::parse(R"({"activity":"busy"})").as_object();
  const settingsMap target = boost::json::parse(R"({"target":"cad-fireems"})").as_object();
  const std::array<std::pair<std::string_view, const settingsMap*>, 9> keys{{
      {actions::connection, nullptr},
      {actions::unitStatus, &status},
      {actions::unitActivity, &activity},
      {actions::assignmentProgress, &status},
      {actions::acknowledge, nullptr},
      {actions::currentCall, nullptr},
      {actions::clearCall, nullptr},
      {actions::emergency, nullptr},
      {actions::open, &target},
  }};
  for (auto _ : bench)
    for (const auto& [action, settings] : keys)
      benchmark::DoNotOptimize(titleFor(action, settings, state));
  bench.SetItemsProcessed(bench.iterations() * keys.size());
}
BENCHMARK(TitleForNineKeys);

// About 2 MiB: the largest answer the plugin reads, filled with activity
// definitions as a large community might have.
std::string largeStateDocument() {
  std::string doc = R"({"authenticated":true,"cadConnected":true,)"
                    R"("selectedUnit":{"id":"u1","callsign":"2A-12","status":"available"},)"
                    R"("activityDefinitionsLoaded":true,"activityDefinitions":[)";
  for (int i = 0; doc.size() < 2'000'000; ++i) {
    if (i) doc += ',';
    doc += R"({"code":"activity_)" + std::to_string(i) + R"(","label":"Activity number )" +
           std::to_string(i) + R"(","extra":{"color":"#c0ffee","order":)" + std::to_string(i) +
           "}}";
  }
  doc += "]}";
  return doc;
}

void DecodeLargeState(benchmark::State& bench) {
  const std::string doc = largeStateDocument();
  for (auto _ : bench) {
    companionState s;
    if (!readState(doc, s)) bench.SkipWithError("decoding failed");
    benchmark::DoNotOptimize(s);
  }
  bench.SetBytesProcessed(bench.iterations() * static_cast<std::int64_t>(doc.size()));
}
BENCHMARK(DecodeLargeState)->Unit(benchmark::kMillisecond);

// The parse alone, to tell its share from the decoding's.
void ParseLargeState(benchmark::State& bench) {
  const std::string doc = largeStateDocument();
  for (auto _ : bench) {
    boost::json::monotonic_resource arena;
    benchmark::DoNotOptimize(json::parseFirst(doc, &arena));
  }
  bench.SetBytesProcessed(bench.iterations() * static_cast<std::int64_t>(doc.size()));
}
BENCHMARK(ParseLargeState)->Unit(benchmark::kMillisecond);

}  // namespace
