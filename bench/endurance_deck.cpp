/*
 * Turns the stream of messages at the Stream Deck peer into records of presses, absences and
 * titles. One thread runs watch, which passes each message through take to title or mark; the
 * bench's own thread reports presses, departures and returns, and reads the results as copies.
 * Both sides meet under mu_. A mark is matched to a press reported earlier for the same context,
 * and a title is judged against the latest absence, so events have to be reported as they happen.
 * The peer is held by reference and must outlive the observer.
 */
#include "endurance_deck.hpp"

#include <algorithm>
#include <utility>

#include <boost/json/parse.hpp>

#include "catalogue/catalogue.hpp"

namespace varek::bench {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view offlineTitle = "COMPANION\nOFFLINE";

std::string textAt(const boost::json::object& o, std::string_view key) {
  const auto* v = o.if_contains(key);
  return v && v->is_string() ? std::string(v->get_string()) : std::string();
}

}  // namespace

deckObserver::deckObserver(const peers::wsPeer& deck, std::vector<deckKey> keys,
                           expectedTitle expected)
    : deck_(deck), keys_(std::move(keys)), expected_(std::move(expected)) {
  // Started in the body, when every member the thread uses has been built.
  thread_ = std::thread([this] { watch(); });
}

deckObserver::~deckObserver() {
  stopping_ = true;
  thread_.join();
}

void deckObserver::watch() {
  std::size_t seen = 0;
  while (!stopping_) {
    // The 100 ms limit lets the loop notice stopping_ and an expired return watch while no message
    // comes. Messages taken in one round share one arrival time.
    const bool arrived = deck_.waitMessages(seen + 1, 100ms);
    const auto at = benchClock::now();
    if (arrived)
      for (const std::size_t count = deck_.messageCount(); seen < count; ++seen)
        take(deck_.message(seen), at);
    std::lock_guard lock(mu_);
    if (!absences_.empty()) {
      auto& a = absences_.back();
      // Only the latest absence can still be under watch. watchEnded keeps its missing keys from
      // being listed twice.
      if (a.back && !a.watchEnded && at > *a.back + returnWatch) endReturnWatch(a);
    }
  }
}

void deckObserver::take(const std::string& message, benchClock::time_point at) {
  boost::system::error_code ec;
  const auto value = boost::json::parse(message, ec);
  if (ec || !value.is_object()) return;
  const auto& o = value.as_object();
  const std::string event = textAt(o, "event");
  const std::string context = textAt(o, "context");
  if (event == "setTitle") {
    const auto* payload = o.if_contains("payload");
    if (payload && payload->is_object()) title(context, textAt(payload->as_object(), "title"), at);
  } else if (event == "showOk" || event == "showAlert") {
    mark(context, event == "showOk", at);
  }
}

void deckObserver::title(const std::string& context, const std::string& text,
                         benchClock::time_point at) {
  const auto key = std::find_if(keys_.begin(), keys_.end(),
                                [&](const deckKey& k) { return k.context == context; });
  bool awaitingReturn = false;
  {
    std::lock_guard lock(mu_);
    ++titles_;
    shown_[context] = text;
    const bool offline = text == offlineTitle;
    absenceRecord* absence = absences_.empty() ? nullptr : &absences_.back();
    // The grace period counts as away: after a return at 60.0 s, an offline title at 61.4 s is
    // excused and one at 61.5 s is counted in offlineWhileUp_.
    const bool companionAway = absence && (!absence->back || at < *absence->back + offlineGrace);
    if (offline && !companionAway) ++offlineWhileUp_;
    // Only the first offline title of each connection key counts in an absence, and the last key
    // to show it sets the figure: keys going offline 3, 4 and 7 s after the departure give 7 s.
    if (offline && absence && !absence->back && key != keys_.end() &&
        key->action == actions::connection && !offlineSince_.contains(context)) {
      offlineSince_[context] = at;
      const auto connectionKeys = std::count_if(keys_.begin(), keys_.end(), [](const deckKey& k) {
        return k.action == actions::connection;
      });
      if (std::cmp_equal(offlineSince_.size(), connectionKeys))
        absence->offlineShownAfter = at - absence->left;
    }
    awaitingReturn = absence && absence->back && !absence->watchEnded &&
                     !backSince_.contains(context) && key != keys_.end();
  }
  titled_.notify_all();
  // The expected title asks the companion for its state: outside the lock,
  // and only in the few seconds after a return.
  if (!awaitingReturn || expected_(*key) != text) return;
  std::lock_guard lock(mu_);
  auto& absence = absences_.back();
  if (absence.watchEnded || backSince_.contains(context)) return;
  backSince_[context] = at;
  // backSince_ takes only contexts found in keys_, once each, so equal sizes mean that every key
  // is back. The title that completes the set gives the recovery time.
  if (backSince_.size() == keys_.size()) {
    absence.titlesBackAfter = at - *absence.back;
    absence.watchEnded = true;
  }
}

