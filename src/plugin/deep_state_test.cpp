// The loop's stack against the state documents that ask the most of it,
// read over HTTP as the running program reads them.

#include "companion/service.hpp"
#include "plugin/plugin_fixture.hpp"
#include "plugin/testing/worst_state.hpp"
#include "scripted_server.hpp"
#include "threaded_loop.hpp"

namespace varek {
namespace {

// The companion's service on a loop of its own, which stops before the
// service goes.
struct serviceOnLoop {
  explicit serviceOnLoop(companionClient::settings settings)
      : http(loop.context(), std::move(settings)) {}
  ~serviceOnLoop() { loop.stop(); }

  testing::threadedLoop loop;
  companion::service http;
};

TEST(LoopThreadStack, APressAndItsRefreshSurviveTheWorstStateDocuments) {
  for (const auto& document : testing::worstStateDocuments()) {
    varek::testing::scriptedServer companion([&](const varek::testing::seenRequest& r) {
      return varek::testing::scriptedReply{
          varek::testing::httpAnswer(200, r.method == "GET" ? document.body : "")};
    });
    testing::journal log;
    testing::fakeDeck deck(log);
    companionClient::settings settings;
    settings.port = companion.port();
    serviceOnLoop onLoop(settings);
    plugin p(
        deck, onLoop.http, [&](std::string_view line) { log.add("stderr " + std::string(line)); },
        pluginTiming{std::chrono::milliseconds(1200), std::chrono::milliseconds(2000),
                     std::chrono::milliseconds(1)});
    // Events come to the plugin on the loop, as in the program.
    const auto handle = [&](std::string_view event) {
      onLoop.loop.call([&] { p.handle(event); });
      p.waitForTasks();
    };
    handle(R"({"event":"willAppear","action":"com.varek.cad.connection","context":"K"})");
    log.clear();

    // The press and the refresh after it each read the document on the
    // loop's thread.
    handle(R"({"event":"keyDown","action":"com.varek.cad.connection","context":"K"})");
    EXPECT_EQ(log.count(R"(sent {"context":"K","event":"showOk"})"), 1u) << document.name;
    EXPECT_EQ(log.count(R"(sent {"context":"K","event":"setTitle")"), 1u) << document.name;
  }
}

}  // namespace
}  // namespace varek
