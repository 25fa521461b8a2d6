// deck-sim: a stand-in for the Stream Deck application. It starts the plugin
// as Stream Deck does, puts keys on screen, shows their titles as a grid in
// the terminal and presses keys, interactively or from a script.

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "host.hpp"
#include "profile.hpp"
#include "script.hpp"

namespace {

using namespace decksim;
using namespace std::chrono_literals;

// Goes to standard output for --help, and to standard error with exit status 2 when an option is
// unknown or no plugin is given. A new step has to be added here, in parseScript and in
// scriptRunner::run.
constexpr std::string_view usage = R"(usage: deck-sim [options] -- PLUGIN [ARGS...]

Starts PLUGIN (with ARGS, then -port, -pluginUUID and -registerEvent) the way
Stream Deck does, serves its WebSocket on 127.0.0.1 and checks its
registration.

Without --script it puts a profile of fifteen keys with every kind of VAREK
key on screen and shows their titles as a grid whenever they change. Type a
key's number and Enter to press it; q or the end of input closes the
connection and waits for the plugin to exit.

options:
  --script FILE       run the steps in FILE instead (see below) and exit 0 when
                      all of them pass, 1 at the first that fails
  --plugin-log FILE   write the plugin's standard error to FILE (needed by
                      expect-log)
  --timeout MS        how long an expect step waits (default 5000)
  --duration SECONDS  interactive mode: close after this long, even while the
                      input stays open
  --quiet             interactive mode: print the grid only when the run ends
  --help              this text

script steps, one a line (# starts a comment):
  appear N ACTION [SETTINGS]   key N comes on screen; SETTINGS is a JSON object
  disappear N                  key N leaves the screen
  settings N [SETTINGS]        key N's settings change
  press N                      key N is pressed
  send TEXT                    any text message, as it stands
  wait MS                      pause
  expect-title N "TITLE"       key N shows TITLE (escapes \n \" \\)
  expect-ok N | expect-alert N key N got one more OK or alert mark
  expect-log "TEXT"            the plugin wrote the line TEXT on standard error
  expect-no-message MS         the plugin sends nothing for MS milliseconds
  close                        close the connection; the plugin must exit with 0
  expect-exit STATUS           the plugin exits by itself with STATUS
)";

// What main reads from the command line. An empty script selects the interactive mode, and an
// unset duration means no time limit there.
struct options {
  std::string script;
  hostOptions host;
  // Also bounds the waits for the plugin's registration and for its exit, in both modes.
  std::chrono::milliseconds timeout = 5000ms;
  std::optional<std::chrono::seconds> duration;
  bool quiet = false;
};

// Makes a title printable on one line of an error message: a newline becomes the two characters
// \n, everything else stays as it is.
std::string escaped(std::string_view s) {
  std::string out;
  for (char c : s) out += c == '\n' ? std::string("\\n") : std::string(1, c);
  return out;
}

// Builds the message for one key event by joining text. The settings go in unquoted, so they must
// be valid JSON themselves; "null" becomes a JSON null. Key 1 gets the context "key-1", and the
// coordinates are the same for every key.
std::string eventJson(std::string_view event, const key& k) {
  return R"({"event":")" + std::string(event) + R"(","action":")" + k.action + R"(","context":")" +
         contextOf(k.number) + R"(","device":"deck-sim","payload":{"settings":)" + k.settingsJson +
         R"(,"coordinates":{"column":0,"row":0}}})";
}

// Compares whole lines, so part of a longer line does not count. The file is read from the start
// on each call, and one that cannot be opened holds no lines, which lets a waiting caller try
// again.
bool logHasLine(const std::string& file, const std::string& line) {
  std::ifstream in(file);
  std::string got;
  while (std::getline(in, got))
    if (got == line) return true;
  return false;
}

// Runs parsed steps one by one against a started host. It remembers each key's action and
// settings, because later steps name a key by number alone, and how many marks the script has
// asked for so far.
class scriptRunner {
 public:
  scriptRunner(host& h, const options& o) : host_(h), options_(o) {}

