/*
 * Sweeps a tool along a motion and stores the resulting volume as the operator's result. The tool
 * is given either as profile points with radii or as a wire body, and each form starts with its
 * own version number. That number decides how the motion is placed and whether the recorded planes
 * are used. A run picks an engine, then rebuilds the tool's profile and tests the result against
 * it along the same placed motion. A result that fails the test is removed and the error is thrown
 * on.
 */
#include <korvex/services/operator_ids.h>
#include <korvex/sweptvolume/motion_pieces.h>
#include <korvex/sweptvolume/tool_profile.h>
#include <korvex/sweptvolume/top_sweep_volume.h>
#include <vek/base/environment.h>
#include <vek/base/error.h>
#include <vek/geometry/factory.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/topology.h>

#include <cmath>

#include "services/replay_block.h"
#include "sweptvolume/envelope_sweep.h"
#include "sweptvolume/level_flags.h"
#include "sweptvolume/result_check.h"
#include "sweptvolume/sweep_volume_results.h"
#include "sweptvolume/volume_manager.h"

using namespace korvex::sweptvolume;

namespace {

// Set as the library loads: the body form runs the analytic engine unless "Vswp_Old_Sweep" is set.
const bool kBodyFormRunsAnalyticEngine = !VekGetEnv("Vswp_Old_Sweep").has_value();

// The forms that take a plane use 12 and 13, and those that take a point and an axis vector use 2
// and 3. The latter lie below kPlanesVersion, which selects the other branch in TransformedMotion.
constexpr short kProfileVersion = 12;
constexpr short kBodyVersion = 13;
constexpr short kProfileAxisVersion = 2;
constexpr short kBodyAxisVersion = 3;
/// From this version on the stream holds both planes, and the motion is placed from the absolute axes onto the plane.
constexpr short kPlanesVersion = 4;

// The creation functions need a tolerance before the operator exists, when the factory may still
// be null; a run without a factory throws later.
const VekTolerance& ToleranceOf(const VekGeoFactory* factory) {
  return factory ? factory->GetTolerance() : VekGetDefaultTolerance();
}

// The axis becomes the first direction of the plane. For a zero axis the perpendicular still comes
// back as (1, 0, 0), so it is Set that has to report the failure.
VekMathPlane AxisPlane(const VekMathPoint& origin, const VekMathVector& axis, const VekTolerance& tolerance) {
  VekMathPlane plane;
  if (!plane.Set(origin, axis, VekTopSweepVolume::ComputePerpendicularDirection(axis, tolerance))) {
    VekThrow<VekTopOpInError>("TopOpInInvalidInternalData", "the tool axis of a volumetric sweep is a zero vector");
  }
  return plane;
}

/// The plane of an origin and two directions that the caller or a stream gave.
VekMathPlane PlaneOf(const VekMathPoint& origin, const VekMathVector& first, const VekMathVector& second) {
  VekMathPlane plane;
  if (!plane.Set(origin, first, second)) {
    VekThrow<VekTopOpInError>("TopOpInInvalidInternalData",
                              "the directions of a volumetric sweep's plane are zero or parallel");
  }
  return plane;
}

}  // namespace

VekTopSweepVolume::VekTopSweepVolume(VekGeoFactory* factory, const VekTopData* top_data,
                                     const VekListValVekMathPoint2D& points, const VekRawColldouble& radii,
                                     const VekMathPlane& axis_plane, const VekBodyMotion& motion)
    : VekTopOperator(factory, top_data),
      points_(points),
      radii_(radii),
      axis_plane_(axis_plane),
      motion_(motion),
      version_(kProfileVersion) {
  // The stream records the axis plane as the target plane, so that a replay places the tool as this run does.
  SetRefPlaneInfoForStream(reference_.GetOrigin(), reference_.GetFirstDirection(), reference_.GetSecondDirection());
  SetTargetPlaneInfoForStream(axis_plane.GetOrigin(), axis_plane.GetFirstDirection(), axis_plane.GetSecondDirection());
}

