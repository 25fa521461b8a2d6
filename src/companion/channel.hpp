#pragma once

// One connection to the companion, made on the I/O loop's context and used
// on its thread only. Owned by the call that uses it, or by the pool
// between calls.

#include <chrono>
#include <cstddef>

#include <boost/asio/basic_stream_socket.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace varek::companion {

// A concrete executor keeps the instantiated code (and the build) small.
using socketType =
    boost::asio::basic_stream_socket<boost::asio::ip::tcp, boost::asio::io_context::executor_type>;

struct channel {
  explicit channel(boost::asio::io_context& context) : socket(context.get_executor()) {}
  void close() {
    boost::system::error_code ignored;
    socket.close(ignored);
  }
  socketType socket;
  std::chrono::steady_clock::time_point idleSince;
  // Names the watch kept on it while it is idle (connectionPool::keep), so
  // that a watch that ended late finds only its own stay in the pool.
  std::size_t watch = 0;
};

}  // namespace varek::companion
