/*
 * Keeps a chain of arcs valid through construction and edits, and answers questions about order,
 * length, shape and smoothness along it. Comparing places and finding vertices need only a few
 * points evaluated on the arcs themselves. Lengths, straightness, planes and the comparison of
 * whole curves go through a path that is fetched on first use and kept. That path describes the
 * chain as it was when fetched, so whatever changes the arcs or the closure must drop it.
 */
#include <vek/freeform/composite/composite_curve.h>

#include <vek/base/error.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/recognition.h>

#include <algorithm>

#include "freeform/composite/arc_path.h"

using vek::freeform::ArcPath;

namespace {

void RequireValid(const VekFrFArc& arc) {
  // The curve is tested first and only the first fault found is reported; a null text means that
  // the arc is valid.
  const char* fault = !arc.curve                       ? "has no curve"
                      : !arc.limits.IsValid()          ? "has limits that are not a range"
                      : std::abs(arc.orientation) != 1 ? "has an orientation other than +1 and -1"
                      : std::abs(arc.normal_sign) > 1  ? "has a normal sign other than +1, 0 and -1"
                                                       : nullptr;
  if (fault) VekThrow<VekFrFOpeInputError>("FrFOpeInBadArc", VekText("an arc of a composite curve ", fault));
}

/// The length between two parameters where it is tiny, and something larger than that where it is not.
double EstimateLength(const VekFrFArc& arc, VekCrvParam a, VekCrvParam b) {
  // Equal parameters give exactly 0 without evaluating the curve.
  if (a == b) return 0;
  // Not the middle, which is the double point of many a figure of eight.
  const VekMathPoint between = arc.EvalPoint(a + 0.4 * (b - a));
  // Two chords see what one would miss: over a full circle of radius 1 the ends coincide, yet each
  // chord is about 1.9 long. Their sum never exceeds the true length.
  return between.DistanceTo(arc.EvalPoint(a)) + between.DistanceTo(arc.EvalPoint(b));
}

// Compares the curve object, not its shape, and leaves out the edge curve, the p-curve, the normal
// sign and the domain.
bool AreIdentical(const VekFrFArc& a, const VekFrFArc& b) {
  return a.curve.Get() == b.curve.Get() && a.limits == b.limits && a.orientation == b.orientation;
}

bool ArcsCoincide(const ArcPath& a, const ArcPath& b, int index) {
  if (AreIdentical(a.GetArc(index), b.GetArc(index))) return true;
  const VekFrFArc& arc = a.GetArc(index);
  const int steps = 4 * static_cast<int>(VekSampleCurve(*arc.curve, arc.limits).size());
  for (int i = 0; i <= steps; ++i) {
    const double fraction = static_cast<double>(i) / steps;
    // Points are paired by their fraction of the arc's length, so two curves of the same shape can
    // match though their parameters run differently.
    const VekMathPoint point = a.EvalPoint(a.AtFractionOfArc(index, fraction));
    if (point.DistanceTo(b.EvalPoint(b.AtFractionOfArc(index, fraction))) > a.GetTolerance().Resolution()) return false;
  }
  return true;
}

/// In the order of travel, the knots inside an arc that fall short of a continuity.
std::vector<VekCrvParam> FindRoughKnots(const VekFrFArc& arc, VekFrFContinuity required,
                                        const VekFrFContinuityThresholds& thresholds) {
  std::vector<VekCrvParam> rough;
  VekFrFArc before{arc.curve}, after{arc.curve};
  for (const VekKnot& knot : arc.curve->GetInnerKnots(arc.limits)) {
    // A knot that promises enough is skipped; the others are measured, since the shape may be
    // smoother there than the knot tells.
    if (knot.continuity >= static_cast<int>(required)) continue;
    before.limits = {arc.limits.low, knot.param};
    after.limits = {knot.param, arc.limits.high};
    if (VekMeasureJunction(before, after, thresholds).continuity < required) rough.push_back(knot.param);
  }
  // Travel on an arc of orientation -1 runs down the parameters.
  if (arc.orientation < 0) std::ranges::reverse(rough);
  return rough;
}

}  // namespace

VekFrFCompositeCurve::VekFrFCompositeCurve(std::vector<VekFrFArc> arcs, bool closed)
    : arcs_(std::move(arcs)), closed_(closed) {
  if (arcs_.empty()) VekThrow<VekFrFOpeInputError>("FrFOpeInNoArc", "a composite curve needs an arc at least");
  std::ranges::for_each(arcs_, RequireValid);
  tolerance_ = GetFactory().GetTolerance();
}

