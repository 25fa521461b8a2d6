#pragma once

// The stand-in companion installed where the plugin's launcher looks for
// the companion, <LOCALAPPDATA>/VAREK Companion/VAREKCompanion.exe, and
// the starts it has recorded there.

#include <filesystem>
#include <vector>

#include "stand_in_record.hpp"

namespace varek::support {

// The stand-in of this build.
std::filesystem::path builtStandIn();

class installedStandIn {
 public:
  // Copies standIn there, making the folders it needs.
  explicit installedStandIn(std::filesystem::path localAppData,
                            const std::filesystem::path& standIn = builtStandIn());
  // Removes the "VAREK Companion" folder, record and all; a stand-in still
  // running may keep it on Windows, where that harms nothing.
  ~installedStandIn();
  installedStandIn(const installedStandIn&) = delete;
  installedStandIn& operator=(const installedStandIn&) = delete;

  const std::filesystem::path& localAppData() const { return localAppData_; }
  std::filesystem::path executable() const;
  std::filesystem::path record() const;
  std::vector<standInStart> starts() const;

 private:
  std::filesystem::path localAppData_;
};

}  // namespace varek::support
