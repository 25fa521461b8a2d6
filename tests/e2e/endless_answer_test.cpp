// A companion whose answers never end where the plugin waits for an end,
// written as fast as the plugin reads them: to the state reads of a
// visible key, to a press's action and to the heartbeats that the plugin
// sends by itself. The plugin holds a few MiB more at most, goes on showing
// titles and marks, and leaves cleanly.

#include <atomic>

#include "e2e_fixture.hpp"
#include "process_figures.hpp"
#include "scripted_server.hpp"

namespace varek::e2e {
namespace {

using testing::httpAnswer;
using testing::scriptedReply;
using testing::scriptedServer;
using testing::seenRequest;

struct endlessForm {
  std::string name;
  std::string start;  // the answer up to where it never ends
  // Whether the status and headers never come, so that the press's action
  // fails; otherwise its status decides, and it succeeds.
  bool actionFails;
  // The most the plugin's peak resident memory may grow by.
  long allowedGrowthKilobytes = 8 * 1024;
};

void PrintTo(const endlessForm& form, std::ostream* out) {
  *out << form.name;
}

const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
const endlessForm forms[] = {
    {"StatusLine", "HTTP/1.1 200 OK", true},
    {"HeaderLine", "HTTP/1.1 200 OK\r\nX-Pad: ", true},
    {"ChunkSizeLine", chunked + "1;", false},
    {"Trailer", chunked + "0\r\nX-Pad: ", false},
    // The read limit lets each call hold 2 MiB of body, and more while its
    // copy grows; a state read, an action and a heartbeat may overlap.
    {"Body", "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"pad\":\"", false,
     16 * 1024},
};

constexpr std::uint16_t companionPort = 17891;

// Whether the resident memory that /proc shows is what the plugin holds.
// Under Wine it is: the process started runs the .exe itself. Under the
// sanitizers it is not: ASan keeps freed blocks aside to catch their use,
// and TSan's shadow grows with every block.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool residentMemoryIsThePlugins = false;
#else
constexpr bool residentMemoryIsThePlugins = true;
#endif

class EndlessAnswers : public endToEnd, public ::testing::WithParamInterface<endlessForm> {};

TEST_P(EndlessAnswers, CostAFewMiBAndThePluginGoesOn) {
  const endlessForm& form = GetParam();
  std::atomic<bool> endless = false;
  std::atomic<int> endlessHeartbeats = 0;
  scriptedServer peer(
      [&](const seenRequest& request) {
        if (endless) {
          endlessHeartbeats += request.target == "/v1/streamdeck/heartbeat";
          return scriptedReply{.bytes = form.start, .endless = "a"};
        }
        if (request.method == "GET")
          return scriptedReply{
              httpAnswer(200, R"({"authenticated":true,"selectedUnit":{"callsign":"2A-12"}})")};
        return scriptedReply{httpAnswer(200, "{}")};
      },
      companionPort);
  ASSERT_NO_FATAL_FAILURE(launch());
  send("willAppear", "C", "com.varek.cad.connection");
  ASSERT_TRUE(titleBecomes("C", "VAREK\n2A-12"));
  const long before = support::statusOf(plugin->pid()).residentKb;

  endless = true;
  ASSERT_TRUE(titleBecomes("C", "COMPANION\nOFFLINE"));
  send("keyDown", "C", "com.varek.cad.connection");
  ASSERT_TRUE(
      eventually([&] { return count(form.actionFails ? "showAlert" : "showOk", "C") == 1; }));
  ASSERT_TRUE(eventually([&] { return endlessHeartbeats >= 2; }));
  const long peak = support::statusOf(plugin->pid()).peakResidentKb;
  if (residentMemoryIsThePlugins) {
    EXPECT_LE(peak - before, form.allowedGrowthKilobytes)
        << "resident before: " << before << " kB, peak: " << peak << " kB";
  }

  endless = false;
  EXPECT_TRUE(titleBecomes("C", "VAREK\n2A-12"));
  ASSERT_TRUE(deck->sendClose(1000, "", generous));
  EXPECT_EQ(plugin->waitForExit(generous), 0);
  const std::vector<std::string> logged =
      form.actionFails ? std::vector<std::string>{"VAREK action failed: POST "
                                                  "http://127.0.0.1:17891/v1/actions: malformed "
                                                  "answer: header limit exceeded"}
                       : std::vector<std::string>{};
  EXPECT_EQ(plugin->standardErrorLines(), logged);
}

INSTANTIATE_TEST_SUITE_P(Forms, EndlessAnswers, ::testing::ValuesIn(forms),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace varek::e2e
