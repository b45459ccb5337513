/*
 * Finds the point of a second guide that belongs to a place on the master guide, and carries the
 * breaks of that guide back to the master. Both guides are measured by a ratio w from 0 to 1.
 * Across converts w from one guide to the other through a pair of laws over a common ruling
 * parameter, or leaves it alone when there are no laws. AcrossArc corrects the result so that arcs
 * of equal rank meet at their ends; At uses it from the master, AddBreaks in the opposite
 * direction.
 */
#include "freeform/swept/sections/guide_pairing.h"

#include <vek/freeform/coupling/develop_coupling.h>
#include <vek/math/solvers.h>

#include <algorithm>

#include "freeform/swept/sections/section_guide.h"

namespace vek::freeform {
namespace {

constexpr double kLeastOpening = 1e-3;

double EvalOnUnit(const VekLaw& law, double t) {
  return law.Eval(std::lerp(law.GetLimits().low, law.GetLimits().high, t));
}

// Whether the law stands still somewhere, so that several rulings leave one point.
bool HasFan(const VekLaw& law) {
  constexpr int kSteps = 1024;
  for (int i = 0; i < kSteps; ++i) {
    // An even law from 0 to 1 rises by about 0.001 per step, a thousand times this threshold. A
    // falling stretch counts as a fan too.
    if (EvalOnUnit(law, (i + 1.0) / kSteps) - EvalOnUnit(law, 1.0 * i / kSteps) < kLeastOpening / kSteps) return true;
  }
  return false;
}

double Rescale(double value, const VekMathInterval& from, const VekMathInterval& to) {
  return from.Length() > 0 ? std::lerp(to.low, to.high, (value - from.low) / from.Length()) : to.low;
}

}  // namespace

// The mapping of the other guide depends on is_reversed_, which must therefore stay declared
// before mappings_.
GuidePairing::GuidePairing(const SweepPath& path, const VekFrFCompositeCurveRef& guide,
                           const VekCanonicProfileSweepInput& input)
    : guide_(guide),
      is_reversed_(input.guides_are_opposed && guide == input.limit_guides.back().curve),
      mappings_{VekFrFCompositeCurveMapping(path.GetGuide()),
                VekFrFCompositeCurveMapping(*(is_reversed_ ? CreateCompositeCurve_InvertCcv(*guide) : guide))} {
  if (input.develop) FollowRulings(input, path.GetTolerance().Resolution());
}

void GuidePairing::FollowRulings(const VekCanonicProfileSweepInput& input, double resolution) {
  const std::vector<VekRef<VekLaw>>& given = input.coupling_laws;
  if (given.size() >= 2 && given[kMaster] && given[kOther]) {
    laws_ = {given[kMaster], given[kOther]};
    // A fan of the laws given opens by the least amount, so that each place of one guide pairs with one of the other.
    if (HasFan(*laws_[kMaster]) || HasFan(*laws_[kOther])) opening_ = kLeastOpening;
    return;
  }
  // The clearance spreads the fans of the rulings; the least, half a resolution, leaves the surface where it is and
  // pairs each place of one guide with one of the other.
  const VekRef<VekFrFDevelopCoupling> rulings = CreateDevelopCoupling(
      std::array{input.master_guide, CreateCompositeCurve(mappings_[kOther].GetCompositeCurve())});
  rulings->SetClearance(std::max(input.develop_clearance, resolution / 2));
  laws_ = rulings->CreateLaws();
}

bool GuidePairing::PairsArcs() const {
  return mappings_[kMaster].GetCompositeCurve().GetNbCurves() == mappings_[kOther].GetCompositeCurve().GetNbCurves();
}

double GuidePairing::Across(int from, double w) const {
  if (!laws_[from]) return w;
  // The small share of t makes a flat law rise: with an opening of 0.001, a law resting at 0.5
  // from t = 0.4 to 0.6 goes from 0.4999 to 0.5001, so the root below is unique there.
  const auto on_guide = [&](int guide, double t) {
    const VekLaw& law = *laws_[guide];
    return std::lerp(Rescale(EvalOnUnit(law, t), {EvalOnUnit(law, 0), EvalOnUnit(law, 1)}, {0, 1}), t, opening_);
  };
  // The ends pair with the ends without a search. Between them, a rising law runs from 0 to 1, so
  // the root is bracketed.
  if (w <= 0 || w >= 1) return std::clamp(w, 0.0, 1.0);
  return on_guide(1 - from, VekFindRoot([&](double t) { return on_guide(from, t) - w; }, {0, 1}));
}

double GuidePairing::AcrossArc(int from, int arc, double w) const {
  if (!PairsArcs()) return Across(from, w);
  const VekMathInterval own = mappings_[kMaster].GetArcInterval(arc);
  // If the rulings take the master arc to [0, 0.4] but its partner is [0, 0.6], what lands at 0.2
  // is moved to 0.3. From the other guide, 0.3 is first taken back to 0.2, so the two directions
  // are inverse.
  const VekMathInterval reached = {Across(kMaster, own.low), Across(kMaster, own.high)};
  const VekMathInterval partner = mappings_[kOther].GetArcInterval(arc);
  return from == kMaster ? Rescale(Across(from, w), reached, partner) : Across(from, Rescale(w, partner, reached));
}

GuidePoint GuidePairing::At(const SweepPlace& place) const {
  const int arc = place.on_guide.index;
  const VekFrFCompositeCurveMapping& other = mappings_[kOther];
  const VekMathInterval range = PairsArcs() ? other.GetArcInterval(arc) : VekMathInterval{0, 1};
  const double w = std::clamp(AcrossArc(kMaster, arc, mappings_[kMaster].ToW(place.on_guide)), range.low, range.high);
  const VekFrFCCvParam param = other.ToParam(w, PairsArcs() ? arc : -1);
  // The parameter is that of the guide as given, but the tangent comes from the mapped curve and
  // so runs in the paired sense.
  return {is_reversed_ ? guide_->OnInverse(param) : param, other.EvalPoint(param),
          other.GetCompositeCurve().EvalTangent(param)};
}

void GuidePairing::AddBreaks(int arc, std::vector<VekKnot>& breaks, int order) const {
  const VekMathInterval own = mappings_[kMaster].GetArcInterval(arc);
  const auto add = [&](double w, int continuity) {
    // The ends of the arc are left out, and a knot of continuity 0 stays at 0 even when `order` is
    // 1.
    if (w > own.low && w < own.high)
      breaks.push_back({mappings_[kMaster].ToParam(w, arc).param, std::max(continuity, 0)});
  };
  const VekFrFCompositeCurve& guide = mappings_[kOther].GetCompositeCurve();
  for (int index = 0; index < guide.GetNbCurves(); ++index) {
    if (PairsArcs() && index != arc) continue;
    const VekFrFArc& piece = guide.GetArc(index);
    for (const VekKnot& knot : piece.curve->GetInnerKnots(piece.limits)) {
      add(AcrossArc(kOther, arc, mappings_[kOther].ToW({index, knot.param})), knot.continuity - order);
    }
    // Without arc pairing, a junction of the other guide can fall inside a master arc and needs a
    // break there.
    if (!PairsArcs()) add(Across(kOther, mappings_[kOther].GetArcInterval(index).high), 0);
  }
}

}  // namespace vek::freeform
