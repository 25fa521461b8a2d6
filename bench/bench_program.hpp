#pragma once

// A program the soak bench measures, started as Stream Deck starts a
// plugin.

#include <memory>
#include <string>

#include "plugin_process.hpp"

namespace varek::bench {

struct benchProgram {
  std::string name;
  // Empty: the plugin, as the end-to-end tests find it.
  std::string executable;
};

std::unique_ptr<support::pluginProcess> launch(const benchProgram& program, const std::string& port,
                                               const std::string& uuid, const std::string& event);

}  // namespace varek::bench
