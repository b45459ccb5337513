#pragma once

#include <cstddef>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

// Hash tables that are walked in the order of insertion, so that no result depends on an address.
// As with a vector, an insertion invalidates references and iterators.

template <class Key, class Hash = std::hash<Key>>
class VekOrderedSet {
 public:
  using value_type = Key;
  using const_iterator = typename std::vector<Key>::const_iterator;

  /// False if the key was there already.
  bool Insert(const Key& key) {
    if (!index_.try_emplace(key, keys_.size()).second) return false;
    keys_.push_back(key);
    return true;
  }
  template <class Range>
  void InsertAll(const Range& keys) {
    for (const auto& key : keys) Insert(key);
  }
  bool Contains(const Key& key) const { return index_.contains(key); }
  /// The key's 0-based place in the order, or -1.
  int IndexOf(const Key& key) const {
    const auto found = index_.find(key);
    return found == index_.end() ? -1 : static_cast<int>(found->second);
  }
  /// Takes time in proportion to the size: remove many keys in one call.
  template <class Predicate>
  void RemoveIf(Predicate doomed) {
    std::vector<Key> keys = std::exchange(keys_, {});
    index_.clear();
    for (const Key& key : keys) {
      if (!doomed(key)) Insert(key);
    }
  }
  void Clear() { *this = {}; }

  const std::vector<Key>& Items() const { return keys_; }
  const Key& operator[](std::size_t index) const { return keys_[index]; }
  bool empty() const { return keys_.empty(); }
  std::size_t size() const { return keys_.size(); }
  const_iterator begin() const { return keys_.begin(); }
  const_iterator end() const { return keys_.end(); }

 private:
  std::vector<Key> keys_;
  std::unordered_map<Key, std::size_t, Hash> index_;
};

template <class Key, class Value, class Hash = std::hash<Key>>
class VekOrderedMap {
 public:
  using value_type = std::pair<const Key, Value>;

  VekOrderedMap() = default;
  VekOrderedMap(const VekOrderedMap&) = default;
  VekOrderedMap(VekOrderedMap&&) = default;
  VekOrderedMap& operator=(VekOrderedMap other) {
    entries_.swap(other.entries_);
    index_.swap(other.index_);
    return *this;
  }

  /// The key's value, made by default if the key is new.
  Value& operator[](const Key& key) {
    const auto [place, is_new] = index_.try_emplace(key, entries_.size());
    if (is_new) entries_.emplace_back(key, Value{});
    return entries_[place->second].second;
  }
  /// False, and nothing changes, if the key was there already.
  bool Insert(const Key& key, Value value) {
    if (!index_.try_emplace(key, entries_.size()).second) return false;
    entries_.emplace_back(key, std::move(value));
    return true;
  }
  /// The key's value, or null.
  const Value* Find(const Key& key) const {
    const auto found = index_.find(key);
    return found == index_.end() ? nullptr : &entries_[found->second].second;
  }
  Value* Find(const Key& key) { return const_cast<Value*>(std::as_const(*this).Find(key)); }
  bool Contains(const Key& key) const { return index_.contains(key); }
  void Clear() { *this = {}; }

  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }
  auto begin() { return entries_.begin(); }
  auto end() { return entries_.end(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  std::vector<value_type> entries_;
  std::unordered_map<Key, std::size_t, Hash> index_;
};
