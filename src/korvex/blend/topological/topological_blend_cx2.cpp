#include "blend/topological/topological_blend_cx2.h"

#include "blend/blend_trace.h"
#include "blend/curvature_across.h"

#include <korvex/services/operator_ids.h>
#include <korvex/wire/composite_curve_creator.h>
#include <korvex/wire/korvex_tools.h>
#include <korvex/wire/wire_homogenization.h>
#include <vek/base/output.h>
#include <vek/freeform/blend/analytic_blend_surface.h>
#include <vek/freeform/blend/blend_surface_join.h>
#include <vek/freeform/composite/continuity.h>
#include <vek/freeform/composite/mapping.h>
#include <vek/freeform/composite/proximity.h>
#include <vek/geometry/clone_manager.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/curves/edge_curve.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/distance.h>
#include <vek/geometry/surfaces.h>
#include <vek/geometry/surfaces/nurbs_surface.h>
#include <vek/modeling/builders/top_skin.h>
#include <vek/modeling/laydown/location_wire_on_shell.h>
#include <vek/modeling/sewing/assemble.h>
#include <vek/occt/debug_save.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cmath>

using namespace korvex::blend;

namespace {

void ThrowSide() { VekThrowInput(VekKorvexInputError::kWrongTopology, {"Side"}); }

void ThrowWireContinuity() { VekThrowInput(VekKorvexInputError::kWrongTopology, {"WireContinuity"}); }

[[noreturn]] void ThrowBadGeometry(const std::string& why) {
  VekThrow<VekTopOpIntError>("TopOpIntBadGeometry", VekText("the topological blend computed no surface: ", why));
}

[[noreturn]] void ThrowTopologyCreationFailed() {
  VekThrowInput(VekKorvexInputError::kBadInput, {"TopologyCreationFailed"});
}

/// The support as a shell body, or null when it is none: one domain that is a shell, or a lump of one volume bounded
/// by one shell.
const VekBody* UsableSupport(const VekBody* wire, const VekBody* support) {
  if (!wire || !support || wire->GetNbDomains() != 1 || wire->GetDimension() != 1) return nullptr;
  if (support->GetNbDomains() != 1) return nullptr;
  const int dimension = support->GetDimension();
  if (dimension == 2) return support;
  if (dimension == 3 && support->GetShells().size() == 1) return support;
  return nullptr;
}

VekOrientation Sign(double value) { return value < 0 ? -1 : 1; }

/// Without topology, the four bodies take the direction of any support edge that leaves a vertex of the wire farther
/// than this from the wire's line.
constexpr double kContinuesAtVertex = 0.5 * VekPI / 180;

/// The blend's coupling is always one of imposed points.
VekFrFImposedPointsCoupling& ImposedPoints(VekFrFCoupling& coupling) {
  return static_cast<VekFrFImposedPointsCoupling&>(coupling);
}

}  // namespace

namespace korvex::blend {

std::array<VekRef<VekCurve>, 4> MakeBoundaries(VekGeoFactory& factory, VekSurface& surface) {
  const VekSurLimits limits = surface.GetLimits();
  const double ua = limits.u.low, ub = limits.u.high, va = limits.v.low, vb = limits.v.high;
  const std::array<std::array<VekSurParam, 2>, 4> ends = {{
      {VekSurParam{ua, va}, VekSurParam{ub, va}},
      {VekSurParam{ub, va}, VekSurParam{ub, vb}},
      {VekSurParam{ua, vb}, VekSurParam{ub, vb}},
      {VekSurParam{ua, va}, VekSurParam{ua, vb}},
  }};
  const double resolution = factory.GetResolution();
  std::array<VekRef<VekCurve>, 4> boundaries;
  for (int k = 0; k < 4; ++k) {
    const VekMathPoint a = surface.EvalPoint(ends[k][0]), b = surface.EvalPoint(ends[k][1]);
    const VekSurParam middle{(ends[k][0].u + ends[k][1].u) / 2, (ends[k][0].v + ends[k][1].v) / 2};
    // A side whose ends and middle fall together is a pole: it bounds nothing.
    if (a.DistanceTo(b) < resolution && a.DistanceTo(surface.EvalPoint(middle)) < resolution) continue;
    VekPLine* line = factory.CreatePLine(surface, ends[k][0], ends[k][1]);
    boundaries[k] = line;
    factory.Remove(line);
  }
  return boundaries;
}

}  // namespace korvex::blend

VekTopologicalBlendCx2::VekTopologicalBlendCx2(VekGeoFactory* factory, const VekTopData* top_data, const VekBody* wire1,
                                               const VekBody* wire2, const VekBody* support1, const VekBody* support2,
                                               int result_mode)
    : VekTopologicalBlendInt(factory, top_data), plain_(GetTopData().WithoutJournal()), result_mode_(result_mode) {
  // The orientations of the construction read them already; the run reads them again.
  levels_ = korvex::blend::TopologicalBlendLevels{GetLevel()};
  BlendTrace::Mark("VekTopologicalBlend::VekTopologicalBlend");
  const BlendTrace trace("VekTopologicalBlendCx2::VekTopologicalBlendCx2", 0);
  if (const auto debug = VekCX_NNox::GetDebug("BlendTopological")) debug->Save({wire1, wire2, support1, support2});
  const BlendTrace preparation("VekTopologicalBlendCx1::VekTopologicalBlendCx1", 0);
  sides_.resize(wire2 ? 2 : 1);
  sides_[0].wire = wire1;
  sides_[0].given_support = support1;
  if (wire2) {
    sides_[1].wire = wire2;
    sides_[1].given_support = support2;
  }
  whole_wire_ = result_mode_ == 1 ? 0 : 1;
  PrepareWires();
  if (NbWires() == 1) {
    if (!sides_[0].lies_on_support) ThrowWireContinuity();
    sides_[0].continuity = 1;
    CheckCurvatureOnInternalEdges(0);
  }
  UpdateZYDModeRequired();
  VekTopologicalBlendCx2::SetZYDMode(zyd_required_);
  VekTopologicalBlendCx2::GetOrientationsByTopology(nullptr, nullptr, nullptr, nullptr);
}

VekTopologicalBlendCx2::~VekTopologicalBlendCx2() = default;

const VekString* VekTopologicalBlendCx2::GetOperatorId() const {
  return VekGetOperatorId(VekKorvexOperatorId::kTopologicalBlend);
}

BlendSide& VekTopologicalBlendCx2::SideAt(int side) {
  if (side < 1 || side > NbWires()) ThrowSide();
  return sides_[side - 1];
}

BlendSide& VekTopologicalBlendCx2::SideAt0(int side0) { return SideAt(side0 + 1); }

void VekTopologicalBlendCx2::RequirePrepared() const {
  if (!prepared_) VekThrowInput(VekKorvexInputError::kInvalidRequest, {"CleanPreparedData"});
}

void VekTopologicalBlendCx2::CleanPreparedData() {
  // What a checker of the last run's surfaces needs stays: the composite curves of that run and its surfaces.
  prepared_ = false;
  coupling_ = nullptr;
  run_coupling_ = nullptr;
  matching_coupling_ = nullptr;
  for (BlendSide& side : sides_) {
    side.curve = nullptr;
    side.edges.clear();
  }
  // The matched wires go unless the caller holds them.
  for (VekRef<VekBody>& wire : homogenized_wires_) wire = nullptr;
  cut_list_ = {};
  matched_parameters_.clear();
  lists_ = {};
  mode2_surface_ = nullptr;
  limits_.clear();
  segments_ = {};
  angle_laws_ = {};
  support_angles_.clear();
  junction_directions_.clear();
  oriented_curves_.clear();
}

bool VekTopologicalBlendCx2::WireLiesOnSupport(const BlendSide& side) const {
  return side.curve && side.lies_on_support;
}

// Preparation.

void VekTopologicalBlendCx2::PrepareWires() {
  for (BlendSide& side : sides_) PrepareSide(side);
  ComputeSideKinds();
  CreateCoupling();
  for (int s = 0; s < NbWires(); ++s) {
    WireIsLyingOn(s);
    WireIsOnSupportBoundary(s);
  }
}

void VekTopologicalBlendCx2::PrepareSide(BlendSide& side) {
  side.support = UsableSupport(side.wire.Get(), side.given_support.Get());
  if (side.support) {
    // A wire that does not lie on its support is blended as a free curve.
    const std::vector<VekWire*> wires = side.wire->GetWires();
    const std::vector<VekShell*> shells = side.support->GetShells();
    side.support_edges.clear();
    bool located = false;
    if (wires.size() == 1 && shells.size() == 1) {
      VekLocationWireOnShell locator(*wires[0], *shells[0]);
      located = locator.Run();
      for (const VekLocatedEdge& edge : locator.GetResult()) {
        side.support_edges.push_back(edge.support ? edge.support->As<VekEdge>() : nullptr);
      }
    }
    if (!located) side.support = nullptr;
  }
  side.edges.clear();
  side.curve = CreateKVXCompositeCurve(&Factory(), &plain_, side.wire.Get(), side.support, side.edges, false, false,
                                       false, this);
  if (!side.curve) VekThrowInput(VekKorvexInputError::kBadInput, {"VekFrFCompositeCurve"});
  side.lies_on_support = side.support && side.curve->HasSupport();
  if (!side.lies_on_support) side.support = nullptr;
  if (side.given_support) {
    side.boundary_orientation =
        VekKorvexTools::OrientWireLyingOnBoundaryOfAShell(&plain_, side.wire.Get(), side.given_support.Get());
  }
}

void VekTopologicalBlendCx2::ComputeSideKinds() {
  const auto single_curve_takes = [&](const BlendSide& side) {
    if (side.curve->GetNbCurves() >= 2) return false;
    if (!side.lies_on_support) {
      // Free curves are taken when they are NURBS; an extension needs its support.
      return side.curve->GetCurve(0).As<VekNurbsCurve>() != nullptr && NbWires() == 2;
    }
    // On its support, the blend of single curves takes a straight wire on a plane or one along an iso-curve.
    return NbWires() == 1 || VekAnalyticBlendSurface::TakesWireOnSupport(*side.curve, Factory().GetResolution() / 2);
  };
  for (BlendSide& side : sides_) side.kind = single_curve_takes(side) ? 0 : -1;
}

void VekTopologicalBlendCx2::WireIsLyingOn(int side0) {
  BlendSide& side = sides_[side0];
  side.lying_on = false;
  side.cell_support = side.support;
  if (!side.support) return;
  if (side.wire->GetRelationTo(*side.support) == VekBodyRelation::kLyingOn) {
    side.lying_on = true;
    return;
  }
  // Otherwise the wire must be made of the support's own edges.
  const std::vector<VekEdge*> edges = side.support->GetEdges();
  for (const VekEdge* edge : side.edges) {
    if (std::ranges::find(edges, edge) != edges.end()) continue;
    side.cell_support = nullptr;
    VekNoxOutput::GetOut() << "VekTopologicalBlendCx1::WireIsLyingOn NO for index " << side0 << "\n";
    return;
  }
}

