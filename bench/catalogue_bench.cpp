// How much a refresh costs the plugin: rendering the nine titles, and
// decoding a state document as large as the companion may send.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <boost/json/parse.hpp>
#include <string>

#include <boost/json/monotonic_resource.hpp>
#include "catalogue/catalogue.hpp"
#include "json/reader.hpp"
#include "state_documents.hpp"

namespace {

using namespace varek;

// Reads the shift document once for the caller and aborts if that fails, so no title is ever timed
// against a half-filled state.
companionState shiftState() {
  companionState s;
  if (!readState(shiftStateDocument(), s)) std::abort();
  return s;
}

void TitleForNineKeys(benchmark::State& bench) {
  const companionState state = shiftState();
  // The settings are parsed before the timed loop, which leaves only the rendering in the figure.
  // The keys hold plain pointers to these locals, so they must outlive the loop.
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
  // One iteration renders all nine titles, so 1000 iterations count as 9000 items and the rate
  // reads per title.
  bench.SetItemsProcessed(bench.iterations() * keys.size());
}
BENCHMARK(TitleForNineKeys);

void DecodeLargeState(benchmark::State& bench) {
  const std::string doc = largeStateDocument();
  for (auto _ : bench) {
    // A fresh record each time puts its making and its destruction inside the timing, and no pass
    // finds what an earlier one left.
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
    // A monotonic resource gives memory back only when it is released or destroyed, so one shared
    // by every pass would keep growing. The parse result is a temporary, gone before its arena.
    boost::json::monotonic_resource arena;
    benchmark::DoNotOptimize(json::parseFirst(doc, &arena));
  }
  bench.SetBytesProcessed(bench.iterations() * static_cast<std::int64_t>(doc.size()));
}
BENCHMARK(ParseLargeState)->Unit(benchmark::kMillisecond);

}  // namespace
