#include <vek/freeform/coupling/sweep_ordering.h>

#include <vek/base/error.h>
#include <vek/freeform/composite/proximity.h>
#include <vek/freeform/frames/profile.h>

#include <algorithm>
#include <numeric>

namespace {

/// Where one curve meets each member of the other family, in its own w. A closure is 0.
struct Rail {
  Rail(const VekFrFCompositeCurve& curve, std::span<const VekFrFCCvParam> crossings)
      : is_closed(curve.IsClosed()), tolerance(curve.GetTolerance().Resolution() / curve.GetLength()) {
    const VekFrFCompositeCurveMapping mapping(curve);
    for (const VekFrFCCvParam& crossing : crossings) {
      const double w = mapping.ToW(crossing);
      marks.push_back(is_closed && std::min(w, 1 - w) <= tolerance ? 0 : w);
    }
  }

  int CountDistinctMarks() const {
    std::vector<double> sorted = marks;
    std::ranges::sort(sorted);
    return static_cast<int>(
        std::unique(sorted.begin(), sorted.end(), [&](double a, double b) { return b - a <= tolerance; }) -
        sorted.begin());
  }

  /// Whether the marks, taken in an order, mostly rise (+1) or fall (-1). On a closed curve the step from the last back
  /// to the first counts too, so that it does not matter where the curve starts.
  VekOrientation GetTrend(std::span<const int> order) const {
    int rises = 0;
    for (std::size_t i = is_closed ? 0 : 1; i < order.size(); ++i) {
      const double step = marks[order[i]] - marks[order[(i + order.size() - 1) % order.size()]];
      rises += (step > tolerance) - (step < -tolerance);
    }
    return static_cast<VekOrientation>((rises > 0) - (rises < 0));
  }

  bool is_closed;
  double tolerance;
  std::vector<double> marks;
};

/// The members of the other family by position along a rail. Round a closed one that is a cycle, which may be cut at
/// the first member and run the way they were given, instead of following the rail from its closure.
std::vector<int> OrderMarks(const Rail& rail, bool from_first_member) {
  std::vector<int> order(rail.marks.size());
  std::iota(order.begin(), order.end(), 0);
  std::vector<double> keys = rail.marks;
  if (rail.is_closed && from_first_member) {
    const double sense = rail.GetTrend(order) < 0 ? -1 : 1;
    for (double& key : keys) key = std::fmod(sense * (key - rail.marks[0]) + 1, 1);
  }
  std::ranges::stable_sort(order, {}, [&](int member) { return keys[member]; });
  return order;
}

}  // namespace

VekSweepOrdering::VekSweepOrdering(std::span<const VekFrFCompositeCurveRef> guides,
                                   std::span<const VekFrFCompositeCurveRef> sections, std::optional<double> tolerance)
    : guides_(Enlist(guides)), sections_(Enlist(sections)) {
  for (std::size_t s = 0; s < sections_.size(); ++s) {
    for (std::size_t g = 0; g < guides_.size(); ++g) {
      const VekFrFCCvApproach approach = VekFrFDistanceMinCcvCcv(*sections[s], *guides[g]);
      if (approach.distance > std::max(tolerance.value_or(0), sections[s]->GetTolerance().Resolution())) {
        VekThrow<VekTopOpInError>("TopOpInLoftNoIntersection_ERR_7052",
                                  VekText("guide ", g + 1, " misses section ", s + 1, " by ", approach.distance));
      }
      sections_[s].crossings.push_back(approach.first);
      guides_[g].crossings.push_back(approach.second);
    }
  }
  Order();
}

VekSweepOrdering::VekSweepOrdering(const VekFrFCompositeCurve& spine, std::span<const VekFrFCompositeCurveRef> sections)
    : guides_{{&spine}}, sections_(Enlist(sections)), along_spine_(true) {
  const VekFrFMovingFrameRef frame = CreateOrthoMovingFrame(spine);
  for (Member& section : sections_) {
    const VekFrFProfile profile(*section.curve);
    const auto w = profile.FindParam(*frame);
    section_ws_.push_back(w);
    const VekFrFCCvParam place = w ? frame->ToParam(*w) : ComputeDistanceMinPtCcv(profile.GetCenter(), spine).param;
    guides_[0].crossings.push_back(place);
  }
  Order();
}