void VekTopologicalBlendCx2::WireIsOnSupportBoundary(int side0) {
  BlendSide& side = sides_[side0];
  side.on_boundary = false;
  if (!side.cell_support) return;
  const VekBody& support = *side.cell_support;
  const std::vector<VekEdge*> edges = support.GetEdges();
  for (VekEdge* edge : side.edges) {
    const std::vector<VekCell*> under = side.lying_on ? edge->GetSupports(support) : std::vector<VekCell*>{edge};
    if (under.size() != 1) {
      VekThrow<VekTopOpIntError>("TopOpIntBadTopology", VekText("an edge of wire ", side0 + 1, " lies on ",
                                                                under.size(), " cells of its support, not on one"));
    }
    const auto* on = under.front()->As<VekEdge>();
    if (!on || std::ranges::find(edges, on) == edges.end()) return;
  }
  side.on_boundary = true;
}

void VekTopologicalBlendCx2::CheckCurvatureOnInternalEdges(int side0) {
  if (GetWarningMode() == VekNoxWarning::kOff || side0 < 0 || side0 >= NbWires()) return;
  const BlendSide& side = sides_[side0];
  if (side.continuity < 2 || side.support_edges.empty() || !side.cell_support || !side.curve ||
      side.curve->GetNbCurves() < 1) {
    return;
  }
  for (VekEdge* edge : side.support_edges) {
    if (!edge) continue;
    const std::vector<VekFace*> faces = edge->GetFaces(*side.cell_support);
    if (faces.size() < 2) continue;
    VekBody* located = VekBody::Create(*edge);
    VekBodyPutName(located, "InternalEdge");
    VekNoxDiagnosis::Bodies context;
    for (VekFace* face : faces) {
      VekBody* around = VekBody::Create(*face);
      VekBodyPutName(around, "InternbalEdgeFaceSupport");
      context.emplace_back(around);
    }
    auto warning = VekMakeRef<VekNoxDiagnosis>("TopOpInBlendCurvatureContinuityAskedOnInternalEdge_ERR_7086");
    warning->SetLocation({VekRef<VekBody>(located)}, std::move(context));
    AppendWarning(warning.Get());
  }
}

int VekTopologicalBlendCx2::OrientAlongSupportEdge(const BlendSide& side) const {
  const VekWire* wire = side.wire->GetSingleWire();
  if (side.edges.empty() || !side.cell_support || !wire || wire->GetNbEdges() == 0) return 0;
  VekEdge* wire_edge = side.edges.front();
  VekEdge* edge = wire_edge;
  if (side.lying_on) {
    const std::vector<VekCell*> under = wire_edge->GetSupports(*side.cell_support);
    edge = under.empty() ? nullptr : under.front()->As<VekEdge>();
  }
  const std::vector<VekFace*> faces = edge ? edge->GetFaces(*side.cell_support) : std::vector<VekFace*>{};
  if (faces.size() != 1 || wire->GetEdge(1) != wire_edge) {
    VekNoxnull();
    return 0;
  }
  // Where the wire starts, the two edges run the same way or against each other.
  const VekMathPoint start = wire_edge->GetStartVertex()->GetPosition();
  const auto derivative = [&](const VekEdge& on) {
    const VekCurve& curve = *on.GetCurve();
    const VekCrvLimits limits = VekCrvLimits::Between(on.GetLimits().low, on.GetLimits().high);
    return curve.Eval(VekCreateDistanceMin(start, curve, limits).param, 1).d1;
  };
  const VekFace& face = *faces.front();
  const VekOrientation along = derivative(*edge).Dot(derivative(*wire_edge)) > 0 ? 1 : -1;
  return along * face.GetOrientationIn(*side.cell_support) * face.GetSideOf(*edge) * edge->GetSense() *
         wire_edge->GetSense() * wire->GetOrientation(1);
}

void VekTopologicalBlendCx2::UpdateZYDModeRequired() {
  zyd_required_ = std::ranges::any_of(sides_, [](const BlendSide& side) { return side.kind < 0; }) ? 1 : 0;
}

void VekTopologicalBlendCx2::CreateCoupling() {
  std::vector<VekFrFCompositeCurveRef> curves;
  curves.reserve(sides_.size());
  for (const BlendSide& side : sides_) curves.push_back(side.curve);
  // Below the level that measures w precisely, fractions of length follow the arcs' own parameters inside them.
  coupling_ = CreateImposedPointsCoupling(curves, PreciseCoupling());
}

// Options.

void VekTopologicalBlendCx2::SetZYDMode(int mode) {
  zyd_asked_ = mode;
  if (mode == 2) {
    zyd_effective_ = zyd_required_;
  } else if (zyd_required_ == 0 || mode == 1) {
    zyd_effective_ = mode;
  }
}

void VekTopologicalBlendCx2::SetContinuity(int side, int continuity) {
  RequirePrepared();
  BlendSide& at = SideAt(side);
  if (continuity < 0 || continuity > 2) VekThrowInput(VekKorvexInputError::kWrongTopology, {"Continuity"});
  if (continuity >= 1 && !WireLiesOnSupport(at)) ThrowWireContinuity();
  at.continuity = continuity;
  CheckCurvatureOnInternalEdges(side - 1);
  UpdateZYDModeRequired();
  SetZYDMode(zyd_asked_);
}

void VekTopologicalBlendCx2::SetBorderMode(int side, int mode, int end) {
  // The border modes are four, two a side, whatever the number of wires: callers of an extension set both sides
  // alike. An extension has no second wire, so side 2's ends bound nothing there.
  if (side < 1 || side > 2) ThrowSide();
  if (end < 0 || end > 2) VekThrowInput(VekKorvexInputError::kWrongTopology, {"Extremity"});
  if (side > NbWires()) return;
  BlendSide& at = SideAt(side);
  if (end != 2) at.border_modes[0] = mode;
  if (end != 1) at.border_modes[1] = mode;
}

std::optional<VekTopologicalBlendCx2::EndDirection> VekTopologicalBlendCx2::FindEndDirection(const BlendSide& side,
                                                                                             int end) const {
  // The end of the wire where the blend's sections start (0) or stop (1).
  const VekFrFCompositeCurve& curve = *side.curve;
  const bool at_own_start = (end == 0) == (side.WireOrientation() > 0);
  return FindLeavingEdge(side, curve, at_own_start ? curve.GetStart() : curve.GetEnd());
}

std::optional<VekTopologicalBlendCx2::EndDirection> VekTopologicalBlendCx2::FindLeavingEdge(
    const BlendSide& side, const VekFrFCompositeCurve& curve, const VekFrFCCvParam& place) const {
  if (!side.support) return std::nullopt;
  const VekMathPoint point = curve.EvalPoint(place);
  const VekMathVector tangent = curve.EvalTangent(place).Normalized();
  const std::optional<VekMathVector> normal = curve.EvalSupportNormal(place);
  if (!normal) return std::nullopt;
  const VekMathVector leaving = tangent.Cross(*normal).Normalized();
  // The one support edge that leaves that end of the wire, other than those that the wire runs along.
  const double resolution = Factory().GetResolution();
  const auto on_wire = [&](const VekMathPoint& p) {
    for (const VekFrFArc& arc : curve.GetArcs()) {
      if (VekCreateDistanceMin(p, *arc.curve, VekCrvLimits::Between(arc.GetStart(), arc.GetEnd())).point.DistanceTo(p) <
          resolution) {
        return true;
      }
    }
    return false;
  };
  std::optional<VekMathVector> adjacent;
  int found = 0;
  for (const VekEdge* edge : side.support->GetEdges()) {
    const VekCurve& geometry = *edge->GetCurve();
    const VekCrvLimits limits = VekCrvLimits::Between(edge->GetLimits().low, edge->GetLimits().high);
    if (on_wire(geometry.EvalPoint(limits.Middle()))) continue;
    const VekCurveFoot foot = VekCreateDistanceMin(point, geometry, limits);
    if (foot.point.DistanceTo(point) >= resolution) continue;
    ++found;
    adjacent = geometry.Eval(foot.param, 1).d1.Normalized();
  }
  if (found != 1) return std::nullopt;
  VekMathVector along = *adjacent;
  const double off_wire = std::acos(std::clamp(along.Dot(tangent), -1.0, 1.0));
  if (along.Dot(leaving) < 0) along = -1.0 * along;
  // The turn, in the support's tangent plane, from the section's leaving direction to the edge.
  return EndDirection{point, *normal, along, std::atan2(leaving.Cross(along).Dot(*normal), leaving.Dot(along)),
                      off_wire};
}

std::vector<std::pair<int, VekTopologicalBlendCx2::EndDirection>> VekTopologicalBlendCx2::ImposedEnds() const {
  // Only sections tangent to the support leave it in its plane; at continuity 0 they just join the wires.
  std::vector<std::pair<int, EndDirection>> ends;
  for (int s = 0; s < NbWires(); ++s) {
    const BlendSide& side = sides_[s];
    if (!side.lies_on_support || !side.support || side.continuity < 1) continue;
    const bool four_bodies = result_mode_ == 1 && NbWires() == 2;
    if (four_bodies && levels_.directions_from_shell) {
      for (const EndDirection& found : FindShellDirections(side)) ends.emplace_back(s, found);
      continue;
    }
    // An edge that continues the wire leaves the sections square to it.
    for (int end = 0; end < 2; ++end) {
      if (side.border_modes[end] == 0) continue;
      const std::optional<EndDirection> found = FindEndDirection(side, end);
      if (!found) continue;
      if (four_bodies ? !found->ContinuesWire(kContinuesAtVertex) : !found->ContinuesWireAtEnd()) {
        ends.emplace_back(s, *found);
      }
    }
    // Blended without topology for the wire blend, the blend also leaves each inner vertex of a wire along the support
    // edge that leaves it there, where the wire passes from one face of its support to the next.
    if (!four_bodies) continue;
    for (int k = 1; k < side.curve->GetNbCurves(); ++k) {
      const std::optional<EndDirection> found = FindLeavingEdge(side, *side.curve, side.curve->GetArcStart(k));
      if (found && !found->ContinuesWire(kContinuesAtVertex)) ends.emplace_back(s, *found);
    }
  }
  const double resolution = Factory().GetResolution();
  for (const auto& [s, direction] : junction_directions_) {
    const bool known = std::ranges::any_of(ends, [&](const auto& end) {
      return end.first == s && end.second.point.DistanceTo(direction.point) < resolution;
    });
    if (!known) ends.emplace_back(s, direction);
  }
  return ends;
}

