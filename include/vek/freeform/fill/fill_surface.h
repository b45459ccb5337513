#pragma once

#include <vek/base/export.h>
#include <vek/freeform/composite/composite_curve.h>
#include <vek/freeform/fill/comb.h>
#include <vek/geometry/fwd.h>
#include <vek/math/plane.h>
#include <vek/topology/fwd.h>
#include <vek/topology/operator/top_data.h>

#include <optional>
#include <vector>

/// One boundary of a hole: a composite curve, run in its own sense, and how the filling surface leaves it.
struct VekFillBoundary {
  VekRef<const VekFrFCompositeCurve> curve;
  /// 0: through the curve; 1: also tangent to the plane of the curve's tangent and the comb's teeth; 2: also of the
  /// support's normal curvature across, which the comb's teeth carry.
  int continuity = 0;
  /// Required for continuity 1 and 2: its teeth point into the hole.
  std::optional<VekFrFCombMF> comb;
  /// How far the surface leaves the boundary, as a factor of the cross derivative in the middle of its side (the
  /// part along the teeth for continuity 1); the corners keep theirs. Positive.
  double tension = 1;
  /// How messages name the boundary: its number from 1 in the caller's order of boundaries. 0 names it by its place
  /// in the loop, from 1.
  int number = 0;
};

/// What a fill made and how closely it meets its boundaries, measured on the result's own geometry.
struct VekFillReport {
  VekBody* shell = nullptr;  ///< claimed, one face
  bool planar = false;
  double gap = 0;    ///< the largest distance from a boundary to the face's border
  double angle = 0;  ///< the largest angle, in degrees, between the face's normal and a tangent boundary's plane
  /// The largest difference, in 1/length, between the face's normal curvature square to a curvature-continuous
  /// boundary and the support's.
  double curvature = 0;
  /// For each boundary and each of its arcs, the face's edges (positions in its outer loop, from 0) along which it
  /// runs.
  std::vector<std::vector<std::vector<int>>> edges_of_arcs;
};

/// How far, in 1/length, the filling surface's normal curvature across a curvature-continuous boundary may miss the
/// support's.
inline constexpr double kFillCurvatureTolerance = 1e-3;

/// The normal curvature of a surface at `at` in the direction of the tangent part of `direction`, along Su x Sv.
VEK_API double VekFillNormalCurvature(const VekSurface& surface, const VekSurParam& at, const VekMathVector& direction);

/// The plane of a loop, by Newell's normal, when every boundary lies on it within `resolution`, every tangent one's
/// teeth within `angular` (radians) of it and every curvature-continuous one's support is flat across: the plane that
/// `VekFillLoop` fills such a loop with when it has no centre point.
VEK_API std::optional<VekMathPlane> VekFindFillPlane(const std::vector<VekFillBoundary>& loop, double resolution,
                                                     double angular);

/// Fills a closed loop of boundaries with one face.
///
/// A loop in a plane whose tangent boundaries are tangent to that plane gives a planar face on the boundaries'
/// curves. Any other loop is cut into four sides at its sharpest corners (or, lacking corners, at quarters of its
/// length), and the face lies on a NURBS patch that blends the four sides and their cross-boundary derivatives (a
/// Coons patch whose cross derivatives are those of the combs, with Gregory's twists at the corners). With a
/// curvature-continuous boundary the blend is biquintic and also takes second cross derivatives whose part along the
/// normal gives the support's normal curvature across. Inner points are free. Throws "TopOpInFillOpenLoop" when a
/// boundary does not start where the previous one ends (within `gap`), and "TopOpIntFillOutOfTolerance" when the face
/// misses a boundary by more than the resolution, a tangency by more than the angular resolution, or a normal
/// curvature across by more than `kFillCurvatureTolerance`.
///
/// With a centre point the face is a patch (never the plane) that passes through it: the blend is moved by the point's
/// offset from the blend's centre times (16 u (1 - u) v (1 - v))^2, which vanishes with its first derivatives on the
/// sides, so the boundaries and their tangency are kept.
///
/// Where the four-sided blend would fold over itself (a star, a narrow notch), or where a curvature-continuous
/// boundary meets a corner of the patch at which the loop runs on smoothly (a loop of fewer than four corners), the
/// face is trimmed by the boundaries from a surface over the whole loop: a bicubic graph over the loop's mean plane
/// fitted to the boundaries' points, to the tangent planes of the tangent ones, to the supports' normal curvatures
/// across the curvature-continuous ones, and to the centre point, and bending least elsewhere. It takes no tension:
/// a tension other than 1 on a tangent boundary then throws, as does a loop whose shadow on that plane crosses
/// itself: "TopOpIntFillOutOfTolerance" where the patch would fold, "TopOpIntFillCurvatureNotAvailable" where it
/// could not take on the curvature.
VEK_API VekFillReport VekFillLoop(VekGeoFactory& factory, const VekTopData& top_data,
                                  const std::vector<VekFillBoundary>& loop, double gap,
                                  const std::optional<VekMathPoint>& centre = {});
