/*
 * Builds the wires that lead a fill between two profiles: guides that continue the kept sweep on
 * each side, and a spine. AddTangencyGuides decides which sides get a guide and has
 * FillTwistComputeSpline make each one, as a curve similar to the master piece where asked and
 * possible, otherwise as a Hermite curve. The end tangents come from sections of the sweep taken
 * just outside the stretch, or from the moving frame. FillTwistComputeSpineBody turns guides of
 * either sort into an implicit spine. A null result means that no such wire could be made.
 */
#include "sweep/twist/fill_guides.h"

#include <korvex/sweep/sweep_adapter.h>
#include <korvex/sweep/topological_sweep.h>
#include <vek/base/error.h>
#include <vek/freeform/similar/similar_curve.h>
#include <vek/freeform/swept/implicit_spine.h>
#include <vek/geometry/curves/nurbs_curve.h>
#include <vek/geometry/operators/fitting.h>
#include <vek/geometry/surfaces/elementary_surfaces.h>
#include <vek/math/box.h>
#include <vek/modeling/builders/curve_spans.h>
#include <vek/modeling/builders/top_boundary.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/modeling/laydown/lay_down.h>
#include <vek/topology/edge_chain.h>

#include <algorithm>
#include <array>
#include <string>

#include "sweep/core/errors.h"
#include "sweep/core/run_data.h"
#include "sweep/core/topological_sweep_cx2.h"
#include "sweep/inputs/wire_cleaner.h"
#include "sweep/twist/twist_reduction.h"

