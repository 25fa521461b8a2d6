#include "installed_stand_in.hpp"

#include <fstream>
#include <iterator>
#include <string>

namespace varek::support {

namespace fs = std::filesystem;

fs::path builtStandIn() {
  std::string path = VAREK_STAND_IN_COMPANION;
#ifdef _WIN32
  if (!path.empty() && path.front() == '/') path = "Z:" + path;  // the host's files under Wine
#endif
  return fs::path(path);
}

installedStandIn::installedStandIn(fs::path localAppData, const fs::path& standIn)
    : localAppData_(std::move(localAppData)) {
  fs::create_directories(executable().parent_path());
  fs::copy_file(standIn, executable(), fs::copy_options::overwrite_existing);
  // Adds the owner's rights to those copied, so the file can be run whatever mode its source had.
  fs::permissions(executable(), fs::perms::owner_all, fs::perm_options::add);
}

installedStandIn::~installedStandIn() {
  // With an error code remove_all does not throw on a failed removal, which would end the program
  // from a destructor.
  std::error_code ignored;
  fs::remove_all(executable().parent_path(), ignored);
}

fs::path installedStandIn::executable() const {
  return localAppData_ / "VAREK Companion" / "VAREKCompanion.exe";
}

fs::path installedStandIn::record() const {
  fs::path record = executable();
  // Appended to the whole name, giving VAREKCompanion.exe.record.
  record += ".record";
  return record;
}

std::vector<standInStart> installedStandIn::starts() const {
  std::ifstream in(record(), std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return parseStarts(text);
}

}  // namespace varek::support