  // An error message, or nothing when the step passed.
  std::optional<std::string> run(const step& s) {
    if (s.verb == "appear") {
      keys_[s.key] = key{s.key, s.action, s.text};
      host_.sendText(eventJson("willAppear", keys_[s.key]));
    } else if (s.verb == "disappear") {
      host_.sendText(eventJson("willDisappear", keyOf(s.key)));
    } else if (s.verb == "settings") {
      // The action comes from the earlier appear step and only the settings are replaced, so later
      // events for this key carry the new ones.
      keys_[s.key] = key{s.key, keyOf(s.key).action, s.text};
      host_.sendText(eventJson("didReceiveSettings", keys_[s.key]));
    } else if (s.verb == "press") {
      host_.sendText(eventJson("keyDown", keyOf(s.key)));
    } else if (s.verb == "send") {
      host_.sendText(s.text);
    } else if (s.verb == "wait") {
      std::this_thread::sleep_for(std::chrono::milliseconds(s.number));
    } else if (s.verb == "expect-title") {
      if (!host_.waitFor([&] { return host_.face(s.key).title == s.text; }, options_.timeout))
        return "key " + std::to_string(s.key) + " shows \"" + escaped(host_.face(s.key).title) +
               "\", not \"" + escaped(s.text) + "\"";
    } else if (s.verb == "expect-ok" || s.verb == "expect-alert") {
      const std::string mark = s.verb == "expect-ok" ? "OK" : "ALERT";
      // Marks add up over the run, so each step asks for one more than the last one did: the
      // second expect-ok for key 1 waits for two OK marks. A mark that came before the step counts
      // too, so a quick plugin does not fail it.
      const int wanted = ++expectedMarks_[{s.key, mark}];
      if (!host_.waitFor([&] { return host_.marks(s.key, mark) >= wanted; }, options_.timeout))
        return "key " + std::to_string(s.key) + " got " + std::to_string(host_.marks(s.key, mark)) +
               " " + mark + " marks, not " + std::to_string(wanted);
    } else if (s.verb == "expect-log") {
      // Without that option the plugin inherits standard error, and there is no file to search.
      if (options_.host.pluginLog.empty()) return "expect-log needs --plugin-log";
      if (!host_.waitFor([&] { return logHasLine(options_.host.pluginLog, s.text); },
                         options_.timeout))
        return "the plugin did not write the line \"" + escaped(s.text) + "\"";
    } else if (s.verb == "expect-no-message") {
      // Only messages that arrive during the pause count; the earlier ones are in this number
      // already.
      const auto before = host_.messageCount();
      std::this_thread::sleep_for(std::chrono::milliseconds(s.number));
      if (host_.messageCount() != before)
        return std::to_string(host_.messageCount() - before) + " messages arrived";
    } else if (s.verb == "close") {
      host_.close();
      return expectExit(0);
    } else if (s.verb == "expect-exit") {
      return expectExit(static_cast<int>(s.number));
    }
    // Steps that only send or pause end here as passed. A verb unknown to the chain above would
    // pass too, but parseScript refuses those.
    return std::nullopt;
  }

  std::vector<key> shownKeys() const {
    std::vector<key> keys;
    for (const auto& [number, k] : keys_) keys.push_back(k);
    return keys;
  }

 private:
  // A key that never appeared still gets a usable value, with an empty action and null settings,
  // so a script can send events for it.
  key keyOf(int number) {
    const auto found = keys_.find(number);
    return found == keys_.end() ? key{number, "", "null"} : found->second;
  }

  // Tells a plugin that is still running at the timeout from one that ended with the wrong status.
  std::optional<std::string> expectExit(int wanted) {
    const auto status = host_.waitForExit(options_.timeout);
    if (!status) return "the plugin did not exit in time";
    if (*status != wanted)
      return "the plugin exited with status " + std::to_string(*status) + ", not " +
             std::to_string(wanted);
    return std::nullopt;
  }

  host& host_;
  // Held by reference, as the host is, so both must outlive the runner.
  const options& options_;
  std::map<int, key> keys_;
  std::map<std::pair<int, std::string>, int> expectedMarks_;
};

