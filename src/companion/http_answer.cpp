/*
 * Turns raw connection bytes into one answer through a pull loop: proceed() runs rounds of parsing
 * over the shared buffer until the answer is settled or more bytes are needed. Each round ends
 * with a parser outcome, and whatever body bytes it produced go on to the sink, cut at the read
 * limit. Interim heads are dropped and parsing restarts on the bytes left behind.
 */
#include "companion/http_answer.hpp"

#include <algorithm>
#include <utility>

namespace varek::companion {

namespace http = boost::beast::http;
using errorCode = boost::system::error_code;

answerReader::answerReader(const callContext& call, std::size_t readLimit, answerSink& sink)
    : call_(call),
      readLimit_(readLimit),
      sink_(sink),
      onChunk_([this](std::uint64_t, boost::beast::string_view, errorCode&) { sawChunk_ = true; }) {
  freshParser();
}

void answerReader::freshParser() {
  parser_.emplace();
  // Interim heads use up the same allowance: after 8000 bytes of them, the next head may take 192
  // of the 8192.
  parser_->header_limit(
      static_cast<std::uint32_t>(headerLimit - std::min(headBytes_, headerLimit)));
  parser_->body_limit(boost::none);  // the read limit cuts the body, it does not fail it
  parser_->on_chunk_header(onChunk_);
  sawChunk_ = false;
}

std::optional<errorCode> answerReader::round(const errorCode* read) {
  bool parse = true;
  if (!roundOpen_) {
    roundOpen_ = true;
    roomGiven_ = false;
    parse = buffer_.size() > 0;
  } else if (read) {
    // The stream's end can complete a body that has no stated length; put_eof() decides whether it
    // does or the message is cut short.
    if (*read == boost::asio::error::eof) {
      roundOpen_ = false;
      if (!parser_->got_some()) return http::error::end_of_stream;
      errorCode ec;
      parser_->put_eof(ec);
      return ec;
    }
    if (*read) {
      roundOpen_ = false;
      return *read;
    }
  }
  if (parse && !lastChunkAndOneByte(*parser_, sawChunk_, buffer_)) {
    giveRoom();
    errorCode ec;
    const std::size_t parsed = parser_->put(buffer_.data(), ec);
    buffer_.consume(parsed);
    if (!headerDone_) headBytes_ += parsed;
    if (ec != http::error::need_more) {
      roundOpen_ = false;
      return ec;
    }
  }
  return std::nullopt;
}

void answerReader::giveRoom() {
  // Several reads may feed one round, so resetting the piece here would lose bytes already in it.
  if (roomGiven_) return;
  if (piece_.empty()) piece_.resize(pieceBytes);
  parser_->get().body().data = piece_.data();
  parser_->get().body().size = piece_.size();
  roomGiven_ = true;
}

std::string_view answerReader::arrived() const {
  if (!roomGiven_) return {};
  // The parser counts size down as it writes: 4096 less 4000 left means 96 arrived.
  return {piece_.data(), piece_.size() - parser_->get().body().size};
}

bool answerReader::consume(std::string_view arrived) {
  const auto kept = arrived.substr(0, readLimit_ - taken_);
  taken_ += kept.size();
  return kept.empty() || sink_.consume(kept);
}

result<answer> answerReader::finish() {
  got_.connectionReusable =
      got_.bodyRead && parser_->is_done() && parser_->keep_alive() && buffer_.size() == 0;
  return std::move(got_);
}

std::optional<result<answer>> answerReader::proceed(const errorCode* read) {
  for (;;) {
    auto ended = round(read);
    if (!ended) return std::nullopt;
    read = nullptr;
    // A full piece is no failure; the next round offers it afresh.
    const errorCode failure = *ended == http::error::need_buffer ? errorCode{} : *ended;
    const std::string_view arrived = this->arrived();
    if (!headerDone_) {
      if (failure) return call_.failed(failure);
      if (!parser_->is_header_done()) continue;
      const int code = static_cast<int>(parser_->get().result_int());
      if (isInterim(code)) {
        freshParser();
        continue;
      }
      headerDone_ = true;
      got_.code = code;
      wanted_ = sink_.wantBody(got_.code) && consume(arrived);
    } else {
      const bool more = consume(arrived);
      if (failure) {
        // The status is already known, so a failure now spoils only the body, not the call.
        got_.bodyRead = call_.failed(failure).error();
        return finish();
      }
      wanted_ = more;
    }
    if (!wanted_ || parser_->is_done() || taken_ >= readLimit_) return finish();
  }
}

}  // namespace varek::companion
