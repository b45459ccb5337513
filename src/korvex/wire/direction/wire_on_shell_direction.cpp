/*
 * Gives planes, codes and shell cell tags for the vertices of a wire that lies on a shell. The
 * setters fill options_, which have to be complete before Run. Run clears earlier results and
 * checks the inputs; RunOperator lays a composite curve along the wire, has MakeVertexPlanes set
 * the planes, refines them and copies them out for the getters. Bad input and missing normals end
 * in a refusal with a status, not in an exception to the caller.
 */
#include <korvex/wire/wire_on_shell_direction.h>

#include <korvex/wire/composite_curve_creator.h>
#include <vek/base/output.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/surfaces.h>
#include <vek/modeling/builders/top_skin.h>
#include <vek/occt/debug_save.h>

#include <algorithm>

#include "wire/direction/direction_run.h"

using namespace korvex::wire;

namespace {

// Without a configuration, level 0 applies.
DirectionLevels GetLevels(const VekSoftwareConfiguration* configuration) {
  return {configuration ? GetNoxLevel(configuration, "VekTopWireDirection") : short{0}};
}

bool IsIsoCurve(const VekFrFArc& arc) {
  const VekPCurve& trace = *arc.GetSupportCurve();
  // On a plane a straight line could pass as iso merely by how the axes lie, so planes are left
  // out.
  if (trace.GetSurface().As<VekPlane>()) return false;
  const VekSurLimits box =
      trace.GetUVBox(VekCrvLimits::Between(arc.ToSupportCurve(arc.limits.low), arc.ToSupportCurve(arc.limits.high)));
  // A box that spans 0 in u and 5 in v keeps u constant, so the arc is iso.
  return std::min(box.u.Span(), box.v.Span()) < trace.GetFactory().GetTolerance().SmallLength();
}

void ReportNotLyingOn() {
  const std::string rule = std::string(64, '-') + "\n";
  VekNoxOutput::GetOut() << rule << " VekTopWireOnShellDirection ===>> ATTENTION WIRE NON POSE <<=== \n" << rule;
  veknoxerror();
}

VekRef<VekNoxDiagnosis> MakeTurnedPlaneWarning(VekGeoFactory& factory, const VekTopData& top_data,
                                               const VekMathPlane& plane) {
  // The plane becomes a skin body to serve as the location of the warning; its data goes without
  // the caller's journal.
  const auto skin = VekCreateTopSkin(factory, top_data.WithoutJournal(), *factory.CreatePlane(plane));
  skin->SetFreezeMode(VekBodyFreezeMode::kOff);
  const auto warning = VekMakeRef<VekNoxDiagnosis>("TopOpInSweepIgnoredSpec_WNG_7071");
  warning->SetLocation({&skin->RunForResult()});
  return warning;
}

}  // namespace

VekTopWireOnShellDirection::VekTopWireOnShellDirection(VekGeoFactory* factory, const VekTopData* top_data,
                                                       const VekBody* wire, const VekBody* shell)
    : VekTopOperator(factory, top_data), wire_(wire), shell_(shell) {
  if (const auto debug = VekCX_NNox::GetDebug("VekTopWireOnShellDirection")) debug->Save({wire, shell});
}

VekTopWireOnShellDirection::~VekTopWireOnShellDirection() = default;

void VekTopWireOnShellDirection::SetMode(int mode) {
  // Reads the configuration at the time of the call, so one set later does not change the mode.
  const bool is_replaced = mode == kAtVertices && GetLevels(GetSoftwareConfiguration()).closed_wires_in_every_mode;
  options_.mode = is_replaced ? kOnShellEdges : mode;
}

// 0 asks for a plain end. VertexPlaneMaker treats any other value as a call to look for a shell
// edge there.
void VekTopWireOnShellDirection::SetBorderModes(int start, int end) {
  options_.start_option = start;
  options_.end_option = end;
}

