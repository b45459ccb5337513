#pragma once

#include <vek/base/list.h>
#include <vek/freeform/frames/moving_frame.h>
#include <vek/topology/fwd.h>

#include <array>
#include <optional>
#include <utility>

class VekCrvCrvSweep;

namespace korvex::sweep {

struct RunData;
struct Sweep;

/// Answers the caller's questions, before a run or after it, building as much of the sweep as each needs.
/// A ratio is the normalised length of the initial spine.
class Queries {
 public:
  explicit Queries(Sweep& sweep);

  VekMathAxis GetFrame(double ratio) const;
  VekFrFMovingFrameRef GetMovingFrame() const;
  VekMathAxis GetProfilePosition() const;
  /// The origin of the moving frame and the direction in which the sections advance there.
  std::pair<VekMathPoint, VekMathDirection> GetSmoothSweepingDir(double ratio) const;
  std::optional<VekMathPoint> ComputePointFromSweepingRatio(double ratio) const;
  std::optional<double> ComputeSweepingRatioFromPoint(const VekMathPoint& point) const;

  /// The curves are handed over to the caller.
  std::vector<VekCurve*> GetAllProfiles(double ratio) const;
  std::pair<double, double> GetProfileArea(double ratio) const;
  double GetProfileParameter(int index) const;
  void GetNonCoupledSectionVertices(VekListPtrVekVertex* vertices, const std::array<VekRawCollint*, 4>& numbers) const;
  bool ValidateCaseNumber(int solution) const;
  void GetDeviation(int scope, int index, int kinds, double deviations[], VekGeometry* geometries[]) const;
  void GetTwistedAreas(VekRawColldouble& starts, VekRawColldouble& ends) const;
  void GetFilledAreas(VekRawColldouble& starts, VekRawColldouble& ends, VekRawCollint& results) const;

 private:
  double ToFinal(double ratio) const;
  VekCrvCrvSweep& RequireLoft() const;
  int ChoosePiece(const VekFrFMovingFrame& frame, double w) const;
  void SnapOnDiscontinuityVertex(const VekMathPoint& point, double least_distance, const VekFrFMovingFrame& frame,
                                 double& ratio) const;

  RunData& run_;
};

}  // namespace korvex::sweep