void deckObserver::mark(const std::string& context, bool ok, benchClock::time_point at) {
  std::lock_guard lock(mu_);
  // Marks name a key but no press, so the oldest unanswered press of that key takes the mark. If
  // presses 5 and 9 wait on one key, the first mark goes to 5 and the next to 9.
  auto waiting = awaitingMark_.find(context);
  if (waiting == awaitingMark_.end() || waiting->second.empty()) {
    ++marksWithoutPress_;
    return;
  }
  auto& press = presses_[waiting->second.front()];
  waiting->second.pop_front();
  press.toMark = at - press.sent;
  press.ok = ok;
}

void deckObserver::endReturnWatch(absenceRecord& a) {
  // Called with mu_ held. The action is cut to what follows its last dot, so a line reads: key-25
  // (open) showing "...".
  for (const auto& key : keys_)
    if (!backSince_.contains(key.context)) {
      const auto shown = shown_.find(key.context);
      a.notBack.push_back(key.context + " (" + key.action.substr(key.action.rfind('.') + 1) +
                          ") showing \"" + (shown == shown_.end() ? "" : shown->second) + "\"");
    }
  a.watchEnded = true;
}

bool deckObserver::waitEveryKeyTitled(std::chrono::milliseconds limit) const {
  std::unique_lock lock(mu_);
  // False means that some key had no title when the limit ran out. The wait releases mu_, so the
  // observer thread can go on recording titles meanwhile.
  return titled_.wait_for(lock, limit, [this] {
    return std::all_of(keys_.begin(), keys_.end(),
                       [this](const deckKey& k) { return shown_.contains(k.context); });
  });
}

void deckObserver::pressing(const deckKey& key, int minute, phase when,
                            benchClock::time_point sent) {
  std::lock_guard lock(mu_);
  // The index is taken before the record is added, so it names the one pushed next. Indices stay
  // valid when presses_ grows, where pointers would not.
  awaitingMark_[key.context].push_back(presses_.size());
  presses_.push_back({key.context, minute, when, sent, std::nullopt, false});
}

void deckObserver::companionLeft(benchClock::time_point at) {
  std::lock_guard lock(mu_);
  absenceRecord absence;
  absence.left = at;
  absences_.push_back(std::move(absence));
  offlineSince_.clear();
}

void deckObserver::companionBack(benchClock::time_point at) {
  std::lock_guard lock(mu_);
  // A return with no departure before it has no record to complete and is ignored.
  if (absences_.empty()) return;
  absences_.back().back = at;
  backSince_.clear();
}

std::vector<pressRecord> deckObserver::presses() const {
  std::lock_guard lock(mu_);
  return presses_;
}

std::size_t deckObserver::pressesWithoutMark() const {
  std::lock_guard lock(mu_);
  return static_cast<std::size_t>(std::count_if(presses_.begin(), presses_.end(),
                                                [](const pressRecord& p) { return !p.toMark; }));
}

std::vector<absenceRecord> deckObserver::absences() const {
  std::lock_guard lock(mu_);
  return absences_;
}

std::size_t deckObserver::titles() const {
  std::lock_guard lock(mu_);
  return titles_;
}

std::size_t deckObserver::offlineTitlesWhileUp() const {
  std::lock_guard lock(mu_);
  return offlineWhileUp_;
}

std::size_t deckObserver::marksWithoutPress() const {
  std::lock_guard lock(mu_);
  return marksWithoutPress_;
}

}  // namespace varek::bench
