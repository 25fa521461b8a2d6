#pragma once

// The masking key of each frame the client writes, drawn from the system's
// secure source as the frame is made: a key that the host, or a page in a
// browser beside it, could foresee would let it choose the bytes on the
// wire (RFC 6455, 10.3).

#include <cstddef>
#include <span>

#include "error/error.hpp"
#include "websocket/frame.hpp"

namespace varek::websocket {

using randomSource = status (*)(std::span<std::byte>);

// A key that random has just given; when random fails there is no key,
// and the frame must not be written.
result<maskKey> drawMaskKey(randomSource random);

}  // namespace varek::websocket
