#pragma once

// The cheapest client of the companion the bench can be: one connection
// kept for every request, the answer read by its Content-Length and not
// looked at further. What a GET and a POST cost through it is as near to
// the companion's own time as a client can see.

#include <string>
#include <string_view>

namespace varek::bench {

class keptAliveClient {
 public:
  explicit keptAliveClient(int port);
  ~keptAliveClient();
  keptAliveClient(const keptAliveClient&) = delete;
  keptAliveClient& operator=(const keptAliveClient&) = delete;

  // The answer's status; -1 when the connection failed.
  int call(std::string_view method, std::string_view path, std::string_view body = {});

 private:
  int fd_ = -1;
  std::string in_;
};

}  // namespace varek::bench
