/*
 * Works out from a sweep's inputs which guides, sides and tangencies a twist fill uses, and gives
 * the geometry, law and error helpers that go with that plan. FillTwistAnalysis picks the rules by
 * sweep type; for segments, and for circles on a supporting face, it weighs the pairs of laws that
 * FillTwistAnalyzeLawCouple sums up within the given tolerances. The curve helpers find tangency
 * breaks, the end of the profiles that a guide meets, and the planes that limit a fill or cut its
 * corner. No state is kept between calls: results are returned, or written into what the caller
 * passes.
 */
#include "sweep/twist/fill_twist.h"

#include <korvex/services/debug_switches.h>
#include <korvex/sweep/sweep_adapter.h>
#include <korvex/sweep/topological_sweep.h>
#include <vek/base/environment.h>
#include <vek/base/error.h>
#include <vek/base/levels.h>
#include <vek/freeform/composite/continuity.h>
#include <vek/freeform/composite/proximity.h>
#include <vek/freeform/similar/similar_curve.h>
#include <vek/freeform/swept/implicit_spine.h>
#include <vek/geometry/curves/nurbs_curve.h>
#include <vek/geometry/laws/law.h>
#include <vek/geometry/laws/law_utilities.h>
#include <vek/geometry/operators/fitting.h>
#include <vek/geometry/surfaces/elementary_surfaces.h>
#include <vek/math/constants.h>
#include <vek/modeling/builders/curve_spans.h>
#include <vek/modeling/builders/top_boundary.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/modeling/laydown/lay_down.h>
#include <vek/modeling/sewing/assemble.h>
#include <vek/topology/edge_chain.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/journal/journal_tools.h>
#include <vek/topology/tools/top_tools.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string_view>

#include "sweep/core/errors.h"
#include "sweep/core/level_flags.h"
#include "sweep/core/run_data.h"
#include "sweep/core/topological_sweep_cx2.h"
#include "sweep/twist/twist_reduction.h"

