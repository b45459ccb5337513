#pragma once

#include <vek/topology/oriented.h>

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace vek::topology {

/// Walks down through domains and cells, and gathers the cells of one dimension, each once, in the order met.
class CellCollector {
 public:
  explicit CellCollector(int dimension) : dimension_(dimension) {}

  void Add(const VekDomain& domain);
  void Add(VekCell* cell, VekOrientation orientation = 1);
  std::vector<VekCell*> Take() { return std::move(cells_); }

 private:
  bool IsNew(const void* object) { return seen_.insert(object).second; }

  int dimension_;
  std::unordered_set<const void*> seen_;
  std::vector<VekCell*> cells_;
};

/// The same cells as their own class.
template <class T>
std::vector<T*> Downcast(const std::vector<VekCell*>& cells) {
  std::vector<T*> typed;
  typed.reserve(cells.size());
  for (VekCell* cell : cells) typed.push_back(static_cast<T*>(cell));
  return typed;
}

/// Plain pointers to held objects.
template <class T>
std::vector<T*> Pointers(const std::vector<VekRef<T>>& holds) {
  return {holds.begin(), holds.end()};
}

/// Appends a value unless it is there already; for short lists.
template <class T>
void AppendOnce(std::vector<T*>& list, T* value) {
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

}  // namespace vek::topology
