#pragma once

// The stand-in companion installed where the plugin looks for it, under a
// LOCALAPPDATA whose path has a space and a user name beyond ASCII, as on a
// real Windows profile.
//
// Under Wine the plugin sees the Wine user's own LOCALAPPDATA whatever we
// pass, so that run names the folder (VAREK_E2E_LOCALAPPDATA, as a Linux
// path) and a Windows stand-in to copy there (VAREK_E2E_COMPANION); the test
// then adds and removes only its own files.

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "installed_stand_in.hpp"
#include "temporary_folder.hpp"

namespace varek::e2e {

struct installedCompanion {
  std::optional<support::temporaryFolder> ownFolder;  // none under Wine
  std::optional<support::installedStandIn> standIn;
  std::map<std::string, std::string> environment;  // what the plugin is started with

  installedCompanion() {
    const char* given = std::getenv("VAREK_E2E_LOCALAPPDATA");
    const char* windowsStandIn = std::getenv("VAREK_E2E_COMPANION");
    if (given && *given && windowsStandIn && *windowsStandIn) {
      standIn.emplace(given, windowsStandIn);
    } else {
      ownFolder.emplace("/tmp/varek e2e XXXXXX");
      const auto localAppData = ownFolder->path() / "Users" / "Zoë Ñúñez" / "AppData" / "Local";
      standIn.emplace(localAppData);
      environment["LOCALAPPDATA"] = localAppData.string();
    }
  }

  // The arguments of each start.
  std::vector<std::vector<std::string>> starts() const {
    std::vector<std::vector<std::string>> arguments;
    for (const auto& start : standIn->starts()) arguments.push_back(start.arguments);
    return arguments;
  }
};

}  // namespace varek::e2e