namespace korvex::sweep::refill {

// Reads the last domain of the profile when there are several. An empty profile, a last domain
// that is no chain and a chain without edges all give no point, so callers must test the result.
std::optional<VekMathPoint> FillTwistComputeSplineEnd(const VekBody& profile, ProfileSide side) {
  const std::vector<VekDomain*> domains = profile.GetDomains();
  const auto* chain = domains.empty() ? nullptr : dynamic_cast<const VekEdgeChain*>(domains.back());
  if (!chain || chain->GetNbEdges() == 0) return std::nullopt;
  const VekVertex* vertex = side == ProfileSide::kStart ? chain->GetStartVertex() : chain->GetEndVertex();
  if (!vertex) return std::nullopt;
  return vertex->GetPosition();
}

// Appends the guides it makes to one of the two lists and returns on how many sides the piece was
// found broken. That count includes sides whose guide was dropped for it, so it is not the number
// of guides made.
int FillGuides::AddTangencyGuides(const FillPlan& plan, const TangencyOption& option, const GuideGap& gap,
                                  const std::array<const VekBody*, 2>& pieces, VekBody& first, VekBody& second,
                                  const std::string& name, Bodies& guides, Bodies& pseudo_guides) const {
  if (option.neither) return 0;
  // Each wire of a profile of several is filled on its own, so closed is that wire's closure: the two sides of a
  // closed wire are one vertex, and a guide on the second would run over the first.
  const bool closed = IsAClosedWire(&first) && IsAClosedWire(&second);
  // The plan's mask holds unless both sides are asked for, which replaces it according to closure.
  TangencySides sides = plan.tangency_mask;
  if (option.both_sides) {
    sides = !closed                               ? TangencySides::kBoth
            : plan.no_tangency_on_closed_profiles ? TangencySides::kNone
                                                  : TangencySides::kStart;
  }
  // A side where a guide of the sweep meets the profiles gets no tangency guide.
  const auto led_at = [&](ProfileSide side) {
    return plan.master_side == side || (plan.uses_second_guide && plan.second_side == side);
  };
  // Each test removes its own side and keeps the other. From both sides, a master guide at the
  // start leaves the end, and a second guide at the end then leaves none.
  if (led_at(ProfileSide::kStart))
    sides = Includes(sides, ProfileSide::kEnd) ? TangencySides::kEnd : TangencySides::kNone;
  if (led_at(ProfileSide::kEnd))
    sides = Includes(sides, ProfileSide::kStart) ? TangencySides::kStart : TangencySides::kNone;
  // A similar guide follows a piece across a corner only when both sides are asked: the guides then break where
  // the piece does, and the spine of the fill is led through the corner between them. Otherwise that side gets no
  // guide.
  const bool drops_broken = run_.levels.drops_broken_similar_guides && !option.both_sides;
  // This and drops_broken cannot both hold, because they need opposite values of both_sides. When
  // neither holds, breaks are not looked for and the function returns 0.
  const bool keeps_broken = run_.levels.fill_twist_v6 && option.both_sides;
  std::array<bool, 2> codes = {Includes(sides, ProfileSide::kStart), Includes(sides, ProfileSide::kEnd)};
  int breaks = 0;
  for (int side = 0; side < 2; ++side) {
    // The second piece is used only for the second side of a plan with two guides; otherwise the
    // first piece serves both sides. It may be null, hence the test before it is dereferenced.
    const VekBody* piece = pieces[side == 1 && plan.guides_to_use == 2 ? 1 : 0];
    if (codes[side] && option.similar && piece && (drops_broken || keeps_broken) &&
        FillTwistFindGuideBreak(*run_.curves.CreateCCV(*piece), run_.factory.GetTolerance()) > 0) {
      ++breaks;
      if (drops_broken) codes[side] = false;
    }
  }
  // With nothing to lead the fill, the same construction gives pseudo guides, which only shape its spine: on the
  // first side, and on the second too when the profiles are open.
  std::array<bool, 2> pseudo = {false, false};
  // Read after the loop above, so a side that lost its guide to a break can still get a pseudo
  // guide. Both codes must be false here, so one call fills only one of the two lists.
  if (run_.levels.fill_twist_v7 && !codes[0] && !codes[1] && !plan.uses_master_piece && !plan.uses_second_guide)
    pseudo = {true, !closed};
  for (int side = 0; side < 2; ++side) {
    if (!codes[side] && !pseudo[side]) continue;
    const VekBody* piece = pieces[side == 1 && plan.guides_to_use == 2 ? 1 : 0];
    VekBody* guide =
        FillTwistComputeSpline(SideAt(side), option.similar, piece, first, second, gap.area.start, gap.area.end);
    // A side whose spline cannot be built is skipped without an error; the other side is still
    // tried.
    if (!guide) continue;
    // Its edges stand, in the fill's journal, for the piece of the guide they run beside.
    if (run_.levels.fill_twist_report_v2) FillTwistSplineReportFromGuide(guide, piece, guide_journal_);
    PutObjectName(guide, VekText(name, codes[side] ? "_Guide_" : "_PseudoGuide_"), side + 1);
    (codes[side] ? guides : pseudo_guides).emplace_back(guide);
  }
  return breaks;
}

std::optional<VekMathPoint> FillGuides::FindOffsetEnd(const VekMathPoint& end, double ratio, double step,
                                                      const VekMathVector& along) const {
  // The step is signed: negative looks before the stretch and positive after it. At an end of the
  // guide the offset leaves the range 0 to 1, and there is no section to look at.
  const double offset = ratio + step;
  if (offset < 0 || offset > 1) return std::nullopt;
  const VekFrFMovingFrame& frame = run_.twisted_areas.GetFrame();
  const double apart = frame.GetAxis(ratio).GetOrigin().DistanceTo(frame.GetAxis(offset).GetOrigin());
  std::optional<VekMathPoint> nearest;
  VekCatch([&] {
    const VekBody* section = run_.implicit_bodies.CreateProfileBodyAt(offset);
    // Both ends of the section are tried and the nearer one wins, because the profile may have
    // been reversed when it was aligned and its start may be the section's end.
    for (const ProfileSide side : {ProfileSide::kStart, ProfileSide::kEnd}) {
      const std::optional<VekMathPoint> point = section ? FillTwistComputeSplineEnd(*section, side) : std::nullopt;
      if (point && (!nearest || point->DistanceTo(end) < nearest->DistanceTo(end))) nearest = point;
    }
  });
  // The ends of a section move with the frame, at most a few times as fast as its origin.
  const double distance = nearest ? nearest->DistanceTo(end) : 0;
  // A point within the resolution gives no usable direction, and one too far off belongs to some
  // other part of the section. If the frame's origin moves by 0.01, a point 0.5 away is refused,
  // since the limit is 0.1.
  if (!nearest || distance <= run_.factory.GetResolution() || distance > 10 * apart) return std::nullopt;
  // The subtraction is ordered so that the direction points towards increasing ratio at both ends.
  // One that runs against the frame there is rejected.
  const VekMathVector direction = step < 0 ? end - *nearest : *nearest - end;
  if (direction.Dot(along) <= 0) return std::nullopt;
  return nearest;
}

SplineEnds FillGuides::FillTwistComputeSplineEnds(ProfileSide side, const VekBody& first, const VekBody& second,
                                                  double start, double end) const {
  SplineEnds ends;
  ends.points = {FillTwistComputeSplineEnd(first, side), FillTwistComputeSplineEnd(second, side)};
  ends.profile_ends = (ends.points[0] ? 1 : 0) + (ends.points[1] ? 1 : 0);
  // Past this line both points are present, which the dereferences below rely on. A caller sees
  // the failure in profile_ends.
  if (ends.profile_ends < 2) return ends;
  const VekFrFMovingFrame& frame = run_.twisted_areas.GetFrame();
  const std::array<double, 2> ratios = {std::clamp(start, 0.0, 1.0), std::clamp(end, 0.0, 1.0)};
  const std::array<VekMathVector, 2> along = {frame.GetAxis(ratios[0]).GetThirdDirection(),
                                              frame.GetAxis(ratios[1]).GetThirdDirection()};
  const double length = frame.GetMapping().GetLength();
  // On a short guide a fixed ratio could be a move too small to measure, so the step is at least
  // ten resolutions long. With a resolution of 0.001 and a length of 2, that is a ratio of 0.005,
  // used if it exceeds kOffsetStep. A length of zero keeps kOffsetStep and avoids the division.
  const double step = std::max(kOffsetStep, length > 0 ? 10 * run_.factory.GetResolution() / length : kOffsetStep);
  const std::array<std::optional<VekMathPoint>, 2> offsets = {
      FindOffsetEnd(*ends.points[0], ratios[0], -step, along[0]),
      FindOffsetEnd(*ends.points[1], ratios[1], step, along[1])};
  ends.ends = ends.profile_ends + (offsets[0] ? 1 : 0) + (offsets[1] ? 1 : 0);
  // Four means both profile points and both offset points. With only three, both tangents come
  // from the frame, so the two ends are not treated by different methods.
  if (ends.ends == 4) {
    ends.tangents = {VekMathDirection(*ends.points[0] - *offsets[0]), VekMathDirection(*offsets[1] - *ends.points[1])};
  } else {
    ends.tangents = along;
  }
  return ends;
}

VekBody* FillGuides::FillTwistComputeSpline(ProfileSide side, bool similar, const VekBody* master_piece,
                                            const VekBody& first, const VekBody& second, double start,
                                            double end) const {
  const SplineEnds ends = FillTwistComputeSplineEnds(side, first, second, start, end);
  if (ends.profile_ends < 2) return nullptr;
  const VekMathPoint& from = *ends.points[0];
  const VekMathPoint& to = *ends.points[1];
  // Coincident ends would leave a chord of almost no length, and so no parameter range for the
  // curve below.
  if (from.DistanceTo(to) <= run_.factory.GetResolution()) return nullptr;
  const VekMathVector& leaving = ends.tangents[0];
  const VekMathVector& arriving = ends.tangents[1];
  // A similar curve that fails is not an error: control falls through to the Hermite curve, which
  // needs only the ends and their tangents.
  if (similar && master_piece) {
    if (VekBody* guide = FillTwistComputeSimilar(*master_piece, from, leaving, to, arriving)) return guide;
  }
  const double chord = from.DistanceTo(to);
  // Unit tangents over a parameter of the chord's length: the guide leaves and arrives at the speed of a straight
  // line between its ends.
  const VekHermiteNode nodes[] = {{0, from, leaving, VekMathVector()}, {chord, to, arriving, VekMathVector()}};
  VekNurbsCurve* curve = VekCreateHermiteCurve(run_.factory, nodes);
  if (!curve) return nullptr;
  VekBody* guide = VekCreateWire(run_.factory, run_.top_data.WithJournal(nullptr), {VekSpanOf<VekCurve>(*curve)});
  return run_.arena.Hold(guide, "FillTwist_Guide", static_cast<int>(side));
}

VekBody* FillGuides::FillTwistComputeSimilar(const VekBody& piece, const VekMathPoint& from,
                                             const VekMathVector& leaving, const VekMathPoint& to,
                                             const VekMathVector& arriving) const {
  // Stays null until the wire is complete, so leaving the block early at any step tells the caller
  // to use its other construction.
  VekBody* guide = nullptr;
  VekCatch([&] {
    const VekFrFCompositeCurveRef curve = run_.curves.CreateCCV(piece);
    const auto engine =
        VekCreateFrFSimilarCurve(run_.factory, run_.top_data.GetSoftwareConfiguration(), curve->GetArcs());
    engine->SetPointsOnSimilarCurve(from, to);
    engine->SetTgtsOnSimilarCurve(leaving, arriving);
    if (run_.levels.controls_similar_cusps) engine->SetCuspControl(true);
    if (engine->Run() != 0) return;
    std::vector<VekCurveSpan> spans;
    // Each arc is carried over with its limits and orientation, because an arc may use only a part
    // of its curve or run against it.
    for (const VekFrFArc& arc : engine->GetSimilarCurve())
      spans.push_back(VekSpanOf(*arc.curve, arc.limits, arc.orientation));
    guide = run_.arena.Hold(VekCreateWire(run_.factory, run_.top_data.WithJournal(nullptr), std::move(spans)),
                            "FillTwist_SimilarGuide");
  });
  return guide;
}

// Returns a null curve when there is no face or the profile could not be laid on it. Even a curve
// that is returned may lack a support, so the caller tests for both.
VekFrFCompositeCurveRef FillGuides::OnKeptFace(VekBody& profile, VekBody* face) const {
  VekFrFCompositeCurveRef curve;
  if (!face) return curve;
  VekCatch([&] {
    VekBody& laid = CleanWireBody(run_, CleanMode::kProfile, profile, face, /*pseudo=*/true);
    // The cleaning can hand back the profile itself, and only a different body is given to the
    // arena here.
    if (&laid != &profile) run_.arena.Hold(&laid, "FillTwist_ComputeSpine_LaidProfile");
    curve = run_.curves.TryCreateCCV(laid, {.support = face, .warns = false});
  });
  return curve;
}

// Takes one or two wires. With real set they are guides broken at a corner, and the spine is led
// through it; otherwise they are pseudo guides that the spine follows. Any condition not met
// leaves the result null.
VekBody* FillGuides::FillTwistComputeSpineBody(bool real, const Bodies& curves, VekBody& first, VekBody& second,
                                               const std::array<VekBody*, 2>& kept_faces) const {
  VekBody* spine = nullptr;
  VekCatch([&] {
    if (curves.empty() || curves.size() > 2) return;
    std::vector<VekFrFCompositeCurveRef> guides;
    for (const VekRef<VekBody>& curve : curves) {
      if (!IsAWire(curve.Get())) return;
      guides.push_back(run_.curves.CreateCCV(*curve));
    }
    VekFrFImplicitSpine input;
    input.sections = {run_.curves.CreateCCV(first)};
    if (real) {
      // The corner is a break shared by two guides, so a single one cannot define it.
      if (guides.size() != 2) return;
      const std::optional<VekMathPlane> corner =
          FillTwistFindCommonBreak(*guides[0], *guides[1], run_.factory.GetTolerance(),
                                   100 * run_.factory.GetResolution(VekResolutionKind::kAngle));
      if (!corner) return;
      // The order of the sections matters: first profile, corner plane, second profile. The
      // imposed point names index 1, which is the plane only while it stands between the two.
      input.sections.emplace_back(*corner);
      input.imposed_point = VekFrFImplicitSpine::ImposedPoint{1, corner->GetOrigin()};
      input.sections.emplace_back(run_.curves.CreateCCV(second));
    } else {
      // Pseudo guides only shape the spine: the profiles are laid on the kept faces beside them, and the spine
      // leaves each profile that lies on its face the way that face runs.
      input.sections = {};
      const std::array<VekBody*, 2> profiles = {&first, &second};
      for (int side = 0; side < 2; ++side) {
        // The end tangency is set only when the profile really lies on its face. Otherwise the
        // bare profile takes the place, so there is still one section for each side and the
        // indices keep matching.
        VekFrFCompositeCurveRef section = OnKeptFace(*profiles[side], kept_faces[side]);
        if (section && section->HasSupport()) input.end_tangencies[side] = VekFrFImplicitSpine::EndTangency{};
        input.sections.emplace_back(section ? section : run_.curves.CreateCCV(*profiles[side]));
      }
      input.guides = guides;
      input.follows_guides = true;
    }
    input.for_fill = true;
    const VekFrFCompositeCurveRef curve = CreateImplicitSpine(run_.factory, input);
    std::vector<VekCurveSpan> spans;
    for (const VekFrFArc& arc : curve->GetArcs()) spans.push_back(VekSpanOf(*arc.curve, arc.limits, arc.orientation));
    spine = run_.arena.Hold(VekCreateWire(run_.factory, run_.top_data.WithJournal(nullptr), std::move(spans)),
                            "FillTwist_Spine");
  });
  return spine;
}

}  // namespace korvex::sweep::refill
