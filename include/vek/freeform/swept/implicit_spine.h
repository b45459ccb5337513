#pragma once

#include <vek/freeform/composite/composite_curve.h>
#include <vek/math/plane.h>

#include <array>
#include <optional>
#include <variant>
#include <vector>

/// What a spine is computed from: at least one section, or two guides.
struct VekFrFImplicitSpine {
  /// A profile, which stands for its mean plane, or a plane.
  using Section = std::variant<VekFrFCompositeCurveRef, VekMathPlane>;

  /// The surface is to be tangent, at an end profile, to the plane or else to the supports that the profile carries.
  struct EndTangency {
    std::optional<VekMathPlane> plane;
  };

  struct ImposedPoint {
    int section;  ///< From 0.
    VekMathPoint point;
  };

  std::vector<Section> sections;
  std::vector<VekFrFCompositeCurveRef> guides;
  /// Whether the spine ends on the first and on the last section; otherwise it goes on as far as the guides do.
  std::array<bool, 2> relimited = {true, true};
  std::array<std::optional<EndTangency>, 2> end_tangencies;
  std::optional<ImposedPoint> imposed_point;
  int first_normal_orientation = 0;  ///< The sign of the start tangent against the first section's normal; 0 is free.
  bool for_fill = false;             ///< The sections may cross each other, as those round a twisted area do.
  /// With two sections and guides, the spine runs between the sections the way the guides do, moved onto them.
  bool follows_guides = false;
  bool for_extrapolation = false;  ///< The sections' planes hold the spine at their own origins.
  /// With for_extrapolation, the continuity wanted at each section; the spine then has an arc between each two.
  std::optional<std::vector<int>> continuities;
  short level = 0;  ///< The kernel level; 0 is the newest.
};

/// A smooth curve, of one arc unless continuities are given, that crosses the plane of each section at a right angle.
VEK_API VekFrFCompositeCurveRef CreateImplicitSpine(VekGeoFactory& factory, const VekFrFImplicitSpine& input);
