#pragma once

#include "printing/jobs/nesting_3d_part.h"

#include <array>
#include <map>
#include <tuple>

/// Packs the boxes of the parts into the tray one at a time: each step tries every part left at every free corner of
/// the packing, in each allowed axis-swapping turn, and keeps the candidate that touches most of what is placed.
class VekNesting3DBoxJob : public VekNesting3DJobBase {
 public:
  VekNesting3DBoxJob(std::vector<VekNesting3DPart> parts, const VekMathBox& tray);

  /// Each placement takes a part from its given position to its place in the given tray. Stops early once the
  /// monitor is detached.
  VekNestingPlacements Run();

  const std::vector<VekNesting3DPart>& GetParts() const { return parts_; }

 private:
  using Anchor = std::tuple<double, double, double>;

  double ScorePlacement(const VekMathBox& box, const VekMathPoint& anchor, int code) const;
  void UpdateAnchors(const VekMathBox& placed);
  int CountOccupiedOctants(const VekMathPoint& point, std::array<int, 8>& counts) const;
  bool OverlapsPlaced(const VekMathBox& box) const;

  std::vector<VekNesting3DPart> parts_;
  VekMathBox tray_;
  VekMathVector tray_offset_;
  std::vector<VekMathVector> part_offsets_;
  std::vector<VekMathBox> part_boxes_;
  std::array<VekMathTransformation, 6> rotations_;
  std::vector<VekMathBox> placed_;  // The six walls, then the placed boxes.
  std::map<Anchor, int> anchors_;   // A point and the code of its one free octant.
};
