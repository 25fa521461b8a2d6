#include "companion/first_value_memo.hpp"

#include <algorithm>
#include <utility>

namespace varek::companion {

std::shared_ptr<const firstValueMemo::readBody> firstValueMemo::lastFor(
    std::string_view path) const {
  std::lock_guard lock(mu_);
  if (!last_ || last_->path != path) return nullptr;
  return last_;
}

void firstValueMemo::keep(std::shared_ptr<const readBody> body) {
  std::lock_guard lock(mu_);
  last_ = std::move(body);
}

memoedReader::memoedReader(firstValueMemo* memo, std::string_view path) : memo_(memo), path_(path) {
  if (memo_) last_ = memo_->lastFor(path_);
  following_ = last_ != nullptr;
  if (!following_) reader_.emplace();
}

bool memoedReader::repeated() const {
  return following_ && matched_ == last_->bytes.size();
}

bool memoedReader::feed(std::string_view piece) {
  if (following_) {
    const std::string_view rest = std::string_view(last_->bytes).substr(matched_);
    const std::size_t common = std::min(rest.size(), piece.size());
    if (rest.substr(0, common) == piece.substr(0, common)) {
      // The kept bytes held the whole value, so whatever follows them is
      // not looked at, as the parser would not look at it.
      matched_ += common;
      if (repeated()) return true;
      remember(piece);
      return false;
    }
    stopFollowing();
  }
  remember(piece);
  return reader_->feed(piece);
}

void memoedReader::remember(std::string_view piece) {
  if (tooLarge_) return;
  if (bytes_.size() + piece.size() > firstValueMemo::maxBytes) {
    tooLarge_ = true;
    std::string().swap(bytes_);
    return;
  }
  bytes_.append(piece);
}

void memoedReader::stopFollowing() {
  following_ = false;
  reader_.emplace();
  // While it followed, the body so far was the kept bytes' beginning.
  if (!bytes_.empty()) reader_->feed(bytes_);
}

bool memoedReader::complete() {
  if (repeated()) return true;
  if (!reader_) stopFollowing();
  return reader_->complete();
}

result<const boost::json::value*> memoedReader::finish() {
  if (repeated()) return &last_->value;
  const bool completeBeforeTheEnd = complete();
  auto value = reader_->finish();
  if (!value) return std::unexpected(std::move(value.error()));
  // A value that only the body's end completed, such as a number, is not
  // kept: a longer body with the same beginning would go on with it.
  if (!memo_ || !completeBeforeTheEnd || tooLarge_) {
    own_ = std::move(*value);
    return &own_;
  }
  kept_ = std::make_shared<const firstValueMemo::readBody>(
      firstValueMemo::readBody{path_, std::move(bytes_), std::move(*value)});
  memo_->keep(kept_);
  return &kept_->value;
}

}  // namespace varek::companion