const VekFrFCCvParam& VekSweepOrdering::GetCrossing(int section, int guide) const {
  Member& member = sections_.at(section);
  if (along_spine_ && member.crossings.empty()) {
    const Member& spine = guides_.front();
    VekFrFCCvParam foot =
        ComputeDistanceMinPtCcv(spine.curve->EvalPoint(spine.crossings.at(section)), *member.curve).param;
    SnapToClosure(member, foot);
    member.crossings.push_back(foot);
  }
  return member.crossings.at(guide);
}

std::vector<VekSweepOrdering::Member> VekSweepOrdering::Enlist(std::span<const VekFrFCompositeCurveRef> curves) {
  if (curves.empty() || !std::ranges::all_of(curves, [](const auto& curve) { return curve.Get() != nullptr; })) {
    VekThrow<VekFrFOpeInputError>("FrFOpeInBadSections", "a guide or a section to order is missing");
  }
  std::vector<Member> members;
  for (const VekFrFCompositeCurveRef& curve : curves) members.push_back({curve});
  return members;
}

void VekSweepOrdering::Order() {
  OrderAlong(guides_, sections_, true);
  OrderAlong(sections_, guides_, false);
  OrientGuidesByTangents();
  for (Member& section : sections_) {
    for (VekFrFCCvParam& crossing : section.crossings) SnapToClosure(section, crossing);
  }
}

void VekSweepOrdering::SnapToClosure(const Member& section, VekFrFCCvParam& crossing) {
  const VekFrFCompositeCurve& curve = *section.curve;
  if (curve.IsClosed() && (curve.AreEqual(crossing, curve.GetStart()) || curve.AreEqual(crossing, curve.GetEnd())))
    crossing = section.orientation < 0 ? curve.GetEnd() : curve.GetStart();
}

/// Gives the rungs their positions along the first of the rails that tell most of them apart, then orients each rail.
void VekSweepOrdering::OrderAlong(std::vector<Member>& rails, std::vector<Member>& rungs, bool from_first_rung) {
  // A single rung is first along every rail and gives none of them a direction: its marks, which need the length of
  // each rail, would tell nothing.
  if (rungs.size() == 1) {
    rungs.front().position = 0;
    for (Member& rail : rails) rail.orientation = 0;
    return;
  }
  std::vector<Rail> marked;
  for (const Member& rail : rails) marked.emplace_back(*rail.curve, rail.crossings);
  const std::vector<int> order =
      OrderMarks(*std::ranges::max_element(marked, {}, &Rail::CountDistinctMarks), from_first_rung);
  for (int position = 0; position < std::ssize(order); ++position) rungs[order[position]].position = position;
  for (std::size_t i = 0; i < rails.size(); ++i) rails[i].orientation = marked[i].GetTrend(order);
}

/// Guides that too few sections leave undecided should pass through the first section the same way as the others.
void VekSweepOrdering::OrientGuidesByTangents() {
  if (std::ranges::all_of(guides_, &Member::orientation)) return;
  const auto tangent = [](const Member& guide) { return guide.curve->EvalTangent(guide.crossings[0]); };
  auto leader = std::ranges::find_if(guides_, &Member::orientation);
  if (leader == guides_.end()) (leader = guides_.begin())->orientation = kVekPositive;
  VekMathVector ahead = leader->orientation * tangent(*leader);
  if (const auto plane = VekFrFProfile(*sections_[0].curve).GetPlane()) ahead -= plane->Project(ahead);
  const double noise = leader->curve->GetTolerance().SmallAngle();
  for (Member& guide : guides_) {
    const double advance = tangent(guide).Dot(ahead);
    if (guide.orientation == 0) guide.orientation = static_cast<VekOrientation>((advance > noise) - (advance < -noise));
  }
}
