#pragma once

// A list of steps for the simulated Stream Deck, one a line:
//
//   appear N ACTION [SETTINGS]   key N comes on screen (SETTINGS: a JSON object)
//   disappear N                  key N leaves the screen
//   settings N [SETTINGS]        key N's settings change
//   press N                      key N is pressed
//   send TEXT                    any text message, as it stands
//   wait MS                      pause
//   expect-title N "TITLE"       key N shows exactly TITLE (escapes: \n \" \\), in time
//   expect-ok N / expect-alert N key N got one more OK / alert mark, in time
//   expect-log "TEXT"            the plugin wrote the line TEXT on standard error, in time
//   expect-no-message MS         nothing arrives from the plugin for MS milliseconds
//   close                        the host closes the connection; the plugin must exit with 0
//   expect-exit STATUS           the plugin exits by itself with STATUS, in time
//
// Blank lines and lines starting with # are skipped.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace decksim {

struct step {
  std::string verb;
  int key = 0;
  long number = 0;     // wait and expect-no-message: milliseconds; expect-exit: status
  std::string action;  // appear
  std::string text;    // settings JSON, expected title or log line, or message to send
  int line = 0;
};

std::expected<std::vector<step>, std::string> parseScript(std::string_view script);

}  // namespace decksim
