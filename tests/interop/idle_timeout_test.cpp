// The plugin against HTTP servers that nobody here wrote, in the
// companion's place, each closing idle kept-alive connections after the
// plugin's own refresh period. Their idle close meets the plugin's reuse of
// a connection now and then; a companion that answers every request must
// still never be shown offline, nor a press be lost, nor a heartbeat.

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "companion/contract.hpp"
#include "e2e_fixture.hpp"
#include "every_kind.hpp"
#include "installed_companion.hpp"
#include "server_process.hpp"
#include "temporary_folder.hpp"

namespace varek::interop {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto runLength = 60s;

// A server in the companion's place: the command that serves, from the
// folder that holds the state document as state.json, every GET of
// /v1/state with it and every POST with 200, on the companion's port, and
// prints each request as "<seconds since 1970> <METHOD> <path>".
struct serverKind {
  std::string name;
  std::function<std::vector<std::string>(const fs::path& folder)> command;
};

void PrintTo(const serverKind& kind, std::ostream* out) {
  *out << kind.name;
}

// Node adds a second to keepAliveTimeout, and its timers fire a few
// milliseconds late: it closes an idle connection after 1.194 to 1.201 s,
// in steps that it takes in turn, 5 s each. The plugin reuses a connection
// after a refresh period less the time its last answer took, and one of
// the steps meets that reuse as closely as a timer can.
std::vector<std::string> nodeServing(const fs::path& folder) {
  return {VAREK_NODE,
          VAREK_NODE_COMPANION,
          std::to_string(companion::port),
          "193,194,195,196,197,198",
          "5",
          (folder / "state.json").string()};
}

std::vector<std::string> nginxServing(const fs::path& folder) {
  const auto at = [&](const char* name) { return (folder / name).string(); };
  std::ofstream(folder / "nginx.conf")
      << "worker_processes 1;\n"
      << "pid " << at("nginx.pid") << ";\n"
      << "events { worker_connections 64; }\n"
      << "http {\n"
      << "  log_format requests '$msec $request_method $uri';\n"
      << "  access_log /dev/stdout requests;\n"
      << "  keepalive_timeout 1200ms;\n"
      << "  client_body_temp_path " << at("body") << ";\n"
      << "  proxy_temp_path " << at("proxy") << ";\n"
      << "  fastcgi_temp_path " << at("fastcgi") << ";\n"
      << "  uwsgi_temp_path " << at("uwsgi") << ";\n"
      << "  scgi_temp_path " << at("scgi") << ";\n"
      << "  default_type application/json;\n"
      << "  server {\n"
      << "    listen 127.0.0.1:" << companion::port << ";\n"
      << "    location = /v1/state { alias " << at("state.json") << "; }\n"
      << "    location / { return 200 '{}'; }\n"
      << "  }\n"
      << "}\n";
  return {VAREK_NGINX,      "-p", folder.string(), "-e", "stderr", "-c",
          at("nginx.conf"), "-g", "daemon off;"};
}

// When each heartbeat reached the server, in seconds.
std::vector<double> heartbeatTimes(const std::string& requests) {
  std::vector<double> times;
  std::istringstream lines(requests);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    double seconds = 0;
    std::string method, path;
    if (words >> seconds >> method >> path && path == companion::heartbeatPath)
      times.push_back(seconds);
  }
  return times;
}

double longestGap(const std::vector<double>& times) {
  double longest = 0;
  for (std::size_t i = 1; i < times.size(); ++i)
    longest = std::max(longest, times[i] - times[i - 1]);
  return longest;
}

class IdleTimeouts : public e2e::endToEnd, public ::testing::WithParamInterface<serverKind> {};

TEST_P(IdleTimeouts, AServerThatAnswersEveryRequestIsNeverShownOffline) {
  support::temporaryFolder folder("/tmp/varek-interop-XXXXXX");
  // The server may drop root for its workers, and they read the state.
  fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
  std::ofstream(folder.path() / "state.json")
      << boost::json::serialize(boost::json::parse(e2e::everyKindState));
  auto started = serverProcess::start(GetParam().command(folder.path()), companion::port, 10s);
  ASSERT_TRUE(started.has_value()) << started.error().text();
  const auto server = std::move(*started);
  // A launch would mean that a state read failed.
  e2e::installedCompanion installed;
  ASSERT_NO_FATAL_FAILURE(launch(installed.environment));

  const auto keys = e2e::keysOfEveryKind();
  for (const auto& k : keys) send("willAppear", k.action, "com.varek.cad." + k.action, k.settings);
  for (const auto& k : keys) ASSERT_TRUE(titleBecomes(k.action, k.title)) << k.action;

  // A press every 2 to 3 s, on each kind of key in turn.
  const std::chrono::milliseconds pauses[] = {2000ms, 2500ms, 3000ms};
  std::size_t presses = 0;
  for (auto end = std::chrono::steady_clock::now() + runLength;
       std::chrono::steady_clock::now() < end; ++presses) {
    std::this_thread::sleep_for(pauses[presses % std::size(pauses)]);
    const auto& k = keys[presses % keys.size()];
    send("keyDown", k.action, "com.varek.cad." + k.action, k.settings);
  }
  std::size_t marked = 0;
  EXPECT_TRUE(eventually([&] {
    marked = 0;
    for (const auto& k : keys) marked += count("showOk", k.action) + count("showAlert", k.action);
    return marked == presses;
  })) << marked
      << " of " << presses << " presses marked";

  for (const auto& k : keys) {
    EXPECT_EQ(count("showAlert", k.action), 0u) << k.action;
    std::map<std::string, std::size_t> wrongTitles;
    for (const auto& title : titlesOf(k.action))
      if (title != k.title) ++wrongTitles[title];
    EXPECT_EQ(wrongTitles, (std::map<std::string, std::size_t>{})) << k.action;
  }
  const auto beats = heartbeatTimes(server->output());
  // One every 2 s; a lost one leaves a gap of 4 s.
  EXPECT_GE(beats.size(), static_cast<std::size_t>(runLength / 2s) - 1);
  EXPECT_LT(longestGap(beats), 3.5) << beats.size() << " heartbeats";
  EXPECT_EQ(installed.starts(), std::vector<std::vector<std::string>>{});
  closeAndExpectQuietExit();
}

INSTANTIATE_TEST_SUITE_P(Servers, IdleTimeouts,
                         ::testing::Values(serverKind{"node", nodeServing},
                                           serverKind{"nginx", nginxServing}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace varek::interop
