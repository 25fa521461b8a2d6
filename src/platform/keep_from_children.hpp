#pragma once

// For the test peers and the simulator, which start other processes (the
// plugin under test) beside their listening sockets.

#ifdef _WIN32
#include <windows.h>
#include <winsock2.h>
#else
#include <fcntl.h>
#endif

namespace varek::platform {

// Children that the process starts must not inherit the socket: a
// listening socket kept open by a child, or by a process that it starts in
// turn and that outlives it (Wine's server), holds the port long after its
// owner is gone.
template <class Socket>
void keepFromChildren(Socket& socket) {
#ifdef _WIN32
  const SOCKET handle = socket.native_handle();
  SetHandleInformation(reinterpret_cast<HANDLE>(handle), HANDLE_FLAG_INHERIT, 0);
#else
  const int fd = socket.native_handle();
  ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
#endif
}

}  // namespace varek::platform
