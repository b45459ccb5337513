#pragma once

#include <cstddef>
#include <vector>

/// Union-find over 0..n-1. A set is named by its smallest member, so the answers do not depend on the order of unions.
class VekDisjointSets {
 public:
  explicit VekDisjointSets(std::size_t count = 0) {
    while (parents_.size() < count) Add();
  }

  /// Adds a member in a set of its own and returns it.
  int Add() { return parents_.emplace_back(static_cast<int>(parents_.size())); }

  int Find(int member) {
    while (parents_[member] != member) {
      parents_[member] = parents_[parents_[member]];
      member = parents_[member];
    }
    return member;
  }

  /// False if the two were in one set already.
  bool Unite(int a, int b) {
    a = Find(a);
    b = Find(b);
    if (a < b) parents_[b] = a;
    if (b < a) parents_[a] = b;
    return a != b;
  }

 private:
  std::vector<int> parents_;
};
