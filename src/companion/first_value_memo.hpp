#pragma once

// A companion asked for its state every second mostly answers with the
// very bytes it sent the last time. The memo keeps the last body read for
// a path with the value read from it, so that a body equal to it byte for
// byte gives that value again without being parsed.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/json/value.hpp>

#include "companion/first_value.hpp"
#include "error/error.hpp"
#include "platform/guarded.hpp"

namespace varek::companion {

class firstValueMemo {
 public:
  // Never changed once made: a call may go on comparing with one while
  // another call replaces it.
  struct readBody {
    std::string path;
    std::string bytes;  // as the reader was given them
    boost::json::value value;
  };

  // Larger bodies are parsed every time: keeping them would cost more
  // memory than the parse costs time.
  static constexpr std::size_t maxBytes = 64 * 1024;

  // Safe for any number of threads at once.
  std::shared_ptr<const readBody> lastFor(std::string_view path) const;
  void keep(std::shared_ptr<const readBody> body);

 private:
  mutable platform::checkedMutex mu_;
  std::shared_ptr<const readBody> last_ VAREK_GUARDED_BY(mu_);
};

// Reads the first value of a body as firstValueReader does, with the same
// outcome for the same bytes. A body equal to the last one kept for its
// path gives the kept value; any other is parsed from its first byte that
// differs on, and its value is kept.
class memoedReader {
 public:
  // memo may be null: then every body is parsed.
  memoedReader(firstValueMemo* memo, std::string_view path);

  // The next piece of the body; true once nothing more is needed.
  bool feed(std::string_view piece);

  // Whether the first value is complete. Parses what it holds.
  bool complete();

  // The value, once the body has ended or feed() said it has enough; it
  // lives as long as this reader. Called once.
  result<const boost::json::value*> finish();

 private:
  // From here on the body goes to the parser, what it held first.
  void parse();
  void remember(std::string_view piece);

  firstValueMemo* memo_;
  std::string path_;
  std::shared_ptr<const firstValueMemo::readBody> last_;
  std::string bytes_;  // the body so far, while it may be compared or kept
  bool tooLarge_ = false;
  std::optional<firstValueReader> reader_;  // none while the body equals the last one so far
  std::shared_ptr<const firstValueMemo::readBody> kept_;
  boost::json::value own_;
};

}  // namespace varek::companion
