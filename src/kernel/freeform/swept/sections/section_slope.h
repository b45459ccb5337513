#pragma once

#include <optional>
#include <vector>

#include "freeform/swept/sections/section_guide.h"

namespace vek::freeform {

/// The direction in which the sections leave a guide. With T the guide's own tangent and N the normal of what the
/// slope refers to, the angle 0 is T x N and a right angle is N. Towards another guide, the angle turns about T.
class SectionSlope {
 public:
  /// Two orthogonal unit vectors of a section: where the angle is 0, and where it is a right one.
  struct Basis {
    VekMathVector zero;
    VekMathVector right;

    VekMathVector Turned(double angle) const { return std::cos(angle) * zero + std::sin(angle) * right; }
  };

  SectionSlope(const SweepPath& path, const SectionGuide& guide, VekSectionSlope slope,
               const VekCanonicProfileSweepInput& input);

  int GetContinuity() const { return slope_.continuity; }
  /// Whether the caller chose between the two senses of the line.
  bool HasSense() const { return slope_.angle || slope_.towards; }
  /// Whether the sections are tangent to the surface referred to.
  bool IsTangent() const;

  /// `at` is the guide's point at that place.
  Basis GetBasis(const SweepPlace& place, const GuidePoint& at) const;
  double GetAngle(const SweepPlace& place) const { return angle_.At(place); }
  VekMathVector GetDirection(const SweepPlace& place, const GuidePoint& at) const {
    return GetBasis(place, at).Turned(GetAngle(place));
  }
  /// The curvature vector of a section that leaves in `direction` and osculates the surface referred to.
  VekMathVector GetCurvature(const SweepPlace& place, const GuidePoint& at, const VekMathVector& direction) const;
  std::optional<VekMathVector> FindNormal(const VekFrFCCvParam& on_guide) const;

  void AddBreaks(int arc, std::vector<VekKnot>& breaks) const;

 private:
  /// How far, about the normal, the sections are turned from T x N on the two sides of a point of the guide.
  struct Skew {
    double w = 0;
    double before = 0;
    double after = 0;
  };

  void PlanSkews();
  std::optional<VekMathVector> FindBorderDirection(const VekMathPoint& point) const;
  Skew MakeSkew(double w, const VekFrFCCvParam& before, const VekFrFCCvParam& after) const;
  double GetSkew(const VekFrFCCvParam& on_guide) const;
  VekMathVector GetNormal(const SweepPlace& place, const GuidePoint& at) const;
  double GetNormalCurvature(const GuidePoint& at, const VekMathVector& normal, const VekMathVector& direction) const;

  const SweepPath* path_;
  VekSectionSlope slope_;
  LawTrack angle_;
  bool in_planes_;
  VekFrFCompositeCurveMapping guide_;
  std::optional<SectionGuide> towards_;
  std::vector<Skew> skews_;  // By increasing w from 0 to 1; only without section planes.
};

}  // namespace vek::freeform
