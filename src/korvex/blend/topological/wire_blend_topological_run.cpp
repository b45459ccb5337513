// The wire blend's run through the topological blend, and its orientations at the levels that take them from it.

#include <korvex/blend/topological_blend.h>
#include <korvex/sweep/sweep_report.h>
#include <korvex/wire/korvex_tools.h>
#include <vek/base/levels.h>
#include <vek/base/output.h>
#include <vek/base/scope_exit.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/distance.h>
#include <vek/modeling/analysis/body_checker.h>
#include <vek/modeling/builders/domains.h>
#include <vek/modeling/builders/rectangular_surf_rep.h>
#include <vek/occt/debug_save.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "blend/blend_trace.h"
#include "blend/top_blend_cx2.h"
#include "blend/topological/topological_blend_cx2.h"

using namespace korvex::blend;

namespace {

using TopologicalBlendPtr = std::unique_ptr<VekTopologicalBlendInt>;

/// The topological blend of the wire blend's four bodies, without topology.
TopologicalBlendPtr CreateFourBodyBlend(VekGeoFactory& factory, const VekTopData& top_data,
                                        const WireBlendOptions& options) {
  VekTopData data = top_data;
  return TopologicalBlendPtr(VekCreateTopologicalBlendInt(&factory, &data, options.wires[0], options.wires[1],
                                                          options.supports[0], options.supports[1], 1));
}

/// The topological blend's mode for the wire blend's engine mode.
int ZYDModeOf(int engine_mode) {
  switch (static_cast<BlendEngineMode>(engine_mode)) {
    case BlendEngineMode::kAnalytic:
      return 0;
    case BlendEngineMode::kAutomatic:
      return 2;
    default:
      return 1;
  }
}

/// The curves of the blend's boundaries, each with the one edge of the result that stands for it.
using CurveEdges = std::unordered_map<const VekCurve*, VekEdge*>;

/// The one edge of a wire body of one domain, in its order.
std::vector<VekOrientedEdge> WireEdges(const VekBody* wire) {
  if (!wire || wire->GetNbDomains() != 1 || !wire->GetSingleWire()) {
    VekThrowInput(VekKorvexInputError::kNullInput, {"VekTopologicalBlendShell", "VekBody"});
  }
  const auto edges = wire->GetSingleWire()->GetOrientedEdges();
  return {edges.begin(), edges.end()};
}

/// The faces of the blend, one for each surface, from the four sides that the topological blend lists for it: the
/// edges along wire 1 made from the master guide's edges and the first profile vertex, those along wire 2 from the
/// same edges and the second profile vertex, the transverse edges from the profile edge and, at the ends of an open
/// blend, the guide's end vertices.
std::vector<std::unique_ptr<VekRectangularSurfRep>> BuildRectangularSurfReps(
    const std::vector<VekGeometry*>& surfaces, const std::array<std::vector<int>, 2>& side_counts,
    const std::vector<VekGeometry*>& curves, const std::vector<int>& flags, const VekBody* master, const VekBody* other,
    const CurveEdges& edges, int wire_orientation1, VekEdge& profile, const VekTopData& top_data) {
  const std::vector<VekOrientedEdge> h1 = WireEdges(master);
  if (WireEdges(other).size() != h1.size() || h1.size() != surfaces.size()) {
    VekThrowInput(VekKorvexInputError::kNullInput, {"VekTopologicalBlendShell", "VekBody"});
  }
  const VekWire& wire = *master->GetSingleWire();
  std::array<VekVertex*, 2> ends{};
  if (!wire.IsClosed()) {
    ends = {h1.front()->GetStartVertex(h1.front().orientation), h1.back()->GetEndVertex(h1.back().orientation)};
  }
  if (wire_orientation1 < 0) std::swap(ends[0], ends[1]);
  VekVertex* profile_vertex1 = profile.GetStartVertex();
  VekVertex* profile_vertex2 = profile.GetEndVertex();
  const int n = static_cast<int>(surfaces.size());
  std::vector<std::unique_ptr<VekRectangularSurfRep>> reps;
  int e = wire_orientation1 > 0 ? 0 : n - 1;
  std::size_t first = 0;  // the first curve of the block of surface k
  for (int k = 0; k < n; ++k, e += wire_orientation1) {
    auto* surface = surfaces[k] ? surfaces[k]->As<VekSurface>() : nullptr;
    if (!surface) VekThrowInput(VekKorvexInputError::kNullInput, {"VekTopologicalBlendShell", "VekBody"});
    auto rep = std::make_unique<VekRectangularSurfRep>(*surface, top_data);
    rep->SetExtruderMode();
    rep->ActivInfoFromSide(0);
    rep->ActivInfoFromSide(3);
    // Low v along wire 1, high u, high v along wire 2, low u: the curves along each wire (none where its edge is a
    // point), one across at each end, null where that side is a point.
    const auto piece = [&](std::size_t index, std::vector<VekCell*> cells) {
      const VekCurve* curve = index < curves.size() && curves[index] ? curves[index]->As<VekCurve>() : nullptr;
      const auto found = curve ? edges.find(curve) : edges.end();
      std::erase(cells, nullptr);
      return VekRectangularSideData{found == edges.end() ? nullptr : found->second,
                                    static_cast<VekOrientation>(curve ? flags[index] : 1), std::move(cells)};
    };
    const auto along = [&](int side, std::size_t from, std::size_t count, VekVertex* profile_vertex) {
      if (count == 0) rep->AddSideData(side, piece(curves.size(), {h1[e].cell, profile_vertex}));
      for (std::size_t c = 0; c < count; ++c) rep->AddSideData(side, piece(from + c, {h1[e].cell, profile_vertex}));
    };
    const auto a = static_cast<std::size_t>(side_counts[0][k]), b = static_cast<std::size_t>(side_counts[1][k]);
    const std::size_t start = first + a + b + 1;
    along(0, first, a, profile_vertex1);
    // A transverse side that is a point has no edge, but its profile edge still journals the face.
    if (curves[first + a] || !curves[start]) {
      rep->AddSideData(3, piece(first + a, {&profile, k == n - 1 ? ends[1] : nullptr}));
    }
    along(2, first + a + 1, b, profile_vertex2);
    if (curves[start]) rep->AddSideData(1, piece(start, {k == 0 ? ends[0] : nullptr, &profile}));
    rep->Check();
    reps.push_back(std::move(rep));
    first = start + 1;
  }
  return reps;
}

/// The edges of a wire that plug a gap between two others, each located on a body of its own, with its neighbours
/// along the wire as context.
std::vector<VekRef<VekNoxDiagnosis>> FindJunctionEdges(const VekBody& wire) {
  std::vector<VekRef<VekNoxDiagnosis>> found;
  const std::vector<VekOrientedEdge> edges = WireEdges(&wire);
  for (std::size_t k = 0; k < edges.size(); ++k) {
    if (edges[k]->GetJunctionStatus() != VekJunctionStatus::kPlugsGap) continue;
    VekNoxDiagnosis::Bodies context;
    if (k > 0) context.emplace_back(VekBody::Create(*edges[k - 1].cell));
    if (k + 1 < edges.size()) context.emplace_back(VekBody::Create(*edges[k + 1].cell));
    auto warning = VekMakeRef<VekNoxDiagnosis>("TopOpInBlendShellContainsAJunctionEdge_7081");
    warning->SetLocation({VekRef<VekBody>(VekBody::Create(*edges[k].cell))}, std::move(context));
    found.push_back(std::move(warning));
  }
  return found;
}

}  // namespace