VekFrFCompositeCurve::~VekFrFCompositeCurve() = default;

// The path may be shared with other composite curves on the same chain, hence const. The result
// refers to the member itself, which an edit resets: copy the pointer to keep a path beyond one.
const std::shared_ptr<const ArcPath>& VekFrFCompositeCurve::GetPath() const {
  if (!path_) path_ = vek::freeform::ShareArcPath(arcs_, closed_, tolerance_);
  return path_;
}

const VekFrFArc& VekFrFCompositeCurve::GetArc(int index) const {
  vek::freeform::RequireIndex(index, arcs_.size(), "arc");
  return arcs_[index];
}

std::optional<int> VekFrFCompositeCurve::FindCurve(const VekCurve& curve) const {
  // Searches by identity and gives the first arc where several lie on the curve.
  const auto found = std::ranges::find(arcs_, &curve, [](const VekFrFArc& arc) { return arc.curve.Get(); });
  if (found == arcs_.end()) return std::nullopt;
  return static_cast<int>(found - arcs_.begin());
}

bool VekFrFCompositeCurve::HasSupport() const {
  return std::ranges::all_of(arcs_, [](const VekFrFArc& arc) { return arc.normal_sign != 0 && arc.GetSupportCurve(); });
}

void VekFrFCompositeCurve::SetArc(int index, VekFrFArc arc) {
  vek::freeform::RequireIndex(index, arcs_.size(), "arc");
  // Checked before it is stored, so a bad arc throws and leaves the chain and its path untouched.
  RequireValid(arc);
  arcs_[index] = std::move(arc);
  path_.reset();
}

void VekFrFCompositeCurve::SetLimits(int index, const VekCrvLimits& limits) {
  VekFrFArc arc = GetArc(index);
  arc.limits = limits;
  // Goes through SetArc to have the new limits checked and the path dropped.
  SetArc(index, std::move(arc));
}

void VekFrFCompositeCurve::SetClosed(bool closed) {
  // The exchange stores the new value and yields the old one, so the path is lost only on a real
  // change.
  if (closed != std::exchange(closed_, closed)) path_.reset();
}

void VekFrFCompositeCurve::SetDomainNumbers(std::span<const int> numbers) {
  if (numbers.size() != arcs_.size()) {
    VekThrow<VekFrFOpeInputError>("FrFOpeInBadDomainNumbers",
                                  VekText(numbers.size(), " domain numbers were given for ", arcs_.size(), " arcs"));
  }
  for (std::size_t i = 0; i < arcs_.size(); ++i) arcs_[i].domain = numbers[i];
  // Domains decide which arcs are neighbors in the path, so it cannot outlive new numbers.
  path_.reset();
}

int VekFrFCompositeCurve::Compare(const VekFrFCCvParam& a, const VekFrFCCvParam& b) const {
  // From here on `a` lies on the same arc as `b` or on an earlier one.
  if (a.index > b.index) return -Compare(b, a);
  const VekFrFArc& first = GetArc(a.index);
  const double resolution = tolerance_.Resolution();
  if (a.index == b.index) {
    if (EstimateLength(first, a.param, b.param) <= resolution) return 0;
    // With orientation -1, parameter 5 is passed before 2, so comparing 2 with 5 gives +1.
    return a.param < b.param ? -first.orientation : first.orientation;
  }
  const VekFrFArc& last = GetArc(b.index);
  double length = EstimateLength(first, a.param, first.GetEnd()) + EstimateLength(last, last.GetStart(), b.param);
  // Stops as soon as the gap exceeds the resolution. The end of arc 1 and the start of arc 2 have
  // a gap of 0 and count as equal; the closure is not looked through.
  for (int i = a.index + 1; i < b.index && length <= resolution; ++i) {
    length += EstimateLength(arcs_[i], arcs_[i].limits.low, arcs_[i].limits.high);
  }
  return length <= resolution ? 0 : -1;
}

std::optional<VekFrFCCvVertex> VekFrFCompositeCurve::FindVertex(const VekFrFCCvParam& place,
                                                                std::optional<double> tolerance) const {
  const VekFrFArc& arc = GetArc(place.index);
  const double to_start = EstimateLength(arc, arc.GetStart(), place.param);
  const double to_end = EstimateLength(arc, place.param, arc.GetEnd());
  if (std::min(to_start, to_end) > tolerance.value_or(tolerance_.Resolution())) return std::nullopt;
  // On a tiny arc both ends may be near enough; the nearer wins, and the start on a tie. The
  // vertex gets the exact parameter of that end, not the one passed in.
  const VekFrFArcEnd end = to_start <= to_end ? VekFrFArcEnd::kStart : VekFrFArcEnd::kEnd;
  return VekFrFCCvVertex{{place.index, arc.GetExtremity(end)}, end};
}

