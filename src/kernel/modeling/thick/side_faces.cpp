#include "modeling/thick/side_faces.h"

#include <vek/base/environment.h>
#include <vek/base/error.h>
#include <vek/base/output.h>
#include <vek/base/text.h>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box2d.hxx>
#include <ShapeAnalysis_Surface.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Wire.hxx>

#include "modeling/thick/debug_saves.h"
#include "modeling/thick/face_builder.h"
#include "modeling/thick/side_surf_rep.h"
#include "modeling/thick/wall_builder.h"

namespace vek::thick {
namespace {

/// Runs `step` of a side face's construction; a failure of the side-face code is recorded and gives false.
template <class Step>
bool Attempt(DiagnosisGen& diagnosis, const VekSideSurfRep& rep, Step&& step) {
  try {
    step();
    return true;
  } catch (const VekException& caught) {
    if (caught.Error().GetKey() != "TopOpIntShellSideFace") throw;
    diagnosis.AddSideFaceDiagnosis(rep, caught.Error());
    return false;
  }
}

}  // namespace

void DiagnosisGen::AddSideFaceDiagnosis(const VekSideSurfRep& rep, const std::string& cause,
                                        const TopoDS_Shape& extra_cell) {
  std::string place;
  if (!rep.origin.IsNull()) {
    place = VekText("border edge ", name_of_(rep.origin));
  } else {
    TopoDS_Vertex bottom, unused;
    rep.GetSideVertices(0, bottom, unused);
    const gp_Pnt point = BRep_Tool::Pnt(bottom);
    place = VekText("the border vertex at (", point.X(), ", ", point.Y(), ", ", point.Z(), ")");
  }
  failures_.push_back({&rep, place, extra_cell});
  causes_.push_back(VekText("the side face over ", place, " cannot be built: ", cause));
}

void DiagnosisGen::AddSideFaceDiagnosis(const VekSideSurfRep& rep, const VekError& cause) {
  AddSideFaceDiagnosis(rep, cause.GetMessage());
}

void DiagnosisGen::ThrowIfAny() const {
  if (causes_.empty()) return;
  std::string message;
  for (const std::string& cause : causes_) message += (message.empty() ? "" : "; ") + cause;
  std::vector<std::string> places;
  places.reserve(failures_.size());
  for (const SideFaceFailure& failure : failures_) places.push_back(failure.place);
  const VekRef<VekNoxDiagnosis> diagnosis =
      VekMakeRef<VekNoxDiagnosis>("TopOpInShellThickSurfaceSideFace_ERR_6566", "VekTopologicalOperators", message);
  diagnosis->SetNLSParameters(places);
  const VekRef<VekTopOpInError> error = VekMakeRef<VekTopOpInError>(
      "TopOpInShellCurrentRestriction_ERR_6560", VekText("Could not build the side walls: ", message));
  error->AddDiagnosis(diagnosis);
  error->Throw();
}

void CheckNeighbours(const std::vector<std::unique_ptr<VekSideSurfRep>>& reps, DiagnosisGen* diagnosis) {
  for (const auto& rep : reps) {
    const VekSideSurfRep* previous = rep->previous;
    if (previous == nullptr) FailSideFace(50408, VekText("side face ", rep->number, " has no previous side face"));
    // A wall whose surface could not be made is reported already; walls on different surfaces are not compared.
    if (rep->surface.IsNull() || rep->surface != previous->surface) continue;
    if (rep->vertical1.IsNull() || !rep->vertical1.IsSame(previous->vertical2)) {
      FailSideFace(50409, VekText("side faces ", previous->number, " and ", rep->number,
                                  " lie on one wall surface but do not share their vertical edge"));
    }
    if (rep->face.IsNull() || previous->face.IsNull()) continue;  // its failure is recorded already
    const bool same_sense = rep->face.Orientation() == previous->face.Orientation();
    const bool same_face = rep->face.IsSame(previous->face);
    // Two faces on one surface fold back on each other when they use it with opposite senses; one face met twice
    // does when it is met with the same one.
    if (same_sense != same_face || diagnosis == nullptr) continue;
    const std::string cause = VekText("it folds back on side face ", previous->number, " on their common wall surface");
    diagnosis->AddSideFaceDiagnosis(*rep, cause, rep->vertical1);
    diagnosis->AddSideFaceDiagnosis(*previous, VekText("side face ", rep->number, " folds back on it"));
  }
}

namespace {

/// The patch of the wall's surface over the parameters of the loop's vertices; null where it cannot be made.
TopoDS_Shape WallUnder(const VekSideSurfRep& rep, const TopoDS_Wire& loop, double resolution) {
  const Handle(Geom_Surface) surface = FaceBuilder::Support(rep);
  const Handle(ShapeAnalysis_Surface) analysis = new ShapeAnalysis_Surface(surface);
  Bnd_Box2d box;
  for (TopExp_Explorer vertices(loop, TopAbs_VERTEX); vertices.More(); vertices.Next())
    box.Add(analysis->ValueOfUV(BRep_Tool::Pnt(TopoDS::Vertex(vertices.Current())), resolution));
  if (box.IsVoid()) return {};
  double u0 = 0, v0 = 0, u1 = 0, v1 = 0;
  box.Get(u0, v0, u1, v1);
  BRepBuilderAPI_MakeFace patch(surface, u0, u1, v0, v1, resolution);
  return patch.IsDone() ? patch.Shape() : TopoDS_Shape();
}

}  // namespace

std::vector<SideFace> ComputeFaces(const SkinBorderMapping& mapping, const SideContext& context,
                                   const std::function<std::string(const TopoDS_Shape&)>& name_of) {
  const double resolution = context.resolution;
  std::vector<SideFace> faces;
  const WallBuilder walls(resolution);
  const FaceBuilder builder(resolution);
  // The switch is read on every call, so that it can be turned on while a process runs.
  const bool debug = VekMathDebug::IsSet("DebugThickenOp");
  VekNoxOutput& trace = VekNoxOutput::GetOut();
  if (debug) {
    trace << "ComputeFaces: " << mapping.cycles_per_component.size() << " components, "
          << mapping.bottom_cells_per_cycle.size() << " cycles, " << mapping.bottom.size() << " bottom and "
          << mapping.top.size() << " top cells\n";
  }
  int first = 0, top_first = 0;
  for (size_t c = 0; c < mapping.bottom_cells_per_cycle.size(); ++c) {
    const int end = first + mapping.bottom_cells_per_cycle[c];
    const int top_end = top_first + mapping.top_cells_per_cycle[c];
    std::vector<std::unique_ptr<VekSideSurfRep>> reps =
        BuildCycleRepresentations(mapping, first, end, top_first, top_end, context.face_along);
    for (size_t i = 0; i < reps.size(); ++i) reps[i]->number = static_cast<int>(i + 1);
    // Every side face of the cycle is attempted; those that fail are reported together.
    DiagnosisGen diagnosis(name_of);
    // What each side allows its wall to be, from its canonical curve.
    for (const auto& rep : reps) {
      Attempt(diagnosis, *rep, [&] {
        rep->ComputeCurveApproximations(context);
        for (short side = 0; side < 2; ++side) rep->ComputeSurfaceType(side, context);
      });
    }
    // The vertical edges: one between each representation and the previous one.
    for (const auto& rep : reps) {
      Attempt(diagnosis, *rep, [&] {
        TopoDS_Vertex bottom, top, unused;
        rep->GetSideVertices(0, bottom, unused);
        rep->GetSideVertices(1, top, unused);
        if (BRep_Tool::Pnt(bottom).Distance(BRep_Tool::Pnt(top)) <= resolution) {
          FailSideFace(50130, "a side face's corners meet: no vertical edge between them");
        }
        rep->vertical1 = BRepBuilderAPI_MakeEdge(bottom, top).Edge();
        rep->previous->vertical2 = rep->vertical1;
      });
    }
    for (const auto& rep : reps) {
      if (rep->vertical1.IsNull() || rep->vertical2.IsNull()) continue;  // its corner is reported already
      const bool built = Attempt(diagnosis, *rep, [&] {
        const TopoDS_Wire loop = FaceBuilder::Loop(*rep);
        rep->surface = walls.ComputeSurface(*rep, loop, rep->previous->surface);
        // A wall that cannot carry the side edges is rebuilt once as the blend between them.
        if (builder.ComputeFace(*rep, loop) == FaceBuilder::kRetryOnBlend) {
          // The wall over the extent of the loop of edges that it does not carry, and the loop itself.
          SaveForDebugging(context.factory, "SideSurRep_MergeCurve", {WallUnder(*rep, loop, resolution), loop});
          if (WallBuilder::RecomputeAsBlend(*rep)) builder.ComputeFace(*rep, loop);
        }
        if (rep->face.IsNull()) FailSideFace(50126, "a side edge does not lie on its wall within the resolution");
      });
      if (built) faces.push_back({rep->face, rep->origin});
    }
    CheckNeighbours(reps, &diagnosis);
    // The side data of the cycle, built or not, before any failure is reported.
    if (debug) {
      for (const auto& rep : reps) rep->DumpObj(trace);
    }
    diagnosis.ThrowIfAny();
    first = end;
    top_first = top_end;
  }
  return faces;
}

}  // namespace vek::thick
