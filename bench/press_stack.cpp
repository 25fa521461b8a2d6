// How deep in its stack the program's loop goes for a key press and a
// refresh, each against a companion that answers with the worst state
// documents allowed (nested as deep as the reader takes, up to the 2 MiB
// read limit) and with ordinary ones. The work, from reading the answer to
// the marks and titles, runs here on a thread with a large stack whose
// lower part is painted first; what is no longer paint afterwards is what
// the work used. The loop runs on the main thread, whose stack is the
// system's default: the smallest of them, the 1 MiB that Windows programs
// commonly reserve, must hold the worst of these with room to spare.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <future>
#include <string>

#include "companion/answers.hpp"
#include "companion/client.hpp"
#include "companion/contract.hpp"
#include "companion/http_answer.hpp"
#include "platform/thread.hpp"
#include "plugin/plugin.hpp"
#include "read_answer.hpp"
#include "scripted_server.hpp"
#include "worst_state.hpp"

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
  auto thread =
      platform::joinableThread::start(threadStack, [&] { used.set_value(stackUsedBy(work)); });
  if (!thread) {
    std::fprintf(stderr, "press_stack: %s\n", thread.error().text().c_str());
    std::exit(1);
  }
  return used.get_future().get();
}

class silentDeck : public deckConnection {
 public:
  void send(std::vector<deckMessage>, failureHandler) override {}
};

// The companion's answer, read from memory on the caller's thread by the
// road the I/O thread takes, so that the caller's stack holds all of it.
class memoryConnection {
 public:
  explicit memoryConnection(std::string_view bytes) : bytes_(bytes) {}
  boost::system::error_code readSome(boost::beast::flat_buffer& buffer) {
    if (bytes_.empty()) return boost::asio::error::eof;
    const std::size_t n = std::min(
        {bytes_.size(), companion::answerReader::readBytes, buffer.max_size() - buffer.size()});
    std::memcpy(buffer.prepare(n).data(), bytes_.data(), n);
    buffer.commit(n);
    bytes_.remove_prefix(n);
    return {};
  }

 private:
  std::string_view bytes_;
};

// Each call is answered at once, on the caller's thread, by the transport
// that reads from memory.
class companionInMemory : public companionLink {
 public:
  explicit companionInMemory(std::string stateBody)
      : state_(testing::httpAnswer(200, stateBody)), ok_(testing::httpAnswer(200, "")) {}
  void fetchStateThen(stateHandler done) override {
    companion::getStateThen(from(state_), companion::statePath, std::move(done));
  }
  void postActionThen(const actionRequest& request, statusHandler done) override {
    companion::postAnswerThen(from(ok_), companion::actionsPath, *json::encode(request),
                              std::move(done));
  }
  void heartbeatThen(std::function<void()> done) override { done(); }
  // The refresh after a press is measured on its own.
  status after(std::chrono::milliseconds, std::function<void()>) override {
    return error("no timers here");
  }
  void tryStartCompanion() override {}

 private:
  static companion::asyncTransport from(const std::string& bytes) {
    return [&bytes](const companion::httpRequest& request, companion::answerSink& sink,
                    companion::answerHandler done) {
      memoryConnection connection(bytes);
      const companion::callContext call{companion::host, companion::port, request,
                                        companion::stateDeadline};
      done(testing::readAnswer(connection, call, companion::answerReadLimit, sink));
    };
  }
  std::string state_;
  std::string ok_;
};

}  // namespace

int main() {
  std::printf("%-34s %9s %16s %16s\n", "state document", "bytes", "press uses", "refresh uses");
  std::size_t worst = 0;
  for (const auto& d : testing::worstStateDocuments()) {
    silentDeck deck;
    companionInMemory http(d.body);
    const lineWriter quiet = [](std::string_view) {};
    plugin p(deck, http, quiet);
    p.handle(R"({"event":"willAppear","action":"com.varek.cad.unit-status","context":"K",)"
             R"("payload":{"settings":{"status":"available"}}})");
    const auto press =
        *readEvent(R"({"event":"keyDown","action":"com.varek.cad.unit-status","context":"K"})");
    const std::size_t pressUses = onBigStack([&] { p.keyDown(press); });
    const std::size_t refreshUses = onBigStack([&] { p.refreshThen(); });
    worst = std::max({worst, pressUses, refreshUses});
    std::printf("%-34s %9zu %12.1f KiB %12.1f KiB\n", d.name.c_str(), d.body.size(),
                static_cast<double>(pressUses) / 1024, static_cast<double>(refreshUses) / 1024);
  }
  std::printf("deepest: %.1f KiB of a 1024 KiB stack\n", static_cast<double>(worst) / 1024);
}
