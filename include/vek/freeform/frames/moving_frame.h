#pragma once

#include <vek/freeform/composite/mapping.h>
#include <vek/math/axis.h>

#include <memory>
#include <optional>
#include <vector>

/// What the normal of the section plane is.
enum class VekMovingFrameType {
  kParallelToPlane = 1,  ///< one fixed direction
  kOrtho = 2,            ///< the tangent of the spine
  kPseudoOrtho = 3,      ///< the tangent without its component along the viewing direction
};

/// The description of a moving frame.
struct VekMovingFrameStruct {
  VekMovingFrameType type = VekMovingFrameType::kOrtho;
  /// For kParallelToPlane; by default the tangent at the start. It is reversed if the spine runs against it.
  std::optional<VekMathDirection> plane_normal = {};
  /// The frame's second direction stays as near to it as it can. Without one, an ortho frame turns as little as
  /// possible, which on a planar spine keeps the plane's normal, and closes up on a closed spine.
  std::optional<VekMathDirection> viewing_direction = {};
  /// At a corner of up to this angle, in radians, both arcs get the same frame, blended along them.
  double smooth_angle = 0;
  /// For kOrtho without a viewing direction on a spine that is not planar and has no corner: on every arc that bends in
  /// a plane, the second direction is that plane's normal, and the frame turns about the tangent along the arcs in
  /// between.
  bool multiple_viewing_directions = false;
  /// For kOrtho with a viewing direction: it is the second direction at the start only, which the frame then carries
  /// along with the least rotation, so that the spine may turn towards it.
  bool variable_viewing_direction = false;
};

/// How a frame moves, per unit of w. A point P carried by it moves by `origin + rotation.Cross(P - O)`.
struct VekFrFFrameVelocity {
  VekMathVector origin;
  VekMathVector rotation;
};

/// An axis system that travels along a spine, as a function of w, the spine's normalised length. Its origin is on the
/// spine and its third direction is the normal of the section plane, in the direction of travel. The second direction
/// is the viewing direction and the first is second x third.
///
/// Asking for the axes throws VekFrFOpeInputError when the viewing direction lies along that normal somewhere.
class VEK_API VekFrFMovingFrame final : public VekNoxRefCounted {
 public:
  VekFrFMovingFrame(const VekFrFCompositeCurve& spine, const VekMovingFrameStruct& description);
  VekFrFMovingFrame(const VekFrFMovingFrame&) = default;

  VekMovingFrameType GetType() const { return description_.type; }
  const VekMovingFrameStruct& GetDescription() const { return description_; }
  /// The very curve that was given.
  const VekFrFCompositeCurve& GetCompositeCurve() const { return mapping_.GetCompositeCurve(); }
  const VekFrFCompositeCurveMapping& GetMapping() const { return mapping_; }
  /// A plane that holds the spine, if it is planar.
  std::optional<VekMathPlane> FindSpinePlane() const;

  void SetViewingDirection(const VekMathDirection& direction);
  void SetSmoothAngle(double angle);
  /// Moves the frame onto a cut, extended or slightly deformed copy of its spine. Where the two spines run together
  /// the frame keeps its roll; w becomes that of the new spine.
  void SetCcvMasterGuide(const VekFrFCompositeCurve& spine);

  /// The arc that is meant when w is a junction of it. With -1, the default, it is the arc after the junction.
  int GetCurrentArc() const { return current_arc_; }
  void SetCurrentArc(int index);

  double ToW(const VekFrFCCvParam& place) const { return mapping_.ToW(place); }
  VekFrFCCvParam ToParam(double w) const { return mapping_.ToParam(w, current_arc_); }
  VekMathPoint EvalPoint(double w) const { return mapping_.EvalPoint(w, current_arc_); }

  /// The forms that take a place do not depend on the current arc.
  VekMathAxis GetAxis(const VekFrFCCvParam& place) const;
  VekMathAxis GetAxis(double w) const { return GetAxis(ToParam(w)); }
  /// Cheaper than the axes: only the origin and the normal have a meaning.
  VekMathPlane GetSectionPlane(const VekFrFCCvParam& place) const;
  VekMathPlane GetSectionPlane(double w) const { return GetSectionPlane(ToParam(w)); }
  VekFrFFrameVelocity GetVelocity(const VekFrFCCvParam& place) const;
  VekFrFFrameVelocity GetVelocity(double w) const { return GetVelocity(ToParam(w)); }

  /// Increasing, every w whose section plane holds the point. The plane at an end holds what is within the resolution
  /// of it, and a corner holds what lies between the planes of its two sides. A closure counts once, as 0.
  std::vector<double> ProjectAll(const VekMathPoint& point) const;
  /// The one of these whose origin is nearest to the point.
  std::optional<double> Project(const VekMathPoint& point) const;

  /// Increasing, the inner w at which the frame begins or stops turning about the tangent, or turns at another rate;
  /// only a frame with multiple viewing directions has any.
  std::vector<double> FindViewingDirectionBreaks() const;

 private:
  class Engine;

  ~VekFrFMovingFrame() override;
  const vek::freeform::ArcPath& Path() const { return *mapping_.GetPath(); }
  const Engine& GetEngine() const;
  void Describe(const VekMovingFrameStruct& description);

  VekFrFCompositeCurveMapping mapping_;
  VekMovingFrameStruct description_;
  int current_arc_ = -1;
  mutable std::shared_ptr<const Engine> engine_;
};

using VekFrFMovingFrameRef = VekRef<VekFrFMovingFrame>;

VEK_API VekFrFMovingFrameRef CreateMovingFrame(const VekFrFCompositeCurve& spine,
                                               const VekMovingFrameStruct& description);
/// A copy that can be changed on its own.
VEK_API VekFrFMovingFrameRef CreateMovingFrame(const VekFrFMovingFrame& original);
VEK_API VekFrFMovingFrameRef CreateOrthoMovingFrame(const VekFrFCompositeCurve& spine);
/// The breaks of the ortho frame with multiple viewing directions on the spine.
VEK_API std::vector<double> ComputeMVDBreaks(const VekFrFCompositeCurve& spine);
VEK_API VekFrFMovingFrameRef CreatePseudoOrthoMovingFrame(const VekFrFCompositeCurve& spine);
VEK_API VekFrFMovingFrameRef CreateParallelToPlaneMovingFrame(const VekFrFCompositeCurve& spine,
                                                              const std::optional<VekMathDirection>& plane_normal);