void VekTopBlendCx2::InitOrientationsByTopologicalBlend() {
  const TopologicalBlendPtr blend = CreateFourBodyBlend(Factory(), GetTopData().WithoutJournal(), options_);
  blend->SetZYDMode(1);
  blend->SetWholeWireMode(0);
  blend->SetMiniAreaOrientation(orientation_method_);
  std::array<int, 4>& found = automatic_orientations_;
  blend->GetOrientationsByTopology(&found[0], &found[1], &found[2], &found[3]);
}

std::vector<const VekBody*> VekTopBlendCxOld::ListInputs() const {
  const WireBlendOptions& options = GetOptions();
  std::vector<const VekBody*> bodies;
  const auto add = [&](const VekBody* body) {
    if (body && std::ranges::find(bodies, body) == bodies.end()) bodies.push_back(body);
  };
  for (const VekRef<const VekBody>& wire : options.wires) add(wire.Get());
  for (const VekRef<const VekBody>& support : options.supports) add(support.Get());
  for (const VekRef<VekBody>& line : options.coupling_lines) add(line.Get());
  return bodies;
}

VekTopBlendCxOld::VekTopBlendCxOld(VekGeoFactory* factory, const VekTopData* top_data, const VekBody* wire1,
                                   const VekBody* wire2, const VekBody* support1, const VekBody* support2)
    : VekTopBlendCx2(factory, top_data, wire1, wire2, support1, support2) {
  BlendTrace::Mark("VekTopBlendCxOld::VekTopBlendCxOld");
}

