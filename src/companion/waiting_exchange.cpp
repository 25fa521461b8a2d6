/*
 * Blocks on the callback-style exchangeThen: the callback stores the outcome under a mutex and
 * wakes the caller, which waits on a condition variable.
 */
#include "companion/waiting_exchange.hpp"

#include <condition_variable>
#include <mutex>
#include <optional>

#include "companion/call_errors.hpp"
#include "companion/io_loop.hpp"

namespace varek::companion {

result<answer> exchange(connectionPool& pool, std::string_view host, std::uint16_t port,
                        const httpRequest& request, std::chrono::milliseconds budget,
                        std::size_t readLimit, answerSink& sink) {
  if (auto loop = pool.loop(); loop && (*loop)->runsHere())
    return callContext{host, port, request, budget}.failed("a blocking call on the I/O thread");
  std::mutex mu;
  std::condition_variable told;
  std::optional<result<answer>> outcome;
  exchangeThen(pool, host, port, request, budget, readLimit, sink, [&](result<answer> got) {
    std::lock_guard lock(mu);
    outcome = std::move(got);
    // Notified under the lock, so the caller cannot wake, return and destroy told, which is on its
    // stack, while notify_one still uses it.
    told.notify_one();
  });
  std::unique_lock lock(mu);
  // The predicate also covers a callback that ran before the wait began.
  told.wait(lock, [&] { return outcome.has_value(); });
  return std::move(*outcome);
}

}  // namespace varek::companion
