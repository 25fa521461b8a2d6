/*
 * Serves lines, single bytes and exact-length blocks from one buffer, in which start_ to end_
 * marks the bytes received but not yet handed out. Reads drain that window first and turn to the
 * source only once it is empty, which keeps the bytes in order.
 */
#include "websocket/buffered_reader.hpp"

#include <algorithm>
#include <cstring>

namespace varek::websocket {

bufferedReader::bufferedReader(byteStream& source)
    : source_(&source), buffer_(std::make_unique<char[]>(bufferSize)) {}

status bufferedReader::fill() {
  // Drops whatever the window still held, so callers must drain it first; after a failed read it
  // stays empty.
  start_ = end_ = 0;
  auto n = source_->readSome(std::span(buffer_.get(), bufferSize));
  if (!n) return n.error();
  end_ = *n;
  return {};
}

result<std::string> bufferedReader::readLine(std::size_t limit) {
  std::string line;
  // With limit 5, "abcdefg\n" gives "abcde" and leaves "fg\n" buffered for the next read.
  while (line.size() < limit) {
    if (buffered() == 0) {
      if (auto done = fill(); !done) return std::unexpected(done.error());
    }
    const std::size_t take = std::min(buffered(), limit - line.size());
    const char* from = buffer_.get() + start_;
    const char* feed = static_cast<const char*>(std::memchr(from, '\n', take));
    const std::size_t used = feed ? static_cast<std::size_t>(feed - from) + 1 : take;
    line.append(from, used);
    start_ += used;
    if (feed) return line;
  }
  return line;
}

result<std::uint8_t> bufferedReader::readByte() {
  if (buffered() == 0) {
    if (auto done = fill(); !done) return std::unexpected(done.error());
  }
  return static_cast<std::uint8_t>(buffer_[start_++]);
}

status bufferedReader::readFull(std::span<char> out) {
  std::size_t got = 0;
  while (got < out.size()) {
    if (buffered() == 0) {
      const std::size_t want = out.size() - got;
      status read;
      // Bypassing the buffer keeps the order only because it is empty here. Shorter remainders use
      // fill(), which may also take in bytes beyond out and keep them.
      if (want >= bufferSize) {
        // Large payloads go straight to their destination rather than
        // through the buffer 4096 bytes at a time.
        auto n = source_->readSome(out.subspan(got));
        if (n) {
          got += *n;
          continue;
        }
        read = n.error();
      } else {
        read = fill();
      }
      if (!read) {
        if (read.error().isEndOfStream() && got > 0) return error("unexpected EOF");
        return read;
      }
    }
    const std::size_t take = std::min(buffered(), out.size() - got);
    std::memcpy(out.data() + got, buffer_.get() + start_, take);
    start_ += take;
    got += take;
  }
  return {};
}

}  // namespace varek::websocket