double VekFrFCompositeCurve::GetLength() const { return GetPath()->GetLength(); }

double VekFrFCompositeCurve::GetLength(const VekFrFCCvParam& from, const VekFrFCCvParam& to) const {
  // Negative where `to` comes before `from`, even on a closed curve.
  return GetPath()->LengthAt(to) - GetPath()->LengthAt(from);
}

VekMathBox VekFrFCompositeCurve::GetBox() const {
  VekMathBox box;
  for (const VekFrFArc& arc : arcs_) box.AddInside(arc.curve->GetBox(arc.limits));
  return box;
}

bool VekFrFCompositeCurve::IsStraight() const { return GetPath()->IsStraight(); }

std::optional<VekMathPlane> VekFrFCompositeCurve::FindPlane() const { return GetPath()->FindPlane(); }

std::vector<VekFrFJunction> VekFrFCompositeCurve::GetJunctions(
    std::optional<VekFrFContinuityThresholds> thresholds) const {
  return VekCurveGContinuity(arcs_, closed_, thresholds.value_or(VekFrFContinuityThresholds(tolerance_)));
}

std::vector<VekFrFCCvParam> VekFrFCompositeCurve::FindDiscontinuities(
    VekFrFContinuity required, std::optional<VekFrFContinuityThresholds> thresholds) const {
  if (!thresholds) thresholds.emplace(tolerance_);
  const std::vector<VekFrFJunction> junctions = GetJunctions(thresholds);
  std::vector<VekFrFCCvParam> places;
  for (int index = 0; index < GetNbCurves(); ++index) {
    for (VekCrvParam knot : FindRoughKnots(arcs_[index], required, *thresholds)) places.push_back({index, knot});
    // Junction i lies at the end of arc i, after the knots inside that arc, which keeps the places
    // in order of travel. The size test covers a last arc without a junction.
    if (index < std::ssize(junctions) && junctions[index].continuity < required) places.push_back(GetArcEnd(index));
  }
  return places;
}

bool VekFrFCompositeCurve::IsSameAs(const VekFrFCompositeCurve& other, Sameness sameness) const {
  if (closed_ != other.closed_ || arcs_.size() != other.arcs_.size()) return false;
  if (std::ranges::equal(arcs_, other.arcs_, AreIdentical)) return true;
  if (sameness == Sameness::kStrict) return false;
  for (int index = 0; index < GetNbCurves(); ++index) {
    // Arcs are paired by index, so the same shape divided otherwise, or started at another arc,
    // does not count as the same.
    if (!ArcsCoincide(*GetPath(), *other.GetPath(), index)) return false;
  }
  return true;
}

VekOrientation RelativeCCvOrientation(const VekFrFCompositeCurve& first, const VekFrFCompositeCurve& second) {
  const ArcPath& a = *first.GetPath();
  const ArcPath& b = *second.GetPath();
  double agreement = 0;
  if (first.IsClosed() || second.IsClosed()) {
    // Loops that turn the same way have area vectors on the same side, and a positive product. If
    // just one curve is closed, the polygon of the other is closed by a straight side.
    agreement =
        vek::freeform::ComputeAreaVector(a.SamplePoints()).Dot(vek::freeform::ComputeAreaVector(b.SamplePoints()));
  } else {
    // Positive when pairing points by length gives shorter rungs than pairing them in reverse.
    constexpr int kChords = 8;
    const auto chord = [](const ArcPath& path, double w) {
      return path.EvalPoint(path.ToParam(1 - w)) - path.EvalPoint(path.ToParam(w));
    };
    // Here w runs from 0 to 7/16 in steps of 1/16, short of 1/2, where the chord would shrink to
    // nothing.
    for (int i = 0; i < kChords; ++i) agreement += chord(a, 0.5 * i / kChords).Dot(chord(b, 0.5 * i / kChords));
  }
  // A tie, as between loops in perpendicular planes, counts as positive.
  return agreement < 0 ? kVekNegative : kVekPositive;
}

bool CheckSpineContinuity(const VekFrFCompositeCurve& spine) {
  // A spine without junctions passes.
  return std::ranges::all_of(spine.GetJunctions(), [](const VekFrFJunction& junction) {
    return junction.continuity >= VekFrFContinuity::kG1;
  });
}
