/*
 * Fills the input structures of the four geometric sweeps from the prepared curves in the run data
 * and from the caller's laws, supports and options. Each public function builds one structure and
 * returns it by value, while the local helpers look up laws, guides, references and end
 * conditions. Guide and profile indices count from 0 here, but the caller's guide numbers count
 * from 1, hence the additions of one. The curves, guide types and homogenization results in the
 * run data must be ready before a function here is called.
 */
#include "sweep/geometry/sweep_inputs.h"

#include <korvex/wire/topo_ref_element.h>
#include <korvex/wire/wire_on_shell_direction.h>
#include <vek/geometry/laws/law_utilities.h>
#include <vek/geometry/surfaces.h>
#include <vek/modeling/analysis/body_distance.h>

#include <algorithm>

#include "sweep/core/errors.h"
#include "sweep/core/run_data.h"

namespace korvex::sweep {
namespace {

constexpr const char* kNoSelectionKey = "TopOpInSweepNoSelection_ERR_7007";

// Returns the laws of one type in the caller's order. A law given in degrees is replaced by one
// scaled to radians, so a value of 90 becomes about 1.5708; other laws are passed on as they are.
std::vector<VekRef<VekLaw>> GetLaws(RunData& run, LawType type) {
  std::vector<VekRef<VekLaw>> laws;
  for (const LawInput& input : run.inputs.GetLaws(type)) {
    laws.emplace_back(input.in_degrees ? VekLawUtilities(run.factory).ScaleALaw(*input.law, VekDegreesToRadians(1))
                                       : input.law.Get());
  }
  return laws;
}

// For inputs that take a single law: further laws of the type are ignored, and null means that
// none was given.
VekRef<VekLaw> GetFirstLaw(RunData& run, LawType type) {
  const std::vector<VekRef<VekLaw>> laws = GetLaws(run, type);
  return laws.empty() ? nullptr : laws.front();
}

// The shared pointer takes ownership of the created element. A null element gives a null
// reference, so callers need no test of their own.
std::shared_ptr<const VekFrFRefElement> MakeReference(RunData& run, VekGeometry* element) {
  if (!element) return nullptr;
  return std::shared_ptr<const VekFrFRefElement>(CreateTopoRefElement(&run.factory, &run.top_data, element));
}

// A shell on which the guides lie is seen through the supports that their curves carry.
std::shared_ptr<const VekFrFRefElement> MakeReference(RunData& run) {
  return MakeReference(run, run.curves.GuidesCarryReference() ? nullptr : run.inputs.reference_element.Get());
}

// The angles to a reference that the guides carry, which are 0 unless given.
std::vector<VekRef<VekLaw>> GetAngleLaws(RunData& run) {
  // The default law is added only when the guides carry the reference. Without one, the list stays
  // empty and the sweep input has no angle.
  std::vector<VekRef<VekLaw>> laws = GetLaws(run, LawType::kAngle);
  if (laws.empty() && run.curves.GuidesCarryReference()) laws.emplace_back(run.factory.CreateConstantLaw(0, 1, 0));
  return laws;
}

// Both an index past the end and an empty entry throw, so callers may dereference the result. The
// message counts from 1: index 0 is reported as guide 1. The reference points into the run's own
// list of guides.
const VekFrFCompositeCurveRef& RequireGuideCurve(RunData& run, int index) {
  const CompositeCurves& guides = run.curves.GetGuides();
  if (index >= std::ssize(guides) || !guides[index])
    VekThrow<VekTopOpInError>(kNoSelectionKey, VekText("the sweep needs a wire as guide ", index + 1));
  return guides[index];
}

VekProfilePosition GetProfilePosition(const RunData& run) {
  return {run.options.profile.position_type, run.options.profile.axis};
}

// Curvature continuity that the kernel level does not have becomes tangency, with a warning.
VekLoftContinuity ToLoftContinuity(RunData& run, const Continuity& continuity) {
  // Conditions outside the range from point to curvature are brought to its nearest end before the
  // level is looked at.
  int order = std::clamp<int>(continuity.condition, kVekSweepPointContinuity, kVekSweepCurvatureContinuity);
  if (order == kVekSweepCurvatureContinuity && !run.levels.curvature_continuous_loft) {
    run.diagnostics.Warn(kLevelTooLowKey, run.diagnostics.KeepBodyForDiagnosis(
                                              VekCast<VekBody>(continuity.support.Get()), "G2ContinuityNotAvailable"));
    order = kVekSweepTangentContinuity;
  }
  return {order, AsMathPlane(continuity.support)};
}

// Gives the tangency and curvature conditions of the outer profiles to the two ends of the
// surface, slot 0 for the start and slot 1 for the end. It reads input.relimited, which must be
// filled first. It goes through the caller's profiles in their own order, so moving the master
// profile to the front of the input's list does not disturb it.
void AddProfileContinuities(RunData& run, VekCrvCrvSweepInput& input) {
  const std::vector<ProfileInput>& profiles = run.inputs.profiles;
  for (int i = 0; i < std::ssize(profiles); ++i) {
    const bool is_inner = i > 0 && i + 1 < std::ssize(profiles);
    // Conditions on inner profiles, and conditions weaker than tangency, are passed over without
    // an error.
    if (is_inner || profiles[i].continuity.condition < kVekSweepTangentContinuity) continue;
    // A lone profile is both first and last, so the relimitation option decides: slot 1 when the
    // sweep is relimited on the last profile, otherwise slot 0. With several profiles, only the
    // first and the last get here, and i > 0 tells them apart.
    const bool is_last = profiles.size() == 1 ? run.options.relimitation == kVekSweepRelimitOnLastProfile : i > 0;
    // A condition can only hold where the surface ends on the profile. If the surface runs on past
    // it, the profile is named in an error and the sweep stops.
    if (!input.relimited[is_last]) {
      run.diagnostics
          .LocatedError("TopOpInLoftTangencyOnInternalSection_ERR_7028",
                        VekText("profile ", i + 1, " has a tangency condition but does not limit the surface"),
                        run.preprocessing.GetProfiles()[i])
          ->Throw();
    }
    input.profile_continuities[is_last] = ToLoftContinuity(run, profiles[i].continuity);
    // Comes after the conversion so that it also overrides a curvature condition that was just
    // lowered to tangency. The plane found by the conversion stays.
    if (run.sweep.env.force_curvature_continuity)
      input.profile_continuities[is_last].order = kVekSweepCurvatureContinuity;
  }
}

void AddLoftGuides(RunData& run, VekCrvCrvSweepInput& input) {
  const std::vector<GuideType>& types = run.preprocessing.GetGuideTypes();
  // guides and guide_continuities run in parallel, so a functional guide, which goes to its own
  // list, must not add a continuity. With the types limit, functional, limit, the second
  // continuity is the one of guide number 3.
  for (int i = 0; i < std::ssize(types); ++i) {
    const bool is_functional = types[i] == GuideType::kFunctional;
    (is_functional ? input.functional_guides : input.guides).push_back(RequireGuideCurve(run, i));
    if (!is_functional) input.guide_continuities.push_back(ToLoftContinuity(run, run.inputs.GetGuideContinuity(i + 1)));
  }
  // This is also true for an empty list, which is why the test below asks for at least one guide
  // before it raises the error.
  const bool all_closed =
      std::ranges::all_of(input.guides, [](const VekFrFCompositeCurveRef& guide) { return guide->IsClosed(); });
  if (run.options.ChecksOperands() && !input.guides.empty() && all_closed)
    run.diagnostics.ClosedWireError(*run.preprocessing.GetGuides().front())->Throw();
  if (const std::optional<int> origin = run.preprocessing.FindGivenGuide(run.inputs.origin_guide))
    input.origin_guide = RequireGuideCurve(run, *origin);
  input.follows_reference = run.inputs.reference_element || run.inputs.origin_guide_reference;
}

// The canonic kinds have no entry for the loft, so each type after it moves down by one and those
// before it keep their number. A loft itself must not be passed, since it would take the number of
// the type before it.
VekCanonicProfileKind ToKind(VekFrFTopologicalSweepType type) {
  return static_cast<VekCanonicProfileKind>(type < kVekSweepLoft ? type : type - 1);
}

// Finds, for a blend without spine, the directions in which the border of the section leaves at
// the vertices of a guide. The side selects the pair of border modes, start and end, from the
// blend options.
std::vector<VekSectionSlope::BorderDirection> FindBorderDirections(RunData& run, int side, int guide,
                                                                   VekBody& support) {
  // Guides that are not wires count as closed here, so one open wire is enough to select mode 0.
  const Bodies& guides = run.preprocessing.GetGuides();
  const bool all_closed =
      std::ranges::all_of(guides, [](const VekBody* body) { return !IsAWire(body) || IsAClosedWire(body); });
  VekTopWireOnShellDirection directions(&run.factory, &run.top_data, guides[guide], &support);
  directions.SetMode(all_closed ? 2 : 0);
  directions.SetBorderModes(run.options.blend.borders[side].start, run.options.blend.borders[side].end);
  directions.Run();
  VekListPtrVekGeometry planes;
  VekRawCollint codes;
  directions.GetVertexGeometries(planes);
  directions.GetVertexCodes(codes);
  std::vector<VekSectionSlope::BorderDirection> found;
  // Both lists count from 1 and share their index. Geometries that are no plane are skipped
  // together with their code, so each direction keeps the code of its own vertex.
  for (int i = 1; i <= planes.Size(); ++i) {
    if (const std::optional<VekMathPlane> plane = AsMathPlane(planes[i]))
      found.push_back({plane->GetOrigin(), plane->GetSecondDirection(), codes[i]});
  }
  return found;
}

// A blend continues its support, so it leaves a border away from the faces. Null for a guide that is no border.
VekLaw* FindLeavingAngle(RunData& run, const VekFrFCompositeCurve& guide, const VekBody& support) {
  // Probes the support at the middle of the first arc, a small step to each side of the guide and
  // across its tangent. On a border, one probe falls on the faces and the other about a step away
  // from them, so the lead is close to plus or minus the step. Inside a face both distances are
  // near 0, and the lead falls under the half-step threshold. The law is 0 when the positive side
  // lies farther from the faces, and pi otherwise.
  const VekFrFArc& arc = guide.GetArc(0);
  const VekCrvParam middle = arc.limits.At(0.5);
  const std::optional<VekMathVector> normal = arc.EvalSupportNormal(middle);
  // Without a normal on the support there is no direction across the guide to probe, so no angle
  // is given.
  if (!normal) return nullptr;
  const VekMathVector step = run.factory.GetTolerance().CoarseLength() * arc.EvalTangent(middle).Cross(*normal);
  const VekDistanceMinPtBody to_support(support);
  const double lead =
      to_support.DistanceTo(arc.EvalPoint(middle) + step) - to_support.DistanceTo(arc.EvalPoint(middle) - step);
  return std::abs(lead) < step.Norm() / 2 ? nullptr : run.factory.CreateConstantLaw(0, 1, lead > 0 ? 0 : VekPI);
}

// Describes how the section must leave one limit guide. The kind of support decides which fields
// are filled: an element that is no body becomes a reference, a wire becomes a curve to head
// towards, and a shell under a blend may add an angle and border directions. For a shell under
// another kind of sweep, only the angle and the continuity are set here.
std::optional<VekSectionSlope> MakeSlope(RunData& run, int side, int guide) {
  const Continuity continuity = run.inputs.GetGuideContinuity(guide + 1);
  if (!continuity.support) return std::nullopt;
  // A blend is only asked for position there; every other kind is given a support for its slope.
  const bool is_slope_condition = run.preprocessing.FindGivenGuide(continuity.support) || continuity.angle;
  if (run.inputs.type == kVekSweepBlend && continuity.condition == kVekSweepPointContinuity && !is_slope_condition)
    return std::nullopt;
  VekSectionSlope slope;
  slope.angle = continuity.angle;
  slope.continuity = continuity.condition == kVekSweepCurvatureContinuity ? 2 : 1;
  VekBody* body = continuity.support->As<VekBody>();
  if (!body) {
    slope.element = MakeReference(run, continuity.support);
  } else if (IsAWire(body)) {
    // A wire that is itself a guide reuses the prepared guide curve instead of a new curve made
    // from the caller's body.
    const std::optional<int> as_guide = run.preprocessing.FindGivenGuide(body);
    slope.towards = as_guide ? RequireGuideCurve(run, *as_guide) : run.curves.CreateCCV(*body);
  } else if (run.inputs.type == kVekSweepBlend) {
    // The caller's angle law wins; the support is probed only when there is none.
    if (!slope.angle) slope.angle = FindLeavingAngle(run, *RequireGuideCurve(run, guide), *body);
    if (run.options.blend.no_spine) slope.border_directions = FindBorderDirections(run, side, guide, *body);
  }
  return slope;
}

// Sorts the guides by the part they play in the section. Limit guides keep their order, and their
// indices are remembered because the slopes are looked up by guide index.
void AddSectionGuides(RunData& run, VekCanonicProfileSweepInput& input) {
  const std::vector<GuideType>& types = run.preprocessing.GetGuideTypes();
  std::vector<int> limits;
  for (int i = 0; i < std::ssize(types); ++i) {
    const VekFrFCompositeCurveRef& curve = run.curves.GetGuides()[i];
    // Not every guide has a curve. The homogenized body of the same index stands in for a missing
    // one, so just one of the two is filled from here.
    const VekSectionGuide guide = {curve, curve ? nullptr : run.homogenizing.guides[i]};
    if (types[i] == GuideType::kMiddle) input.middle_guide = guide;
    if (types[i] == GuideType::kFunctional) input.functional_guide = guide;
    if (types[i] != GuideType::kLimit) continue;
    input.limit_guides.push_back(guide);
    limits.push_back(i);
  }
  if (limits.empty() || run.inputs.type == kVekSweepSegment) return;
  // The first limit guide gives slope 0 and the last one slope 1. With limits at guides 0, 2 and
  // 3, guide 2 is a limit without a slope; with a single limit, slope 1 stays unset.
  input.slopes[0] = MakeSlope(run, 0, limits.front());
  if (limits.size() > 1) input.slopes[1] = MakeSlope(run, 1, limits.back());
}

}  // namespace

// Expects at least one profile curve; a missing first guide throws. When several angle laws are
// given, only the first is used.
VekCrvUnspecSweepInput MakeCrvUnspecInput(RunData& run) {
  const std::vector<VekRef<VekLaw>> angles = GetAngleLaws(run);
  return {.guide = RequireGuideCurve(run, 0),
          .profile = run.curves.GetProfiles().front(),
          .position = GetProfilePosition(run),
          .angle = angles.empty() ? nullptr : angles.front(),
          .reference = MakeReference(run),
          .scaling = GetFirstLaw(run, LawType::kScaling),
          .solver = run.inputs.solver};
}

// Both rails are required, and the first missing one is named in the error. Any nonzero scaling
// option turns the scaling of the profile on.
VekBiRailSweepInput MakeBiRailInput(RunData& run) {
  return {.guides = {RequireGuideCurve(run, 0), RequireGuideCurve(run, 1)},
          .profile = run.curves.GetProfiles().front(),
          .position = GetProfilePosition(run),
          .scales_profile = run.options.profile.scaling_option != 0,
          .anchors = run.options.profile.anchor_points};
}

/// Where the homogenization found the profiles along the spine, in the order of the input's profiles and along the
/// spine that the sweep follows.
void AddProfilePlaces(RunData& run, VekCrvCrvSweepInput& input) {
  const std::vector<std::optional<double>>& found = run.homogenizing.GetProfileWs();
  // Places are all or nothing: unless there is one entry for each profile, none is passed on.
  // Single entries may still be empty.
  if (found.size() != input.profiles.size()) return;
  input.profile_ws = found;
  // The places run from 0 to 1 along the spine, so on a reversed spine 0.2 becomes 0.8. Empty
  // entries are left alone.
  const bool reversed = run.homogenizing.IsSpineReversed();
  for (std::optional<double>& w : input.profile_ws) {
    if (w && reversed) w = 1 - *w;
  }
  // Repeats the rotation that was applied to the profiles, so that each place stays at the index
  // of its profile.
  if (input.master_profile_rank > 0) {
    const auto master = input.profile_ws.begin() + input.master_profile_rank;
    std::rotate(input.profile_ws.begin(), master, master + 1);
  }
}

VekCrvCrvSweepInput MakeCrvCrvInput(RunData& run) {
  VekCrvCrvSweepInput input;
  input.profiles = run.curves.GetProfiles();
  // Only a solver supplied by the caller may do without profiles.
  if (input.profiles.empty() && !run.inputs.solver)
    VekThrow<VekTopOpInError>(kNoSelectionKey, "the sweep needs a profile");
  input.master_profile_rank = run.homogenizing.GetMasterProfileIndex().value_or(0);
  // Moves the master profile to the front and keeps the order of the rest: with rank 2, the
  // profiles A, B, C become C, A, B. The rank in the input still tells where the master came from.
  if (input.master_profile_rank > 0) {
    const auto master = input.profiles.begin() + input.master_profile_rank;
    std::rotate(input.profiles.begin(), master, master + 1);
  }
  AddProfilePlaces(run, input);
  AddLoftGuides(run, input);
  input.mesh_tolerance = run.cleaning.ComputeMeshTolerance();
  // Must come before the profile continuities, which check that each constrained end is relimited.
  input.relimited = run.options.GetRelimitedEnds();
  AddProfileContinuities(run, input);
  input.area = GetFirstLaw(run, LawType::kArea);
  input.solver = run.inputs.solver;
  return input;
}

VekCanonicProfileSweepInput MakeCanonicProfileInput(RunData& run) {
  const Options& options = run.options;
  VekCanonicProfileSweepInput input;
  input.kind = ToKind(run.inputs.type);
  input.master_guide = RequireGuideCurve(run, 0);
  AddSectionGuides(run, input);
  input.reference = MakeReference(run);
  input.angles = GetAngleLaws(run);
  input.radii = GetLaws(run, LawType::kRadius);
  input.lengths = GetLaws(run, LawType::kLength);
  // One radius and one length are handed over as two radii, the length second, and the list of
  // lengths is left empty. Any other combination stays as it was given.
  if (input.radii.size() == 1 && input.lengths.size() == 1)
    input.radii.push_back(std::exchange(input.lengths, {}).front());
  input.rho = GetFirstLaw(run, LawType::kRho);
  input.limiting_elements = run.inputs.limiting_elements;
  // The automatic plane is used only when the caller gave no limiting element. It takes the second
  // slot and leaves the first one empty.
  if (VekPlane* plane = run.curves.GetAutomaticLimitPlane(); plane && input.limiting_elements.empty()) {
    input.limiting_elements = {nullptr, plane};
    input.limit_plane_follows_reference = true;
  }
  input.solution = options.solution_choice;
  input.cone = options.cone && run.inputs.type == kVekSweepSegment;
  input.no_comb_deformation_on_c0_vertex = options.no_comb_deformation_on_c0_vertex;
  input.no_spine = run.inputs.type == kVekSweepBlend && options.blend.no_spine;
  const std::vector<int>& orientations = run.homogenizing.GetGuideOrientations();
  // Orientations are compared through the sign of their product: 1 and -1 give -1, so the guides
  // run in opposite ways. This matters only for a blend without spine.
  input.guides_are_opposed = input.no_spine && orientations.size() >= 2 && orientations[0] * orientations[1] < 0;
  input.develop = options.blend.develop != 0;
  input.develop_clearance = options.blend.develop_clearance;
  // Coupling laws are passed on for a developed blend only; otherwise the list stays empty.
  if (input.develop) input.coupling_laws = run.homogenizing.GetCouplingLaws();
  return input;
}

}  // namespace korvex::sweep
