#pragma once

#include <expected>
#include <string>
#include <utility>

namespace varek {

// One line of text describing what failed. The end-of-stream error is a
// distinct value: callers ask isEndOfStream() and never compare its text.
class error {
 public:
  explicit error(std::string text) : text_(std::move(text)) {}

  static error endOfStream() { return error("EOF", true); }

  const std::string& text() const { return text_; }
  bool isEndOfStream() const { return endOfStream_; }

 private:
  error(std::string text, bool endOfStream) : text_(std::move(text)), endOfStream_(endOfStream) {}

  std::string text_;
  bool endOfStream_ = false;
};

// The outcome of an operation that yields nothing but may fail. It reads
// as a result<T> does: true when the operation succeeded, and error() says
// why it did not. An error converts to a failed status, so that
// `return error("...")` says what it does. (Inside the class, error() is
// the base's accessor, so the type is spelled in full there.)
class [[nodiscard]] status : public std::expected<void, error> {
 public:
  using base = std::expected<void, ::varek::error>;
  using base::base;
  status() = default;
  status(::varek::error why) : base(std::unexpect, std::move(why)) {}
  status(base other) : base(std::move(other)) {}
};

template <class T>
using result = std::expected<T, error>;

inline std::unexpected<error> fail(std::string text) {
  return std::unexpected(error(std::move(text)));
}

}  // namespace varek
