/*
 * Copies argv[0] up to argv[argc - 1], leaving out the closing null pointer.
 */
#include "platform/arguments.hpp"

namespace varek::platform {

std::vector<std::string> commandLine(int argc, char** argv) {
  return {argv, argv + argc};
}

}  // namespace varek::platform
