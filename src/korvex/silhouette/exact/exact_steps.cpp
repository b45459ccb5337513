// The steps of the exact run of the silhouette operator, and the helpers they share: the checks of the view and the
// screen, the hidden-line body, the working screen and the sides, the selection on the screen and the result.

#include <korvex/silhouette/top_silhouette.h>
#include <vek/base/configuration.h>
#include <vek/base/diagnosis.h>
#include <vek/base/environment.h>
#include <vek/base/error.h>
#include <vek/base/levels.h>
#include <vek/base/output.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces/elementary_surfaces.h>
#include <vek/modeling/analysis/mass_properties.h>
#include <vek/modeling/builders/domains.h>
#include <vek/modeling/hidden_line/poly_silhouette.h>
#include <vek/modeling/sewing/assemble.h>
#include <vek/modeling/tessellation/tess_body.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/operator/progress_bar.h>
#include <vek/topology/tools/top_tools.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "silhouette/body_guard.h"
#include "silhouette/exact/exact_steps.h"
#include "silhouette/exact/hidden_line_step.h"
#include "silhouette/exact/side_propagation.h"
#include "silhouette/failure_cause.h"
#include "silhouette/level_flags.h"
#include "silhouette/oriented_wires.h"
#include "silhouette/repair/screen_wire_simplification.h"
#include "silhouette/repair/shadow_simplification.h"
#include "silhouette/repair/silhouette_rescue.h"
#include "silhouette/screen/screens.h"
#include "silhouette/screen/shadow_disconnection.h"
#include "silhouette/screen/silhouette_attributes.h"
#include "silhouette/silhouette_impl.h"
#include "silhouette/wire_body.h"

