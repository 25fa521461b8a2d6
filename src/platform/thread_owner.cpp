/*
 * Reports a call made off its owning thread, naming the place passed in, before std::abort() ends
 * the process without running destructors.
 */
#include "platform/thread_owner.hpp"

#include <cstdlib>
#include <string>

#include "platform/output.hpp"

namespace varek::platform {

void threadContractBroken(std::source_location at) {
  writeLine(stream::standardError, std::string(at.file_name()) + ":" + std::to_string(at.line()) +
                                       ": " + at.function_name() +
                                       ": called off the thread it belongs to");
  std::abort();
}

}  // namespace varek::platform
