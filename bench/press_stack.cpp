// How deep in its stack a task goes: a key press and a refresh, each
// against a companion that answers with the worst state documents allowed
// (nested as deep as the reader takes, up to the 2 MiB read limit) and with
// ordinary ones. The task runs on a thread with a large stack whose lower
// part is painted first; what is no longer paint afterwards is what the
// task used. The task stack (taskSettings::stackBytes) must hold the worst
// of these with room to spare.

#include <cstdio>
#include <cstring>
#include <future>
#include <string>

#include "platform/thread.hpp"
#include "plugin/plugin.hpp"
#include "plugin/testing/worst_state.hpp"
#include "testing/scripted_server.hpp"

using namespace varek;

namespace {

constexpr std::size_t threadStack = 32 << 20;
constexpr std::size_t paintedBytes = 24 << 20;
constexpr unsigned char paint = 0xA5;

// Paints the stack below the caller's frame; gives the lowest painted byte.
[[gnu::noinline]] void paintBelow(unsigned char** lowest) {
  auto* area = static_cast<unsigned char*>(__builtin_alloca(paintedBytes));
  std::memset(area, paint, paintedBytes);
  asm volatile("" : : "r"(area) : "memory");
  *lowest = area;
}

// The bytes of stack that work used below the caller of this function.
[[gnu::noinline]] std::size_t stackUsedBy(const std::function<void()>& work) {
  unsigned char* lowest = nullptr;
  paintBelow(&lowest);
  work();
  const volatile unsigned char* byte = lowest;
  std::size_t untouched = 0;
  while (untouched < paintedBytes && byte[untouched] == paint) ++untouched;
  return paintedBytes - untouched;
}

std::size_t onBigStack(const std::function<void()>& work) {
  std::promise<std::size_t> used;
  auto failed =
      platform::startDetachedThread(threadStack, [&] { used.set_value(stackUsedBy(work)); });
  if (failed) {
    std::fprintf(stderr, "press_stack: %s\n", failed->text().c_str());
    std::exit(1);
  }
  return used.get_future().get();
}

class silentDeck : public deckConnection {
 public:
  status sendJSON(const boost::json::object&) override { return {}; }
};

}  // namespace

int main() {
  std::printf("%-34s %9s %16s %16s\n", "state document", "bytes", "press uses", "refresh uses");
  std::size_t worst = 0;
  for (const auto& d : testing::worstStateDocuments()) {
    testing::scriptedServer companion([&](const testing::seenRequest& r) {
      return testing::scriptedReply{r.method == "GET" ? testing::httpAnswer(200, d.body)
                                                      : testing::httpAnswer(200, "")};
    });
    silentDeck deck;
    testing::companionOverHttp http(companion.port());
    // The plugin's own tasks (the refresh after the press) get big stacks too.
    taskSettings bigStacks;
    bigStacks.startThread = [](std::function<void()> work) {
      return platform::startDetachedThread(threadStack, std::move(work));
    };
    const lineWriter quiet = [](std::string_view) {};
    plugin p(deck, http, quiet, {}, std::move(bigStacks));
    p.handle(R"({"event":"willAppear","action":"com.varek.cad.unit-status","context":"K",)"
             R"("payload":{"settings":{"status":"available"}}})");
    const auto press =
        *readEvent(R"({"event":"keyDown","action":"com.varek.cad.unit-status","context":"K"})");
    const std::size_t pressUses = onBigStack([&] { p.keyDown(press); });
    const std::size_t refreshUses = onBigStack([&] { p.refresh(); });
    p.waitForTasks();
    worst = std::max({worst, pressUses, refreshUses});
    std::printf("%-34s %9zu %12.1f KiB %12.1f KiB\n", d.name.c_str(), d.body.size(),
                static_cast<double>(pressUses) / 1024, static_cast<double>(refreshUses) / 1024);
  }
  std::printf("deepest: %.1f KiB of the %.0f KiB task stack\n", static_cast<double>(worst) / 1024,
              static_cast<double>(taskSettings::stackBytes) / 1024);
}
