/*
 * Holds a body back from the parser while it matches the last one kept for its path. At the first
 * difference the held bytes are replayed into a new parser. A body parsed successfully and within
 * maxBytes replaces the memo's single entry, whatever path that was for.
 */
#include "companion/first_value_memo.hpp"

#include <utility>

namespace varek::companion {

std::shared_ptr<const firstValueMemo::readBody> firstValueMemo::lastFor(
    std::string_view path) const {
  platform::lockGuard lock(mu_);
  if (!last_ || last_->path != path) return nullptr;
  return last_;
}

void firstValueMemo::keep(std::shared_ptr<const readBody> body) {
  platform::lockGuard lock(mu_);
  last_ = std::move(body);
}

memoedReader::memoedReader(firstValueMemo* memo, std::string_view path) : memo_(memo), path_(path) {
  if (memo_) last_ = memo_->lastFor(path_);
  if (!last_) reader_.emplace();
}

bool memoedReader::feed(std::string_view piece) {
  if (!reader_) {
    // The whole body has to be seen before it can equal the last one.
    const bool sameSoFar = bytes_.size() + piece.size() <= last_->bytes.size() &&
                           last_->bytes.compare(bytes_.size(), piece.size(), piece) == 0;
    if (sameSoFar) {
      bytes_.append(piece);
      // Even with the first value complete, one more byte would make the body differ.
      return false;
    }
    parse();
  }
  remember(piece);
  return reader_->feed(piece);
}

void memoedReader::parse() {
  reader_.emplace();
  if (!bytes_.empty()) reader_->feed(bytes_);
}

void memoedReader::remember(std::string_view piece) {
  if (!memo_ || tooLarge_) return;
  if (bytes_.size() + piece.size() > firstValueMemo::maxBytes) {
    // Stays set: with bytes_ emptied, a later short piece would otherwise fit and be kept without
    // its start.
    tooLarge_ = true;
    std::string().swap(bytes_);
    return;
  }
  bytes_.append(piece);
}

bool memoedReader::complete() {
  if (!reader_) parse();
  return reader_->complete();
}

result<const boost::json::value*> memoedReader::finish() {
  // Held bytes already match as a prefix, so equal sizes mean equal bodies; 7 bytes against 8 are
  // parsed.
  if (!reader_ && bytes_.size() == last_->bytes.size()) return &last_->value;
  if (!reader_) parse();
  auto value = reader_->finish();
  if (!value) return std::unexpected(std::move(value.error()));
  if (!memo_ || tooLarge_) {
    own_ = std::move(*value);
    return &own_;
  }
  // Sharing ownership keeps the returned pointer valid when another call replaces the memo's
  // entry.
  kept_ = std::make_shared<const firstValueMemo::readBody>(
      firstValueMemo::readBody{path_, std::move(bytes_), std::move(*value)});
  memo_->keep(kept_);
  return &kept_->value;
}

}  // namespace varek::companion
