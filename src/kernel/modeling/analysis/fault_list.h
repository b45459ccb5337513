/*
 * Words the faults that checks of a body find and gathers them in the order they are added, until
 * the check hands the whole list over.
 */
#pragma once

#include <vek/base/text.h>
#include <vek/modeling/analysis/body_checker.h>
#include <vek/topology/topology.h>

#include <array>
#include <vector>

namespace vek::modeling {

/// "edge 12": a cell by its kind and tag.
inline std::string NameOf(const VekCell& cell) {
  // Indexed by dimension, from 0 for a vertex to 3 for a volume.
  constexpr std::array kKinds = {"vertex ", "edge ", "face ", "volume "};
  return VekText(kKinds[cell.GetDimension()], cell.GetPersistentTag());
}

/// Collects what the checks of a body find.
class FaultList {
 public:
  void Add(VekBodyFaultKind kind, const VekCell& cell, const auto&... words) {
    faults_.push_back({kind, &cell, VekText(NameOf(cell), ' ', words...)});
  }
  // A domain is not a cell, so the fault's cell is null and only its text names the domain.
  void Add(VekBodyFaultKind kind, const VekDomain& domain, const auto&... words) {
    faults_.push_back({kind, nullptr, VekText("domain ", domain.GetPersistentTag(), ' ', words...)});
  }

  size_t Count() const { return faults_.size(); }
  // Empties the list, so it is called on an rvalue: `std::move(faults).Take()`.
  std::vector<VekBodyFault> Take() && { return std::move(faults_); }

 private:
  std::vector<VekBodyFault> faults_;
};

}  // namespace vek::modeling
