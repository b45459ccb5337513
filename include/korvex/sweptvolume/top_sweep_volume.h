#pragma once

#include <vek/base/list.h>
#include <vek/freeform/motion/body_motion.h>
#include <vek/math/plane.h>
#include <vek/math/point2d.h>
#include <vek/math/tolerance.h>
#include <vek/topology/body.h>
#include <vek/topology/operator/top_operator.h>
#include <vek/topology/replay/loader.h>

namespace korvex::sweptvolume {
struct LevelFlags;
}  // namespace korvex::sweptvolume

/// A tool's half profile: x along the tool axis, y the distance from it.
using VekListValVekMathPoint2D = VekList<VekMathPoint2D>;

/// The solid that a tool of revolution sweeps along a rigid motion.
///
/// The tool is given either as a half profile with corner radii, placed by an axis plane whose first direction is the
/// tool axis and whose second is the profile's radial direction (profile form), or as a planar wire drawn in a
/// reference plane, whose first direction is the tool axis, and placed by a target plane (body form). The body form
/// runs the analytic envelope engine: each face of the revolved tool gets its envelope, and the envelopes are closed
/// against the tool at the start and at the end of each stretch of motion. The profile form, and the body form when
/// "Vswp_Old_Sweep" was set as the library loaded, run the characteristic-curve engine: the tool's characteristic
/// curves are followed over the motion into envelope faces, which are closed with its ingress and egress zones.
///
/// The result is one closed solid named "Final Result". A run that cannot make it throws
/// "VekKVXVolSwpNoSolid_ERR_2100" of "VekKorvex", with the partial results as the diagnosis's location bodies when
/// there are any; a tool wire that crosses the axis, or that does not revolve into a closed solid, throws
/// "TopOpInInvalidProfileBody" of "VekTopologicalOperators".
class KORVEX_API VekTopSweepVolume final : public VekTopOperator {
 public:
  VEK_META_CLASS(VekTopSweepVolume, VekTopOperator);

  /// Profile form; the reference plane is the absolute xy plane. Stream version 12.
  VekTopSweepVolume(VekGeoFactory* factory, const VekTopData* top_data, const VekListValVekMathPoint2D& points,
                    const VekRawColldouble& radii, const VekMathPlane& axis_plane, const VekBodyMotion& motion);
  /// Body form. Stream version 13.
  VekTopSweepVolume(VekGeoFactory* factory, const VekTopData* top_data, const VekBody& tool,
                    const VekMathPlane& reference, const VekMathPlane& target, const VekBodyMotion& motion);
  ~VekTopSweepVolume() override;

  /// The planes that the stream records: the profile form records its axis plane as the target plane from the start.
  void SetRefPlaneInfoForStream(const VekMathPoint& origin, const VekMathVector& first, const VekMathVector& second);
  void SetTargetPlaneInfoForStream(const VekMathPoint& origin, const VekMathVector& first, const VekMathVector& second);
  /// The stream version, which chooses the fields written and how the motion is placed.
  void SetOpVersion(short version) { version_ = version; }
  short GetOpVersion() const { return version_; }
  /// Both engines then follow the operator's own motion instead of the motion placed on the axis plane.
  void SetSpecialXmlMode() { special_xml_ = true; }

  const VekListValVekMathPoint2D& GetProfilePoints() const { return points_; }
  const VekRawColldouble& GetCornerRadii() const { return radii_; }
  const VekBody* GetToolBody() const { return tool_.Get(); }
  const VekMathPlane& GetReferencePlane() const { return reference_; }
  const VekMathPlane& GetAxisPlane() const { return axis_plane_; }
  const VekBodyMotion& GetMotion() const { return motion_; }

  /// A unit vector perpendicular to `vector`: zero at its largest component, 1 at its smallest, the middle one
  /// making it perpendicular unless that component of `vector` is negligible. (1, 0, 0) for a zero vector.
  static VekMathVector ComputePerpendicularDirection(const VekMathVector& vector, const VekTolerance& tolerance);
  /// The plane carried by the motion from its start to t; unchanged when t lies within `tolerance` of the start.
  static VekMathPlane ComputeAxisPlaneAtTime(const VekBodyMotion& motion, const VekMathPlane& plane, double t,
                                             double tolerance);

