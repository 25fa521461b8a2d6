#pragma once

// The connection to Stream Deck once its handshake is done, on the
// program's event loop: frames are read as they come and whole text
// messages handed on, pings and the close frame answered; frames to write
// wait in order and leave one write at a time. Nothing here ever waits for
// the host, so a host that stops reading holds up nothing else on the loop.
//
// Every function runs on the loop's thread, as every handler is told there.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "error/error.hpp"
#include "websocket/frame.hpp"
#include "websocket/mask_keys.hpp"
#include "websocket/message_reader.hpp"

namespace varek::websocket {

class deckSocket : public std::enable_shared_from_this<deckSocket> {
 public:
  using tcp = boost::asio::ip::tcp;
  using messageHandler = std::function<void(std::string message)>;
  // The connection is over: the host closed it (the end-of-stream error,
  // also after a close frame was answered) or a read or a write failed.
  // Told before the writes still waiting are told they failed, so that a
  // program that ends here is not held up by a line for each of them.
  using endHandler = std::function<void(const error& why)>;
  // The outcome of each frame of a write.
  using writtenHandler = std::function<void(std::vector<status>)>;

  // How long the answer to a close frame may take before the connection
  // ends all the same: a host that stops reading never takes it.
  static constexpr std::chrono::milliseconds closeAnswerLimit{1000};

  // received: what the host sent after its handshake answer and came with
  // it, the start of the frames.
  static std::shared_ptr<deckSocket> over(tcp::socket socket, randomSource random,
                                          std::string_view received = {});

  // Starts reading; each handler is told on the loop, onEnd once, and
  // never from within start itself.
  void start(messageHandler onMessage, endHandler onEnd);

  // A text frame for each payload, all in one write once those given before
  // are out: they leave in order with no other frame between them. A
  // payload too large for a frame fails alone; when the write fails, every
  // frame in it fails. done is told once the write is over, or at once when
  // the connection has ended; after the close frame's answer, once it has.
  void write(std::vector<std::string> payloads, writtenHandler done);

  // Ends the connection at once: nothing more is read or written, what
  // waits fails, and onEnd is not told.
  void close();

 private:
  struct pending {
    std::string bytes;
    std::vector<status> outcomes;
    writtenHandler done;
    bool answer = false;  // to a ping or the close frame
  };

  deckSocket(tcp::socket socket, randomSource random);
  void readMore();
  void handleReceived();
  void readSome(const boost::system::error_code& ec, std::size_t got);
  // Acts on what the bytes read so far hold; false once the reading is over.
  bool handleIncoming();
  void answer(std::uint8_t opcode, const std::string& payload);
  void answerClose(const std::string& payload);
  void writeNext();
  void written(const boost::system::error_code& ec);
  void end(const error& why);
  // Nothing more is read or written; what waits is told later, by failAll.
  void shut();
  // Tells p's handler, once: its outcomes, failed with why when given.
  static void tell(pending& p, const error* why);
  // Takes what waits behind the write under way out of the queue, untold.
  void abandonWaiting();
  // Tells every write not yet told that it failed: abandoned, waiting and
  // the one under way.
  void failAll();

  tcp::socket socket_;
  randomSource random_;
  boost::asio::steady_timer closeTimer_;
  messageReader reader_;
  std::vector<char> readBuffer_;
  std::deque<pending> waiting_;    // the front is being written while writing_
  std::deque<pending> abandoned_;  // behind the close frame's answer, never to go
  bool writing_ = false;
  bool closing_ = false;  // the close frame is answered: nothing more goes
  bool ended_ = false;
  messageHandler onMessage_;
  endHandler onEnd_;
};

}  // namespace varek::websocket