// Keeps the address of the caller's body, not a copy of it. A set tool_ is also what marks the
// body form in the rest of the class.
VekTopSweepVolume::VekTopSweepVolume(VekGeoFactory* factory, const VekTopData* top_data, const VekBody& tool,
                                     const VekMathPlane& reference, const VekMathPlane& target,
                                     const VekBodyMotion& motion)
    : VekTopOperator(factory, top_data),
      tool_(&tool),
      reference_(reference),
      axis_plane_(target),
      motion_(motion),
      version_(kBodyVersion) {
  SetRefPlaneInfoForStream(reference.GetOrigin(), reference.GetFirstDirection(), reference.GetSecondDirection());
  SetTargetPlaneInfoForStream(target.GetOrigin(), target.GetFirstDirection(), target.GetSecondDirection());
}

VekTopSweepVolume::~VekTopSweepVolume() = default;

// Changes only the recorded plane; reference_, from which the tool is read, stays as it was.
void VekTopSweepVolume::SetRefPlaneInfoForStream(const VekMathPoint& origin, const VekMathVector& first,
                                                 const VekMathVector& second) {
  stream_planes_.reference_origin = origin;
  stream_planes_.reference_first = first;
  stream_planes_.reference_second = second;
}

// The directions are not tested here. Zero or parallel ones show up when RunTarget builds a plane
// from them.
void VekTopSweepVolume::SetTargetPlaneInfoForStream(const VekMathPoint& origin, const VekMathVector& first,
                                                    const VekMathVector& second) {
  stream_planes_.target_origin = origin;
  stream_planes_.target_first = first;
  stream_planes_.target_second = second;
}

// Puts 1 at the smallest component and cancels its share of the dot product through the middle
// one. For (1, 2, 3) this gives (1, -0.5, 0), with dot product 1 - 1 = 0, and after scaling about
// (0.894, -0.447, 0).
VekMathVector VekTopSweepVolume::ComputePerpendicularDirection(const VekMathVector& vector,
                                                               const VekTolerance& tolerance) {
  const double v[3] = {vector.x, vector.y, vector.z};
  int largest = 0, smallest = 0;
  for (int i = 1; i < 3; ++i) {
    if (std::abs(v[i]) > std::abs(v[largest])) largest = i;
    if (std::abs(v[i]) < std::abs(v[smallest])) smallest = i;
  }
  // At most two indices are taken, so the search ends by 2. With equal components, as in (1, 1,
  // 1), largest and smallest are both 0 and middle is 1.
  int middle = 0;
  while (middle == largest || middle == smallest) ++middle;
  double w[3] = {0, 0, 0};
  w[smallest] = 1;
  // A negligible middle component must not be a divisor. The smallest is then negligible too, so
  // the vector runs along one coordinate axis and the unit vector is already square to it.
  if (std::abs(v[middle]) >= 100 * tolerance.RelativeEpsilon()) {
    w[middle] = -v[smallest] / v[middle];
  }
  const VekMathVector result(w[0], w[1], w[2]);
  const double square = result.SquareNorm();
  if (square == 1) return result;
  if (square == 0) return {1, 0, 0};
  return result / std::sqrt(square);
}

// Carries a plane given at the start of the motion to its position at t. The start placement has
// to be undone first, or it would count twice: with a shift of 5 at the start and 8 at t, the
// plane moves by 3. A t before the start, or within the tolerance after it, returns the plane
// unchanged.
VekMathPlane VekTopSweepVolume::ComputeAxisPlaneAtTime(const VekBodyMotion& motion, const VekMathPlane& plane, double t,
                                                       double tolerance) {
  const VekBodyMotionImpl& impl = motion.Get();
  const double start = impl.GetParameterLimits().low;
  if (t - start < tolerance) return plane;
  // A rigid placement always has an inverse.
  const VekMathTransformation carried =
      impl.EvaluateTransformationFromOIJK(t) * *impl.EvaluateTransformationFromOIJK(start).ComputeInverse();
  return carried.ApplyToPlane(plane);
}

VekBodyMotion VolumetricSweepGetTransformedBodyMotion(const VekMathPlane& from, const VekMathPlane& to,
                                                      const VekBodyMotion& motion) {
  const VekMathTransformation placement = VekMathTransformation::AxisToAxis(VekMathAxis(from), VekMathAxis(to));
  return VekBodyMotion(motion.Get().Transformed(placement));
}