void VekTopologicalBlendCx2::CheckFollowsImposedEnds() const {
  const double angular = Factory().GetTolerance().AngularResolution();
  for (const auto& [s, end] : ImposedEnds()) {
    std::optional<VekSurEvalResult> nearest;
    for (const VekRef<VekSurface>& surface : result_surfaces_) {
      const VekSurEvalResult at = surface->Eval(VekCreateDistanceMin(end.point, *surface).param, 1);
      if (!nearest || at.point.DistanceTo(end.point) < nearest->point.DistanceTo(end.point)) nearest = at;
    }
    if (!nearest) ThrowBadGeometry("the blend made no surface");
    // The section's tangent there, in the support's plane: the line it leaves along.
    const VekMathVector across = nearest->dv - nearest->dv.Dot(end.normal) * end.normal;
    const double off =
        across.Norm() > 0 ? std::acos(std::min(1.0, std::abs(across.Normalized().Dot(end.along)))) : VekPI / 2;
    if (off > angular) {
      ThrowBadGeometry(VekText("the blend leaves side ", s + 1, " at (", end.point.x, ", ", end.point.y, ", ",
                               end.point.z, ") ", off * 180 / VekPI, " degrees off the support edge it must follow"));
    }
  }
}

void VekTopologicalBlendCx2::SetWireOrientation(int side, int orientation) {
  SideAt(side).wire_factor = Sign(orientation);
}

void VekTopologicalBlendCx2::InvertWireOrientation(int side) {
  BlendSide& at = SideAt(side);
  if (!coupling_) VekNoxnull();
  if (zyd_effective_ == 0 || (zyd_effective_ == 1 && coupling_ && coupling_->GetCouplingLines().size() < 2)) {
    at.wire_factor = -at.wire_factor;
  }
}

void VekTopologicalBlendCx2::SetMatterOrientation(int side, int orientation) {
  SideAt(side).matter_factor = Sign(orientation);
}

void VekTopologicalBlendCx2::SetWholeWireMode(int mode) {
  if (result_mode_ != 1) whole_wire_ = mode;
}

void VekTopologicalBlendCx2::SetCouplingMode(int mode) {
  if (mode < -1 || mode > 3) VekThrowInput(VekKorvexInputError::kWrongTopology, {"CouplingMode"});
  coupling_mode_ = mode;
}

void VekTopologicalBlendCx2::SetCouplingLines(const VekListPtrVekBody* lines) {
  coupling_lines_.clear();
  if (!lines) return;
  for (VekBody* line : *lines) {
    if (line) coupling_lines_.emplace_back(line);
  }
}

void VekTopologicalBlendCx2::SetDevelopRelimitations(const VekFrFDevelopRelimitation& start,
                                                     const VekFrFDevelopRelimitation& end) {
  RequirePrepared();
  if (NbWires() == 2) CreateDevelopCoupling(std::vector{sides_[0].curve, sides_[1].curve})->SetRelimitation(start, end);
  develop_relimitations_ = {start, end};
}

void VekTopologicalBlendCx2::SetDevelopClearance(double length) {
  if (!(length >= 0) || !std::isfinite(length))
    VekThrowInput(VekKorvexInputError::kWrongTopology, {"DevelopClearance"});
  develop_clearance_ = length;
}

void VekTopologicalBlendCx2::SetSurfaceTolerance(double tolerance) {
  if (!(tolerance > 0) || !std::isfinite(tolerance)) {
    VekThrowInput(VekKorvexInputError::kWrongTopology, {"SurfaceTolerance"});
  }
  surface_tolerance_ = tolerance;
}

void VekTopologicalBlendCx2::SetRadiusLaw(VekLaw* law) { radius_ = law; }

void VekTopologicalBlendCx2::SetTensionLaw(int side0, VekLaw* law) { SideAt0(side0).tension = law; }

void VekTopologicalBlendCx2::SetCurvatureTensionLaw(int side0, VekLaw* law) { SideAt0(side0).curvature_tension = law; }

void VekTopologicalBlendCx2::SetZYDLaw1(int side0, VekLaw* law) { SideAt0(side0).zyd_laws[0] = law; }

void VekTopologicalBlendCx2::SetZYDLaw2(int side0, VekLaw* law) { SideAt0(side0).zyd_laws[1] = law; }

VekFrFCCvLimits* VekTopologicalBlendCx2::GetLimits() {
  if (!coupling_) {
    VekNoxnull();
    return nullptr;
  }
  // The blend's coupling is always one of imposed points.
  const auto& coupling = static_cast<const VekFrFImposedPointsCoupling&>(*coupling_);
  limits_.clear();
  limits_.reserve(sides_.size());
  for (int s = 0; s < NbWires(); ++s) limits_.push_back(coupling.GetLimits(s));
  return limits_.data();
}

void VekTopologicalBlendCx2::SetLimits(VekFrFCCvLimits* limits) {
  if (!coupling_) {
    VekNoxnull();
    return;
  }
  if (!limits) VekThrowInput(VekKorvexInputError::kNullInput, {"SetLimits", "VekFrFCCvLimits"});
  if (ImposedPoints(*coupling_).GetState() == VekFrFImposedPointsCoupling::State::kFixed) {
    VekThrowInput(VekKorvexInputError::kInvalidRequest, {"CouplingState"});
  }
  // The coupling points lie on the stretches: they come after the limits.
  if (ImposedPoints(*coupling_).GetNbCouplingPoints() > 0) {
    VekThrowInput(VekKorvexInputError::kInvalidRequest, {"Limits"});
  }
  // Limits that do not keep a stretch of an open wire are refused as a whole, before any is given.
  for (int s = 0; s < NbWires(); ++s) {
    const VekFrFCompositeCurve& curve = *sides_[s].curve;
    if (curve.IsClosed()) continue;
    const VekFrFCCvParam start = curve.GetStart();
    const VekFrFCCvParam end = curve.GetEnd();
    const VekFrFCCvParam& from = limits[s].start;
    const VekFrFCCvParam& to = limits[s].end;
    const bool outside =
        from.index < 0 || from.index >= curve.GetNbCurves() || to.index < 0 || to.index >= curve.GetNbCurves();
    if (outside || !curve.IsAfter(to, from) || curve.AreEqual(from, end) || curve.AreEqual(to, start) ||
        curve.IsAfter(from, end) || curve.IsAfter(to, end) || curve.IsAfter(start, from) || curve.IsAfter(start, to)) {
      VekThrowInput(VekKorvexInputError::kWrongTopology, {"Limits"});
    }
  }
  auto& coupling = static_cast<VekFrFImposedPointsCoupling&>(*coupling_);
  std::vector<VekFrFCCvLimits> before;
  before.reserve(sides_.size());
  for (int s = 0; s < NbWires(); ++s) before.push_back(coupling.GetLimits(s));
  const VekRef<VekError> error = VekCatch([&] {
    for (int s = 0; s < NbWires(); ++s) coupling.SetLimits(s, limits[s]);
  });
  if (error) {
    for (int s = 0; s < NbWires(); ++s) coupling.SetLimits(s, before[s]);
    error->Throw();
  }
}

// Coupling points and the coupling's other settings go to the blend's coupling, which is one of imposed points.

void VekTopologicalBlendCx2::SetCouplingPoint(int index, int count, VekFrFCCvParam* places) {
  if (!coupling_) {
    VekNoxnull();
    return;
  }
  // With one wire there is nothing to couple a place with.
  if (NbWires() != 2) VekThrowInput(VekKorvexInputError::kInvalidRequest, {"CouplingPoint"});
  if (!places) VekThrowInput(VekKorvexInputError::kNullInput, {"SetCouplingPoint", "VekFrFCCvParam"});
  if (count != NbWires()) VekThrowInput(VekKorvexInputError::kWrongTopology, {"CouplingPoint"});
  ImposedPoints(*coupling_).SetCouplingPoint(index, std::span(places, count));
}

void VekTopologicalBlendCx2::GetCouplingPoint(int index, VekFrFCCvParam* places) {
  if (!coupling_) {
    VekNoxnull();
    return;
  }
  if (!places) VekThrowInput(VekKorvexInputError::kNullInput, {"GetCouplingPoint", "VekFrFCCvParam"});
  std::ranges::copy(ImposedPoints(*coupling_).GetCouplingPoint(index), places);
}

int VekTopologicalBlendCx2::GetNbCouplingPoints() {
  if (!coupling_) {
    VekNoxnull();
    return 0;
  }
  return ImposedPoints(*coupling_).GetNbCouplingPoints();
}

void VekTopologicalBlendCx2::SetCouplingOption(int option) {
  if (!coupling_) {
    VekNoxnull();
    return;
  }
  if (option != 0 && option != 1) VekThrowInput(VekKorvexInputError::kWrongTopology, {"CouplingOption"});
  if (option != 0 && NbWires() != 2) VekThrowInput(VekKorvexInputError::kInvalidRequest, {"CouplingOption"});
  ImposedPoints(*coupling_).SetOption(static_cast<VekFrFImposedPointsCoupling::Option>(option));
}

int VekTopologicalBlendCx2::GetCouplingOption() {
  if (!coupling_) {
    VekNoxnull();
    return 0;
  }
  return static_cast<int>(ImposedPoints(*coupling_).GetOption());
}

void VekTopologicalBlendCx2::SetCouplingState(int state) {
  if (!coupling_) {
    VekNoxnull();
    return;
  }
  if (state != 0 && state != 1) VekThrowInput(VekKorvexInputError::kWrongTopology, {"CouplingState"});
  ImposedPoints(*coupling_).SetState(static_cast<VekFrFImposedPointsCoupling::State>(state));
}

int VekTopologicalBlendCx2::GetCouplingState() {
  if (!coupling_) {
    VekNoxnull();
    return 0;
  }
  return static_cast<int>(ImposedPoints(*coupling_).GetState());
}

bool VekTopologicalBlendCx2::HasLimits() const {
  const auto& coupling = static_cast<const VekFrFImposedPointsCoupling&>(*coupling_);
  for (int s = 0; s < NbWires(); ++s) {
    const VekFrFCompositeCurve& curve = *sides_[s].curve;
    const VekFrFCCvLimits& limits = coupling.GetLimits(s);
    if (!curve.AreEqual(limits.start, curve.GetStart()) || !curve.AreEqual(limits.end, curve.GetEnd())) return true;
  }
  return false;
}

