#include "websocket/mask_keys.hpp"

#include <cstring>

namespace varek::websocket {

status maskKeySource::draw(std::span<maskKey> keys) {
  const auto wanted = std::as_writable_bytes(keys);
  // More than a pool holds goes straight from the source.
  if (wanted.size() > pool_.size()) return random_(wanted);
  if (pool_.size() - used_ < wanted.size()) {
    used_ = pool_.size();
    if (auto done = random_(pool_); !done) return done;
    used_ = 0;
  }
  std::memcpy(wanted.data(), pool_.data() + used_, wanted.size());
  used_ += wanted.size();
  return {};
}

}  // namespace varek::websocket
