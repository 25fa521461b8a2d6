#pragma once

// A call to the companion that waits for its outcome, for callers that
// have a thread to spare (tests, benches, the self-test). Any thread but
// the I/O thread, where it would wait on itself: called there, it fails at
// once and sends nothing.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "companion/http_exchange.hpp"

namespace varek::companion {

result<answer> exchange(connectionPool& pool, std::string_view host, std::uint16_t port,
                        const httpRequest& request, std::chrono::milliseconds budget,
                        std::size_t readLimit, answerSink& sink);

}  // namespace varek::companion