void VekTopologicalBlendCx2::RestrictToLimits() {
  run_coupling_ = coupling_;
  const auto& coupling = static_cast<const VekFrFImposedPointsCoupling&>(*coupling_);
  // Wires matched edge for edge are matched on the stretches already.
  if (!HasLimits() || (NbWires() == 2 && whole_wire_ == 0)) return;
  for (int s = 0; s < NbWires(); ++s) run_curves_[s] = CreateCompositeCurve(*sides_[s].curve, coupling.GetLimits(s));
  // The coupling of the stretches pairs the same places as the blend's: its points, and its option.
  const VekRef<VekFrFImposedPointsCoupling> kept = CreateImposedPointsCoupling(run_curves_, PreciseCoupling());
  kept->SetOption(coupling.GetOption());
  for (int k = 0; k < coupling.GetNbCouplingPoints(); ++k) {
    VekFrFCouplingLine line;
    for (int s = 0; s < NbWires(); ++s) {
      const VekMathPoint point = sides_[s].curve->EvalPoint(coupling.GetCouplingPoint(k)[s]);
      line.push_back(ComputeDistanceMinPtCcv(point, *run_curves_[s]).param);
    }
    kept->AddCouplingLine(std::move(line));
  }
  run_coupling_ = kept;
}

bool VekTopologicalBlendCx2::IsDevelopRun() const {
  return NbWires() == 2 && coupling_mode_ == -1 && coupling_lines_.empty() && run_curves_[0]->GetNbCurves() < 2 &&
         run_curves_[1]->GetNbCurves() < 2;
}

void VekTopologicalBlendCx2::RelimitDevelopCoupling() {
  using Mode = VekFrFDevelopRelimitation::Mode;
  const bool relimited =
      std::ranges::any_of(develop_relimitations_, [](const auto& r) { return r.mode != Mode::kNone; });
  if (!relimited || !IsDevelopRun()) return;
  // The rulings of the wires as the blend runs along them, stopped where the relimitations say.
  const VekRef<VekFrFDevelopCoupling> rulings = CreateDevelopCoupling(run_curves_);
  for (int s = 0; s < 2; ++s) rulings->SetOrientation(s, sides_[s].WireOrientation());
  rulings->SetRelimitation(develop_relimitations_[0], develop_relimitations_[1]);
  for (int s = 0; s < 2; ++s) {
    const VekFrFCompositeCurve& curve = *run_curves_[s];
    const std::optional<VekFrFCCvParam> first = rulings->Eval(0, s), last = rulings->Eval(1, s);
    if (!first || !last) ThrowBadGeometry("the develop coupling gives no ruling at an end of the wires");
    const bool forwards = curve.IsAfter(*last, *first);
    const VekFrFCCvLimits stretch{forwards ? *first : *last, forwards ? *last : *first};
    if (!curve.AreEqual(stretch.start, curve.GetStart()) || !curve.AreEqual(stretch.end, curve.GetEnd())) {
      run_curves_[s] = CreateCompositeCurve(curve, stretch);
    }
  }
  run_coupling_ = CreateImposedPointsCoupling(run_curves_, PreciseCoupling());
}

void VekTopologicalBlendCx2::ComputeLawStretch() {
  law_stretch_ = {0, 1};
  const VekFrFCompositeCurve& whole = *sides_[0].curve;
  const VekFrFCompositeCurve& run = *run_curves_[0];
  // A closed wire is blended whole, from wherever its matching starts it.
  if (whole.IsClosed()) return;
  // By length along the whole wire, as the laws run; the stretch's ends lie on it.
  const VekFrFCompositeCurveMapping mapping(whole);
  const auto w_of = [&](const VekFrFCCvParam& place) {
    return std::clamp(mapping.ToW(ComputeDistanceMinPtCcv(run.EvalPoint(place), whole).param), 0.0, 1.0);
  };
  const double low = w_of(run.GetStart()), high = w_of(run.GetEnd());
  law_stretch_ = sides_[0].WireOrientation() > 0 ? VekMathInterval{low, high} : VekMathInterval{1 - high, 1 - low};
}

VekRef<VekLaw> VekTopologicalBlendCx2::ScaledLaw(const VekLaw* law) const {
  if (!law) return nullptr;
  // The law runs over its own limits along the whole blend; the run's w runs over the stretch.
  const VekCrvLimits limits = law->GetLimits();
  VekLaw* part = law->CreatePart(
      Factory(),
      {.from = limits.At(law_stretch_.low), .to = limits.At(law_stretch_.high), .limits = VekCrvLimits::Between(0, 1)});
  VekRef<VekLaw> held = part;
  Factory().Remove(part);
  return held;
}

void VekTopologicalBlendCx2::GetOrientationsByTopology(int* wire1, int* wire2, int* matter1, int* matter2) {
  RequirePrepared();
  std::vector<VekFrFCompositeCurveRef> curves;
  curves.reserve(sides_.size());
  for (const BlendSide& side : sides_) curves.push_back(side.curve);
  const std::unique_ptr<VekGeometricBlendSurface> analysis =
      CreateGeometricBlextSurface(Factory(), GetSoftwareConfiguration(), NbWires(), curves.data(), coupling_);
  using Orientations = VekGeometricBlendSurface::Orientations;
  const Orientations geometric = analysis->AnalyseOrientations();
  Orientations found = geometric;
  std::array<VekOrientation, 2> to_single_curves = {1, 1};
  const bool single_curves = std::ranges::all_of(curves, [](const auto& curve) { return curve->GetNbCurves() == 1; });
  if (NbWires() == 2 && zyd_effective_ == 0 && single_curves) {
    // The blend of single curves orients by its own analysis; the defaults that callers get are those of the blend
    // of composite wires, and the difference goes to the blend of single curves with the matter orientation.
    const VekAnalyticBlendSurface single(Factory(), GetSoftwareConfiguration(), {curves[0], curves[1]});
    const Orientations analytic = single.AnalyseOrientations();
    if (geometric.wire[0] * analytic.wire[0] != 1 && geometric.wire[1] * analytic.wire[1] != 1) {
      VekThrowInput(VekKorvexInputError::kWrongTopology, {"AnaGeoOrient"});
    }
    found = analytic;
    for (int s = 0; s < 2; ++s) {
      // A side that only the blend of composite wires sees on a support, and that leaves it against the other's.
      const bool only_composite = (analytic.flags >> s & 1) != 0 && (geometric.flags >> s & 1) == 0 &&
                                  geometric.directions[s].Dot(analytic.directions[s]) < 0;
      to_single_curves[s] = only_composite ? geometric.matter[s] : geometric.matter[s] * analytic.matter[s];
      found.matter[s] = geometric.matter[s];
    }
  }
  for (int s = 0; s < NbWires(); ++s) {
    BlendSide& side = sides_[s];
    side.default_wire = found.wire[s];
    side.default_matter = NbWires() == 2 ? found.matter[s] : 1;
    side.geometric = to_single_curves[s];
    if (until_ && !side.on_boundary) {
      // An extension off the support's edges goes towards the body that it is extended until. Every extension is
      // made by the blend of composite wires, which takes these orientations.
      const VekMathVector& leaving = found.directions[s];
      if (leaving.Norm() > 0) side.default_matter = Sign(leaving.Dot(until_points_[1] - until_points_[0]));
      continue;
    }
    // Along the support's border the blend continues the support, whatever lies across.
    if (mini_area_ != 0) continue;
    int along_border = 0;
    if (levels_.orients_by_boundary) {
      VekNoxOutput::GetOut() << "VekTopologicalBlendCx1_OrientByTopo\n";
      along_border = side.boundary_orientation;
    } else if (side.on_boundary) {
      along_border = OrientAlongSupportEdge(side);
    }
    if (along_border != 0) side.default_matter = Sign(along_border);
  }
  if (wire1) *wire1 = sides_[0].default_wire;
  if (matter1) *matter1 = sides_[0].default_matter;
  if (wire2) *wire2 = NbWires() == 2 ? sides_[1].default_wire : 1;
  if (matter2) *matter2 = NbWires() == 2 ? sides_[1].default_matter : 1;
}

// The run.

int VekTopologicalBlendCx2::Run() {
  const BlendTrace trace("VekTopologicalBlendCx2::Run");
  return VekTopologicalBlendInt::Run();
}

int VekTopologicalBlendCx2::RunOperator() {
  const BlendTrace trace("VekTopologicalBlendCx2::RunOperator");
  RequirePrepared();
  levels_ = korvex::blend::TopologicalBlendLevels{GetLevel()};
  try {
    // The four bodies blended without topology in the mode of composite wires run their own way.
    const bool four_bodies = NbWires() == 2 && result_mode_ == 1 && zyd_effective_ == 1;
    const BlendTrace run(four_bodies ? "VekTopologicalBlendCx7::RunZYDMode" : "VekTopologicalBlendCx2::RunOneMode",
                         four_bodies ? 0 : kVekFrFTraceExit);
    return RunOnce();
  } catch (...) {
    // A failed run keeps nothing of what it made.
    result_surfaces_.clear();
    run_curves_.clear();
    lists_ = {};
    mode2_surface_ = nullptr;
    computation_status_ = 0;
    // Nor the matched wires, which go unless the caller holds them: those of an earlier run may be the caller's. The
    // result body keeps what the last run that succeeded put in it, for a caller who holds it.
    for (VekRef<VekBody>& wire : homogenized_wires_) wire = nullptr;
    throw;
  }
}

int VekTopologicalBlendCx2::RunOnce() {
  // A radius law is the length of an extension: between two wires neither engine has a use for one, and neither may
  // leave it unread.
  if (NbWires() == 2 && radius_) VekThrowInput(VekKorvexInputError::kInvalidRequest, {"Radius"});
  UpdateZYDModeRequired();
  if (zyd_required_ && zyd_asked_ == 0) {
    VekThrow<VekTopOpInError>(
        "TopOpInLoftTangencyOnInternalSection_ERR_7028",
        "a wire of several curves, or a free curve that is no NURBS, needs the blend of composite "
        "wires (SetZYDMode(1) or (2))");
  }
  if (NbWires() == 2 && result_mode_ == 1 && zyd_effective_ == 1) {
    const VekBody* wires[] = {sides_[0].wire.Get(), sides_[1].wire.Get()};
    if (VekKorvexTools::BlendCheckInput(&Factory(), &plain_, 2, wires) != 0) {
      VekThrow<VekTopOpInError>("TopOpInBlendWireAreIntersecting_ERR_7082",
                                "the two wires of the blend cross or overlap");
    }
  }
  computation_status_ = 0;
  until_not_reached_ = false;
  result_surfaces_.clear();
  lists_ = {};
  mode2_surface_ = nullptr;
  run_curves_.clear();
  if (NbWires() == 2 && whole_wire_ == 0) {
    HomogenizeWires();
  } else {
    for (const BlendSide& side : sides_) run_curves_.push_back(side.curve);
  }
  RestrictToLimits();
  RelimitDevelopCoupling();
  ComputeLawStretch();
  if (result_mode_ == 0 && NbWires() == 2 && whole_wire_ != 0) {
    // Two wires taken whole make no topology: the caller asks SetWholeWireMode(0) for a body. The body of an earlier
    // run is no result of this one.
    VekNoxnull();
    SetResult(nullptr);
    return 0;
  }
  if (zyd_asked_ == 2 && !zyd_required_ && NbWires() == 2 && zyd_effective_ == 0) {
    // Automatic: the blend of single curves first, and the blend of composite wires, from now on, when it fails.
    if (VekCatch([&] { ComputeBlendSurfaces(0); })) {
      zyd_required_ = 1;
      zyd_effective_ = 1;
      const bool four_bodies = result_mode_ == 1;
      const BlendTrace again(four_bodies ? "VekTopologicalBlendCx7::RunZYDMode" : "VekTopologicalBlendCx2::RunZYDMode",
                             four_bodies ? 0 : kVekFrFTraceExit);
      ComputeBlendSurfaces(1);
    }
  } else {
    ComputeBlendSurfaces(zyd_effective_);
  }
  if (until_not_reached_) {
    // Extended by nothing: no surface, no curve, and an empty body.
    if (result_mode_ == 0) SetResult(&RefillResultBody({}));
    return 0;
  }
  switch (result_mode_) {
    case 2:
      CheckMeetsWires();
      if (result_surfaces_.size() == 1 && result_surfaces_.front()->As<VekNurbsSurface>()) {
        mode2_surface_ = result_surfaces_.front();
      } else {
        // One surface for the whole blend: the segments joined along the sections they share.
        std::vector<VekSurface*> pieces;
        pieces.reserve(result_surfaces_.size());
        for (const VekRef<VekSurface>& surface : result_surfaces_) pieces.push_back(surface.Get());
        VekNurbsSurface* joined = VekJoinBlendSurfaces(Factory(), pieces, Factory().GetResolution());
        mode2_surface_ = joined;
        Factory().Remove(joined);
      }
      return 0;
    case 1:
      if (whole_wire_ != 0) ThrowTopologyCreationFailed();
      CheckMeetsWires();
      BuildGeometryResult();
      return 0;
    default:
      CreateResultTopology();
      return 0;
  }
}

