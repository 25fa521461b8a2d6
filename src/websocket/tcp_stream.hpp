#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "error/error.hpp"
#include "websocket/byte_stream.hpp"
#include "websocket/connect.hpp"

namespace varek::websocket {

// A TCP connection to 127.0.0.1 at portText, made within limit. Errors carry
// the platform's wording.
result<std::unique_ptr<byteStream>> connectLoopback(std::string_view portText,
                                                    std::chrono::milliseconds limit);

}  // namespace varek::websocket
