/*
 * Has random fill a fresh key; on failure returns its error instead.
 */
#include "websocket/mask_keys.hpp"

namespace varek::websocket {

result<maskKey> drawMaskKey(randomSource random) {
  maskKey key;
  if (auto drawn = random(key); !drawn) return std::unexpected(std::move(drawn.error()));
  return key;
}

}  // namespace varek::websocket
