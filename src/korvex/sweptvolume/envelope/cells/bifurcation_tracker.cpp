#include "sweptvolume/envelope/cells/bifurcation_tracker.h"

#include <vek/base/error.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/constants.h>
#include <vek/math/solvers.h>
#include <vek/topology/topology.h>

#include <cmath>

#include "sweptvolume/envelope/cells/skin_operations.h"
#include "sweptvolume/envelope/functions/envelope_function.h"
#include "sweptvolume/envelope/functions/pqr_functions.h"
#include "sweptvolume/envelope/surfaces/double_point_curve.h"
#include "sweptvolume/envelope/surfaces/generic_envelope.h"
#include "sweptvolume/envelope/surfaces/utilities.h"

namespace korvex::sweptvolume {

namespace {

constexpr double kPi = VekPI;

/// The angle moved by whole turns into [low, low + 2 pi).
double Reduce(double angle, double low) {
  const double turns = std::floor((angle - low) / (2 * kPi));
  return angle - turns * 2 * kPi;
}

double DistanceTo(double x, const VekMathInterval& interval) {
  return x < interval.low ? interval.low - x : x > interval.high ? x - interval.high : 0;
}

}  // namespace

VekVswpBifurcationTracker::VekVswpBifurcationTracker(VekGeoFactory& factory, const VekTopData& top_data,
                                                     VekVswpEnvelopeFunction& function, double bifurcation_time,
                                                     unsigned mask, const VekMathInterval& interval,
                                                     const VekMathInterval& tube_range, double far,
                                                     const VekMathInterval& window)
    : interval_(interval),
      sides_{{interval.low, bifurcation_time}, {bifurcation_time, interval.high}},
      window_(window),
      tube_range_(tube_range),
      mask_(mask),
      function_(&function),
      top_data_(&top_data),
      factory_(&factory),
      march_tolerance_(0.1 * factory.GetResolution()),
      far_(far),
      bifurcation_time_(bifurcation_time) {
  // The sign of the discriminant's least value over the tube range at each end, where the end is not the
  // bifurcation time itself.
  const VekVswpDeltaFunctionXY delta(function, factory.GetTolerance(), interval, tube_range, true);
  const double ends[2] = {interval.low, interval.high};
  for (int i = 0; i < 2; ++i) {
    const bool apart = i == 0 ? interval.low < bifurcation_time : bifurcation_time < interval.high;
    if (!apart) continue;
    const auto along = [&](double v) { return delta.Eval(ends[i], v); };
    const VekMathExtrema minima = VekMinimize(VekFunctionXRef(along), tube_range);
    if (!minima.extrema.empty()) signs_[i] = along(minima.extrema.front().x) < 0 ? -1 : 1;
  }
  // The solution of the torus generic evaluator at each end, from the grazing angle on the middle parallel.
  VekVswpGenericEnvelopeXY generic(function, factory.GetTolerance(), 0, true, 0);
  generic.SetDomainX(interval);
  generic.SetDomainY({-kPi, kPi});
  double theta = 0;
  for (int i = 0; i < 2; ++i) {
    const VekVswpImplicitFunction implicit(function, factory.GetTolerance(), ends[i], tube_range.Middle(), 0);
    double root = theta;
    if (VekSucceeded(implicit.ComputeRoot({-kPi, kPi}, 0, root))) theta = root;
    choices_[i] = static_cast<short>(generic.ComputeChoiceOfSolution(ends[i], theta, tube_range.low, tube_range.high));
  }
}

VekVswpBifurcationTracker::~VekVswpBifurcationTracker() { ResetZone(); }

VekStatus VekVswpBifurcationTracker::Track() {
  if (!function_ || !top_data_ || !factory_) {
    VekNoxnull();
    return kVekFail;
  }
  // Each active branch's bifurcation point, on its first turn and one turn on: the tube angle of the grazing
  // meridian's exchange point at the bifurcation time.
  point_on_face_ = false;
  for (int branch = 0; branch < 2; ++branch) {
    if ((mask_ & (branch == 0 ? 1U : 2U)) == 0) continue;
    const double theta = function_->GetTorusAxisAngle(bifurcation_time_, branch);
    for (const double turn : {0.0, 2 * kPi}) {
      const double v =
          Reduce(function_->GetTorusTubeAngle(bifurcation_time_, theta + turn, theta, 0).Radians(), tube_range_.low);
      if (DistanceTo(v, tube_range_) < factory_->GetResolution()) point_on_face_ = true;
    }
  }
  // No branch exchanges on the face: there is nothing to build, and no end body.
  if (!point_on_face_) return kVekFail;
  VekThrow<VekInternalError>("VswpBifurcationTrackingNotBuilt",
                             "the tracking of a torus bifurcation zone whose branches exchange on the face (a torus "
                             "face under a motion whose degeneracy measure vanishes at isolated times) is not built");
}

VekBody* VekVswpBifurcationTracker::Trim(VekBody* body, double parameter, bool along_u) {
  if (!body || !trim_wire_ || !factory_ || !top_data_) return body;
  std::vector<VekBody*> pieces;
  if (VekFailed(VekVswpSkinOperations::SplitShell(*factory_, *top_data_, *trim_wire_, *body, pieces))) return body;
  if (pieces.size() <= 1) return pieces.empty() ? body : pieces.front();
  VekBody* kept = nullptr;
  for (VekBody* piece : pieces) {
    const std::vector<VekFace*> faces = piece->GetFaces();
    if (kept || faces.empty()) continue;
    const VekSurLimits limits = faces.front()->Get2DBoundingBox();
    const VekCrvLimits range = along_u ? limits.u : limits.v;
    if (parameter >= range.low && parameter <= range.high) kept = piece;
  }
  for (VekBody* piece : pieces) {
    if (piece != kept && piece != body) VekVswpUtilities::RemoveBody(piece, factory_);
  }
  return kept;
}

void VekVswpBifurcationTracker::ResetZone() {
  if (factory_) {
    for (auto& list : lists_) {
      VekVswpUtilities::RemoveBodies(list, factory_);
      list.clear();
    }
    VekVswpUtilities::RemoveBody(trim_wire_, factory_);
  }
  trim_wire_ = nullptr;
  double_points_.reset();
  end_bodies_[0] = end_bodies_[1] = nullptr;
  skins_[0] = skins_[1] = nullptr;
  function_ = nullptr;
  top_data_ = nullptr;
  factory_ = nullptr;
}

}  // namespace korvex::sweptvolume