void VekTopologicalBlendCx2::HomogenizeWires() {
  std::array<VekBody*, 2> wires{}, supports{};
  for (int s = 0; s < 2; ++s) {
    wires[s] = const_cast<VekBody*>(sides_[s].wire.Get());
    supports[s] = const_cast<VekBody*>(sides_[s].support);
  }
  const VekTopData homogenization_data = plain_.WithJournal(homogenization_journal_);
  VekFrFWireHomogenization homogenization(&Factory(), &homogenization_data, wires.data(), 2, supports.data());
  cut_list_ = {};
  matched_parameters_.clear();
  homogenized_on_coupling_ = coupling_mode_ <= 0 && coupling_lines_.empty();
  // The limits are the coupling's: a matching that follows it cuts the wires to the stretches that they keep.
  const bool limited = HasLimits();
  if (limited && !homogenized_on_coupling_) {
    VekThrow<VekTopOpIntError>("TopOpIntBlendTopologicalBlendNotAvailable",
                               "wires matched at their corners, their vertices or along coupling lines take no "
                               "limits: only a matching on the blend's coupling keeps its stretches");
  }
  // The matching keeps closed wires whole.
  if (limited && std::ranges::any_of(sides_, [](const BlendSide& side) { return side.curve->IsClosed(); })) {
    VekThrow<VekTopOpIntError>("TopOpIntBlendTopologicalBlendNotAvailable",
                               "closed wires matched edge for edge take no limits: they are matched whole");
  }
  homogenization.SetHomogenizationType(
      limited ? VekFrFWireHomogenization::kLimitAndMatch : VekFrFWireHomogenization::kMatchOnly, 0);
  // In the standard mode the wires are matched on the blend's coupling, with the coupling lines if there are any.
  matching_coupling_ = coupling_mode_ <= 0 ? CreateMatchingCoupling() : nullptr;
  if (matching_coupling_) homogenization.SetCoupling(matching_coupling_.Get());
  if (!homogenized_on_coupling_) {
    // The wires as sections, coupled where the coupling lines cross them and then, as asked, at their corners, jumps
    // of curvature or vertices rank by rank; where they have unequal numbers of those the run fails.
    if (coupling_mode_ > 0) {
      homogenization.SetAutomaticCouplingMode(
          static_cast<VekFrFWireHomogenization_AutomaticCouplingType>(coupling_mode_), true, false);
    }
    // Blended without topology, vertices of the two wires that lie within 100 resolutions of each other, by length
    // between two coupling lines, are coupled with each other.
    if (result_mode_ == 1) homogenization.SetSnappingParameters(100 * Factory().GetResolution(), true, false);
    VekRawCollint orientations;
    for (const BlendSide& side : sides_) orientations.Append(side.WireOrientation());
    std::vector<const VekBody*> lines;
    lines.reserve(coupling_lines_.size());
    for (const VekRef<const VekBody>& line : coupling_lines_) lines.push_back(line.Get());
    // The four bodies blended without topology let the coupling lines orient the wires, and check them against the
    // sides' orientations.
    const bool lines_orient = result_mode_ == 1 && !lines.empty() && levels_.checks_lines_orientations;
    VekRawCollint unset, computed;
    for (int s = 0; s < 2; ++s) unset.Append(0);
    homogenization.SetListOfIntersectWires(0, nullptr, nullptr, lines_orient ? &unset : &orientations,
                                           static_cast<int>(lines.size()), lines.data(), nullptr, nullptr, nullptr,
                                           &computed);
    if (lines_orient) CheckLinesOrientations(orientations, computed);
    // The lines make a coupling of their own: the blend's points join them there.
    if (matching_coupling_) KeepCouplingPoints(homogenization);
  }
  if (homogenization.Run() != 0) ThrowBadGeometry("the wires could not be matched edge for edge");
  double* matched = nullptr;
  int nb_matched = 0;
  homogenization.GetReportedParameters(matched, nb_matched);
  const std::unique_ptr<double[]> held(matched);
  const std::unique_ptr<VekBody*[]> results(homogenization.GetResult());
  for (int s = 0; s < 2; ++s) {
    if (!results || !results[s]) ThrowBadGeometry("the wires could not be matched edge for edge");
    homogenized_wires_[s] = results[s];
    std::vector<VekEdge*> edges;
    run_curves_.push_back(
        CreateKVXCompositeCurve(&Factory(), &plain_, results[s], sides_[s].support, edges, false, false, false, this));
  }
  FindMatchedPlaces(homogenization, std::span(matched, matched ? nb_matched : 0));
  if (run_curves_[0]->GetNbCurves() != run_curves_[1]->GetNbCurves()) {
    VekThrow<VekGeoOpInError>("GeoOpInSweepDegeneratedCurve_ERR_3032",
                              "the matched wires do not have as many edges as each other");
  }
  AnalyseHomogenizedWireContinuity();
}

VekRef<VekFrFImposedPointsCoupling> VekTopologicalBlendCx2::CreateMatchingCoupling() const {
  auto& coupling = ImposedPoints(*coupling_);
  // The blend's coupling runs each wire its own way; the matching pairs them as the blend runs, with wire 1's w.
  if (sides_[0].WireOrientation() == sides_[1].WireOrientation()) return VekRef(&coupling);
  std::vector<VekFrFCompositeCurveRef> curves;
  curves.reserve(sides_.size());
  for (const BlendSide& side : sides_) curves.push_back(side.curve);
  VekRef<VekFrFImposedPointsCoupling> matching = CreateImposedPointsCoupling(curves, PreciseCoupling());
  matching->SetOption(coupling.GetOption());
  for (int s = 0; s < 2; ++s) matching->SetLimits(s, coupling.GetLimits(s));
  matching->SetOrientation(1, kVekNegative);
  for (int k = 0; k < coupling.GetNbCouplingPoints(); ++k) matching->AddCouplingLine(coupling.GetCouplingPoint(k));
  return matching;
}

void VekTopologicalBlendCx2::AnalyseHomogenizedWireContinuity() {
  if (const auto debug = VekCX_NNox::GetDebug("BlendWireHOMOContinuityAnalysis")) {
    debug->Save({homogenized_wires_[0].Get(), homogenized_wires_[1].Get()});
  }
  // Statuses within 100 resolutions and half a degree; edges up to 100 resolutions are small.
  VekFrFContinuityThresholds thresholds(Factory().GetTolerance());
  thresholds.distance *= 100;
  const double resolution = Factory().GetResolution();
  std::array<CutListWire, 2> wires;
  for (int s = 0; s < 2; ++s) {
    const VekFrFCompositeCurve& curve = *run_curves_[s];
    const std::vector<VekFrFJunction> junctions = curve.GetJunctions(thresholds);
    const int n = curve.GetNbCurves();
    CutListWire& wire = wires[s];
    wire.point_statuses.assign(n, kPointsApart);
    if (sides_[s].continuity >= 1) wire.tangency_statuses.emplace(n, 0);
    for (int k = 0; k < n; ++k) {
      wire.lengths.push_back(curve.GetArc(k).GetLength());
      // The junction that ends edge k: the wire's end on an open wire.
      if (k >= static_cast<int>(junctions.size())) continue;
      const VekFrFContinuity continuity = junctions[k].continuity;
      if (continuity == VekFrFContinuity::kApart) continue;
      wire.point_statuses[k] = kPointsJoin;
      if (wire.tangency_statuses) (*wire.tangency_statuses)[k] = static_cast<int>(continuity);
    }
    if (sides_[s].WireOrientation() < 0) {
      // As the blend runs: the edges backwards, and the junction that ends each is the one that started it; the
      // last one, the wire's end or its closing junction, stays.
      std::ranges::reverse(wire.lengths);
      std::reverse(wire.point_statuses.begin(), wire.point_statuses.end() - 1);
      if (wire.tangency_statuses) std::reverse(wire.tangency_statuses->begin(), wire.tangency_statuses->end() - 1);
    }
  }
  // A side asked to be tangent to its support cannot turn a corner of its wire: the blend would crease there. Older
  // levels accept the crease, between two faces, and cut the blend there.
  const CutListOutcome outcome = MakeCutList(
      std::move(wires),
      {.micro_length = 100 * resolution, .tiny_length = resolution, .rejects_tangency_breaks = levels_.detects_twist});
  for (const std::string& note : outcome.notes) VekNoxOutput::GetOut() << note << "\n";
  if (const std::optional<TangencyBreak> found = outcome.tangency_break) {
    VekThrow<VekTopOpInError>(
        "TopOpInBlendShellNonG1_ERR_7080",
        VekText("wire ", found->side + 1, " turns a corner at the end of its edge ", found->edge + 1,
                " as the blend runs, where the blend is asked to be tangent to its support"));
  }
  cut_list_ = outcome.cut_list;
  if (GetWarningMode() == VekNoxWarning::kOn && !outcome.small_edges.empty()) WarnOfSmallEdges(outcome.small_edges);
}