  static const VekString* GetDefaultOperatorId();
  const VekString* GetOperatorId() const override { return GetDefaultOperatorId(); }
  VekRef<VekExtNoxReplay> IsRecordable(short& level, short& version) override;
  void WriteInput(VekNoxStream& stream) override;
  void Dump(VekNoxOutput& output) override;

  /// The planes as the stream holds them: reference origin and directions, target origin and directions.
  struct StreamPlanes {
    VekMathPoint reference_origin;
    VekMathPoint target_origin;
    VekMathVector reference_first, reference_second;
    VekMathVector target_first, target_second;
  };
  const StreamPlanes& GetStreamPlanes() const { return stream_planes_; }

 private:
  int RunOperator() override;
  void RequireDefinitionOfInputAndOutputObjects() override;
  /// The analytic engine's run over the whole motion.
  int Run2(const korvex::sweptvolume::LevelFlags& levels);
  /// The characteristic-curve engine's run, piece by piece.
  int RunCharacteristicEngine();
  VekBodyMotion TransformedMotion(const VekMathPlane& plane) const;
  /// The plane the analytic engine places the motion on.
  VekMathPlane RunTarget(const korvex::sweptvolume::LevelFlags& levels) const;
  /// Throws "VekKVXVolSwpNoSolid_ERR_2100" when a face of the result lies inside the tool at some time.
  void CheckResult(const VekBody& result, const VekMathPlane& target) const;

  VekListValVekMathPoint2D points_;
  VekRawColldouble radii_;
  VekRef<const VekBody> tool_;
  VekMathPlane reference_;
  VekMathPlane axis_plane_;
  VekBodyMotion motion_;
  bool special_xml_ = false;
  short version_;
  StreamPlanes stream_planes_;
};

// The caller deletes the operator. A null factory or top data is allowed until the run, which then throws
// "TopOpInNull".

/// Profile form.
KORVEX_API VekTopSweepVolume* VekCreateTopSweepVolume(VekGeoFactory* factory, const VekTopData* top_data,
                                                      const VekListValVekMathPoint2D& points,
                                                      const VekRawColldouble& radii, const VekMathPlane& axis_plane,
                                                      const VekBodyMotion& motion);
/// Profile form placed on the axis through the point along the vector, the radial direction chosen by
/// `ComputePerpendicularDirection`. Stream version 2.
KORVEX_API VekTopSweepVolume* VekCreateTopSweepVolume(VekGeoFactory* factory, const VekTopData* top_data,
                                                      const VekListValVekMathPoint2D& points,
                                                      const VekRawColldouble& radii, const VekMathPoint& axis_point,
                                                      const VekMathVector& axis_vector, const VekBodyMotion& motion);
/// Body form. A null tool throws "TopOpInNull".
KORVEX_API VekTopSweepVolume* VekCreateTopSweepVolume(VekGeoFactory* factory, const VekTopData* top_data,
                                                      const VekBody* tool, const VekMathPlane& reference,
                                                      const VekMathPlane& target, const VekBodyMotion& motion);
/// Body form drawn in the absolute xy plane, placed like the profile of the second form. Stream version 3.
KORVEX_API VekTopSweepVolume* VekCreateTopSweepVolume(VekGeoFactory* factory, const VekTopData* top_data,
                                                      const VekBody* tool, const VekMathPoint& axis_point,
                                                      const VekMathVector& axis_vector, const VekBodyMotion& motion);

/// The motion of a body drawn in `from` that starts on `to` (the first directions of both being the tool axis, the
/// second its radial direction) and then moves as `motion` does: M(t) M(start)^-1 applied to that placement.
KORVEX_API VekBodyMotion VolumetricSweepGetTransformedBodyMotion(const VekMathPlane& from, const VekMathPlane& to,
                                                                 const VekBodyMotion& motion);
/// The older placement, from the absolute xy plane onto the axis alone: the radial direction is
/// `VekTopSweepVolume::ComputePerpendicularDirection` of the axis.
KORVEX_API VekBodyMotion VolumetricSweepGetTransformedBodyMotion(const VekMathPoint& origin, const VekMathVector& axis,
                                                                 const VekBodyMotion& motion);

/// Rebuilds the operator from its replay stream: null for a version outside 1 to 13, a tool-body stream without its
/// body, or a damaged stream.
VEK_LOADER(VekTopSweepVolume);