namespace korvex::sweep {
namespace {

// Guides are numbered from 1. A number outside the list gives false, so a caller may ask about
// guide 2 of a sweep that has only one.
bool IsOfType(const Inputs& inputs, int guide, GuideType type) {
  return guide >= 1 && guide <= std::ssize(inputs.guides) && inputs.guides[guide - 1].type == type;
}

// A guide that is a face or a shell gives the fill its tangency along that guide.
VekGeometry* FindGuideSupport(const Inputs& inputs) {
  if (inputs.guides.empty()) return nullptr;
  const auto* body = dynamic_cast<const VekBody*>(inputs.guides.front().object.Get());
  // A wire is a body too, of dimension 1, so the dimension is what tells a face or shell from it.
  return body && body->GetDimension() == 2 ? inputs.guides.front().object.Get() : nullptr;
}

// Works in two steps: the first needs a reference element and no support on either profile, the
// second exactly two guides. The second runs last and may replace the master side that the first
// chose.
void AnalyzeSegment(const Inputs& inputs, const FillTolerances& tolerances, bool v8, FillPlan& plan) {
  plan.uses_master_piece = false;
  // Profiles are numbered from 1, and a profile that is not there reads as one without a support.
  const auto continuity_of = [&](int profile) -> const VekGeometry* {
    return profile <= std::ssize(inputs.profiles) ? inputs.profiles[profile - 1].continuity.support.Get() : nullptr;
  };
  const LawCouple lengths = FillTwistAnalyzeLawCouple(inputs, static_cast<int>(LawType::kLength), -1, tolerances);
  if (inputs.reference_element && !continuity_of(1) && !continuity_of(2)) {
    if (lengths.count < 2) plan.uses_master_piece = true;
    // A zero length leaves that end of the segment on the guide, so the master piece serves that
    // side and tangency is asked on the other. Lengths 0 and 20 give the master piece at the start
    // and tangency at the end.
    if (lengths.is_zero[0]) {
      plan.uses_master_piece = true;
      plan.master_side = ProfileSide::kStart;
      plan.tangency_mask = TangencySides::kEnd;
    } else if (lengths.is_zero[1]) {
      plan.uses_master_piece = true;
      plan.master_side = ProfileSide::kEnd;
      plan.tangency_mask = TangencySides::kStart;
    } else if (lengths.same_sign[0] && lengths.same_sign[1] && lengths.product >= -tolerances.threshold) {
      // Neither length is zero here, so the master piece is used without choosing a side for it,
      // and no tangency is asked.
      plan.uses_master_piece = true;
      plan.tangency_mask = TangencySides::kNone;
    }
    if (plan.uses_master_piece) {
      const LawCouple angles = FillTwistAnalyzeLawCouple(inputs, static_cast<int>(LawType::kAngle), 1, tolerances);
      // An angle law counts as turning unless both are zero. With `v8`, a turning angle keeps the
      // guide's surface out of the plan; without it, the surface is taken whatever the angles.
      const bool turns = angles.count >= 1 && !(angles.is_zero[0] && angles.is_zero[1]);
      if (!(v8 && turns)) plan.guide_support = FindGuideSupport(inputs);
    }
  }
  if (inputs.guides.size() != 2) return;
  // A functional second guide still lets the master piece be used, but is never taken as the
  // second guide of the fill.
  const bool second_is_functional = IsOfType(inputs, 2, GuideType::kFunctional);
  if (IsOfType(inputs, 2, GuideType::kMiddle)) {
    plan.uses_master_piece = true;
    plan.master_side = ProfileSide::kStart;
  } else if (lengths.count < 1 || (lengths.is_zero[0] && lengths.is_zero[1])) {
    // With no length, or two zero ones, the segment runs from guide to guide: the master piece
    // lies at the start and the second guide at the end.
    plan.uses_master_piece = true;
    plan.master_side = ProfileSide::kStart;
    if (!second_is_functional) {
      plan.uses_second_guide = true;
      plan.guides_to_use = 2;
      plan.second_side = ProfileSide::kEnd;
    }
  } else if (lengths.same_sign[0] && lengths.same_sign[1] && lengths.values[0] >= -tolerances.length &&
             lengths.values[1] >= -tolerances.length) {
    // Each guide gets a side only where its own length is zero within tolerance. Lengths 0 and 15
    // put the master piece at the start and use the second guide without setting its side.
    plan.uses_master_piece = true;
    if (std::abs(lengths.values[0]) <= tolerances.length) plan.master_side = ProfileSide::kStart;
    if (!second_is_functional) {
      plan.uses_second_guide = true;
      plan.guides_to_use = 2;
      if (std::abs(lengths.values[1]) <= tolerances.length) plan.second_side = ProfileSide::kEnd;
    }
  } else if (lengths.is_zero[0] || (lengths.same_sign[0] && std::abs(lengths.values[0]) <= tolerances.length)) {
    plan.uses_master_piece = true;
    plan.master_side = ProfileSide::kStart;
  }
}

void AnalyzeCircle(const Inputs& inputs, int leading_wire_guides, const FillTolerances& tolerances, FillPlan& plan) {
  if (inputs.guides.empty()) return;
  VekGeometry* support = FindGuideSupport(inputs);
  // The cases exclude one another and the first that fits wins; a circle that fits none keeps the
  // plan's defaults.
  if (IsOfType(inputs, 1, GuideType::kMiddle)) {
    plan.uses_master_piece = false;
    plan.no_tangency_on_closed_profiles = true;
  } else if (inputs.guides.size() == 1 && support) {
    plan.guide_support = support;
    // The guide's surface stays the support in any case. Two angles that keep one common sign,
    // such as 30 and 60, only take the master piece out of use.
    const LawCouple angles = FillTwistAnalyzeLawCouple(inputs, static_cast<int>(LawType::kAngle), 1, tolerances);
    if (angles.count == 2 && angles.same_sign[0] && angles.same_sign[1] && angles.product > 0)
      plan.uses_master_piece = false;
  } else if (inputs.guides.size() == 3 && leading_wire_guides == 2 && IsOfType(inputs, 1, GuideType::kLimit) &&
             IsOfType(inputs, 2, GuideType::kLimit)) {
    // Two limit guides hold the two ends of the arc, the first at the start and the second at the
    // end; the third guide takes no part.
    plan.guides_to_use = 2;
    plan.guide_indices[1] = 2;
    plan.uses_second_guide = true;
    plan.master_side = ProfileSide::kStart;
    plan.second_side = ProfileSide::kEnd;
  }
}

}  // namespace

// Sums up the laws of one type: how many there are and, for the first two, whether each is zero,
// whether it keeps one sign, and a value that stands for it.
LawCouple FillTwistAnalyzeLawCouple(const Inputs& inputs, int law_type, int second_sign,
                                    const FillTolerances& tolerances) {
  LawCouple couple;
  for (const LawInput& input : inputs.laws) {
    if (!input.law || static_cast<int>(input.type) != law_type) continue;
    // Each law of the type is counted, but only ranks 0 and 1 are stored: three length laws give a
    // count of 3 and the values of two.
    const int rank = couple.count++;
    bool is_zero = false;
    bool same_sign = true;
    double value = 0;
    const VekMathInterval range = input.law->GetRange();
    if (input.law->IsConstant()) {
      value = range.low;
      // Types other than length and angle get -1, which no absolute value is below, so their laws
      // are never taken as zero.
      const double tolerance = law_type == static_cast<int>(LawType::kLength)  ? tolerances.length
                               : law_type == static_cast<int>(LawType::kAngle) ? tolerances.angle
                                                                               : -1;
      if (std::abs(value) < tolerance) {
        is_zero = true;
        value = 0;
      }
    } else if (range.low * range.high > 0) {
      // The low end of the range stands for a varying law. With `second_sign` -1, a second law
      // over [-20, -10] gives 20; after a first over [5, 10], the product is 5 * 20 = 100.
      value = rank == 1 && second_sign < 0 ? -range.low : range.low;
    } else {
      // A range that crosses or touches zero, such as [-5, 5] or [0, 5], has no single sign; its
      // value stays 0 and the product skips it.
      same_sign = false;
    }
    if (same_sign) {
      if (rank == 0) couple.product = value;
      if (rank == 1) couple.product *= value;
    }
    if (rank < 2) {
      couple.is_zero[rank] = is_zero;
      couple.same_sign[rank] = same_sign;
      couple.values[rank] = value;
    }
  }
  return couple;
}

FillTolerances FillTwistTolerances(const VekGeoFactory& factory, const LevelFlags& levels) {
  const VekTolerance& tolerance = factory.GetTolerance();
  const double resolution = factory.GetResolution();
  // The threshold is compared with a product of two lengths, so the scaled form multiplies a size
  // by a resolution: 1000 and 0.001 would give 1.
  const double threshold = levels.scales_fill_threshold ? tolerance.Scale() * tolerance.Resolution() : resolution;
  return {resolution, factory.GetResolution(VekResolutionKind::kAngle), threshold};
}

// Starts from the plan's defaults and changes only what the sweep type calls for. Loft cases are
// settled first, so the switch on the type never sees them.
FillPlan FillTwistAnalysis(const Inputs& inputs, int leading_wire_guides, const FillTolerances& tolerances, bool v8) {
  FillPlan plan;
  const int guides = static_cast<int>(inputs.guides.size());
  if (inputs.IsALoftCase()) {
    if (guides == 0) {
      plan.uses_master_piece = false;
    } else if (guides >= 2) {
      plan.uses_second_guide = true;
      plan.guides_to_use = 2;
      // The second guide of a loft is its last one: with four guides the index is 4, counted from
      // 1.
      plan.guide_indices[1] = guides;
    }
    return plan;
  }
  switch (inputs.type) {
    case kVekSweepSegment:
      AnalyzeSegment(inputs, tolerances, v8, plan);
      break;
    case kVekSweepCircle:
      AnalyzeCircle(inputs, leading_wire_guides, tolerances, plan);
      break;
    case kVekSweepConic:
    case kVekSweepBlend:
      if (leading_wire_guides >= 2) {
        plan.guides_to_use = 2;
        plan.guide_indices[1] = leading_wire_guides;
        plan.uses_second_guide = true;
        plan.master_side = ProfileSide::kStart;
        plan.second_side = ProfileSide::kEnd;
      }
      if (inputs.type == kVekSweepBlend) {
        // One guide with a positive continuity condition is enough to rule this out; an empty list
        // of continuities leaves it allowed.
        plan.blends_along_guides = std::ranges::none_of(
            inputs.guide_continuities, [](const Continuity& continuity) { return continuity.condition > 0; });
      }
      break;
    case kVekSweepStandard:
      if ((guides == 1 || guides == 2) && inputs.profiles.size() == 1) {
        plan.uses_master_piece = false;
        plan.checks_master_by_intersection = true;
      }
      break;
    default:
      break;
  }
  return plan;
}

// Returns how many junctions fall short of tangent continuity. When `plane` is given and there is
// such a junction, it receives the plane of the first one; otherwise it is left untouched.
int FillTwistFindGuideBreak(const VekFrFCompositeCurve& curve, const VekTolerance& tolerance, VekMathPlane* plane) {
  const std::vector<VekFrFJunction> junctions = curve.GetJunctions(VekFrFContinuityThresholds(tolerance));
  const int arcs = static_cast<int>(curve.GetArcs().size());
  int breaks = 0;
  for (int junction = 0; junction < std::ssize(junctions); ++junction) {
    if (junctions[junction].continuity >= VekFrFContinuity::kG1) continue;
    if (breaks++ == 0 && plane) {
      const VekFrFCCvParam end = curve.GetArcEnd(junction);
      // On a closed curve the last junction leads back to arc 0, hence the modulo.
      const VekFrFCCvParam next = curve.GetArcStart((junction + 1) % arcs);
      // Both tangents are made unit length first, so that the normal halves the corner whatever
      // the arcs' speeds: (2, 0, 0) and (0, 5, 0) give a normal along (1, 1, 0).
      const VekMathVector sum = VekMathDirection(curve.EvalTangent(end)) + VekMathDirection(curve.EvalTangent(next));
      *plane = VekMathPlane(curve.EvalPoint(end), VekMathDirection(sum));
    }
  }
  return breaks;
}

std::optional<ProfileSide> FillTwistIntersectGuideWithProfiles(const VekFrFCompositeCurve& master,
                                                               const VekFrFCompositeCurve& first,
                                                               const VekFrFCompositeCurve& second) {
  ProfileSide side = ProfileSide::kNone;
  for (const VekFrFCompositeCurve* profile : {&first, &second}) {
    const std::vector<VekFrFCCvApproach> meetings = VekFrFIntersectionCCvCCv(master, *profile);
    // Both profiles must be met; one miss means there is no answer at all.
    if (meetings.empty()) return std::nullopt;
    const VekFrFCCvParam& place = meetings.front().second;
    const VekFrFCCvParam start = profile->GetArcStart(0);
    const VekFrFArc& arc = profile->GetArc(0);
    // The tolerance grows with the first arc's span but never falls below 1e-9: a span of 200
    // allows 2e-7. A meeting anywhere else on the profile counts as its end.
    const double span = std::abs(arc.limits.high - arc.limits.low);
    side = place.index == start.index && std::abs(place.param - start.param) <= 1e-9 * std::max(span, 1.0)
               ? ProfileSide::kStart
               : ProfileSide::kEnd;
  }
  return side;
}

// The plane passes through the profiles' starts or ends and, as far as that line allows, square to
// the direction of turn. That direction comes from the end tangents if usable, else the reference
// plane's normal, else the guide.
std::optional<VekMathPlane> FillTwistComputeLimitPlane(bool at_end, const VekFrFCompositeCurve& guide,
                                                       const VekFrFCompositeCurve& first,
                                                       const VekFrFCompositeCurve& second,
                                                       const VekMathPlane* reference,
                                                       const std::array<VekMathVector, 2>* end_tangents) {
  const VekMathVector t0 = guide.EvalTangent(guide.GetStart());
  const VekMathVector t1 = guide.EvalTangent(guide.GetEnd());
  const VekMathPoint first_start = first.EvalPoint(first.GetStart());
  const VekMathPoint first_end = first.EvalPoint(first.GetEnd());
  const VekMathPoint second_start = second.EvalPoint(second.GetStart());
  const VekMathPoint second_end = second.EvalPoint(second.GetEnd());
  // A null vector stands for the x axis throughout.
  VekMathVector turn =
      t0.IsParallel(t1)
          ? VekMathDirection(VekMathDirection(first_start - first_end) + VekMathDirection(second_start - second_end))
          : VekMathDirection(t0.Cross(t1));
  if (reference) turn = reference->GetNormal();
  const VekMathPoint origin = at_end ? first_end : first_start;
  const VekMathDirection across(at_end ? second_end - first_end : second_start - first_start);
  // Crossing with the turn gives the plane's other direction: across (1, 0, 0) and turn (0, 0, 1)
  // give (0, -1, 0), so the plane's normal lies along the turn.
  VekMathVector second_direction = VekMathDirection(across.Cross(turn));
  if (end_tangents && !(*end_tangents)[0].IsParallel((*end_tangents)[1])) {
    const VekMathDirection normal((*end_tangents)[0].Cross((*end_tangents)[1]));
    // A line parallel to this normal would give a null cross product, so the direction found above
    // is kept then.
    if (!across.IsParallel(normal)) second_direction = VekMathDirection(across.Cross(normal));
  }
  VekMathPlane plane;
  if (!plane.Set(origin, across, second_direction)) return std::nullopt;
  return plane;
}

// Gives a plane only when each curve breaks exactly once; with two breaks on one of them, there
// would be no telling which to pair.
std::optional<VekMathPlane> FillTwistFindCommonBreak(const VekFrFCompositeCurve& first,
                                                     const VekFrFCompositeCurve& second, const VekTolerance& tolerance,
                                                     double shortest) {
  std::array<VekMathPlane, 2> breaks;
  if (FillTwistFindGuideBreak(first, tolerance, &breaks[0]) != 1 ||
      FillTwistFindGuideBreak(second, tolerance, &breaks[1]) != 1)
    return std::nullopt;
  const VekMathPoint& a = breaks[0].GetOrigin();
  const VekMathPoint& b = breaks[1].GetOrigin();
  // Breaks nearer than `shortest` give no usable segment to stand a plane on.
  if (a.DistanceTo(b) < shortest) return std::nullopt;
  const VekMathVector one = breaks[0].GetNormal();
  const VekMathVector other = breaks[1].GetNormal();
  // The second normal is turned to the first one's side before they are added. Without that, (1,
  // 0, 0) and (-1, 0, 0) would cancel instead of giving (1, 0, 0).
  return VekMathPlane(a + 0.5 * (b - a), VekMathDirection(one + (other.Dot(one) < 0 ? -other : other)));
}

void TraceCellWithTag(VekNoxOutput& output, const VekGeometry* cell, bool trailing_blank) {
  if (!cell) {
    output << "0x00000000";
  } else {
    const char kind = dynamic_cast<const VekEdge*>(cell)     ? 'e'
                      : dynamic_cast<const VekVertex*>(cell) ? 'v'
                      : dynamic_cast<const VekFace*>(cell)   ? 'f'
                                                             : '?';
    output << kind << cell->GetPersistentTag();
  }
  if (trailing_blank) output << ' ';
}

void FillTwistSplineReportFromGuide(const VekBody* wire, const VekBody* guide_piece, VekNoxJournalList* journal) {
  if (!wire || !guide_piece || !journal) return;
  const std::vector<VekEdge*> origins = guide_piece->GetEdges();
  // Edges are not matched one to one: each edge of the wire gets the whole list of the piece's
  // edges as origins.
  for (const VekEdge* edge : wire->GetEdges()) journal->ReportCreation(origins, edge);
}

// The kind of error and its key must both fit. The missing intersection with the guides is
// accepted from either kind, the other keys only from the topological one.
bool FillTwistIsRetryError(const VekError& error, bool v7) {
  constexpr std::string_view kNoIntersectionWithGuides = "GeoOpInSweepNoIntersectionWithGuides_ERR_3002";
  const std::string_view key = error.GetKey();
  if (error.IsAKindOf("VekTopOpInError")) {
    return key == kGuidesHomogenizationKey || key == kNoIntersectionWithGuides ||
           key == "TopOpInLoftNoIntersection_ERR_7052" || (v7 && key == "GeoOpInLoftNoCoplanarIntersect_ERR_3011");
  }
  return error.IsAKindOf("VekGeoOpInError") && key == kNoIntersectionWithGuides;
}

// Cuts `law` to `area` and, where the stretch passes the seam of a closed spine, puts the `wrap`
// part in front. The pieces made, even those not used, go into `made`; when no cut is needed,
// `law` itself comes back and is not in that list.
VekLaw* FillTwistRestrictLawToArea(VekGeoFactory& factory, const std::array<double, 2>& wrap,
                                   const std::array<double, 2>& area, VekLaw& law, std::vector<VekLaw*>& made) {
  const VekLawUtilities utilities(factory);
  const auto keep = [&](VekLaw* piece) {
    if (piece) made.push_back(piece);
    return piece;
  };
  const VekCrvLimits limits = law.GetLimits();
  const double tolerance = VekLawUtilities::SplitALawDefaultParameterTolerance;
  // A split only where the law runs: before its start or after its end, there is nothing to leave out.
  const auto inside = [&](double w) { return w > limits.low + tolerance && w < limits.high - tolerance; };
  VekLaw* wrap_piece = nullptr;
  if (wrap[0] < wrap[1] && inside(wrap[0])) {
    const VekLawUtilities::Halves halves = utilities.SplitALaw(law, wrap[0]);
    keep(halves.before);
    wrap_piece = keep(halves.after);
    // Shifted back by one turn so that it ends where the other piece starts: a wrap from 0.9 on a
    // law over [0, 1] becomes [-0.1, 0].
    if (wrap_piece) wrap_piece->Reparametrise({wrap[0] - 1, limits.high - 1});
  }
  VekLaw* area_piece = &law;
  if (area[0] != 0 && inside(area[0])) {
    const VekLawUtilities::Halves halves = utilities.SplitALaw(*area_piece, area[0]);
    keep(halves.before);
    area_piece = keep(halves.after);
  }
  // The cut is still given in the law's own parameters, so pieces must not be reparametrised
  // before this. An area of 0.25 to 0.75 first keeps [0.25, 1], then [0.25, 0.75].
  if (area[1] != 1 && inside(area[1])) {
    const VekLawUtilities::Halves halves = utilities.SplitALaw(*area_piece, area[1]);
    keep(halves.after);
    area_piece = keep(halves.before);
  }
  VekLaw* result = area_piece;
  if (wrap_piece && area_piece) {
    VekLaw* const pieces[] = {wrap_piece, area_piece};
    result = keep(utilities.ConvertToCompositeLaw(pieces));
  }
  // The result runs over 0 to 1 like the fill it is for. The caller's own law is left out, since
  // this would change it in place.
  if (result != &law) result->Reparametrise({0, 1});
  return result;
}

}  // namespace korvex::sweep
