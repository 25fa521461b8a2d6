#pragma once

// Masking keys from the system's secure source, drawn in batches: one call
// to the system serves many frames, where one per frame cost a call for
// every title and every mark.

#include <array>
#include <cstddef>
#include <span>

#include "error/error.hpp"
#include "websocket/frame.hpp"

namespace varek::websocket {

using randomSource = status (*)(std::span<std::byte>);

class maskKeySource {
 public:
  explicit maskKeySource(randomSource random) : random_(random) {}

  // Fills keys with bytes that no key had before. On failure the keys
  // must not be used, and no byte of the failed draw is handed out later.
  status draw(std::span<maskKey> keys);

 private:
  randomSource random_;
  // A refresh of 32 titles takes 128 bytes.
  std::array<std::byte, 1024> pool_{};
  std::size_t used_ = pool_.size();
};

}  // namespace varek::websocket
