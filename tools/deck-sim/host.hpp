#pragma once

// The Stream Deck side of one plugin run: a WebSocket server on loopback
// that starts the plugin the way Stream Deck does, checks its registration,
// sends it events and keeps what it shows on each key.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "grid.hpp"

namespace decksim {

struct hostOptions {
  std::vector<std::string> pluginCommand;  // the executable, maybe behind a runner such as wine
  std::string pluginUUID = "com.varek.cad.sim";
  std::string registerEvent = "registerPlugin";
  std::string pluginLog;  // file for the plugin's standard error; empty: inherit
};

class host {
 public:
  explicit host(hostOptions options);
  ~host();

  // Listens, starts the plugin and waits for its registration.
  std::optional<std::string> start(std::chrono::milliseconds timeout);

  void sendText(std::string text);
  // Starts the closing handshake.
  void close();

  // Waits until check() holds (checked whenever something arrives).
  bool waitFor(const std::function<bool()>& check, std::chrono::milliseconds timeout);

  // What the plugin has shown, read under the host's lock.
  std::map<int, keyFace> faces() const;
  keyFace face(int key) const;
  int marks(int key, const std::string& mark) const;
  std::size_t messageCount() const;
  bool connectionEnded() const;

  // Waits for the plugin process to exit; its status, or nothing on timeout.
  std::optional<int> waitForExit(std::chrono::milliseconds timeout);

 private:
  struct impl;
  std::unique_ptr<impl> impl_;
};

}  // namespace decksim
