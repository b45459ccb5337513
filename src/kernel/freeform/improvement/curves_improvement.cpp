/*
 * Turns a chain of given curves into a smoother one and reports what that cost. Each pass cuts the
 * curves into a Chain, repairs its joints, builds one curve per group of segments, and then
 * measures deformation and remaining defects on the finished curves. Run checks the options first
 * and may make a second pass without merging. A pass reads the given curves afresh and keeps its
 * working state in local objects, so the passes do not influence each other.
 */
#include <vek/freeform/improvement/curves_improvement.h>

#include <vek/base/error.h>
#include <vek/freeform/composite/continuity.h>
#include <vek/geometry/curves/curve.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/length.h>

#include "freeform/improvement/deformation.h"
#include "freeform/improvement/joint_repair.h"

#include <algorithm>

using namespace vek::freeform;

namespace {

[[noreturn]] void ThrowInvalid(const char* message) {
  VekThrow<VekFrFOpeInputError>("FrFOpeInInvalidImprovement", message);
}

void CheckOptions(const ImprovementOptions& options) {
  for (double value :
       {options.max_deformation, options.g0_threshold, options.g1_threshold, options.g2_threshold,
        options.lower_g0_threshold, options.lower_g1_threshold, options.length_threshold, options.c3_threshold}) {
    if (!std::isfinite(value)) ThrowInvalid("A threshold of the curves improvement is not finite.");
  }
  // The finiteness check has to come first: a NaN compares false here and would pass as not
  // negative.
  if (options.max_deformation < 0) ThrowInvalid("The maximum deformation is negative.");
  if (!std::ranges::all_of(options.fixed_parameters, &VekCurvesImprovement::FixedParameter::curve)) {
    ThrowInvalid("A fixed parameter has no curve.");
  }
}

VekCurvesImprovement::Defects DefectsOf(const std::vector<Piece>& pieces, bool closed, const VekTolerance& tolerance) {
  std::vector<VekFrFArc> arcs;
  for (const Piece& piece : pieces) arcs.push_back(ArcOf(piece));
  VekCurvesImprovement::Defects worst;
  for (const VekFrFJunction& junction : VekCurveGContinuity(arcs, closed, VekFrFContinuityThresholds(tolerance))) {
    // The three extremes are taken independently and may come from different junctions. A smaller
    // curvature ratio is worse, hence the minimum. Angles are reported in degrees.
    worst = {std::max(worst.max_gap, junction.gap), std::max(worst.max_angle, VekRadiansToDegrees(junction.angle)),
             std::min(worst.min_curvature_ratio, junction.curvature_ratio)};
  }
  return worst;
}

// Targets count from 1. With four pieces, a group made of pieces 0 and 1 and another of piece 3
// give targets 1, 1, kRemoved, 2 and merge flags 1, 1, 0, 0.
void FillMaps(const std::vector<Group>& groups, size_t piece_count, VekCurvesImprovement::Result& result) {
  result.target_map.assign(piece_count, VekCurvesImprovement::kRemoved);
  result.merge_map.assign(piece_count, 0);
  for (size_t rank = 0; rank < groups.size(); ++rank) {
    const std::vector<const Segment*>& segments = groups[rank].segments;
    for (const Segment* segment : segments) {
      result.target_map[segment->GetPiece()] = static_cast<int>(rank) + 1;
      result.merge_map[segment->GetPiece()] = segments.front()->GetPiece() != segments.back()->GetPiece();
    }
  }
}

}  // namespace

