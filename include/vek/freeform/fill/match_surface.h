#pragma once

#include <vek/base/export.h>
#include <vek/freeform/fill/comb.h>
#include <vek/geometry/nurbs_data.h>

#include <array>
#include <optional>

/// One border of a patch to match: the comb of its target, with w running along the border in the sense of the
/// patch's parameter and its teeth pointing into the patch, and the continuity to reach: 0 the border lies on the
/// target, 1 also tangent to the plane of the target's tangent and the teeth, 2 also of the target's normal
/// curvature across (to 1e-4 per length).
struct VekMatchBorder {
  VekFrFCombMF comb;
  int continuity = 0;
};

/// The deformation of a NURBS patch so that borders meet their targets. Borders are numbered 0 (v low), 1 (u low),
/// 2 (v high), 3 (u high). A rational patch keeps its weights and is fitted in homogeneous coordinates; a periodic one
/// is matched, and returned, on clamped knots over its first period.
///
/// Along a matched border the first continuity + 1 rows of poles are fitted by least squares to the target's points,
/// cross derivatives (whose length across stays that of the patch) and second derivatives across (whose part along
/// the normal gives the target's normal curvature); the rows between them and the rows held at the
/// opposite border follow the last fitted row's displacement, fading linearly to nothing. A border without target
/// keeps its first `held + 1` rows. The patch is refined along a border until the border lies within the resolution
/// of its target and, for continuity 1, its normal within the angular resolution of the target's; where too few rows
/// lie across, the degree across is raised first.
class VEK_API VekMatchFrFBipar {
 public:
  VekMatchFrFBipar(VekNurbsSurfaceData patch, double resolution, double angular_resolution);

  void SetBorder(int border, VekMatchBorder target);
  /// The rows kept at a border without target: continuity + 1 of them.
  void SetHeldContinuity(int border, int continuity);
  /// How far into the patch the deformation of a matched border spreads: 0 (the default) fades the last fitted row's
  /// displacement linearly over every free row up to those held at the other end; n > 0 fades it linearly over the
  /// next n rows only, to nothing at the row after them, and the rows beyond stay where they were (a spread that
  /// reaches the held rows is the default's). Negative values are refused with "TopOpInInvalidValue".
  void SetDiffusion(int rows);
  /// The patch's degree in u (direction 0) or v (1) is raised to at least this before the match.
  void RequestDegree(int direction, int degree);

  /// Throws "TopOpIntMatchOutOfTolerance" when refinement cannot bring the borders within the resolutions.
  VekNurbsSurfaceData Run();

  /// After `Run`: the largest distance from a matched border to its target, and the largest normal angle in degrees.
  double GetGap() const { return gap_; }
  double GetAngle() const { return angle_; }
  /// And, for continuity 2, the largest difference of the normal curvatures across, in 1/length.
  double GetCurvatureGap() const { return curvature_gap_; }

 private:
  VekNurbsSurfaceData patch_;
  double resolution_;
  double angular_;
  std::array<std::optional<VekMatchBorder>, 4> targets_;
  std::array<int, 4> held_{0, 0, 0, 0};
  std::array<int, 2> degrees_{0, 0};
  int diffusion_ = 0;
  double gap_ = 0;
  double angle_ = 0;
  double curvature_gap_ = 0;
};

/// How a patch's border meets a target comb, measured by sampling: the worst point distance, normal angle and
/// cross-tangent angle in degrees (order 1 and up), the worst difference of the normal curvatures across, and their
/// worst ratio, the larger over the smaller (order 2). The angles compare with the plane of the comb's teeth.
struct VekTransitionDeviation {
  std::array<double, 5> values{0, 0, 0, 0, 0};
};
VEK_API VekTransitionDeviation VekCheckBorderTransition(const VekNurbsSurfaceData& patch, int border,
                                                        const VekFrFCombMF& target, int order, int samples = 64);