VekTopBlendCxOld::~VekTopBlendCxOld() { BlendTrace::Mark("VekTopBlendCxOld::~VekTopBlendCxOld"); }

int VekTopBlendCxOld::RunBlend() {
  const BlendTrace trace("VekTopBlendCxOld::RunBlend", kVekFrFTraceExit);
  if (const auto debug = VekCX_NNox::GetDebug("BlendIn")) debug->Save(ListInputs());
  return BuildBlendShell();
}

int VekTopBlendCxOld::BuildBlendShell() {
  const WireBlendOptions& options = GetOptions();
  // What only the blend sweep offers.
  const BlendCoupling coupling = options.Coupling();
  const bool by_vertices = coupling == BlendCoupling::kDomainG1 || coupling == BlendCoupling::kDomainG2 ||
                           coupling == BlendCoupling::kVertex;
  const bool develops = coupling == BlendCoupling::kDevelop || coupling == BlendCoupling::kDevelopWithoutTwist;
  if (coupling != BlendCoupling::kStandard && !develops && !by_vertices) {
    ThrowTopologicalBlendNotAvailable("the spine coupling");
  }
  if (coupling == BlendCoupling::kDevelopWithoutTwist) CheckDevelopWithoutTwist();
  const VekBody* wires[] = {options.wires[0], options.wires[1]};
  const VekTopData plain = GetTopData().WithoutJournal();
  if (VekKorvexTools::BlendCheckInput(GetFactory(), &plain, 0, wires) != 0) {
    VekThrow<VekTopOpInError>("TopOpInBlendWireAreIntersecting_ERR_7082",
                              "the two wires of the blend cross or overlap");
  }

  // Edges that plug gaps in the wires become edges of the blend between two faces: worth a warning.
  if (GetWarningMode() == VekNoxWarning::kOn) {
    for (const VekBody* wire : wires) {
      for (VekRef<VekNoxDiagnosis>& warning : FindJunctionEdges(*wire)) AppendWarning(warning.Get());
    }
  }
  TopologicalBlendPtr blend = CreateFourBodyBlend(Factory(), plain, options);
  // Before the options, some of which warn.
  blend->SetWarningMode(GetWarningMode());
  for (int side = 0; side < 2; ++side) {
    if (options.tension_laws[side]) blend->SetTensionLaw(side, options.tension_laws[side].Get());
    if (options.curvature_tension_laws[side]) {
      blend->SetCurvatureTensionLaw(side, options.curvature_tension_laws[side].Get());
    }
  }
  // The blend between two wires refuses it when it runs: it is handed on rather than left unread.
  if (options.radius_law) blend->SetRadiusLaw(options.radius_law.Get());
  // The orientations by the smallest area, which the automatic ones were found by, should be the blend's own.
  if (blend->GetMiniAreaOrientation() != GetOrientationMethod()) {
    blend->SetMiniAreaOrientation(GetOrientationMethod());
    std::array<int, 4> found{};
    blend->GetOrientationsByTopology(&found[0], &found[1], &found[2], &found[3]);
    if (found != GetAutomaticOrientations()) {
      VekNoxOutput::GetOut() << " probleme de coherence dans les set topo/miniarea des orientations par defaut \n";
    }
  }
  blend->SetCreateMergedCurve(options.create_merged_curve == 1);
  if (options.surface_tolerance > 0) blend->SetSurfaceTolerance(options.surface_tolerance);
  // Both engines have one value of these, which is also the wire blend's default: another one makes the engine that
  // reads it refuse the run, rather than build a blend that was not asked for.
  blend->SetBasicTangContinuityMode(options.basic_tangent_continuity_mode);
  // Matching the wires at their corners, jumps of curvature or vertices.
  auto& inside = static_cast<VekTopologicalBlendCx2&>(*blend);
  // The topological blend knows both develop couplings as -1, the one without twist by its mode.
  inside.SetCouplingMode(develops ? -1 : static_cast<int>(coupling));
  if (coupling == BlendCoupling::kDevelop) {
    const std::array<VekFrFDevelopRelimitation, 2> relimitations = options.DevelopRelimitations();
    inside.SetDevelopRelimitations(relimitations[0], relimitations[1]);
  }
  if (coupling == BlendCoupling::kDevelopWithoutTwist) inside.SetDevelopMode(VekFrFDevelopMode::kAvoidTwist);
  // A clearance that is not positive is none; the cut cone is kept for the stream only.
  if (develops && options.develop_clearance > 0) inside.SetDevelopClearance(options.develop_clearance);
  VekListPtrVekBody lines;
  for (const VekRef<VekBody>& line : options.coupling_lines) lines.Append(line.Get());
  inside.SetCouplingLines(&lines);
  inside.SetSectionForm(options.section_form);
  // The orientations of the wires as the caller sees them, the automatic ones unless told otherwise.
  const int wire_orientation1 = options.wire_orientations[0];
  const int wire_orientation2 = options.wire_orientations[1];
  const VekTopData run_data = GetRunTopData();
  VekFrFTopologicalSweepReport report(&run_data);
  report.SetReportVersion(GetLevel() >= VekNoxVersionLevel_LoftBlendPreciseDegeneratedEdgesReport ? 8
                          : GetLevel() >= VekNoxVersionLevel_Blend_Journal                        ? 7
                                                                                                  : 1);
  VekListPtrVekBody initial_guides, no_profiles;
  initial_guides.Append(const_cast<VekBody*>(options.wires[0].Get()));
  initial_guides.Append(const_cast<VekBody*>(options.wires[1].Get()));
  report.SetInitialGuides(initial_guides);
  report.SetInitialProfiles(no_profiles);

  // The matching of the wires reports the edges that it makes from theirs, as the sweep's would.
  inside.SetHomogenizationJournal(report.GetPreproReport());
  blend->SetZYDMode(FallsBackToSweep() ? 0 : ZYDModeOf(options.engine_mode));
  for (int side = 1; side <= 2; ++side) {
    blend->SetWireOrientation(side, GetAutomaticWireOrientation(side) * options.wire_orientations[side - 1]);
    const int automatic_matter = GetAutomaticMatterOrientation(side);
    blend->SetMatterOrientation(side,
                                (automatic_matter == 0 ? 1 : automatic_matter) * options.matter_orientations[side - 1]);
  }
  for (int side = 1; side <= 2; ++side) {
    blend->SetBorderMode(side, options.border_modes[2 * (side - 1)], 1);
    blend->SetBorderMode(side, options.border_modes[2 * (side - 1) + 1], 2);
  }
  // As the blend sweep reads them: point below 1, curvature from 2 on.
  blend->SetContinuity(1, std::clamp(options.continuities[0], 0, 2));
  blend->SetContinuity(2, std::clamp(options.continuities[1], 0, 2));
  blend->SetTangentDirectionMode(options.tangent_direction_mode);
  if (blend->Run() != 0) return 1;
  // The blend's warnings are this run's.
  if (GetWarningMode() != VekNoxWarning::kOff) {
    for (const VekRef<VekNoxDiagnosis>& warning : blend->GetWarnings()) AppendWarning(warning.Get());
    blend->RemoveAllWarning();
  }
  SetEffectiveEngineMode(options.engine_mode == static_cast<int>(BlendEngineMode::kAutomatic)
                             ? 1 - blend->IsZYDModeRequired()
                             : options.engine_mode);

  // One face for each blend surface, its sides shared with its neighbours, journalled as a sweep whose master guide
  // is the first wire and whose profile is a curve across the blend.
  VekListPtrVekGeometry surfaces, curves;
  VekRawCollint side0_counts, side1_counts, flags;
  std::array<VekBody*, 2> final_guides{};
  inside.GetResultListsAndWires(surfaces, side0_counts, side1_counts, curves, flags, &final_guides[0],
                                &final_guides[1]);
  const std::vector<VekGeometry*> surface_list(surfaces.begin(), surfaces.end());
  const std::vector<VekGeometry*> curve_list(curves.begin(), curves.end());
  const std::vector<int> flag_list(flags.begin(), flags.end());
  const std::array<std::vector<int>, 2> side_counts = {std::vector<int>(side0_counts.begin(), side0_counts.end()),
                                                       std::vector<int>(side1_counts.begin(), side1_counts.end())};
  // Each block: the curves along wire 1, one across, those along wire 2, one across.
  std::size_t listed = 0;
  for (std::size_t k = 0; k < side_counts[0].size() && k < side_counts[1].size(); ++k) {
    listed += static_cast<std::size_t>(side_counts[0][k] + side_counts[1][k] + 2);
  }
  if (surface_list.empty() || side_counts[0].size() != surface_list.size() ||
      side_counts[1].size() != surface_list.size() || curve_list.size() != listed ||
      flag_list.size() != curve_list.size()) {
    VekThrowInput(VekKorvexInputError::kNullInput, {"VekTopologicalBlendShell", "VekBody"});
  }
  VekGeoFactory& factory = Factory();
  std::vector<VekGeometry*> made;  // removed from the factory at the end, whatever happens
  const VekScopeExit remove_made([&] {
    for (VekGeometry* geometry : made) factory.Remove(geometry);
  });
  for (const VekBody* guide : final_guides) {
    if (!guide) VekThrowInput(VekKorvexInputError::kNullInput, {"VekTopologicalBlendShell", "VekBody"});
  }
  if (wire_orientation1 * wire_orientation2 < 0) {
    VekBody& reversed = *VekBody::Create(factory);
    made.push_back(&reversed);
    VekCreateTopToolsDuplicateDomains(*final_guides[1], reversed, true);
    final_guides[1] = &reversed;
  }
  VekListPtrVekBody finals;
  for (VekBody* guide : final_guides) finals.Append(guide);
  report.SetFinalGuides(finals, nullptr, nullptr);
  report.SetMasterGuide(final_guides[0], wire_orientation1 < 0);

  // The implicit profile: the first transverse boundary, else the far one of the first surface, else, where both are
  // points (wires that meet at both ends), the curve across the middle of that surface.
  const auto end1 = static_cast<std::size_t>(side_counts[0][0]);
  const std::size_t start1 = end1 + static_cast<std::size_t>(side_counts[1][0]) + 1;
  VekRef<VekCurve> middle;
  const VekCurve* across = curve_list[end1]     ? curve_list[end1]->As<VekCurve>()
                           : curve_list[start1] ? curve_list[start1]->As<VekCurve>()
                                                : nullptr;
  if (!across) {
    middle = inside.ComputeMiddleCurve();
    across = middle.Get();
  }
  if (!across) VekThrowInput(VekKorvexInputError::kNullInput, {"VekTopologicalBlendShell", "VekBody"});
  VekCurve& profile_curve = *factory.CreateSimCurve(const_cast<VekCurve&>(*across));
  VekEdge& profile_edge =
      *VekEdge::Create(profile_curve, profile_curve.GetLimits().low, profile_curve.GetLimits().high);
  VekBody& profile = *VekBody::Create(profile_edge);
  made.push_back(&profile);
  report.ReportOnImplicitProfile(&profile, 1);
  report.SetMasterProfile(&profile);
  VekListPtrVekBody profiles;
  profiles.Append(&profile);
  report.SetFinalProfiles(profiles, nullptr, nullptr);

  // One edge for each boundary curve, shared by the surfaces that list it.
  CurveEdges edges;
  for (VekGeometry* geometry : curve_list) {
    auto* curve = geometry ? geometry->As<VekCurve>() : nullptr;
    if (!curve || edges.contains(curve)) continue;
    edges[curve] = VekEdge::Create(*curve, curve->GetLimits().low, curve->GetLimits().high);
  }
  const VekTopData extruder = run_data.WithJournal(report.GetExtruderReport());
  rectangular_surf_reps_.clear();
  std::vector<std::unique_ptr<VekRectangularSurfRep>> reps =
      BuildRectangularSurfReps(surface_list, side_counts, curve_list, flag_list, final_guides[0], final_guides[1],
                               edges, wire_orientation1, profile_edge, extruder);
  for (const auto& rep : reps) rep->RunForEdges();
  // The transverse sides are one edge: a closed surface, which needs two faces.
  if (reps.size() == 1 && edges.size() == 3) reps.push_back(reps.front()->SplitInTwo());
  std::vector<VekCell*> faces;
  for (const auto& rep : reps) {
    faces.push_back(&rep->RunForFace());
    rep->FillInJournalForEdges();
  }
  VekBody& shell = *VekBody::Create(factory);
  bool kept = false;
  const VekScopeExit remove_failed([&] {
    if (!kept) factory.Remove(&shell);
  });
  VekCreateTopCreateDomains(shell, faces);
  if (shell.GetShells().size() != 1) {
    VekThrow<VekTopOpIntError>("TopOpIntBadTopology", "the faces of the blend do not make one shell");
  }
  // A coupling against the wires' orientations twists the faces through each other.
  if (const std::vector<VekBodyFault> crossings = VekFindSelfCrossings(shell, factory.GetResolution());
      !crossings.empty()) {
    VekThrow<VekTopOpInError>("TopOpInSweepTopologicalTwist_ERR_7027",
                              VekText("the blend shell runs through itself: ", crossings.front().message));
  }
  if (const std::vector<VekBodyFault> faults = VekCheckBody(shell, factory.GetResolution()); !faults.empty()) {
    VekThrow<VekTopOpIntError>("TopOpIntBadTopology",
                               VekText("the blend shell is not sound: ", faults.front().message));
  }
  rectangular_surf_reps_ = std::move(reps);
  report.SetResult(&shell);
  report.BuildExternalReport();
  // The report copies the wires into the result, as the initial guides; the supports that the blend continues are
  // copied into it too.
  std::vector<const VekGeometry*> supports;
  for (const VekRef<const VekBody>& support : options.supports) {
    if (support && std::ranges::find(supports, support.Get()) == supports.end()) supports.push_back(support.Get());
  }
  if (VekNoxJournalList* journal = run_data.GetJournal(); journal && !supports.empty()) {
    journal->ReportCopy(supports, &shell, VekJournalItemType::kCopy);
  }
  report.Check(false);
  kept = true;
  SetResult(&shell);
  // Of the blend, only the checker of its surfaces is still asked for.
  inside.CleanPreparedData();
  KeepTopologicalBlend(std::move(blend));
  if (const auto debug = VekCX_NNox::GetDebug("BlendResult")) {
    std::vector<const VekBody*> bodies = ListInputs();
    bodies.push_back(&shell);
    debug->Save(bodies);
  }
  return 0;
}

VekRectangularSurfRep& VekTopBlendCxOld::GetRectangularSurfRep(int index) const {
  if (index < 0 || index >= static_cast<int>(rectangular_surf_reps_.size())) {
    VekThrowInput(VekKorvexInputError::kNullInput, {"VekTopologicalBlendShell", "VekBody"});
  }
  return *rectangular_surf_reps_[index];
}