int runScript(const options& o) {
  std::ifstream in(o.script);
  if (!in) {
    std::cerr << "deck-sim: cannot read " << o.script << "\n";
    return 2;
  }
  std::stringstream text;
  text << in.rdbuf();
  // The whole script is parsed before the plugin starts, so a mistake in its last line is reported
  // with status 2 and nothing has run. Status 1 is left for a failed start or step.
  const auto steps = parseScript(text.str());
  if (!steps) {
    std::cerr << "deck-sim: " << o.script << ": " << steps.error() << "\n";
    return 2;
  }
  host h(o.host);
  if (auto failed = h.start(o.timeout)) {
    std::cerr << "deck-sim: " << *failed << "\n";
    return 1;
  }
  scriptRunner runner(h, o);
  // Stops at the first failure, since later steps build on the state that earlier ones leave. The
  // message gives the script's name and line, followed by the grid as it stands.
  for (const auto& s : *steps) {
    if (auto failed = runner.run(s)) {
      std::cerr << "deck-sim: " << o.script << ":" << s.line << ": " << s.verb << ": " << *failed
                << "\n"
                << renderGrid(runner.shownKeys(), h.faces(), 5);
      return 1;
    }
  }
  std::cout << "deck-sim: " << steps->size() << " steps passed\n";
  return 0;
}

int runInteractive(const options& o) {
  host h(o.host);
  const auto keys = defaultProfile();
  const bool terminal = isatty(STDOUT_FILENO);
  // The last frame printed, which draw compares with the new one.
  std::string shown;
  // Titles arrive one key at a time and most refreshes change nothing, so
  // the grid is drawn at most ten times a second and only when it changed.
  auto draw = [&](bool always) {
    const std::string frame = renderGrid(keys, h.faces(), 5);
    if (frame == shown && !always) return;
    shown = frame;
    // On a terminal the escape codes move the cursor home and clear the screen, so the grid is
    // redrawn in place. Output to a file or pipe goes without them.
    std::cout << (terminal ? "\x1b[H\x1b[2J" : "") << frame
              << "press a key: type its number and Enter; q quits\n"
              << std::flush;
  };
  if (auto failed = h.start(o.timeout)) {
    std::cerr << "deck-sim: " << *failed << "\n";
    return 1;
  }
  // Sent only after start has succeeded, when the plugin has registered.
  for (const auto& k : keys) h.sendText(eventJson("willAppear", k));

  // Set by one of the threads below and read by the loop in this one, hence atomic.
  std::atomic<bool> done = false;
  if (o.duration) {
    std::thread([&done, d = *o.duration] {
      std::this_thread::sleep_for(d);
      done = true;
    }).detach();
  }
  // Input is read on a thread of its own so that --duration can end the run
  // while nobody types.
  std::thread([&] {
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line == "q") break;
      // Text that is not a number gives 0, which no key in the profile has, so it presses nothing.
      const int number = std::atoi(line.c_str());
      for (const auto& k : keys)
        if (k.number == number) h.sendText(eventJson("keyDown", k));
    }
    if (!o.duration) done = true;
  }).detach();
  while (!done) {
    if (!o.quiet) draw(false);
    std::this_thread::sleep_for(100ms);
  }

  h.close();
  const auto status = h.waitForExit(o.timeout);
  // Drawn once the wait for the exit is over, so the last frame includes what the plugin showed
  // while closing. With --quiet it is the only one.
  draw(true);
  std::cout << "the plugin exited with status " << (status ? std::to_string(*status) : "?") << "\n";
  std::cout.flush();
  // The input thread may still be blocked in getline and refers to locals of this function, so the
  // process ends here without returning or running destructors. That skips the flushing of streams
  // too, which is why cout is flushed first. A timeout leaves status empty, which is not equal to
  // 0 and gives 1.
  std::_Exit(status == 0 ? 0 : 1);
}

}  // namespace

int main(int argc, char** argv) {
  options o;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Takes the argument after the current option and moves i onto it, so the loop does not read
    // it as an option.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::cerr << "deck-sim: " << arg << " needs a value\n";
        std::exit(2);
      }
      return argv[++i];
    };
    // Everything after this belongs to the plugin, even words that look like options of deck-sim.
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg == "--help") {
      std::cout << usage;
      return 0;
    }
    if (arg == "--script")
      o.script = value();
    else if (arg == "--plugin-log")
      o.host.pluginLog = value();
    else if (arg == "--timeout")
      o.timeout = std::chrono::milliseconds(std::stol(value()));
    else if (arg == "--duration")
      o.duration = std::chrono::seconds(std::stol(value()));
    else if (arg == "--quiet")
      o.quiet = true;
    else {
      std::cerr << "deck-sim: unknown option " << arg << "\n" << usage;
      return 2;
    }
  }
  for (; i < argc; ++i) o.host.pluginCommand.emplace_back(argv[i]);
  if (o.host.pluginCommand.empty()) {
    std::cerr << usage;
    return 2;
  }
  return o.script.empty() ? runInteractive(o) : runScript(o);
}
