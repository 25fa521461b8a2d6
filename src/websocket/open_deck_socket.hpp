#pragma once

// Opening the Stream Deck connection on the program's event loop. The
// socket is made on that loop from the start: a Windows socket belongs to
// the completion port of the context it was made on and cannot move to
// another.

#include <memory>
#include <string_view>

#include <boost/asio/io_context.hpp>

#include "error/error.hpp"
#include "websocket/connect.hpp"
#include "websocket/deck_socket.hpp"

namespace varek::websocket {

// Connects to 127.0.0.1 at portText and performs the opening handshake on
// io, which the caller has not started yet: this runs io itself until the
// handshake is over (connect within options.connectLimit, the response
// head within options.handshakeLimit), then returns with nothing pending
// on io. Every failure closes the socket before returning. Bytes the host
// sent after the response head are the start of the frames and are kept
// for the reader.
result<std::shared_ptr<deckSocket>> openDeckSocket(boost::asio::io_context& io,
                                                   std::string_view portText,
                                                   const wsOptions& options = {});

}  // namespace varek::websocket
