#pragma once

// An HTTP server that nobody here wrote, run as a process of its own in the
// companion's place: started, waited for until it accepts connections on
// its port, and stopped at the end. What it prints goes to a file that the
// test reads.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "error/error.hpp"

namespace varek::interop {

class serverProcess {
 public:
  // Starts command and waits until 127.0.0.1:port accepts a connection,
  // for at most limit; the error says why it did not, with what the
  // server printed.
  static result<std::unique_ptr<serverProcess>> start(const std::vector<std::string>& command,
                                                      std::uint16_t port,
                                                      std::chrono::milliseconds limit);
  // Ends it: SIGTERM, and SIGKILL when it has not ended within 5 s.
  ~serverProcess();
  serverProcess(const serverProcess&) = delete;
  serverProcess& operator=(const serverProcess&) = delete;

  // What it wrote on standard output and standard error so far.
  std::string output() const;

 private:
  serverProcess() = default;
  pid_t pid_ = -1;
  std::string outputFile_;
};

}  // namespace varek::interop