void VekTopologicalBlendCx2::WarnOfSmallEdges(const std::vector<SmallEdgePair>& pairs) {
  // The matched wires' edges as the blend runs along them, as the cut list counts them.
  std::array<std::vector<VekEdge*>, 2> edges;
  for (int s = 0; s < 2; ++s) {
    const VekWire* wire = homogenized_wires_[s] ? homogenized_wires_[s]->GetSingleWire() : nullptr;
    if (!wire) return VekNoxnull();
    for (const VekOrientedEdge& edge : wire->GetOrientedEdges()) edges[s].push_back(edge.cell);
    if (edges[s].size() != static_cast<std::size_t>(run_curves_[s]->GetNbCurves())) return VekNoxnull();
    if (sides_[s].WireOrientation() < 0) std::ranges::reverse(edges[s]);
  }
  // Each small edge, with the edges before and after it and the long edge facing it as context.
  VekNoxDiagnosis::Bodies location, context;
  for (const SmallEdgePair& pair : pairs) {
    const auto k = static_cast<std::size_t>(pair.edge);
    for (int s = 0; s < 2; ++s) {
      if (!pair.small[s]) continue;
      location.emplace_back(VekBody::Create(*edges[s][k]));
      if (k > 0) context.emplace_back(VekBody::Create(*edges[s][k - 1]));
      if (k + 1 < edges[s].size()) context.emplace_back(VekBody::Create(*edges[s][k + 1]));
      if (!pair.small[1 - s]) context.emplace_back(VekBody::Create(*edges[1 - s][k]));
    }
  }
  auto warning = VekMakeRef<VekNoxDiagnosis>("TopOpInSweepSmallEdge_ERR_7031");
  warning->SetLocation(std::move(location), std::move(context));
  AppendWarning(warning.Get());
}

void VekTopologicalBlendCx2::KeepCouplingPoints(VekFrFWireHomogenization& homogenization) const {
  VekFrFCoupling* made = nullptr;
  homogenization.GetCoupling(made);
  if (!made) return VekNoxnull();
  // Each point pairs the same two places on the wires as it does on the blend's coupling.
  for (int k = 0; k < matching_coupling_->GetNbCouplingPoints(); ++k) {
    const VekFrFCouplingLine& point = matching_coupling_->GetCouplingPoint(k);
    VekFrFCouplingLine line;
    for (int s = 0; s < 2; ++s) {
      const VekMathPoint at = matching_coupling_->GetCompositeCurve(s).EvalPoint(point[s]);
      line.push_back(ComputeDistanceMinPtCcv(at, made->GetCompositeCurve(s)).param);
    }
    if (const VekRef<VekError> refusal = VekCatch([&] { made->AddCouplingLine(std::move(line)); })) {
      VekThrowInput(VekKorvexInputError::kWrongTopology, {"CouplingPoint"});
    }
  }
}

void VekTopologicalBlendCx2::FindMatchedPlaces(VekFrFWireHomogenization& homogenization,
                                               std::span<const double> reported) {
  // Along matched wire 1, by length: where the matching cut the wires, and where its coupling pairs them through
  // imposed lines, which bound segments too.
  const VekFrFCompositeCurve& wire = *run_curves_[0];
  const VekFrFCompositeCurveMapping mapping(wire);
  const auto w_of = [&](const VekMathPoint& point) {
    return std::clamp(mapping.ToW(ComputeDistanceMinPtCcv(point, wire).param), 0.0, 1.0);
  };
  matched_parameters_.clear();
  VekFrFCoupling* coupling = nullptr;
  homogenization.GetCoupling(coupling);
  if (!coupling) return VekNoxnull();
  const VekFrFCompositeCurve& first = coupling->GetCompositeCurve(0);
  // The matching of sections reports no places: they are then the vertices of the first matched wire.
  if (reported.empty()) {
    for (int k = 1; k < wire.GetNbCurves(); ++k) matched_parameters_.push_back(mapping.GetArcInterval(k).low);
  }
  for (const double w : reported) {
    const std::optional<VekFrFCCvParam> place = coupling->Eval(w, 0);
    if (!place) ThrowBadGeometry(VekText("the wires are matched at w = ", w, ", where wire 1 has no point"));
    matched_parameters_.push_back(w_of(first.EvalPoint(*place)));
  }
  for (const VekFrFCouplingLine& line : coupling->GetCouplingLines()) {
    matched_parameters_.push_back(w_of(first.EvalPoint(line.front())));
  }
}

void VekTopologicalBlendCx2::CheckCutListAgainstSegments() const {
  // The places where the wires are matched or coupled through a line bound the segments. Places closer than a
  // resolution along wire 1 are one bound, and none lies at an end.
  const double length = VekFrFCompositeCurveMapping(*run_curves_[0]).GetLength();
  const double d = Factory().GetResolution() / std::max(length, Factory().GetResolution());
  std::vector<double> bounds = matched_parameters_;
  std::ranges::sort(bounds);
  std::vector<double> inner;
  for (const double w : bounds) {
    if (w - 0 <= d || 1 - w <= d) continue;
    if (!inner.empty() && w - inner.back() <= d) continue;
    inner.push_back(w);
  }
  const int segments = IsDevelopRun() ? 1 : static_cast<int>(inner.size()) + 1;
  const int edges = cut_list_.CountEdges();
  if (segments != edges) {
    ThrowBadGeometry(VekText("the wires are matched into ", edges, " pairs of edges, but the places where they ",
                             "are matched or coupled bound ", segments, " segments"));
  }
}

void VekTopologicalBlendCx2::ComputeBlendSurfaces(int engine) {
  // The blend of single curves takes two wires only: an extension is always made by the other.
  engine_of_last_run_ = engine == 0 && NbWires() == 2 ? 0 : 1;
  result_surfaces_.clear();
  // The blend of single curves makes one surface and follows no law of the run's own.
  segments_.Reset(NbWires(), {{0, 1}}, {0});
  angle_laws_ = {};
  junction_directions_.clear();
  if (engine == 0 && NbWires() == 2) {
    ComputeAnalyticSurface();
  } else if (until_) {
    ComputeUntilResult();
  } else {
    ComputeGeometricSurfaces(radius_.Get());
  }
  // An extension of length 0 has no end to follow an edge.
  if (!until_not_reached_) CheckFollowsImposedEnds();
}

void VekTopologicalBlendCx2::ComputeGeometricSurfaces(VekLaw* radius) {
  result_surfaces_.clear();
  if (surface_mode_ != 1) {
    VekThrow<VekTopOpIntError>("TopOpIntBlendTopologicalBlendNotAvailable",
                               VekText("the blend of composite wires has the surface mode 1, not ", surface_mode_));
  }
  if (section_form_ != 0 && whole_wire_ == 0) {
    VekThrow<VekTopOpIntError>("TopOpIntBlendTopologicalBlendNotAvailable",
                               VekText("the blend of composite wires makes one piece for each pair of matched edges "
                                       "(section form 0), not section form ",
                                       section_form_));
  }
  for (const BlendSide& side : sides_) {
    if (side.continuity < 1 && (side.zyd_laws[0] || side.zyd_laws[1])) {
      VekThrowInput(VekKorvexInputError::kWrongTopology, {"ZYDLaw"});
    }
  }
  // The four bodies blended without topology make one segment for each group of matched edges.
  if (NbWires() == 2 && result_mode_ == 1 && whole_wire_ == 0) CheckCutListAgainstSegments();
  PrepareSegments(radius);
  CreateAngleLaws();
  std::unique_ptr<VekGeometricBlendSurface> surface = MakeGeometricSurface(radius, false);
  const auto compute = [&] {
    computation_status_ = surface->Compute();
    if (computation_status_ != VekGeometricBlendSurface::kSuccess) ThrowBadGeometry(surface->GetFailure());
  };
  compute();
  if (NbWires() == 2 && zyd_effective_ == 1) {
    const auto section = [&](double w, VekKnotSide side) { return surface->GetSection(w, side).points; };
    const auto recompute = [&] {
      surface = MakeGeometricSurface(radius, false);
      compute();
    };
    angle_laws_.OptimizeLaws(segments_, AngleLawSides(), section, recompute,
                             VekFrFCompositeCurveMapping(*run_curves_[0]).GetLength());
  }
  surface->StartResults();
  while (surface->HasMoreResults()) {
    VekSurface* result = surface->NextResult();
    result_surfaces_.emplace_back(result);
    Factory().Remove(result);
  }
}

std::unique_ptr<VekGeometricBlendSurface> VekTopologicalBlendCx2::MakeGeometricSurface(VekLaw* radius,
                                                                                       bool trial) const {
  // Curves matched edge for edge are paired curve by curve; whole wires go through the coupling.
  const VekRef<VekFrFCoupling> coupling = NbWires() == 2 && whole_wire_ == 0 ? nullptr : run_coupling_;
  std::unique_ptr<VekGeometricBlendSurface> surface =
      CreateGeometricBlextSurface(Factory(), GetSoftwareConfiguration(), NbWires(), run_curves_.data(), coupling);
  for (int s = 0; s < NbWires(); ++s) {
    const BlendSide& side = sides_[s];
    surface->SetContinuity(s + 1, trial && run_curves_[s]->HasSupport() ? 1 : side.continuity);
    surface->SetWireOrientation(s + 1, side.WireOrientation());
    surface->SetMatterOrientation(s + 1, side.MatterOrientation());
    if (side.tension) surface->SetTensionLaw(s + 1, ScaledLaw(side.tension.Get()).Get());
    if (side.curvature_tension) surface->SetCurvatureTensionLaw(s + 1, ScaledLaw(side.curvature_tension.Get()).Get());
    if (trial) continue;
    surface->SetZYDLaw1(s, side.zyd_laws[0].Get());
    surface->SetZYDLaw2(s, side.zyd_laws[1].Get());
    surface->SetJunctionLaw(s, GetJunctionLaw(s));
  }
  // The sections turn in the support's plane to end along the support edges that leave the wires' ends.
  for (const auto& [s, end] : ImposedEnds()) surface->SetImposedDirection(s + 1, end.point, end.along);
  if (NbWires() == 2 && coupling_mode_ == -1) {
    // Developable rulings pair two single curves; across several faces, or with coupling lines, the wires keep the
    // standard coupling.
    if (IsDevelopRun()) {
      surface->SetDevelopCoupling(true, develop_mode_);
      surface->SetDevelopClearance(develop_clearance_);
    } else if (!trial) {
      VekNoxOutput::GetOut() << " mode develop impossible en multiface \n";
    }
  }
  // The length of an extension, which only one wire has.
  if (radius) surface->SetRadiusLaw(radius);
  if (surface_tolerance_) surface->SetTolerance(*surface_tolerance_);
  return surface;
}

