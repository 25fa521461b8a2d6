/*
 * Ties a folder's life to an object: made in the constructor, removed in the destructor.
 */
#include "temporary_folder.hpp"

#include <stdlib.h>

#include <stdexcept>

namespace varek::support {

temporaryFolder::temporaryFolder(std::string pattern) {
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder like " + pattern);
  path_ = pattern;
}

temporaryFolder::~temporaryFolder() {
  // With an error code, a failed removal does not throw out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace varek::support