VekCurvesImprovement::VekCurvesImprovement(VekGeoFactory& factory, std::vector<Piece> pieces)
    : factory_(factory), pieces_(std::move(pieces)) {
  if (pieces_.empty()) ThrowInvalid("There is no curve to improve.");
  for (const Piece& piece : pieces_) {
    // The sign of the orientation later decides at which limit a curve is entered, so only 1 and
    // -1 are accepted.
    if (!piece.curve || !piece.limits.IsValid() || std::abs(piece.orientation) != 1) {
      ThrowInvalid("A curve to improve is null, has empty limits or has no orientation.");
    }
  }
  const double scale = factory.GetScale();
  // Brings defaults to the factory's scale, lengths in proportion and the c3 threshold by the
  // inverse square: at scale 10 a length grows tenfold and c3_threshold shrinks a hundredfold.
  // This happens once, here; Run uses the options as it finds them.
  options_.max_deformation *= scale;
  options_.g0_threshold *= scale;
  options_.length_threshold *= scale;
  options_.c3_threshold /= scale * scale;
}

int VekCurvesImprovement::Run() {
  CheckOptions(options_);
  const VekFactoryScope scope(factory_);

  result_ = Improve(options_);
  // A merged curve that strays too far is not worth its saving where the deformation has priority.
  if (options_.data_reduction && options_.priority == Priority::kDeformation &&
      result_.deformation.distance > options_.max_deformation) {
    Options unmerged = options_;
    unmerged.data_reduction = false;
    Result second = Improve(unmerged);
    // The second result wins only if it is strictly nearer, even when it is still over the
    // maximum: with a limit of 0.01, an unmerged 0.02 replaces a merged 0.03, while a tie keeps
    // the merged curves.
    if (second.deformation.distance < result_.deformation.distance) result_ = std::move(second);
  }
  return 0;
}

VekCurvesImprovement::Result VekCurvesImprovement::Improve(const Options& options) const {
  const VekTolerance& tolerance = factory_.GetTolerance();
  // Joints and groups refer to segments by pointer, and the chain keeps a reference to the
  // options, so both must live until the deformation has been measured.
  Chain chain(pieces_, options, tolerance);
  for (const Joint& joint : chain.GetJoints()) RepairJoint(joint, options, tolerance);
  for (const Joint& joint : chain.GetAnchors()) RepairJoint(joint, options, tolerance);
  chain.KeepLinesStraight();

  // Grouping waits until the joints are repaired and the lines settled, because the curves are
  // built from the segments as they stand then.
  const std::vector<Group> groups = chain.GetGroups();
  std::vector<GroupCurve> curves;
  Result result;
  for (const Group& group : groups) {
    // One curve per group, in the same order: the maps and the measurement match groups, curves
    // and result pieces by index.
    curves.push_back(BuildGroupCurve(factory_, group, options));
    result.pieces.push_back(curves.back().piece);
  }
  FillMaps(groups, pieces_.size(), result);
  result.deformation = MeasureDeformation(pieces_, chain, groups, curves, options.closed);
  result.defects = DefectsOf(result.pieces, options.closed, tolerance);
  return result;
}

VekCurvesImprovement::Defects VekCurvesImprovement::GetInputDefects() const {
  // Uses the same measure as the defects in the result, so the two can be compared. Whether the
  // chain is closed is read from the options at the time of the call.
  return DefectsOf(pieces_, options_.closed, factory_.GetTolerance());
}

std::unique_ptr<VekCurvesImprovement> VekTarnCreateCurvesImprovement(VekGeoFactory& factory,
                                                                     std::vector<VekCurvesImprovement::Piece> pieces) {
  return std::make_unique<VekCurvesImprovement>(factory, std::move(pieces));
}

VekCrvParam VekCurvesImprovementUtilities::SnapNode(const VekCurve& curve, VekCrvParam param) {
  const std::vector<double> knots = curve.GetKnots();
  // The candidate is nearest in parameter, but the decision is by length along the curve, so the
  // same parameter step may snap on a slow stretch and not on a fast one. The curve must have at
  // least one knot.
  const double nearest = std::ranges::min(knots, {}, [&](double knot) { return std::abs(knot - param); });
  return VekCrvLength(curve, VekCrvLimits::Between(nearest, param)) <= curve.GetFactory().GetResolution() ? nearest
                                                                                                          : param;
}