namespace korvex::silhouette::exact {
namespace {

/// The caller's setting of the observer's side of the screen, when it set none.
constexpr int kObserverSideNotSet = 0;
/// The caller's selection of silhouette types that selects none in particular: the run chooses the default one.
constexpr int kEveryTypeSelected = 0;

VekRef<VekError> RunError(const char* key, const char* reason) { return new VekTopOpInError(key, reason); }

VekFace* SingleFace(const VekBody& body) { return SilhouetteScreens::GetSingleFace(body, nullptr); }

// A wire body on the edges; null when they make none.
VekBody* BodyOfEdges(VekGeoFactory& factory, const std::vector<VekEdge*>& edges) {
  return edges.empty() ? nullptr : MakeWireBody(factory, edges);
}

// The relative sag of the tessellation that the shadow on a screen is checked against, of the scene's size.
constexpr double kCheckSag = 1e-4;

// Whether the area of the shadow faces on an infinite planar screen agrees with the shadow that a fine tessellation
// of the bodies casts along the view. Every point of such a tessellation lies within its sag of the body and the other
// way about, so the two shadows lie within the sag of each other and their areas differ by at most the sag times the
// length of both borders. A shadow that loses or adds a region beyond that is wrong. A tessellation that cannot be
// made leaves the shadow unchecked; a disagreement is noted as the cause.
bool ShadowAgreesWithTessellation(const VekBody& shadow, const VekMathPlane& screen, const VekMathVector& direction,
                                  const std::vector<VekRef<const VekBody>>& bodies) {
  VekMathBox box;
  for (const VekBody* body : bodies) box.AddInside(body->GetBoundingBox());
  if (box.IsEmpty() || !(box.Diagonal() > 0)) return true;
  VekNoxTessellateParam param;
  param.sag = kCheckSag * box.Diagonal();
  std::vector<VekNoxTessBody> meshes;
  VekMeshShadowMeasures mesh;
  const VekRef<VekError> failure = VekCatch([&] {
    meshes.reserve(bodies.size());
    std::vector<const VekPolyBody*> polys;
    for (const VekBody* body : bodies) {
      meshes.emplace_back(*body, param);
      polys.push_back(meshes.back().GetPolyBody().Get());
    }
    mesh = VekMeasureMeshShadow(polys, direction);
  });
  if (failure) return true;
  const double cosine = std::abs(VekMathDirection(direction).Dot(screen.GetNormal()));
  const double exact_area = VekDynCreateMassProperties3D(shadow).area * cosine;
  // The exact border is as long as the tessellation's within its sag: both are counted as the latter.
  const double bound = 2 * param.sag * mesh.border_length;
  if (std::abs(exact_area - mesh.area) <= bound) return true;
  FailureCause::Note(VekText("the shadow on the screen was checked against a tessellation of the bodies: its area ",
                             exact_area, " differs from that of the tessellation's shadow, ", mesh.area,
                             ", by more than the tessellation's sag allows (", bound, ")"));
  return false;
}

void TakeViewOf(ExactRun& run, const VekMathPlane& plane, int side) {
  const ViewSetup along = SilhouetteScreens::SetViewFromScreenPlane(plane, side);
  run.view.mode = along.mode;
  run.view.direction = along.direction;
}

// Before the shadow was disconnected along the lines of sight, it was simplified on the screen.
void SimplifyShadow(ExactRun& run) {
  VekSilhShadowSettings shadow_settings;
  shadow_settings.selection = run.selection;
  int observer_side = 1;
  run.screens->GetScreenSurface(*run.working, nullptr, &observer_side);
  shadow_settings.observer_side = observer_side;
  shadow_settings.view = {run.view, {}, run.configuration.Get(), &run.factory};
  for (VekBody* body : run.hlr_step->GetSilhouetteInputBodies()) shadow_settings.view.bodies.push_back(body);
  shadow_settings.view.debug = VekTopSilhouetteImpl::GetSilhouetteDebug();
  shadow_settings.scene_size = run.scene_size;
  shadow_settings.debug = run.debug;
  const bool faces = run.settings.shadow_dim == kShadowFaces && run.working == run.screen_body;
  run.status = SimplifyShadowOnScreen(run.working, run.body_2d, shadow_settings, faces ? &run.shadow : nullptr,
                                      faces ? run.journal : nullptr);
  run.bodies.Hold(run.shadow);
  if (run.status < 0) FailureCause::Note("the shadow could not be simplified on the screen");
}

// The projected wires cut into the loops of the shadow along the lines of sight, rescued when that fails.
void DisconnectShadow(ExactRun& run) {
  int orientation = 0, view_side = 0;
  VekSurface* surface = run.screens->GetScreenSurface(*run.working, &orientation, &view_side);
  if (!surface) {
    run.status = kVekFail;
    return;
  }
  VekSilhShadowView shadow_view{run.view, {}, run.configuration.Get(), &run.factory};
  // The lines of sight meet the input bodies themselves: the same matter as the split ones, in fewer faces.
  for (const VekBody* body : run.inputs) shadow_view.bodies.push_back(body);
  shadow_view.debug = VekTopSilhouetteImpl::GetSilhouetteDebug();
  VekSilhShadowDisconnector disconnector(shadow_view, run.factory.GetTolerance());
  disconnector.SetViewLineHalfLength(run.scene_size);
  const bool oriented = run.unresolved == 0;
  run.status = disconnector.DisconnectWires(*run.body_2d, oriented, *surface, view_side, run.selection);
  if (run.status < 0 && run.levels.rescues_disconnection) {
    VekSilhRescueSettings rescue;
    rescue.configuration = run.configuration.Get();
    rescue.projection_tolerance = run.projection_tolerance;
    rescue.view = shadow_view.view;
    rescue.scene_size = run.scene_size;
    rescue.selection_types = run.selection;
    VekBody* rescued = nullptr;
    run.status = RescueSilhouette2D(disconnector, *run.body_2d, oriented, *surface, view_side, rescue, rescued);
    if (rescued) {
      run.Remove(run.body_2d);
      run.body_2d = run.bodies.Hold(rescued);
    }
  }
  if (run.status < 0) FailureCause::Note("the silhouette wires could not be disconnected into shadow loops");
}

// The wires of several bodies assembled where they meet, each wire a body of its own; the wires as they were when
// the assembly fails, or when a wire makes no body of its own.
void AssembleWires(ExactRun& run, VekBody*& wires) {
  // The one-wire bodies go alone, whatever happens: their edges are those of the wires.
  VekSilhBodyGuard temporary(run.factory, VekSilhBodyGuard::Removal::kAlone);
  std::vector<VekBody*> alone;
  for (const VekWire* wire : wires->GetWires()) {
    std::vector<VekOrientedCell> edges;
    for (const VekOrientedEdge& edge : wire->GetOrientedEdges()) edges.push_back({edge.cell, edge.orientation});
    VekBody* one = temporary.Hold(MakeWireBody(run.factory, std::span<const VekOrientedCell>(edges)));
    if (!one) return;
    alone.push_back(one);
  }
  VekNoxJournalList assembly_journal;
  VekTopData assembly_data(run.configuration.Get(), run.journal ? &assembly_journal : nullptr);
  VekBody* assembled = nullptr;
  const VekRef<VekError> failure = VekCatch([&] {
    const std::unique_ptr<VekHybAssemble> assemble =
        VekCreateNewTopAssemble(run.factory, assembly_data, std::vector<const VekBody*>(alone.begin(), alone.end()));
    if (assemble->Run() >= 0) assembled = assemble->GetResult();
  });
  if (!failure && assembled) {
    run.factory.Remove(run.bodies.Release(wires), VekRemoveMode::kAlone);
    wires = run.bodies.Hold(assembled);
    if (run.journal) {
      run.journal->InsertJournal(assembly_journal);
      run.journal->Tass();
    }
  }
}

// Without a screen: the visible silhouette as oriented 3D wires.
void MakeOrientedWires(ExactRun& run) {
  std::vector<VekRef<VekEdge>> dropped;  // held: the pieces of cut edges outlive their cut bodies
  VekBody* wires = nullptr;
  const bool remove_inversions = KernelLevelFlags{GetNoxLevel(run.configuration.Get())}.removes_oriented_wire_errors;
  const EdgeSplitter split = [&](VekEdge& edge, const std::vector<VekCrvParam>& params, VekBody*& cut,
                                 std::vector<VekEdge*>& pieces) {
    return run.hlr_step->SplitEdgeAtParameters(edge, params, cut, pieces);
  };
  // An edge is seen end on where the images of points along it, on the plane across the sight through its start,
  // stay within the resolution of the start's: the size below which the result's user cannot tell an image from a
  // point. The hidden-line computer's own test, which decides where sides are looked for, takes the scene's one-point
  // tolerance instead (a millionth of its size, or twice its model's largest tolerance), the size below which an
  // image's direction is rounding noise. Within a scene of less than a thousand units it is the smaller: pieces
  // between the two have sides found along them, which this step ignores, orienting them by their neighbours.
  const EndOnTest end_on = [&](const VekEdge& edge) {
    constexpr int kSteps = 16;
    const VekMathPoint start = edge.GetStartPoint();
    VekMathVector sight;
    if (run.view.GetViewDirectionAt(start, sight) != kVekOk || !(sight.Norm() > 0)) return false;
    sight = sight / sight.Norm();
    for (int k = 1; k <= kSteps; ++k) {
      const VekMathPoint point = edge.GetPoint(edge.GetLimits().At(static_cast<double>(k) / kSteps));
      VekMathVector image = point - start;
      if (run.view.mode == ViewMode::kConical) {
        const double near = (start - run.view.eye).Dot(sight), far = (point - run.view.eye).Dot(sight);
        if (!(far > 0)) return false;
        image = (point - run.view.eye) * (near / far) - (start - run.view.eye);
      }
      if ((image - sight * image.Dot(sight)).Norm() > run.resolution) return false;
    }
    return true;
  };
  run.status =
      CreateOrientedSilh3DWires(run.factory, *run.hlr_3d, *run.sides, run.selection, run.state.type_attribute_key,
                                split, remove_inversions, wires, dropped, run.journal, end_on);
  if (run.status != kVekOk) FailureCause::Note("the visible silhouette could not be made into oriented wires");
  if (run.status == kVekOk) run.bodies.Hold(wires);
  run.op.AttachError(run.sides->GetAttachedError());
  if (run.status == kVekOk && run.inputs.size() > 1 && wires->GetDomains().size() > 1) AssembleWires(run, wires);
  if (run.status == kVekOk && run.state.type_attribute_key > 0) {
    run.screens->SetOutputDomainTypes(*wires);
    run.screens->RemoveTypeAttributes(*wires, true, false);
  }
  if (run.status == kVekOk && run.journal) {
    run.status = run.screens->FillJournalOfWireExtremities(wires, *run.journal);
    if (run.status != kVekOk) run.Remove(wires);
  }
  // The diagnoses point at the visible pieces left out for want of a side.
  const auto located = [&](const char* key) {
    VekRef<VekNoxDiagnosis> diagnosis = new VekNoxDiagnosis(key);
    std::vector<VekEdge*> edges;
    edges.reserve(dropped.size());
    for (const VekRef<VekEdge>& edge : dropped) edges.push_back(edge.Get());
    if (VekBody* pieces = BodyOfEdges(run.factory, edges)) diagnosis->SetLocation({VekRef<VekBody>(pieces)});
    return diagnosis;
  };
  if (run.status == kVekOk) {
    run.result = wires;
    if (!dropped.empty()) run.state.pending_warning = located("TopOpInSilhouetteOperatorWarning_ERR_8303");
    CleanSilhouetteAttributes(wires->GetCells());
  } else if (!dropped.empty() && !run.state.attached_error) {
    std::string reason = "no visible silhouette piece has a side to be oriented by";
    std::vector<VekEdge*> pieces;
    pieces.reserve(dropped.size());
    for (const VekRef<VekEdge>& edge : dropped) pieces.push_back(edge.Get());
    const Cells origins = OriginCellsOf(pieces);
    if (const std::string faces = NameInputFaces({origins.begin(), origins.end()}, run.inputs); !faces.empty())
      reason += "; they come from " + faces;
    VekRef<VekError> error = RunError("TopOpInSilhouetteOperator_ERR_8302", reason.c_str());
    error->AddDiagnosis(located("TopOpInSilhouetteOperator_ERR_8302"));
    run.op.AttachError(error);
  }
}

// The selected wires projected on the screen body, or null.
VekBody* ProjectOnScreen(ExactRun& run, VekBody* selected) {
  const SilhouetteSettings& settings = run.settings;
  if (run.working == run.screen_body ||
      (settings.shadow_dim != kShadowWires && run.screen_body == run.derived_screen)) {
    if (run.journal) run.status = run.screens->FillJournalOfWires(selected, *run.journal);
    return selected;
  }
  VekBody* projected = nullptr;
  VekFace* face = SingleFace(*run.screen_body);
  if (settings.shadow_dim == kShadowFaces && face && face->GetSurface()->As<VekPlane>() &&
      !VekTopTools::GetInfinite(*run.screen_body)) {
    // The faces are cut out of a bounded screen by the outline on its whole plane: clipped to the face first, an
    // outline that runs outside the screen or along its border would leave nothing to cut with, where the screen lies
    // wholly inside the shadow or where a stretch of the border is the shadow's.
    // A face read from a file may keep its surface bounded to itself: the plane is made anew, unbounded.
    VekBody* whole_plane = nullptr;
    VekPlane* plane = run.factory.CreatePlane(face->GetSurface()->As<VekPlane>()->GetMathPlane());
    run.status = run.screens->CreateScreenFromSurface(plane, whole_plane);
    run.bodies.Hold(whole_plane);
    if (run.status == kVekOk)
      run.status = run.screens->ProjectWiresOnScreen(selected, run.journal, projected, whole_plane);
    run.Remove(whole_plane);
  } else {
    run.status = run.screens->ProjectWiresOnScreen(selected, run.journal, projected);
  }
  if (run.status < 0) FailureCause::Note("the silhouette could not be projected on the screen body");
  return run.bodies.Hold(projected);
}

// On a screen: the selected silhouettes as wires on it, or the faces of the shadow that they cut out of it.
void MakeScreenOutput(ExactRun& run) {
  const SilhouetteSettings& settings = run.settings;
  VekBody* selected = nullptr;
  if (run.selection == kKnownSilhTypes && run.unresolved == 0) {
    selected = std::exchange(run.body_2d, nullptr);
  } else {
    selected = run.bodies.Hold(run.screens->ExtractSelectedSilhouettes(run.body_2d));
  }
  if (selected && run.levels.simplifies_screen_wires) {
    VekBody* simplified = SimplifyWiresOnScreen(run.working, *selected);
    if (simplified && simplified != selected) {
      run.Remove(selected);
      selected = run.bodies.Hold(simplified);
    }
  }
  VekBody* projected = nullptr;
  if (!selected) {
    run.Fail("no silhouette of the selected types lies on the screen");
  } else {
    projected = ProjectOnScreen(run, selected);
  }
  if (run.status >= 0) {
    if (settings.shadow_dim == kShadowWires) {
      if (!projected) {
        run.status = kVekFail;
      } else {
        run.result = projected;
        if (settings.store_output_types) run.screens->SetOutputDomainTypes(*projected);
      }
    } else if (projected) {
      run.status = run.screens->SplitScreenBySilhBody(projected, run.journal, run.result);
      if (run.status < 0 && !run.screens->FoundNoShadowRegion()) {
        FailureCause::Note("the screen could not be split by the shadow's outline");
      } else if (run.status < 0) {
        if (run.selection & kVekExternalSilhType) {
          FailureCause::Note("the screen lies wholly in the light");
        } else {
          // Outlines with the shadow on both sides, or around holes, bound no region of it on their own.
          const std::vector<VekEdge*> edges = selected->GetEdges();
          FailureCause::Note("the selected silhouettes bound no region of the shadow on the screen",
                             OriginCellsOf(edges));
        }
      }
    }
  }
  if (settings.store_output_types && projected && selected != projected)
    run.screens->RemoveTypeAttributes(*projected, true, false);
  if (selected && selected != projected) {
    CleanSilhouetteAttributes(selected->GetCells());
  } else if (projected) {
    CleanSilhouetteAttributes(projected->GetCells());
  }
  // Decided before either goes: the removal empties the pointer it is given.
  const bool selected_apart = selected && selected != projected;
  if (projected && projected != run.result) run.Remove(projected);
  if (selected_apart) run.Remove(selected);
}

// The error of a run that left 2D silhouette edges without a shadow side, located on the projected edges.
VekRef<VekError> UnsidedEdgesError(ExactRun& run) {
  std::vector<VekEdge*> edges;
  if (VekBody* hlr_2d = run.sides->GetHLR2DBody()) {
    for (VekEdge* edge : hlr_2d->GetEdges()) edges.push_back(edge);
  }
  std::string reason = "2D silhouette edges remain without a shadow side";
  if (const std::string faces = NameInputFaces(run.unsided_origins, run.inputs); !faces.empty())
    reason += "; they come from " + faces;
  VekRef<VekError> error = RunError("TopOpInSilhouetteOperator_ERR_8302", reason.c_str());
  if (!edges.empty()) {
    VekRef<VekNoxDiagnosis> diagnosis = new VekNoxDiagnosis("TopOpInSilhouetteOperator_ERR_8302");
    if (VekBody* located = BodyOfEdges(run.factory, edges)) diagnosis->SetLocation({VekRef<VekBody>(located)});
    error->AddDiagnosis(diagnosis);
  }
  return error;
}

}  // namespace

void SetUpLevels(ExactRun& run) {
  run.configuration = run.top_data.GetSoftwareConfiguration();
  if (!run.configuration) run.configuration = GetNoxSoftwareConfiguration(kVekNewestLevel);
  static const bool stitching = VekGetEnv("SilhouetteStitching").has_value();
  static const int forced_level = VekMathDebug::GetInt("SilhLevel");
  run.state.silhouette_level = VekTopSilhouetteImpl::SilhouetteLevelFor(
      GetNoxLevel(run.configuration.Get(), "VekTopSilhouetteImpl::RunOperator"), stitching, forced_level);
  run.level = run.state.silhouette_level;
  run.levels = LevelFlags{run.level};
  run.resolution = run.factory.GetResolution();
  run.projection_tolerance = 10 * run.resolution;
  if (run.levels.coarse_projection_tolerance) run.projection_tolerance = run.factory.GetTolerance().CoarseLength();

  SilhouetteScreenContext context;
  context.factory = &run.factory;
  context.top_data = VekTopData(run.configuration.Get(), nullptr);
  context.level = run.level;
  run.screens.emplace(context);
}

void SetUpView(ExactRun& run) {
  const SilhouetteSettings& settings = run.settings;
  run.view = ViewSetup{settings.view.mode, settings.view.direction, settings.view.point};
  run.screen_body = settings.screen_body;
  if (!settings.screen_plane || settings.screen_view_side == kObserverSideNotSet) return;
  TakeViewOf(run, *settings.screen_plane, settings.screen_view_side);
  run.screens->Context().view = run.view;
  VekRef<VekSurface> surface;
  run.status = run.screens->CreateScreenFromPlane(*settings.screen_plane, surface, run.plane_screen);
  if (run.status != kVekOk) FailureCause::Note("no screen could be made of the screen plane");
  run.bodies.Hold(run.plane_screen);
  run.screen_body = run.plane_screen;
  run.derived_screen = run.plane_screen;
}

void ChooseSelection(ExactRun& run) {
  run.selection = run.settings.selection_types;
  if (run.selection == kEveryTypeSelected)
    run.selection = run.screen_body && run.settings.shadow_dim == kShadowFaces
                        ? kVekExternalSilhType | kVekInternalSilhType
                        : kKnownSilhTypes;
  if (run.settings.store_output_types) {
    run.state.selection_needed = 1;
    run.state.type_attribute_key = VekGiveUniqueAttributeKey();
  } else {
    // Faces are cut along every outline, inner ones too: only the types that the disconnection on the screen finds
    // tell those, which have the shadow on both sides, from the outer outlines and the holes' whose side settles the
    // regions they bound.
    const bool inner_faces =
        run.screen_body && run.settings.shadow_dim == kShadowFaces && run.levels.disconnects_shadow;
    if (run.selection != kKnownSilhTypes || inner_faces) run.state.selection_needed = 1;
  }
}

void CheckScreenBody(ExactRun& run) {
  if (!run.screen_body || run.status != kVekOk) return;
  const SilhouetteSettings& settings = run.settings;
  int orientation = 0;
  VekFace* face = SilhouetteScreens::GetSingleFace(*run.screen_body, &orientation);
  const auto* plane = face ? dynamic_cast<const VekPlane*>(face->GetSurface()) : nullptr;
  if (settings.shadow_dim != kShadowWires && settings.shadow_dim != kShadowFaces) {
    FailureCause::Note(VekText("the shadow dimension is ", settings.shadow_dim, ", not 1 (wires) or 2 (faces)"));
    run.status = kVekFail;
  } else if (!plane) {
    run.Fail("the screen body is not a single planar face");
  } else if (run.view.mode == ViewMode::kUnknown) {
    if (settings.screen_view_side == kObserverSideNotSet) {
      run.Fail("there is no view: no view direction, no eye point and no observer side of the screen");
    } else {
      // The observer side is taken of the face's own normal: its sense in the shell, and its surface's in it.
      TakeViewOf(run, plane->GetMathPlane(), orientation * face->GetSense() * settings.screen_view_side);
      run.derived_screen = run.screen_body;
    }
  } else if (run.view.mode == ViewMode::kCylindrical) {
    const double cosine = std::abs(run.view.direction.Dot(plane->GetMathPlane().GetNormal()));
    if (cosine <= std::sin(run.factory.GetResolution(VekResolutionKind::kAngle))) {
      run.op.AttachError(RunError("TopOpInSilhouetteOperator_ERR_8305", "the view runs parallel to the screen"));
      run.status = kVekFail;
    }
  }
}

void CheckViewAndInputs(ExactRun& run) {
  if (run.view.mode != ViewMode::kCylindrical && run.view.mode != ViewMode::kConical)
    run.Fail("there is no view: no view direction, no eye point and no screen");
  if (run.view.mode == ViewMode::kConical && run.screen_body)
    run.Fail("a shadow on a screen is cast along a direction, not from an eye point");
  if (run.status == kVekOk) {
    for (const VekBody* body : run.inputs) {
      if (!body) {
        run.Fail("an input body is null");
      } else if (VekTopTools::GetInfinite(*body)) {
        run.Fail("an input body is infinite");
      }
    }
  }
  SilhouetteScreenContext& context = run.screens->Context();
  context.view = run.view;
  context.screen_body = run.screen_body;
  context.screen_from_plane = run.plane_screen != nullptr;
  context.shadow_dim = run.settings.shadow_dim;
  context.selection_types = run.selection;
  context.store_output_types = run.settings.store_output_types != 0;
  context.type_key = run.state.type_attribute_key;
  for (const VekRef<const VekBody>& body : run.inputs) context.bodies.push_back(body.Get());
}

bool ComputeHiddenLineBody(ExactRun& run) {
  exact::HLRRunInput& input = run.hlr_input;
  for (const VekBody* body : run.inputs) input.input_bodies.push_back(const_cast<VekBody*>(body));
  input.view = run.view;
  input.silhouette_level = run.level;
  input.configuration = run.configuration.Get();
  input.factory = &run.factory;
  input.journal = &run.split_journal;
  input.progress_bar = run.op.GetProgressBar();
  input.reflect_line_disabled = run.settings.reflect_lines_disabled;
  input.debug = run.debug;
  run.hlr_step = std::make_unique<exact::VekSilhHLRStep>(input);
  bool stopped = false;
  if (run.status == kVekOk) {
    stopped = !run.op.MarkProgress(1);
    if (!stopped) {
      run.status = run.hlr_step->ComputeSilhouetteInputBodies();
      stopped = !run.op.MarkProgress(60);
    }
    if (run.status == kVekOk && !stopped) {
      run.status = run.hlr_step->ComputeHLRSilhouettes();
      stopped = !run.op.MarkProgress(70);
    }
    run.op.AttachError(run.hlr_step->GetAttachedError());
    if (!run.hlr_step->GetHLR3DBody()) run.status = kVekFail;
  }
  run.hlr_3d = run.hlr_step->GetHLR3DBody();
  if (stopped) return false;
  // The hidden-line step completed the view: the centroid of the scene along a direction, its axis from an eye.
  run.view = input.view;
  SilhouetteScreenContext& context = run.screens->Context();
  context.hlr_screen_plane = run.hlr_step->GetHLRScreenPlane() ? &*run.hlr_step->GetHLRScreenPlane() : nullptr;
  context.input_box = run.hlr_step->GetInputBox();
  context.reference_point = run.hlr_step->GetReferencePoint();
  context.view = run.view;
  return true;
}

VekBody* StopRun(ExactRun& run) {
  run.state.attached_error = nullptr;
  if (run.hlr_3d) CleanSilhouetteAttributes(run.hlr_3d->GetCells());
  // The screen made of the plane goes with the plane, also when the intermediate bodies are kept for inspection.
  run.bodies.Discard(run.plane_screen);
  run.settings.screen_plane.reset();
  return nullptr;
}

void MakeWorkingScreen(ExactRun& run) {
  if (run.status != kVekOk) return;
  VekSurface* plane_surface = nullptr;
  if (run.derived_screen) {
    if (VekFace* face = SingleFace(*run.derived_screen)) {
      if (dynamic_cast<VekPlane*>(face->GetSurface())) plane_surface = face->GetSurface();
      const bool equal_bits =
          ((run.selection & VekExternalSilhType) != 0) == ((run.selection & VekInternalSilhType) != 0);
      if (VekTopTools::GetInfinite(*run.derived_screen) || (!run.levels.makes_own_finite_screen && equal_bits)) {
        run.working = const_cast<VekBody*>(run.derived_screen);
        run.working_is_derived = true;
      }
    }
  }
  VekRef<VekSurface> made_surface;
  if (!run.working) {
    if (plane_surface) {
      run.status = run.screens->CreateScreenFromSurface(plane_surface, run.working);
    } else if (run.hlr_step->GetHLRScreenPlane()) {
      run.status = run.screens->CreateScreenFromPlane(*run.hlr_step->GetHLRScreenPlane(), made_surface, run.working);
      plane_surface = made_surface.Get();
    }
  }
  if (!run.working_is_derived) run.bodies.Hold(run.working);
  if (run.status != kVekOk) FailureCause::Note("no working screen could be made across the view");
  if (run.status >= 0) run.status = run.screens->ComputeSceneSize(plane_surface, run.scene_size);
  if (run.status < 0) FailureCause::Note("the size of the scene on the screen could not be measured");
}

void PropagateSides(ExactRun& run) {
  exact::SidePropagationRun& sides_run = run.sides_run;
  sides_run.factory = &run.factory;
  sides_run.configuration = run.configuration.Get();
  sides_run.input_body_count = static_cast<int>(run.inputs.size());
  sides_run.inputs = &run.inputs;
  sides_run.view = run.view;
  sides_run.hlr_screen_plane = run.hlr_step->GetHLRScreenPlane();
  sides_run.hlr_3d_body = run.hlr_3d;
  sides_run.silhouette_level = run.level;
  sides_run.selection_types = run.selection;
  sides_run.resolution = run.resolution;
  sides_run.square_length_tolerance = run.factory.GetTolerance().SquareResolution();
  sides_run.projection_tolerance = run.projection_tolerance;
  sides_run.scene_size = run.scene_size;
  sides_run.debug = run.debug;
  run.sides = std::make_unique<exact::VekSilhSidePropagation>(sides_run);
  if (run.status == kVekOk && !run.working) run.status = kVekFail;
  if (run.status < 0 || !run.working) return;
  const bool asked = run.screen_body || run.state.selection_needed || run.hlr_step->IsSideRequested();
  run.status = run.sides->PropagateSilhouetteSides(*run.working, run.screen_body == nullptr,
                                                   asked ? &run.body_2d : nullptr, run.unresolved);
  run.bodies.Hold(run.body_2d);
  if (run.status < 0) FailureCause::Note("the silhouette could not be projected on the screen with its shadow sides");
  run.op.AttachError(run.sides->GetAttachedError());
  if (sides_run.selection_needed) run.state.selection_needed = 1;
  if (!run.op.MarkProgress(80)) run.status = kVekFail;
}

void SelectOnScreen(ExactRun& run) {
  if (run.status >= 0 && run.state.selection_needed) {
    if (!run.body_2d) {
      run.status = kVekFail;
    } else if (!run.levels.disconnects_shadow) {
      SimplifyShadow(run);
    } else {
      DisconnectShadow(run);
    }
  }
  if (!run.op.MarkProgress(90)) run.status = kVekFail;
}

void MakeOutput(ExactRun& run) {
  if (run.status < 0) return;
  if (!run.screen_body) {
    MakeOrientedWires(run);
  } else if (!run.body_2d) {
    run.status = kVekFail;
  } else if (run.shadow) {
    run.result = std::exchange(run.shadow, nullptr);
  } else {
    MakeScreenOutput(run);
  }
}

void CheckShadowArea(ExactRun& run) {
  if (run.state.attached_error || run.status != kVekOk || !run.result || run.result->GetFaces().empty() ||
      !run.screen_body || run.settings.shadow_dim != kShadowFaces ||
      run.selection != (kVekExternalSilhType | kVekInternalSilhType) || run.view.mode != ViewMode::kCylindrical ||
      !VekTopTools::GetInfinite(*run.screen_body))
    return;
  const VekFace* face = SingleFace(*run.screen_body);
  const auto* plane = face ? dynamic_cast<const VekPlane*>(face->GetSurface()) : nullptr;
  if (plane && !ShadowAgreesWithTessellation(*run.result, plane->GetMathPlane(), run.view.direction, run.inputs))
    run.status = kVekFail;
}

void CleanUp(ExactRun& run) {
  if (run.sides_run.unsided_edges) {
    // Where the edges without a side come from, while their attributes tell: the projected edges carry their origins
    // once matched, and the silhouette edges without a side that they are projected from carry theirs.
    std::vector<VekEdge*> unsided;
    if (VekBody* hlr_2d = run.sides->GetHLR2DBody()) unsided = hlr_2d->GetEdges();
    if (run.hlr_3d) {
      for (VekEdge* edge : run.hlr_3d->GetEdges())
        if (const VekSilh2DEdgeAttrib* attribute = VekSilh2DEdgeAttrib::Get(*edge);
            attribute && attribute->GetSide() == kUnknownSide)
          unsided.push_back(edge);
    }
    for (VekCell* origin : OriginCellsOf(unsided)) run.unsided_origins.emplace_back(origin);
  }
  if (VekBody* hlr_2d = run.sides->GetHLR2DBody()) CleanSilhouetteAttributes(hlr_2d->GetCells());
  if (run.hlr_3d) CleanSilhouetteAttributes(run.hlr_3d->GetCells());
  // Left are the working screen, the 2D silhouette and the shadow that did not become the result.
  run.bodies.Release(run.result);
  run.bodies.Discard(run.plane_screen);
  run.bodies.RemoveAll();
  run.body_2d = run.shadow = nullptr;
  if (!run.working_is_derived) run.working = nullptr;
  if (run.settings.screen_plane) run.settings.screen_plane.reset();
}

VekBody* Conclude(ExactRun& run) {
  VekBody*& result = run.result;
  const bool empty = result && result->GetFaces().empty() && result->GetEdges().empty();
  if (!run.state.attached_error) {
    if (run.status == kVekOk && result && !empty) {
      if (run.journal) run.journal->Tass();
      if (run.settings.store_output_types) run.state.typed_result = result;
    } else {
      const bool made = result != nullptr;
      if (result) run.Remove(result);
      result = nullptr;
      if (!run.sides_run.unsided_edges) {
        if (run.status == kVekOk) FailureCause::Note(made ? "the result has no cell" : "no result was made");
        std::string reason = run.cause.Get().empty() ? "the silhouette could not be computed"
                                                     : "the silhouette could not be computed: " + run.cause.Get();
        if (const std::string faces = NameInputFaces(run.cause.GetCells(), run.inputs); !faces.empty())
          reason += "; it comes from " + faces;
        run.op.AttachError(RunError("TopOpInSilhouetteOperator_ERR_8301", reason.c_str()));
      } else {
        run.op.AttachError(UnsidedEdgesError(run));
      }
    }
  } else if (result) {
    run.Remove(result);
    result = nullptr;
  }
  run.state.hlr_2d_body = run.sides->TakeHLR2DBody();
  run.state.hlr_3d_body = run.hlr_step->TakeHLR3DBody();
  run.op.MarkProgress(100);
  return result;
}

}  // namespace korvex::silhouette::exact
