// The companion's I/O thread's stack against the state documents that ask
// the most of it, read over HTTP as the running program reads them.

#include "companion/service.hpp"
#include "plugin/plugin_fixture.hpp"
#include "plugin/testing/worst_state.hpp"
#include "scripted_server.hpp"

namespace varek {
namespace {

TEST(IoThreadStack, APressAndItsRefreshSurviveTheWorstStateDocuments) {
  for (const auto& document : testing::worstStateDocuments()) {
    varek::testing::scriptedServer companion([&](const varek::testing::seenRequest& r) {
      return varek::testing::scriptedReply{
          varek::testing::httpAnswer(200, r.method == "GET" ? document.body : "")};
    });
    testing::journal log;
    testing::fakeDeck deck(log);
    companionClient::settings settings;
    settings.port = companion.port();
    varek::companion::service http(settings);
    plugin p(
        deck, http, [&](std::string_view line) { log.add("stderr " + std::string(line)); },
        pluginTiming{std::chrono::milliseconds(1200), std::chrono::milliseconds(2000),
                     std::chrono::milliseconds(1)});
    p.handle(R"({"event":"willAppear","action":"com.varek.cad.connection","context":"K"})");
    p.waitForTasks();
    log.clear();

    // The press and the refresh after it each read the document on the
    // companion's I/O thread.
    p.handle(R"({"event":"keyDown","action":"com.varek.cad.connection","context":"K"})");
    p.waitForTasks();
    EXPECT_EQ(log.count(R"(sent {"context":"K","event":"showOk"})"), 1u) << document.name;
    EXPECT_EQ(log.count(R"(sent {"context":"K","event":"setTitle")"), 1u) << document.name;
  }
}

}  // namespace
}  // namespace varek