// Has no factory to ask, so it works with the default tolerance. Throws for a zero axis, as
// AxisPlane does.
VekBodyMotion VolumetricSweepGetTransformedBodyMotion(const VekMathPoint& origin, const VekMathVector& axis,
                                                      const VekBodyMotion& motion) {
  return VolumetricSweepGetTransformedBodyMotion(VekMathOIJ, AxisPlane(origin, axis, VekGetDefaultTolerance()), motion);
}

// Below kPlanesVersion only the origin and first direction of the plane count, and the second
// direction is computed afresh. From that version on the plane's own second direction also fixes
// the rotation about the axis.
VekBodyMotion VekTopSweepVolume::TransformedMotion(const VekMathPlane& plane) const {
  if (version_ < kPlanesVersion) {
    return VolumetricSweepGetTransformedBodyMotion(plane.GetOrigin(), VekMathVector(plane.GetFirstDirection()),
                                                   motion_);
  }
  return VolumetricSweepGetTransformedBodyMotion(VekMathOIJ, plane, motion_);
}

// The order matters: the old result is cleared first, so a run that throws leaves none behind, and
// the result is tested only after the engine has set it.
int VekTopSweepVolume::RunOperator() {
  SetResult(nullptr);
  if (motion_.IsNull()) VekThrow<VekTopOpInError>("TopOpInNull", "a volumetric sweep needs a motion");
  Factory();  // throws without one
  // The environment setting alone is not enough: the profile form goes to the characteristic
  // engine in either case.
  const bool analytic = kBodyFormRunsAnalyticEngine && tool_;
  const korvex::sweptvolume::LevelFlags levels{GetLevel()};
  const int status = analytic ? Run2(levels) : RunCharacteristicEngine();
  if (VekBody* result = PeekResult()) {
    // The test must use the plane the engine worked with, which for the analytic engine may be the
    // recorded one.
    const VekRef<VekError> wrong = VekCatch([&] { CheckResult(*result, analytic ? RunTarget(levels) : axis_plane_); });
    if (wrong) {
      // The operator lets go of the body before the factory removes it, so it never holds a
      // removed body. The error is thrown last, once both are done.
      SetResult(nullptr);
      Factory().Remove(result, VekRemoveMode::kWithDependants);
      wrong->Throw();
    }
  }
  return status;
}

// The recorded target plane is used only if both the version and the level allow it; otherwise the
// plane given at construction holds.
VekMathPlane VekTopSweepVolume::RunTarget(const korvex::sweptvolume::LevelFlags& levels) const {
  if (version_ >= kPlanesVersion && levels.inits_target_planes) {
    return PlaneOf(stream_planes_.target_origin, stream_planes_.target_first, stream_planes_.target_second);
  }
  return axis_plane_;
}

// Rebuilds the swept tool independently of the engine's result, as a profile plus a motion split
// into pieces, and measures the result against that.
void VekTopSweepVolume::CheckResult(const VekBody& result, const VekMathPlane& target) const {
  const VekTolerance& tolerance = ToleranceOf(&Factory());
  // The profile in the tool's own frame, which the motion places.
  std::unique_ptr<VswpRotSurfDef> profile;
  if (tool_) {
    profile = ToolBodyProfile(*tool_, reference_, tolerance.Resolution() / 10);
  } else {
    // A local list is needed because the conversion takes the radii by non-const reference.
    std::vector<double> radii = radii_.Items();
    std::unique_ptr<VswpAxisymBodyDef> tool =
        VolumetricSweepConvertProfileData(points_.Items(), radii, tolerance.SmallAngle(), tolerance);
    // Moves the surface out, since the definition around it ends with this block.
    if (tool) profile = std::move(tool->surface);
  }
  if (!profile) {
    VekThrow<VekError>("VekKVXVolSwpNoSolid_ERR_2100", "VekKorvex", "the tool of the volumetric sweep has no profile");
  }
  // Has to match the placement in Run2; a different one would compare a good result with a tool in
  // another position.
  const VekBodyMotion placed = special_xml_ ? motion_ : TransformedMotion(target);
  const VekCrvLimits limits = placed.Get().GetParameterLimits();
  VekVswpIntervalList pieces;
  VolumetricSweepSplitMotion(placed.Get(), {limits.low, limits.high}, 1, pieces, tolerance.SmallAngle());
  const SweptToolDistance distance(*profile, {}, placed.Get(), pieces);
  CheckSweptVolumeResult(result, distance, tolerance.Resolution());
}

