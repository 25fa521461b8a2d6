#pragma once

// The members of one JSON object that name fields of a record, read one by
// one as they arrive and kept the way a parsed object keeps them: one slot
// for each exact key, where that key first appeared, holding what the key's
// last member gave. A reader that walks these slots meets the same members
// in the same order, with the same values, as one that walks the parsed
// object, duplicates and all.

#include <array>
#include <boost/container/small_vector.hpp>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

namespace varek::json {

template <class Outcome, std::size_t N>
class memberSlots {
  static_assert(std::is_nothrow_default_constructible_v<Outcome>);
  static_assert(N <= 32, "the fields claimed are one bit each");

 public:
  struct slot {
    Outcome outcome;
    std::uint8_t field;
    bool ownKey;  // spelled as the field's own key, so no bytes of it are held
    std::size_t spelledAt;
    std::size_t spelledSize;
  };

  // fieldKeys must outlive the slots.
  explicit memberSlots(const std::array<std::string_view, N>& fieldKeys) : fieldKeys_(fieldKeys) {}

  // The slot of key, which names field, after the others when the key is
  // new. An earlier member with the same key loses its outcome: the new
  // member replaces it where it stood.
  std::size_t claim(std::string_view key, std::size_t field) {
    return claim(key, field, key == fieldKeys_[field]);
  }
  // The same for a key known to be, or not to be, the field's own.
  std::size_t claim(std::string_view key, std::size_t field, bool ownKey) {
    const std::uint32_t bit = std::uint32_t{1} << field;
    // Nearly every object names each field once: then no slot is searched.
    const std::size_t at = claimed_ & bit ? find(key, field) : slots_.size();
    claimed_ |= bit;
    if (at < slots_.size()) {
      // Made anew in place rather than assigned: GCC takes a variant's move
      // assignment from a temporary for a read of uninitialised bytes.
      Outcome& earlier = slots_[at].outcome;
      std::destroy_at(&earlier);
      std::construct_at(&earlier);
      return at;
    }
    auto& s = slots_.emplace_back(slot{Outcome(), static_cast<std::uint8_t>(field), ownKey, 0, 0});
    if (!s.ownKey) {
      s.spelledAt = spelled_.size();
      s.spelledSize = key.size();
      spelled_.append(key);
    }
    index(slots_.size() - 1);
    return slots_.size() - 1;
  }

  Outcome& outcome(std::size_t at) { return slots_[at].outcome; }

  // The slots in the order a walk of the parsed object meets them.
  auto& inOrder() { return slots_; }

  // Ready for the next object; what the slots held is dropped.
  void clear() {
    slots_.clear();
    spelled_.clear();
    index_.clear();
    claimed_ = 0;
  }

  // The key bytes held, and the text of the outcomes as textBytes counts it.
  template <class TextBytes>
  std::size_t heldBytesForTesting(TextBytes textBytes) const {
    std::size_t n = spelled_.size();
    for (const auto& s : slots_) n += textBytes(s.outcome);
    return n;
  }

 private:
  // Few slots are searched one by one; past that many, through a table of
  // their keys' hashes, so that a document of many spellings of one key
  // costs time in proportion to its size.
  static constexpr std::size_t searchedOneByOne = 16;

  std::string_view keyOf(const slot& s) const {
    if (s.ownKey) return fieldKeys_[s.field];
    return std::string_view(spelled_).substr(s.spelledAt, s.spelledSize);
  }

  static std::size_t hash(std::string_view key) { return std::hash<std::string_view>{}(key); }

  // A repeated key names the same field, so only that field's slots are
  // compared.
  std::size_t find(std::string_view key, std::size_t field) const {
    if (index_.empty()) {
      for (std::size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].field == field && keyOf(slots_[i]) == key) return i;
      return slots_.size();
    }
    const auto [first, last] = index_.equal_range(hash(key));
    for (auto i = first; i != last; ++i)
      if (keyOf(slots_[i->second]) == key) return i->second;
    return slots_.size();
  }

  void index(std::size_t added) {
    if (slots_.size() <= searchedOneByOne) return;
    if (index_.empty())
      for (std::size_t i = 0; i < added; ++i) index_.emplace(hash(keyOf(slots_[i])), i);
    index_.emplace(hash(keyOf(slots_[added])), added);
  }

  const std::array<std::string_view, N>& fieldKeys_;
  // Room for one member of each field without a heap block; only repeated
  // keys and other spellings go past it.
  boost::container::small_vector<slot, N> slots_;
  std::string spelled_;  // the keys that are not a field's own, one after another
  std::unordered_multimap<std::size_t, std::size_t> index_;
  std::uint32_t claimed_ = 0;  // the fields that have a slot
};

}  // namespace varek::json
