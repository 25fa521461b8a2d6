#pragma once

// A folder of one's own, made under a name no one else has and removed
// with all it holds at the end (Linux only).

#include <filesystem>
#include <string>

namespace varek::support {

class temporaryFolder {
 public:
  // pattern ends in "XXXXXX", which becomes the unique part, as for
  // mkdtemp: "/tmp/varek e2e XXXXXX". Throws std::runtime_error when it
  // cannot be made.
  explicit temporaryFolder(std::string pattern);
  ~temporaryFolder();
  temporaryFolder(const temporaryFolder&) = delete;
  temporaryFolder& operator=(const temporaryFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace varek::support
