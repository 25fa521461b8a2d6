/*
 * Divides the time from a press to its mark into the companion's serving time and the remainder.
 * Served requests are matched to a press purely by time: they must lie wholly inside its window.
 * Results keep the order of the presses, with an empty entry where no clear match exists.
 */
#include "press_share.hpp"

namespace varek::bench {
namespace {

double milliseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

bool isStateRead(const sim::servedRequest& r) {
  return r.method == "GET" && r.target == "/v1/state";
}

bool isAction(const sim::servedRequest& r) {
  return r.method == "POST" && r.target == "/v1/actions";
}

std::optional<pressShare> shareOf(const timedPress& press,
                                  const std::vector<sim::servedRequest>& served) {
  const sim::servedRequest* action = nullptr;
  for (const auto& r : served) {
    if (!isAction(r) || r.firstByte < press.sent || r.lastByte > press.marked) continue;
    // With two actions in the window, neither can be tied to this press.
    if (action) return std::nullopt;
    action = &r;
  }
  if (!action) return std::nullopt;

  const sim::servedRequest* read = nullptr;
  int reads = 0;
  for (const auto& r : served) {
    if (!isStateRead(r) || r.firstByte < press.sent || r.lastByte > action->firstByte) continue;
    ++reads;
    // Of the reads finished before the action began, the one that ended last counts.
    if (!read || r.lastByte > read->lastByte) read = &r;
  }
  if (!read) return std::nullopt;

  pressShare share;
  share.companionMs = milliseconds(read->lastByte - read->firstByte) +
                      milliseconds(action->lastByte - action->firstByte);
  // Marked after 12 ms, with a 2 ms read and a 3 ms action: 5 ms are the companion's and 7 ms the
  // remainder.
  share.ownMs = milliseconds(press.marked - press.sent) - share.companionMs;
  // Time spent on earlier reads stays in ownMs, which this flag makes visible.
  share.anotherRead = reads > 1;
  return share;
}

}  // namespace

std::vector<std::optional<pressShare>> sharesOf(const std::vector<timedPress>& presses,
                                                const std::vector<sim::servedRequest>& served) {
  std::vector<std::optional<pressShare>> shares;
  shares.reserve(presses.size());
  for (const auto& press : presses) shares.push_back(shareOf(press, served));
  return shares;
}

}  // namespace varek::bench