// Needs tool_ to be set, as it is dereferenced below; RunOperator calls it only then.
int VekTopSweepVolume::Run2(const korvex::sweptvolume::LevelFlags& levels) {
  VekGeoFactory& factory = Factory();
  const VekMathPlane target = RunTarget(levels);
  const VekBodyMotion placed = special_xml_ ? motion_ : TransformedMotion(target);
  const VekCrvLimits limits = placed.Get().GetParameterLimits();

  // The engine reports to a journal of its own, which is passed on only after success, so a failed
  // run adds nothing to the caller's.
  VekNoxJournalList journal;
  VekBody* result = nullptr;
  const VekRef<VekError> failure = VekCatch([&] {
    VekVswpVolumeManager manager(factory, GetTopData().WithJournal(&journal), *tool_, reference_);
    result = manager.Run(placed, {limits.low, limits.high}, true);
  });
  // Thrown again only here, when the volume manager has already been destroyed at the end of the
  // lambda.
  if (failure) failure->Throw();
  if (VekNoxJournalList* caller = GetJournal()) {
    journal.Tass();
    caller->InsertJournal(journal);
  }
  SetResult(result);
  return 0;
}

// The profile form has no input body to declare.
void VekTopSweepVolume::RequireDefinitionOfInputAndOutputObjects() {
  if (tool_) AddInputBody(tool_.Get(), VekTopCheckJournalType::kSource);
}

const VekString* VekTopSweepVolume::GetDefaultOperatorId() {
  return VekGetOperatorId(VekKorvexOperatorId::kVekTopSweepVolume);
}

VekRef<VekExtNoxReplay> VekTopSweepVolume::IsRecordable(short& level, short& version) {
  return korvex::services::RecordAs(1, level, version);
}

// The caller receives a plain pointer from new and has to dispose of the operator.
VekTopSweepVolume* VekCreateTopSweepVolume(VekGeoFactory* factory, const VekTopData* top_data,
                                           const VekListValVekMathPoint2D& points, const VekRawColldouble& radii,
                                           const VekMathPlane& axis_plane, const VekBodyMotion& motion) {
  return new VekTopSweepVolume(factory, top_data, points, radii, axis_plane, motion);
}

VekTopSweepVolume* VekCreateTopSweepVolume(VekGeoFactory* factory, const VekTopData* top_data,
                                           const VekListValVekMathPoint2D& points, const VekRawColldouble& radii,
                                           const VekMathPoint& axis_point, const VekMathVector& axis_vector,
                                           const VekBodyMotion& motion) {
  // Held by a unique_ptr until the version is set, so an exception in between does not leak the
  // operator.
  auto op = std::make_unique<VekTopSweepVolume>(factory, top_data, points, radii,
                                                AxisPlane(axis_point, axis_vector, ToleranceOf(factory)), motion);
  // Must follow construction, because the constructor starts with kProfileVersion.
  op->SetOpVersion(kProfileAxisVersion);
  return op.release();
}

VekTopSweepVolume* VekCreateTopSweepVolume(VekGeoFactory* factory, const VekTopData* top_data, const VekBody* tool,
                                           const VekMathPlane& reference, const VekMathPlane& target,
                                           const VekBodyMotion& motion) {
  // Tested here because the constructor takes a reference, and the pointer is dereferenced in the
  // call.
  if (!tool) VekThrow<VekTopOpInError>("TopOpInNull", "a volumetric sweep of a tool body needs the body");
  return new VekTopSweepVolume(factory, top_data, *tool, reference, target, motion);
}

VekTopSweepVolume* VekCreateTopSweepVolume(VekGeoFactory* factory, const VekTopData* top_data, const VekBody* tool,
                                           const VekMathPoint& axis_point, const VekMathVector& axis_vector,
                                           const VekBodyMotion& motion) {
  if (!tool) VekThrow<VekTopOpInError>("TopOpInNull", "a volumetric sweep of a tool body needs the body");
  // With no reference plane given, the body is read in VekMathOIJ, so its axis is expected along
  // the first direction of that plane.
  auto op = std::make_unique<VekTopSweepVolume>(factory, top_data, *tool, VekMathOIJ,
                                                AxisPlane(axis_point, axis_vector, ToleranceOf(factory)), motion);
  op->SetOpVersion(kBodyAxisVersion);
  return op.release();
}
