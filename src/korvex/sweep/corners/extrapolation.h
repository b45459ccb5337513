#pragma once

// How far the two sides of a corner of the master guide must be carried on past it for their sweeps to cross: the
// paths that the points of the section take on either side, and where they meet.

#include <vek/base/counted.h>
#include <vek/freeform/composite/composite_curve.h>
#include <vek/geometry/curves/curve.h>
#include <vek/geometry/parameters.h>
#include <vek/math/circle.h>
#include <vek/math/tolerance.h>
#include <vek/math/transformation.h>

#include <vector>

#include "sweep/corners/level_flags.h"

class VekGeneralizedSweepSurface;
class VekGeoFactory;

namespace korvex::sweep {

/// The circle of curvature of a side, through a point of its section: a circle in the plane of the tangent and the
/// normal, whose centre lies as far from the sample point as the guide's centre of curvature lies from the vertex,
/// scaled by their ratio.
struct ExtrapolationCircle {
  /// `normal` points towards the centre of curvature; `curvature` 0 gives no circle (`failed` stays false and the
  /// radius 0).
  ExtrapolationCircle(bool orthogonalise, const VekMathPoint& vertex, const VekMathPoint& sample,
                      const VekMathVector& tangent, const VekMathVector& normal, double curvature);

  VekMathCircle circle;
  bool failed = false;
  double radius = 0;
};

/// The step that carries a side's length over to its curve. `length` is doubled (`factor`); the parameter moves by it
/// over the speed `speed` in the direction `sign`, when the speed is above `threshold`; `overshoot` is how far that
/// parameter lies beyond the curve's limits, as a length weighted by `weight`.
struct ExtrapolationStep {
  double length = 0;
  double shift = 0;
  double parameter = 0;
  double overshoot = 0;
};
ExtrapolationStep ComputeExtrapolationStep(const VekCrvLimits& curve_limits, double threshold, double factor,
                                           double weight, double length, double speed, int sign, double parameter);

/// One side of a corner for one point of the section.
struct ExtrapolationSide {
  VekMathPoint sample;  ///< The point of the section at the vertex.
  VekMathPoint vertex;  ///< The guide's point there.
  int sign = 1;         ///< +1 when the guide runs with the curve's parameter.
  VekMathVector unit;   ///< The curve's unit tangent, along its parameter.
  VekMathVector d1;     ///< The curve's derivatives at the vertex, along its parameter.
  VekMathVector d2;
  double curvature = 0;
  VekMathPoint sample_before;  ///< The same point of the section a little way into the curve.
  double chord = 0;            ///< How far the guide moved between those two sections.
};

/// Where the paths of the point on the two sides come nearest. Side 1 arrives at the vertex, side 2 leaves it; a
/// positive length carries side 1 on past the vertex and side 2 back before it.
struct OnePointExtrapolation {
  double length1 = 0;
  double length2 = 0;
  double total = 0;
  double gap = 0;
  VekMathPoint meet;
};
OnePointExtrapolation ComputeExtrapolationForOnePoint(const VekExtruderBySweepComputeExtrapolationTuning& tuning,
                                                      const VekTolerance& tolerance, double resolution,
                                                      const ExtrapolationSide& side1, const ExtrapolationSide& side2);

/// 2 points on a straight section curve, 19 on the single curve of a closed profile, 10 otherwise.
inline int SectionSampleCount(bool straight, bool closed) { return straight ? 2 : closed ? 19 : 10; }

/// A line, or a curve that runs along one within `tolerance`.
bool IsStraightSectionCurve(const VekCurve& curve, double tolerance);

/// The section of a geometric sweep at one place of its frame, sampled arc by arc of its master profile. A sweep that
/// carries its profile moves the master profile there; one whose section is `computed` gives its own curves, turned
/// from the frame of the arc after a corner to that of `arc`, and removed again when the section goes.
class SweepSection {
 public:
  SweepSection(VekGeoFactory& factory, VekGeneralizedSweepSurface& sweep, double w, int arc, bool computed);
  SweepSection(SweepSection&&) = default;
  SweepSection& operator=(SweepSection&&) = delete;
  ~SweepSection();

  /// The point at `ratio` of the limits of piece `piece`.
  VekMathPoint Eval(int piece, double ratio) const;
  /// The curve of that piece as the profile or the sweep gives it, before it is moved, and the limits sampled on it.
  const VekCurve& GetCurve(int piece) const;
  VekCrvLimits GetLimits(int piece) const;
  int GetNbPieces() const { return profile_->GetNbCurves(); }

 private:
  VekGeoFactory* factory_;
  const VekFrFCompositeCurve* profile_;
  VekMathTransformation motion_;
  std::vector<VekRef<VekCurve>> curves_;
};

}  // namespace korvex::sweep