void VekTopologicalBlendCx2::ComputeAnalyticSurface() {
  if (run_curves_[0]->GetNbCurves() != 1 || run_curves_[1]->GetNbCurves() != 1) {
    ThrowBadGeometry("the blend of single curves takes wires of one curve");
  }
  if (coupling_mode_ == -1) ThrowBadGeometry("the blend of single curves pairs them by length, not by rulings");
  if (basic_tangency_mode_ != 0) {
    VekThrow<VekTopOpIntError>(
        "TopOpIntBlendTopologicalBlendNotAvailable",
        VekText("the blend of single curves has the basic tangency mode 0, not ", basic_tangency_mode_));
  }
  VekAnalyticBlendSurface surface(Factory(), GetSoftwareConfiguration(), {run_curves_[0], run_curves_[1]});
  for (int s = 0; s < 2; ++s) {
    const BlendSide& side = sides_[s];
    surface.SetContinuity(s + 1, side.continuity);
    surface.SetWireOrientation(s + 1, side.WireOrientation());
    surface.SetMatterOrientation(s + 1, side.MatterOrientation() * side.geometric);
    // The tensions are constant here: a law that varies over the stretch is for the blend of composite wires.
    if (const VekRef<VekLaw> tension = ScaledLaw(side.tension.Get())) {
      if (!tension->IsConstant(VekMathEpsilon)) ThrowBadGeometry("the blend of single curves takes a constant tension");
      surface.SetTension(s + 1, tension->Eval(0));
    }
    if (const VekRef<VekLaw> tension = ScaledLaw(side.curvature_tension.Get())) {
      if (!tension->IsConstant(VekMathEpsilon)) {
        ThrowBadGeometry("the blend of single curves takes a constant curvature tension");
      }
      surface.SetCurvatureTension(s + 1, tension->Eval(0));
    }
    if (side.zyd_laws[0] || side.zyd_laws[1]) ThrowBadGeometry("the blend of single curves takes no angle law");
  }
  if (surface_tolerance_) surface.SetTolerance(*surface_tolerance_);
  computation_status_ = surface.Compute();
  if (computation_status_ != VekAnalyticBlendSurface::kSuccess) ThrowBadGeometry(surface.GetFailure());
  VekSurface* result = surface.GetResult();
  result_surfaces_.emplace_back(result);
  Factory().Remove(result);
}

void VekTopologicalBlendCx2::CreateResultTopology() {
  std::vector<const VekBody*> skins;
  for (const VekRef<VekSurface>& surface : result_surfaces_) {
    const std::unique_ptr<VekTopSkin> skin = VekCreateTopSkin(Factory(), GetTopData(), *surface);
    skins.push_back(&skin->RunForResult());
  }
  const std::unique_ptr<VekHybAssemble> assemble = VekCreateNewTopAssemble(Factory(), GetTopData(), skins);
  VekBody& assembled = assemble->RunForResult();
  CheckMeetsWires();
  SetResult(&RefillResultBody(assembled.GetDomains()));
  Factory().Remove(&assembled);
}

VekBody& VekTopologicalBlendCx2::RefillResultBody(const std::vector<VekDomain*>& domains) {
  // One result body for every run: a later run empties it and fills it again, and what it held goes unless the
  // caller holds that.
  if (!result_body_) result_body_ = VekBody::Create(Factory());
  VekBody& body = *result_body_;
  body.Unfreeze();
  for (VekDomain* domain : body.GetDomains()) body.RemoveDomain(*domain);
  for (VekDomain* domain : domains) body.AddDomain(*domain);
  body.Complete(GetFreezeMode());
  return body;
}

void VekTopologicalBlendCx2::CheckMeetsWires() const {
  // The blend passes through its wires and, from continuity 1, is tangent there to the supports: otherwise it is no
  // blend of them.
  const double resolution = Factory().GetResolution();
  const double angular = Factory().GetTolerance().AngularResolution();
  for (std::size_t s = 0; s < run_curves_.size(); ++s) {
    const VekFrFCompositeCurve& curve = *run_curves_[s];
    for (int i = 0; i < curve.GetNbCurves(); ++i) {
      const VekFrFArc& arc = curve.GetArc(i);
      for (int k = 0; k <= 8; ++k) {
        const double param = std::lerp(arc.GetStart(), arc.GetEnd(), k / 8.0);
        const VekMathPoint point = arc.EvalPoint(param);
        std::optional<VekSurEvalResult> nearest;
        const VekSurface* nearest_surface = nullptr;
        VekSurParam nearest_param;
        for (const VekRef<VekSurface>& surface : result_surfaces_) {
          const VekSurParam param = VekCreateDistanceMin(point, *surface).param;
          const VekSurEvalResult at = surface->Eval(param, 1);
          if (!nearest || at.point.DistanceTo(point) < nearest->point.DistanceTo(point)) {
            nearest = at;
            nearest_surface = surface.Get();
            nearest_param = param;
          }
        }
        const double gap = nearest ? nearest->point.DistanceTo(point) : VekMathInfinite;
        if (gap > resolution) {
          ThrowBadGeometry(VekText("the blend passes ", gap, " from wire ", s + 1, " at (", point.x, ", ", point.y,
                                   ", ", point.z, ")"));
        }
        const std::optional<VekMathVector> normal = arc.EvalSupportNormal(param);
        if (sides_[s].continuity < 1 || !normal) continue;
        const VekMathVector blend_normal = nearest->du.Cross(nearest->dv);
        const double tilt = std::atan2(blend_normal.Cross(*normal).Norm(), std::abs(blend_normal.Dot(*normal)));
        const double asked = ExpectedTilt(s, *nearest_surface, nearest_param);
        if (std::abs(tilt - asked) > angular) {
          ThrowBadGeometry(VekText("the blend leaves support ", s + 1, " at ", tilt, " rad in place of ", asked,
                                   " at (", point.x, ", ", point.y, ", ", point.z, ")"));
        }
        if (sides_[s].continuity >= 2 && asked == 0)
          CheckCurvatureAcross(s, arc, param, *nearest_surface, nearest_param);
      }
    }
  }
}

void VekTopologicalBlendCx2::CheckCurvatureAcross(std::size_t s, const VekFrFArc& arc, VekCrvParam param,
                                                  const VekSurface& surface, const VekSurParam& on) const {
  const VekPCurve* trace = arc.GetSupportCurve();
  if (!trace) return;
  const VekSurParam on_support = trace->EvalUV(arc.ToSupportCurve(param));
  if (const std::optional<std::string> why =
          FindCurvatureBreak(Factory(), surface, on, trace->GetSurface(), on_support, arc.EvalTangent(param))) {
    const VekMathPoint point = arc.EvalPoint(param);
    ThrowBadGeometry(VekText(*why, " on wire ", s + 1, " at (", point.x, ", ", point.y, ", ", point.z, ")"));
  }
}

double VekTopologicalBlendCx2::ExpectedTilt(std::size_t s, const VekSurface& surface, const VekSurParam& on) const {
  const std::array<VekRef<VekLaw>, 2>& laws = sides_[s].zyd_laws;
  const VekLaw* junction = GetJunctionLaw(static_cast<int>(s));
  if (!laws[0] && !laws[1] && !junction) return 0;
  // The laws run along wire 1 as the blend pairs it: the section through `on` starts on it at low v.
  const VekFrFCompositeCurveRef master =
      sides_[0].WireOrientation() > 0 ? run_curves_[0] : CreateCompositeCurve_InvertCcv(*run_curves_[0]);
  const VekFrFCompositeCurveMapping mapping(*master);
  const VekMathPoint start = surface.EvalPoint({on.u, surface.GetLimits().v.low});
  const double w = mapping.ToW(ComputeDistanceMinPtCcv(start, *master).param);
  // There is one surface for each curve of wire 1; where a law jumps between two, each follows its own side.
  VekKnotSide side = VekKnotSide::kInside;
  const auto own = std::ranges::find_if(result_surfaces_, [&](const auto& held) { return held.Get() == &surface; });
  if (result_surfaces_.size() == static_cast<std::size_t>(master->GetNbCurves()) && own != result_surfaces_.end()) {
    const VekMathInterval arc = mapping.GetArcInterval(static_cast<int>(own - result_surfaces_.begin()));
    side = w < arc.Middle() ? VekKnotSide::kAfter : VekKnotSide::kBefore;
  }
  double angle = 0;
  for (const VekLaw* law : std::array<const VekLaw*, 3>{laws[0].Get(), laws[1].Get(), junction}) {
    if (law) angle += law->Eval(law->GetLimits().At(w), side);
  }
  // Between the two planes, whichever way the normals point.
  return std::atan2(std::abs(std::sin(angle)), std::abs(std::cos(angle)));
}