void VekTopWireOnShellDirection::SetEdgesAndVertices(const VekListPtrVekEdge& edges,
                                                     const VekListPtrVekVertex& vertices) {
  if (edges.Size() != vertices.Size()) VekNoxnull();
  const auto tag_of = [](const VekCell* cell) { return cell ? cell->GetPersistentTag() : 0; };
  // Set even for empty lists; KeepGivenEdge then finds no pair and accepts no shell edge.
  options_.has_pairs = true;
  options_.pairs.clear();
  for (int position = 1; position <= edges.Size(); ++position) {
    // The lists count from 1. A null or missing vertex is stored as tag 0: with 3 edges and 2
    // vertices, the third edge is named without a vertex.
    options_.pairs.push_back({tag_of(edges[position]), position <= vertices.Size() ? tag_of(vertices[position]) : 0});
  }
}

int VekTopWireOnShellDirection::Run() {
  // Cleared before the inputs are checked, so that a refused run leaves no results of an earlier
  // one.
  planes_.clear();
  codes_.RemoveAll();
  statuses_ = {};
  if (!GetFactory() || !wire_ || !shell_) {
    VekNoxnull();
    return Refuse(1, "TopOpInNull",
                  !GetFactory() ? "the operator has no geometry factory"
                  : !wire_      ? "there is no wire"
                                : "there is no shell");
  }
  const int status = VekTopOperator::Run();
  // Done whatever the status, since RunOperator also stores planes after a missing normal.
  for (VekPlane* plane : planes_) Factory().Claim(plane);
  return status;
}

int VekTopWireOnShellDirection::RunOperator() {
  if (wire_->GetRelationTo(*shell_) != VekBodyRelation::kLyingOn) ReportNotLyingOn();
  // Just the first domain is used, and an empty body is not asked for it.
  const VekWire* wire = wire_->IsEmpty() ? nullptr : wire_->GetDomain(1)->As<VekWire>();
  const VekFrFCompositeCurveRef curve =
      wire ? CreateKVXCompositeCurve(&Factory(), &GetTopData(), wire_, shell_) : nullptr;
  // A null wire gives a null curve, so the first test guards the second. Arcs and edges must match
  // one to one because VertexPlaneMaker uses the same rank for both.
  if (!curve || curve->GetNbCurves() != wire->GetNbEdges() ||
      !std::ranges::all_of(curve->GetArcs(), &VekFrFArc::GetSupportCurve)) {
    VekNoxnull();
    return Refuse(1, "TopOpInWireOnShellDirectionWire",
                  !wire ? "the wire body has no wire"
                        : "the wire gives no curve on the shell with a curve on a face for each of its edges");
  }

  DirectionRun run{options_, GetLevels(GetSoftwareConfiguration()), *wire, *shell_, *curve};
  run.is_iso = std::ranges::all_of(curve->GetArcs(), IsIsoCurve);
  // Declared outside the try block, so that planes finished before a MissingNormal still reach the
  // caller.
  VertexPlanes planes;
  int status = 0;
  try {
    MakeVertexPlanes(run, statuses_, planes);
    RefinePlanes(run, planes);
    if (options_.mode == kRefined && run.levels.g1_spine) {
      // The planes are separated whether or not warnings are on; the mode decides about the
      // warning alone.
      const std::optional<VekMathPlane> turned = SeparateCrossingPlanes(run, planes);
      if (turned && GetWarningMode() == VekNoxWarning::kOn) {
        AppendWarning(MakeTurnedPlaneWarning(Factory(), GetTopData(), *turned));
      }
    }
  } catch (const MissingNormal&) {
    VekNoxnull();
    status = Refuse(1, "TopOpIntWireOnShellDirectionNormal",
                    "the shell gives no normal at a vertex of the wire, so no plane can be set there");
  }
  for (const VertexPlane& entry : planes) {
    planes_.emplace_back(Factory().CreatePlane(entry.plane));
    // Both lists grow together, so a code and its plane share a position. A normal break is given
    // out as a plain break.
    codes_.Append(entry.code == kNormalBreak ? kBreak : entry.code);
  }
  return status;
}

void VekTopWireOnShellDirection::GetVertexGeometries(VekListPtrVekGeometry& planes) const {
  planes = VekListPtrVekGeometry(planes_.begin(), planes_.end());
}

// The caller provides room for four values: the tags of start edge, end edge, start vertex and end
// vertex, 0 where none was reported.
void VekTopWireOnShellDirection::GetFourStatus(int statuses[4]) const { std::ranges::copy(statuses_, statuses); }
