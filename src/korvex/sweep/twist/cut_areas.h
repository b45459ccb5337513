#pragma once

#include <vek/base/counted.h>
#include <vek/math/interval.h>
#include <vek/topology/fwd.h>

#include <optional>
#include <span>
#include <vector>

// Every parameter here is a ratio w of the whole spine, in the direction of the sweep. A cut does not change what it
// means.

namespace korvex::sweep {

/// Why a stretch of the guide is not swept.
enum class CutReason : short {
  kOutsideDomain = 0,  ///< It is not asked for at all, and so is never filled.
  kTwist = 1,
  kEliminated = 2,
  kCorner = 3,  ///< It lies around a corner that could not be crossed.
};

struct CutArea {
  /// A corner anywhere in an area decides how it is filled, and so does the first option given for a part of it.
  void Inherit(const CutArea& part);

  double start = 0;
  double end = 0;  ///< Below the start for an area across the closure of a closed guide.
  CutReason reason = CutReason::kTwist;
  std::optional<int> fill_option = {};  ///< The caller's, for this area alone.
};

using CutAreas = std::vector<CutArea>;

/// The room that a corner of the guide needs on its two sides.
struct CornerRecoil {
  double ratio;
  double before;
  double after;
};

/// How twisted areas are widened before they are cut out.
struct Widening {
  double recoil = 0;
  int subintervals = 0;                        ///< Not 0: the ends then move outwards, onto a grid of so many steps.
  std::span<const CornerRecoil> corners = {};  ///< An area that holds just one of them takes its recoils instead.
  bool wraps = false;                          ///< What passes one end of the guide comes in at the other.
  double closure_margin = 0;                   ///< A corner this near to the closure stands at both ends.
};

/// The same stretches, with each area across the closure as two.
CutAreas SplitAtClosure(const CutAreas& areas);
/// Increasing areas, of which no two are within `tolerance`. The first of those that become one gives it its reason.
CutAreas Merge(const CutAreas& areas, double tolerance);
/// What lies between merged areas, and before and after them.
CutAreas Complement(const CutAreas& merged, CutReason reason);
/// The stretches to cut out for these twisted areas, merged.
CutAreas ComputeCutFromTwistedAreas(const CutAreas& twisted, const Widening& widening);
/// Whether some area has a length of `tolerance` or more in common with some stretch.
bool Overlap(const CutAreas& areas, std::span<const VekMathInterval> stretches, double tolerance);

/// All that is to be done to the guide, whichever cut mode asked for it.
struct CutDescription {
  bool IsEmpty() const { return removed.empty() && splits.empty(); }
  /// The first of the areas that hold the ratio; null where the guide is kept.
  const CutArea* FindArea(double ratio) const;
  /// A stretch that has no boundary inside it, as an area that stands for all those in it; nothing if it is kept.
  std::optional<CutArea> GetRemoval(const VekMathInterval& stretch) const;
  /// Increasing from 0 to 1, and more than `tolerance` apart: the ends of what is removed, and the splits elsewhere.
  std::vector<double> ListBoundaries(double tolerance) const;

  CutAreas removed;            ///< None is across the closure, but they may overlap.
  std::vector<double> splits;  ///< Where the faces are only divided, in any order.
};

}  // namespace korvex::sweep