void VekTopologicalBlendCx2::BuildGeometryResult() {
  VekGeoFactory& factory = Factory();
  const auto merged = [&](VekCurve& reference) {
    VekMergedCurve* curve = factory.CreateMergedCurve(reference);
    VekRef<VekCurve> held = curve;
    factory.Remove(curve);
    return held;
  };
  const auto join = [](VekCurve& edge_curve, VekCurve& other, VekOrientation sense) {
    // The other curve, whole, faces the edge curve whole.
    const VekCrvLimits limits = edge_curve.GetLimits();
    static_cast<VekMergedCurve&>(edge_curve).AddFacingCurve(other, limits, sense);
  };
  // The curve of the wire under a boundary line: the arc whose middle lies nearest the line's.
  const auto arc_under = [&](const VekFrFCompositeCurve& wire, const VekCurve& line) -> const VekFrFArc& {
    const VekMathPoint middle = line.EvalPoint(line.GetLimits().Middle());
    int best = 0;
    double nearest = VekMathInfinite;
    for (int k = 0; k < wire.GetNbCurves(); ++k) {
      const VekFrFArc& arc = wire.GetArc(k);
      const double distance = arc.EvalPoint((arc.GetStart() + arc.GetEnd()) / 2).DistanceTo(middle);
      if (distance < nearest) nearest = distance, best = k;
    }
    return wire.GetArc(best);
  };
  // The boundary along a wire, with the wire's curve as a second representation: the edge that the caller's
  // topology will share with the wire.
  const auto side_curve = [&](int s, const VekRef<VekCurve>& along) {
    if (!along) ThrowTopologyCreationFailed();
    VekRef<VekCurve> curve = merged(*along);
    if (!merged_curves_) return curve;
    const VekFrFArc& arc = arc_under(*run_curves_[s], *along);
    const VekMathVector boundary = along->GetEndPoint() - along->GetStartPoint();
    const VekOrientation sense = Sign(boundary.Dot(arc.GetEndPoint() - arc.GetStartPoint()));
    // The arc's stretch faces the whole boundary; a stretch of a longer curve faces it on a copy limited to it.
    const VekCrvLimits stretch = VekCrvLimits::Between(arc.GetStart(), arc.GetEnd());
    VekCurve* facing = arc.curve;
    if (stretch.low != arc.curve->GetLimits().low || stretch.high != arc.curve->GetLimits().high) {
      facing = VekCloneManager(factory).ComputeImage(arc.curve.Get());
      facing->SetLimits(stretch);
    }
    static_cast<VekMergedCurve&>(*curve).AddFacingCurve(*facing, along->GetLimits(), sense);
    return curve;
  };

  // A side of two wires whose matched edge is a point there: the surface's boundary along it is a pole.
  const double resolution = factory.GetResolution();
  const auto point_edge_at = [&](int s, const VekSurface& surface, bool high_v) {
    const VekSurLimits limits = surface.GetLimits();
    const VekMathPoint corner = surface.EvalPoint({limits.u.low, high_v ? limits.v.high : limits.v.low});
    return std::ranges::any_of(run_curves_[s]->GetArcs(), [&](const VekFrFArc& arc) {
      return arc.GetLength() <= resolution && arc.GetStartPoint().DistanceTo(corner) <= resolution;
    });
  };

  BlendGeometryLists lists;
  VekRef<VekCurve> previous_end;
  std::size_t first_start = 0, last_end = 0;  // positions in the curves list
  for (std::size_t i = 0; i < result_surfaces_.size(); ++i) {
    const VekSurface& surface = *result_surfaces_[i];
    const std::array<VekRef<VekCurve>, 4> b = MakeBoundaries(factory, *result_surfaces_[i]);
    lists.surfaces.push_back(result_surfaces_[i]);
    // One curve along each side, none along a side of two wires whose matched edge is a point; an extension's far
    // side is a copy of the opposite boundary.
    std::array<int, 2> side_counts = {1, 1};
    if (NbWires() == 2) {
      for (int s = 0; s < 2; ++s) {
        if (!b[2 * s] && point_edge_at(s, surface, s == 1)) side_counts[s] = 0;
      }
    }
    lists.side_counts[0].push_back(side_counts[0]);
    lists.side_counts[1].push_back(side_counts[1]);
    if (NbWires() == 1) lists.counts.push_back(side_counts[0] + side_counts[1] + 2);
    if (side_counts[0] > 0) {
      lists.curves.push_back(side_curve(0, b[0]));
      lists.flags.push_back(1);
    }
    const VekRef<VekCurve> end = b[1] ? merged(*b[1]) : nullptr;
    last_end = lists.curves.size();
    lists.curves.push_back(end);
    lists.flags.push_back(1);
    if (NbWires() == 1) {
      if (!b[2]) ThrowTopologyCreationFailed();
      VekSimCurve* opposite = factory.CreateSimCurve(*b[2]);
      lists.curves.emplace_back(opposite);
      factory.Remove(opposite);
      lists.flags.push_back(-1);
    } else if (side_counts[1] > 0) {
      lists.curves.push_back(side_curve(1, b[2]));
      lists.flags.push_back(-1);
    }
    // A boundary between two surfaces is one curve in both blocks.
    VekRef<VekCurve> start;
    if (i == 0) {
      if (b[3]) start = merged(*b[3]);
    } else if (previous_end && b[3]) {
      join(*previous_end, *b[3], 1);
      start = previous_end;
    } else if (previous_end || b[3]) {
      // The boundary between two surfaces is a curve on one and a point on the other.
      if (const auto debug = VekCX_NNox::GetDebug("SurfaceBlend_BP_MergeCurve")) {
        std::vector<const VekBody*> faces;
        faces.reserve(result_surfaces_.size());
        for (const VekRef<VekSurface>& surface : result_surfaces_)
          faces.push_back(VekBody::Create(*VekFace::Create(*surface)));
        debug->Save(faces);
        for (const VekBody* face : faces) factory.Remove(const_cast<VekBody*>(face));
      }
      ThrowTopologyCreationFailed();
    }
    if (i == 0) first_start = lists.curves.size();
    lists.curves.push_back(start);
    lists.flags.push_back(-1);
    previous_end = end;
  }
  const bool closed = std::ranges::all_of(run_curves_, [](const auto& c) { return c->IsClosed(); });
  if (closed && !lists.curves.empty()) {
    // The end of the last block closes on the start of the first.
    const VekRef<VekCurve> first = lists.curves[first_start];
    VekRef<VekCurve>& last = lists.curves[last_end];
    if (first && last) {
      join(*first, static_cast<VekMergedCurve&>(*last).GetRefCurve(), 1);
      last = first;
    }
  }
  lists_ = std::move(lists);
}

std::unique_ptr<VekFrFSweepChecker> VekTopologicalBlendCx2::CreateSweepChecker() {
  if (run_curves_.empty() || result_surfaces_.empty()) return nullptr;
  std::vector<VekFrFCheckedBorder> borders;
  borders.reserve(sides_.size());
  for (int s = 0; s < NbWires(); ++s) {
    borders.push_back({run_curves_[s], sides_[s].WireOrientation(), sides_[s].continuity});
  }
  return VekCreateSweepChecker(Factory(), std::move(borders), result_surfaces_);
}

void VekTopologicalBlendCx2::GetResultSurface(VekSurface*& surface) {
  if (result_mode_ != 2 || !mode2_surface_) return;
  surface = Factory().Claim(mode2_surface_.Get());
}

void VekTopologicalBlendCx2::GetResultLists(VekListPtrVekGeometry& surfaces, VekRawCollint& counts,
                                            VekListPtrVekGeometry& curves, VekRawCollint& flags) {
  if (result_mode_ != 1) return;
  surfaces.RemoveAll();
  counts.RemoveAll();
  curves.RemoveAll();
  flags.RemoveAll();
  for (const VekRef<VekSurface>& surface : lists_.surfaces) surfaces.Append(Factory().Claim(surface.Get()));
  for (const int count : lists_.counts) counts.Append(count);
  for (const VekRef<VekCurve>& curve : lists_.curves) curves.Append(curve ? Factory().Claim(curve.Get()) : nullptr);
  for (const int flag : lists_.flags) flags.Append(flag);
}

void VekTopologicalBlendCx2::GetResultListsAndWires(VekListPtrVekGeometry& surfaces, VekRawCollint& side0_counts,
                                                    VekRawCollint& side1_counts, VekListPtrVekGeometry& curves,
                                                    VekRawCollint& flags, VekBody** wire1, VekBody** wire2) {
  if (result_mode_ != 1) return;
  VekRawCollint counts;
  GetResultLists(surfaces, counts, curves, flags);
  side0_counts.RemoveAll();
  side1_counts.RemoveAll();
  for (const int count : lists_.side_counts[0]) side0_counts.Append(count);
  for (const int count : lists_.side_counts[1]) side1_counts.Append(count);
  // The wires matched edge for edge, whose edges the side counts count; none for an extension.
  const auto matched = [&](int s) {
    return lists_.surfaces.empty() ? nullptr : Factory().Claim(homogenized_wires_[s].Get());
  };
  if (wire1) *wire1 = matched(0);
  if (wire2) *wire2 = matched(1);
}

void VekTopologicalBlendCx2::RequireDefinitionOfInputAndOutputObjects() {
  for (const BlendSide& side : sides_) AddInputBody(side.wire.Get());
  for (const BlendSide& side : sides_) AddInputBody(side.given_support.Get());
  for (const VekRef<const VekBody>& line : coupling_lines_) AddInputBody(line.Get());
  if (until_) AddInputBody(until_.Get());
  // The caller's laws: the tensions, the curvature tensions and the radius.
  for (const BlendSide& side : sides_) {
    if (side.tension) AddInputObject(side.tension.Get());
  }
  for (const BlendSide& side : sides_) {
    if (side.curvature_tension) AddInputObject(side.curvature_tension.Get());
  }
  if (radius_) AddInputObject(radius_.Get());
}

// Factories.

namespace {

void RequireInputs(const VekGeoFactory* factory, const VekBody* wire1, const VekBody* wire2, bool mode_ok = true) {
  if (!wire1 || !wire2) VekThrowInput(VekKorvexInputError::kNullInput, {"VekTopologicalBlend", "VekBody"});
  if (!factory || !mode_ok) VekThrowInput(VekKorvexInputError::kNullInput, {"VekTopologicalBlend", "VekGeoFactory"});
}

}  // namespace

VekTopologicalBlend* VekCreateTopologicalBlend(VekGeoFactory* factory, VekTopData* top_data, const VekBody* wire1,
                                               const VekBody* wire2, const VekBody* support1, const VekBody* support2) {
  const BlendTrace trace("VekCreateTopologicalBlend (1) DEPRECATED", 0);
  return VekCreateTopologicalBlendInt(factory, top_data, wire1, wire2, support1, support2);
}

VekTopologicalBlend* VekCreateTopologicalBlend(VekGeoFactory* factory, VekTopData* top_data, const VekBody* wire,
                                               const VekBody* support) {
  const BlendTrace trace("VekCreateTopologicalBlendInt (2) extrapol", 0);
  return VekCreateTopologicalBlendInt(factory, top_data, wire, support, 0);
}

VekTopologicalBlendInt* VekCreateTopologicalBlendInt(VekGeoFactory* factory, VekTopData* top_data, const VekBody* wire1,
                                                     const VekBody* wire2, const VekBody* support1,
                                                     const VekBody* support2) {
  const BlendTrace trace("VekCreateTopologicalBlendInt (1)", 0);
  RequireInputs(factory, wire1, wire2);
  return new VekTopologicalBlendCx2(factory, top_data, wire1, wire2, support1, support2, 0);
}

VekTopologicalBlendInt* VekCreateTopologicalBlendInt(VekGeoFactory* factory, VekTopData* top_data, const VekBody* wire1,
                                                     const VekBody* wire2, const VekBody* support1,
                                                     const VekBody* support2, int mode) {
  const BlendTrace trace("VekCreateTopologicalBlendInt (2) without topology creation", 0);
  RequireInputs(factory, wire1, wire2, mode == 1 || mode == 2);
  // A failed preparation throws here, and no operator is handed out.
  auto* blend = new VekTopologicalBlendCx2(factory, top_data, wire1, wire2, support1, support2, mode);
  BlendTrace::Mark("VekTopologicalBlendCx7::VekTopologicalBlendCx7");
  return blend;
}

VekTopologicalBlendInt* VekCreateTopologicalBlendInt(VekGeoFactory* factory, VekTopData* top_data, const VekBody* wire,
                                                     const VekBody* support, int mode) {
  const BlendTrace trace("VekCreateTopologicalBlendInt (3) extrapol without topology creation", 0);
  try {
    RequireInputs(factory, wire, wire);
    return new VekTopologicalBlendCx2(factory, top_data, wire, nullptr, support, nullptr, mode);
  } catch (...) {
    vekfrfblenddebug("VekCreateTopologicalBlendInt (3) THROW", kVekFrFTraceThrow);
    throw;
  }
}

void Remove(VekTopologicalBlend*& blend) {
  delete blend;
  blend = nullptr;
}
