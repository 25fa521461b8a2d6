#pragma once

// A process started for a test or a bench (Linux only): its standard input
// on the null device, its standard output and standard error where the
// caller says.

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace varek::support {

// Starts command (looked up on PATH) with the caller's environment, to
// which environment adds or replaces variables; output and errors go to
// the files named, truncated first ("/dev/null" to drop them). Throws
// std::runtime_error when it cannot start.
pid_t spawnProcess(const std::vector<std::string>& command,
                   const std::map<std::string, std::string>& environment,
                   const std::string& outputFile, const std::string& errorFile);

// A file of one's own under /tmp, made empty, for a process's output; the
// pattern ends in "XXXXXX", as for mkstemp.
std::string temporaryFile(std::string pattern);

}  // namespace varek::support
