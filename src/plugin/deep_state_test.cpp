// The state documents that ask the most of the loop's stack, read over HTTP
// as the running program reads them, on the thread that runs the loop.

#include <chrono>

#include <boost/asio/io_context.hpp>

#include "companion/service.hpp"
#include "plugin_fixture.hpp"
#include "scripted_server.hpp"
#include "worst_state.hpp"

namespace varek {
namespace {

using namespace std::chrono_literals;

// Runs the loop until done() holds, or 20 s have passed: connections kept
// for later calls leave it work for good.
template <class Done>
void runUntil(boost::asio::io_context& loop, Done done) {
  const auto limit = std::chrono::steady_clock::now() + 20s;
  while (!done() && std::chrono::steady_clock::now() < limit) loop.run_one_for(50ms);
}

TEST(LoopStack, APressAndItsRefreshSurviveTheWorstStateDocuments) {
  for (const auto& document : testing::worstStateDocuments()) {
    testing::scriptedServer companion([&](const testing::seenRequest& r) {
      return testing::scriptedReply{
          testing::httpAnswer(200, r.method == "GET" ? document.body : "")};
    });
    boost::asio::io_context loop;
    testing::journal log;
    testing::fakeDeck deck(log);
    companionClient::settings settings;
    settings.port = companion.port();
    companion::service http(loop, settings);
    plugin p(
        deck, http, [&](std::string_view line) { log.add("stderr " + std::string(line)); },
        pluginTiming{std::chrono::milliseconds(1200), std::chrono::milliseconds(2000),
                     std::chrono::milliseconds(1)});
    const auto titles = [&] { return log.count(R"(sent {"context":"K","event":"setTitle")"); };
    p.handle(R"({"event":"willAppear","action":"com.varek.cad.connection","context":"K"})");
    runUntil(loop, [&] { return titles() == 1; });
    ASSERT_EQ(titles(), 1u) << document.name;
    log.clear();

    // The press and the refresh after it each read the document.
    p.handle(R"({"event":"keyDown","action":"com.varek.cad.connection","context":"K"})");
    runUntil(loop, [&] { return titles() == 1; });
    EXPECT_EQ(log.count(R"(sent {"context":"K","event":"showOk"})"), 1u) << document.name;
    EXPECT_EQ(titles(), 1u) << document.name;
  }
}

}  // namespace
}  // namespace varek
