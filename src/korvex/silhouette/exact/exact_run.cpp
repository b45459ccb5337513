// The exact run of the silhouette operator: the hidden-line body of the working bodies, its projection on the working
// screen with the shadow side of every projected edge, the selection of the silhouettes on the screen, and the result:
// the oriented 3D outline without a screen, the shadow wires or faces on the screen.

#include <korvex/silhouette/top_silhouette.h>
#include <vek/base/configuration.h>
#include <vek/base/diagnosis.h>
#include <vek/base/environment.h>
#include <vek/base/error.h>
#include <vek/base/levels.h>
#include <vek/base/output.h>
#include <vek/base/transaction.h>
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
#include <vek/topology/tools/topological_operator.h>
#include <vek/topology/topology.h>

#include <cmath>
#include <memory>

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

using namespace korvex::silhouette;

namespace {

/// The kind of the host's transactions that a silhouette run switches off.
constexpr std::uint32_t kSilhouetteTransactionKind = 16384;

VekRef<VekError> RunError(const char* key, const char* reason) { return new VekTopOpInError(key, reason); }

/// Switches the factory's registered transaction off for the length of a run, and back on when it was on.
class TransactionSuspension {
 public:
  explicit TransactionSuspension(const VekGeoFactory& factory) {
    if (!VekNoxTransaction::IsRegistryInUse()) return;
    for (int index = 0;; ++index) {
      VekNoxTransaction* found = VekNoxTransaction::TrueSearch(kSilhouetteTransactionKind, index);
      if (!found) return;
      if (found->GetFactory() != &factory) continue;
      transaction_ = found;
      was_active_ = found->IsActive();
      found->SetActive(false);
      return;
    }
  }
  ~TransactionSuspension() { Restore(); }
  void Restore() {
    if (transaction_ && was_active_ && VekNoxTransaction::IsRegistered(transaction_)) transaction_->SetActive(true);
    transaction_ = nullptr;
  }

 private:
  VekNoxTransaction* transaction_ = nullptr;
  bool was_active_ = false;
};

VekFace* SingleFace(const VekBody& body) { return SilhouetteScreens::GetSingleFace(body, nullptr); }

// A wire body on the edges; null when they make none.
VekBody* BodyOfEdges(VekGeoFactory& factory, const std::vector<VekEdge*>& edges) {
  if (edges.empty()) return nullptr;
  VekBody* body = VekBody::Create(factory);
  const VekRef<VekError> failure = VekCatch([&] {
    VekCreateTopCreateDomains(*body, edges);
    body->Complete();
  });
  if (!failure) return body;
  factory.Remove(body, VekRemoveMode::kAlone);
  return nullptr;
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

}  // namespace

VekBody* VekTopSilhouetteImpl::RunExactPipeline(VekGeoFactory& factory, const VekTopData& top_data) {
  VekBody* result = nullptr;
  {
    // A platform error thrown inside the steps passes on, with the transaction switched back on.
    TransactionSuspension suspension(factory);
    FailureCause cause;
    result = RunExactSteps(factory, top_data, cause);
  }
  if (state_.attached_error) {
    VekRef<VekError> error = std::move(state_.attached_error);
    error->Throw();
  }
  if (state_.pending_warning && GetWarningMode() == VekNoxWarning::kOn) AppendWarning(state_.pending_warning.Get());
  state_.pending_warning = nullptr;
  return result;
}

VekBody* VekTopSilhouetteImpl::RunExactSteps(VekGeoFactory& factory, const VekTopData& top_data,
                                             const FailureCause& cause) {
  using exact::HLRRunInput;
  using exact::SidePropagationRun;
  using exact::VekSilhHLRStep;
  using exact::VekSilhSidePropagation;
  const bool debug = GetSilhouetteDebug() != 0;
  VekTopologicalOperator remover(factory);
  auto remove = [&](VekBody*& body) {
    if (body && !debug) remover.RemoveBody(body);
    body = nullptr;
  };
  VekNoxJournalList* journal = top_data.GetJournal();
  VekStatus status = kVekOk;

  // Level and tolerances.
  VekRef<VekSoftwareConfiguration> configuration = top_data.GetSoftwareConfiguration();
  if (!configuration) configuration = GetNoxSoftwareConfiguration(kVekNewestLevel);
  static const bool stitching = VekGetEnv("SilhouetteStitching").has_value();
  static const int forced_level = VekMathDebug::GetInt("SilhLevel");
  state_.silhouette_level = SilhouetteLevelFor(GetNoxLevel(configuration.Get(), "VekTopSilhouetteImpl::RunOperator"),
                                               stitching, forced_level);
  const int level = state_.silhouette_level;
  const LevelFlags levels{level};
  const double resolution = factory.GetResolution();
  double projection_tolerance = 10 * resolution;
  if (levels.coarse_projection_tolerance) projection_tolerance = factory.GetTolerance().CoarseLength();

  SilhouetteScreenContext context;
  context.factory = &factory;
  context.top_data = VekTopData(configuration.Get(), nullptr);
  context.level = level;
  SilhouetteScreens screens(context);

  // The caller's view, unless the screen gives the run its own; the settings keep what the caller set.
  ViewSetup& view = state_.view;
  view = ViewSetup{settings_.view.mode, settings_.view.direction, settings_.view.point};
  const auto take_view_of = [&](const VekMathPlane& plane, int side) {
    const ViewSetup along = SilhouetteScreens::SetViewFromScreenPlane(plane, side);
    view.mode = along.mode;
    view.direction = along.direction;
  };
  // The screen plane becomes the view and a screen body of the run.
  VekBody* plane_screen = nullptr;
  const VekBody* derived_screen = nullptr;
  const VekBody* screen_body = settings_.screen_body;
  if (settings_.screen_plane && settings_.screen_view_side != 0) {
    take_view_of(*settings_.screen_plane, settings_.screen_view_side);
    screens.Context().view = view;
    VekRef<VekSurface> surface;
    status = screens.CreateScreenFromPlane(*settings_.screen_plane, surface, plane_screen);
    if (status != kVekOk) FailureCause::Note("no screen could be made of the screen plane");
    screen_body = plane_screen;
    derived_screen = plane_screen;
  }
  // Selection and types.
  // The default selection is chosen anew at each run.
  int selection = settings_.selection_types;
  if (selection == 0)
    selection =
        screen_body && settings_.shadow_dim == 2 ? kVekExternalSilhType | kVekInternalSilhType : kKnownSilhTypes;
  if (settings_.store_output_types) {
    state_.selection_needed = 1;
    state_.type_attribute_key = VekGiveUniqueAttributeKey();
  } else if (selection != kKnownSilhTypes) {
    state_.selection_needed = 1;
  }
  // The screen body: one planar face, seen across.
  if (screen_body && status == kVekOk) {
    int orientation = 0;
    VekFace* face = SilhouetteScreens::GetSingleFace(*screen_body, &orientation);
    const auto* plane = face ? dynamic_cast<const VekPlane*>(face->GetSurface()) : nullptr;
    if (settings_.shadow_dim != 1 && settings_.shadow_dim != 2) {
      FailureCause::Note(VekText("the shadow dimension is ", settings_.shadow_dim, ", not 1 (wires) or 2 (faces)"));
      status = kVekFail;
    } else if (!plane) {
      FailureCause::Note("the screen body is not a single planar face");
      status = kVekFail;
    } else if (view.mode == ViewMode::kUnknown) {
      if (settings_.screen_view_side == 0) {
        FailureCause::Note("there is no view: no view direction, no eye point and no observer side of the screen");
        status = kVekFail;
      } else {
        // The observer side is taken of the face's own normal: its sense in the shell, and its surface's in it.
        take_view_of(plane->GetMathPlane(), orientation * face->GetSense() * settings_.screen_view_side);
        derived_screen = screen_body;
      }
    } else if (view.mode == ViewMode::kCylindrical) {
      const double cosine = std::abs(view.direction.Dot(plane->GetMathPlane().GetNormal()));
      if (cosine <= std::sin(factory.GetResolution(VekResolutionKind::kAngle))) {
        AttachError(RunError("TopOpInSilhouetteOperator_ERR_8305", "the view runs parallel to the screen"));
        status = kVekFail;
      }
    }
  }
  // The view and the inputs.
  if (view.mode != ViewMode::kCylindrical && view.mode != ViewMode::kConical) {
    FailureCause::Note("there is no view: no view direction, no eye point and no screen");
    status = kVekFail;
  }
  if (view.mode == ViewMode::kConical && screen_body) {
    FailureCause::Note("a shadow on a screen is cast along a direction, not from an eye point");
    status = kVekFail;
  }
  if (status == kVekOk) {
    for (const VekBody* body : input_bodies_) {
      if (!body) {
        FailureCause::Note("an input body is null");
        status = kVekFail;
      } else if (VekTopTools::GetInfinite(*body)) {
        FailureCause::Note("an input body is infinite");
        status = kVekFail;
      }
    }
  }
  screens.Context().view = view;
  screens.Context().screen_body = screen_body;
  screens.Context().screen_from_plane = plane_screen != nullptr;
  screens.Context().shadow_dim = settings_.shadow_dim;
  screens.Context().selection_types = selection;
  screens.Context().store_output_types = settings_.store_output_types != 0;
  screens.Context().type_key = state_.type_attribute_key;
  for (const VekRef<const VekBody>& body : input_bodies_) screens.Context().bodies.push_back(body.Get());

  // The hidden-line body.
  bool stopped = false;
  HLRRunInput input;
  for (const VekBody* body : input_bodies_) input.input_bodies.push_back(const_cast<VekBody*>(body));
  input.view = view;
  input.silhouette_level = level;
  input.configuration = configuration.Get();
  input.factory = &factory;
  VekNoxJournalList split_journal;
  input.journal = &split_journal;
  input.progress_bar = GetProgressBar();
  input.reflect_line_disabled = settings_.reflect_lines_disabled;
  input.debug = debug;
  auto hlr_step_ = std::make_unique<VekSilhHLRStep>(input);
  if (status == kVekOk) {
    stopped = !MarkProgress(1);
    if (!stopped) {
      status = hlr_step_->ComputeSilhouetteInputBodies();
      stopped = !MarkProgress(60);
    }
    if (status == kVekOk && !stopped) {
      status = hlr_step_->ComputeHLRSilhouettes();
      stopped = !MarkProgress(70);
    }
    AttachError(hlr_step_->GetAttachedError());
    if (!hlr_step_->GetHLR3DBody()) status = kVekFail;
  }
  VekBody* hlr_3d = hlr_step_->GetHLR3DBody();
  if (stopped) {
    // A stop asked before the hidden-line body is complete: no result and no error, and no marks left on the
    // working bodies' edges, which may be the caller's own.
    state_.attached_error = nullptr;
    if (hlr_3d) CleanSilhouetteAttributes(hlr_3d->GetCells());
    // The screen made of the plane goes with the plane, also when the intermediate bodies are kept for inspection.
    if (plane_screen) remover.RemoveBody(plane_screen);
    settings_.screen_plane.reset();
    return nullptr;
  }
  // The hidden-line step completed the view: the centroid of the scene along a direction, its axis from an eye.
  view = input.view;
  screens.Context().hlr_screen_plane = hlr_step_->GetHLRScreenPlane() ? &*hlr_step_->GetHLRScreenPlane() : nullptr;
  screens.Context().input_box = hlr_step_->GetInputBox();
  screens.Context().reference_point = hlr_step_->GetReferencePoint();
  screens.Context().view = view;

  // The working screen.
  VekBody* working = nullptr;
  bool working_is_derived = false;
  double scene_size = 0;
  if (status == kVekOk) {
    VekSurface* plane_surface = nullptr;
    if (derived_screen) {
      if (VekFace* face = SingleFace(*derived_screen)) {
        if (dynamic_cast<VekPlane*>(face->GetSurface())) plane_surface = face->GetSurface();
        const bool equal_bits = ((selection & 1) != 0) == ((selection & 2) != 0);
        if (VekTopTools::GetInfinite(*derived_screen) || (!levels.makes_own_finite_screen && equal_bits)) {
          working = const_cast<VekBody*>(derived_screen);
          working_is_derived = true;
        }
      }
    }
    VekRef<VekSurface> made_surface;
    if (!working) {
      if (plane_surface) {
        status = screens.CreateScreenFromSurface(plane_surface, working);
      } else if (hlr_step_->GetHLRScreenPlane()) {
        status = screens.CreateScreenFromPlane(*hlr_step_->GetHLRScreenPlane(), made_surface, working);
        plane_surface = made_surface.Get();
      }
    }
    if (status != kVekOk) FailureCause::Note("no working screen could be made across the view");
    if (status >= 0) status = screens.ComputeSceneSize(plane_surface, scene_size);
    if (status < 0) FailureCause::Note("the size of the scene on the screen could not be measured");
  }

  // Side propagation.
  VekBody* body_2d = nullptr;
  int unresolved = 0;
  SidePropagationRun sides_run;
  sides_run.factory = &factory;
  sides_run.configuration = configuration.Get();
  sides_run.input_body_count = static_cast<int>(input_bodies_.size());
  sides_run.view = view;
  sides_run.hlr_screen_plane = hlr_step_->GetHLRScreenPlane();
  sides_run.hlr_3d_body = hlr_3d;
  sides_run.silhouette_level = level;
  sides_run.selection_types = selection;
  sides_run.resolution = resolution;
  sides_run.square_length_tolerance = factory.GetTolerance().SquareResolution();
  sides_run.projection_tolerance = projection_tolerance;
  sides_run.scene_size = scene_size;
  sides_run.debug = debug;
  auto sides_ = std::make_unique<VekSilhSidePropagation>(sides_run);
  if (status == kVekOk && !working) status = kVekFail;
  if (status >= 0 && working) {
    const bool asked = screen_body || state_.selection_needed || hlr_step_->IsSideRequested();
    status = sides_->PropagateSilhouetteSides(*working, screen_body == nullptr, asked ? &body_2d : nullptr, unresolved);
    if (status < 0) FailureCause::Note("the silhouette could not be projected on the screen with its shadow sides");
    AttachError(sides_->GetAttachedError());
    if (sides_run.selection_needed) state_.selection_needed = 1;
    if (!MarkProgress(80)) status = kVekFail;
  }

  // The selection on the screen.
  VekBody* shadow = nullptr;
  if (status >= 0 && state_.selection_needed) {
    if (!body_2d) {
      status = kVekFail;
    } else if (!levels.disconnects_shadow) {
      VekSilhShadowSettings shadow_settings;
      shadow_settings.selection = selection;
      int observer_side = 1;
      screens.GetScreenSurface(*working, nullptr, &observer_side);
      shadow_settings.observer_side = observer_side;
      shadow_settings.view = {view, {}, configuration.Get(), &factory};
      for (VekBody* body : hlr_step_->GetSilhouetteInputBodies()) shadow_settings.view.bodies.push_back(body);
      shadow_settings.view.debug = GetSilhouetteDebug();
      shadow_settings.scene_size = scene_size;
      shadow_settings.debug = debug;
      const bool faces = settings_.shadow_dim == 2 && working == screen_body;
      status = SimplifyShadowOnScreen(working, body_2d, shadow_settings, faces ? &shadow : nullptr,
                                      faces ? journal : nullptr);
      if (status < 0) FailureCause::Note("the shadow could not be simplified on the screen");
    } else {
      int orientation = 0, view_side = 0;
      VekSurface* surface = screens.GetScreenSurface(*working, &orientation, &view_side);
      if (!surface) {
        status = kVekFail;
      } else {
        VekSilhShadowView shadow_view{view, {}, configuration.Get(), &factory};
        // The lines of sight meet the input bodies themselves: the same matter as the split ones, in fewer faces.
        for (const VekBody* body : input_bodies_) shadow_view.bodies.push_back(body);
        shadow_view.debug = GetSilhouetteDebug();
        VekSilhShadowDisconnector disconnector(shadow_view, factory.GetTolerance());
        disconnector.SetViewLineHalfLength(scene_size);
        const bool oriented = unresolved == 0;
        status = disconnector.DisconnectWires(*body_2d, oriented, *surface, view_side, selection);
        if (status < 0 && levels.rescues_disconnection) {
          VekSilhRescueSettings rescue;
          rescue.configuration = configuration.Get();
          rescue.projection_tolerance = projection_tolerance;
          rescue.view = shadow_view.view;
          rescue.scene_size = scene_size;
          rescue.selection_types = selection;
          VekBody* rescued = nullptr;
          status = RescueSilhouette2D(disconnector, *body_2d, oriented, *surface, view_side, rescue, rescued);
          if (rescued) {
            remove(body_2d);
            body_2d = rescued;
          }
        }
        if (status < 0) FailureCause::Note("the silhouette wires could not be disconnected into shadow loops");
      }
    }
  }
  if (!MarkProgress(90)) status = kVekFail;

  // The output.
  VekBody* result = nullptr;
  if (status >= 0) {
    if (!screen_body) {
      std::vector<VekRef<VekEdge>> dropped;  // held: the pieces of cut edges outlive their cut bodies
      VekBody* wires = nullptr;
      const bool remove_inversions =
          GetNoxLevel(configuration.Get(), "VekTopSilhouetteImpl::CreateOrientedSilh3DWires") >=
          VekNoxVersionLevel_Silh_Remove3DOrientedErrors;
      const EdgeSplitter split = [&](VekEdge& edge, const std::vector<VekCrvParam>& params, VekBody*& cut,
                                     std::vector<VekEdge*>& pieces) {
        return hlr_step_->SplitEdgeAtParameters(edge, params, cut, pieces);
      };
      status = CreateOrientedSilh3DWires(factory, *hlr_3d, *sides_, selection, state_.type_attribute_key, split,
                                         remove_inversions, wires, dropped, journal);
      if (status != kVekOk) FailureCause::Note("the visible silhouette could not be made into oriented wires");
      AttachError(sides_->GetAttachedError());
      if (status == kVekOk && input_bodies_.size() > 1 && wires->GetDomains().size() > 1) {
        // The wires of several bodies are assembled where they meet, each wire a body of its own.
        std::vector<VekBody*> alone;
        for (const VekWire* wire : wires->GetWires()) {
          VekBody* one = VekBody::Create(factory);
          std::vector<VekOrientedCell> edges;
          for (const VekOrientedEdge& edge : wire->GetOrientedEdges()) edges.push_back({edge.cell, edge.orientation});
          VekCreateTopCreateDomains(*one, std::span<const VekOrientedCell>(edges));
          one->Complete();
          alone.push_back(one);
        }
        VekNoxJournalList assembly_journal;
        VekTopData assembly_data(configuration.Get(), journal ? &assembly_journal : nullptr);
        VekBody* assembled = nullptr;
        const VekRef<VekError> failure = VekCatch([&] {
          const std::unique_ptr<VekHybAssemble> assemble =
              VekCreateNewTopAssemble(factory, assembly_data, std::vector<const VekBody*>(alone.begin(), alone.end()));
          if (assemble->Run() >= 0) assembled = assemble->GetResult();
        });
        if (!failure && assembled) {
          factory.Remove(wires, VekRemoveMode::kAlone);
          wires = assembled;
          if (journal) {
            journal->InsertJournal(assembly_journal);
            journal->Tass();
          }
        }
        for (VekBody* one : alone) factory.Remove(one, VekRemoveMode::kAlone);
      }
      if (status == kVekOk && state_.type_attribute_key > 0) {
        screens.SetOutputDomainTypes(*wires);
        screens.RemoveTypeAttributes(*wires, true, false);
      }
      if (status == kVekOk && journal) {
        status = screens.FillJournalOfWireExtremities(wires, *journal);
        if (status != kVekOk) remove(wires);
      }
      // The diagnoses point at the visible pieces left out for want of a side.
      const auto located = [&](const char* key) {
        VekRef<VekNoxDiagnosis> diagnosis = new VekNoxDiagnosis(key);
        std::vector<VekEdge*> edges;
        for (const VekRef<VekEdge>& edge : dropped) edges.push_back(edge.Get());
        if (VekBody* pieces = BodyOfEdges(factory, edges)) diagnosis->SetLocation({VekRef<VekBody>(pieces)});
        return diagnosis;
      };
      if (status == kVekOk) {
        result = wires;
        if (!dropped.empty()) state_.pending_warning = located("TopOpInSilhouetteOperatorWarning_ERR_8303");
        CleanSilhouetteAttributes(wires->GetCells());
      } else if (!dropped.empty() && !state_.attached_error) {
        VekRef<VekError> error =
            RunError("TopOpInSilhouetteOperator_ERR_8302", "no visible silhouette piece has a side to be oriented by");
        error->AddDiagnosis(located("TopOpInSilhouetteOperator_ERR_8302"));
        AttachError(error);
      }
    } else if (!body_2d) {
      status = kVekFail;
    } else if (shadow) {
      result = shadow;
      shadow = nullptr;
    } else {
      VekBody* selected = nullptr;
      if (selection == kKnownSilhTypes && unresolved == 0) {
        selected = std::exchange(body_2d, nullptr);
      } else {
        selected = screens.ExtractSelectedSilhouettes(body_2d);
      }
      if (selected && levels.simplifies_screen_wires) {
        VekBody* simplified = SimplifyWiresOnScreen(working, *selected);
        if (simplified && simplified != selected) {
          remove(selected);
          selected = simplified;
        }
      }
      VekBody* projected = nullptr;
      if (!selected) {
        FailureCause::Note("no silhouette of the selected types lies on the screen");
        status = kVekFail;
      } else if (working == screen_body || (settings_.shadow_dim != 1 && screen_body == derived_screen)) {
        projected = selected;
        if (journal) status = screens.FillJournalOfWires(selected, *journal);
      } else {
        VekFace* face = SingleFace(*screen_body);
        if (settings_.shadow_dim == 2 && face && face->GetSurface()->As<VekPlane>() &&
            !VekTopTools::GetInfinite(*screen_body)) {
          // The faces are cut out of a bounded screen by the outline on its whole plane: clipped to the face first,
          // an outline that runs outside the screen or along its border would leave nothing to cut with, where the
          // screen lies wholly inside the shadow or where a stretch of the border is the shadow's.
          // A face read from a file may keep its surface bounded to itself: the plane is made anew, unbounded.
          VekBody* whole_plane = nullptr;
          VekPlane* plane = factory.CreatePlane(face->GetSurface()->As<VekPlane>()->GetMathPlane());
          status = screens.CreateScreenFromSurface(plane, whole_plane);
          if (status == kVekOk) status = screens.ProjectWiresOnScreen(selected, journal, projected, whole_plane);
          remove(whole_plane);
        } else {
          status = screens.ProjectWiresOnScreen(selected, journal, projected);
        }
        if (status < 0) FailureCause::Note("the silhouette could not be projected on the screen body");
      }
      if (status >= 0) {
        if (settings_.shadow_dim == 1) {
          if (!projected) {
            status = kVekFail;
          } else {
            result = projected;
            if (settings_.store_output_types) screens.SetOutputDomainTypes(*projected);
          }
        } else if (projected) {
          status = screens.SplitScreenBySilhBody(projected, journal, result);
          if (status < 0) FailureCause::Note("the screen could not be split by the shadow's outline");
        }
      }
      if (settings_.store_output_types && projected && selected != projected)
        screens.RemoveTypeAttributes(*projected, true, false);
      if (selected && selected != projected) {
        CleanSilhouetteAttributes(selected->GetCells());
      } else if (projected) {
        CleanSilhouetteAttributes(projected->GetCells());
      }
      // Decided before either goes: the removal empties the pointer it is given.
      const bool selected_apart = selected && selected != projected;
      if (projected && projected != result) remove(projected);
      if (selected_apart) remove(selected);
    }
  }

  // The true shadow as faces on an infinite screen along a direction is checked against a tessellation's.
  if (!state_.attached_error && status == kVekOk && result && !result->GetFaces().empty() && screen_body &&
      settings_.shadow_dim == 2 && selection == (kVekExternalSilhType | kVekInternalSilhType) &&
      view.mode == ViewMode::kCylindrical && VekTopTools::GetInfinite(*screen_body)) {
    const VekFace* face = SingleFace(*screen_body);
    const auto* plane = face ? dynamic_cast<const VekPlane*>(face->GetSurface()) : nullptr;
    if (plane && !ShadowAgreesWithTessellation(*result, plane->GetMathPlane(), view.direction, input_bodies_))
      status = kVekFail;
  }

  // Clean-up: the hidden-line bodies stay, without their bookkeeping.
  if (VekBody* hlr_2d = sides_->GetHLR2DBody()) CleanSilhouetteAttributes(hlr_2d->GetCells());
  if (hlr_3d) CleanSilhouetteAttributes(hlr_3d->GetCells());
  remove(body_2d);
  remove(shadow);
  if (working && !working_is_derived && working != derived_screen) remove(working);
  if (plane_screen) {
    remover.RemoveBody(plane_screen);
    plane_screen = nullptr;
  }
  if (settings_.screen_plane) settings_.screen_plane.reset();

  // The result, or the error.
  // A result without cells is an empty result: no result.
  const bool empty = result && result->GetFaces().empty() && result->GetEdges().empty();
  if (!state_.attached_error) {
    if (status == kVekOk && result && !empty) {
      if (journal) journal->Tass();
      if (settings_.store_output_types) state_.typed_result = result;
    } else {
      if (result) remove(result);
      result = nullptr;
      if (!sides_run.unsided_edges) {
        if (status == kVekOk) FailureCause::Note(result ? "the result has no cell" : "no result was made");
        const std::string reason = cause.Get().empty() ? "the silhouette could not be computed"
                                                       : "the silhouette could not be computed: " + cause.Get();
        AttachError(RunError("TopOpInSilhouetteOperator_ERR_8301", reason.c_str()));
      } else {
        VekRef<VekError> error =
            RunError("TopOpInSilhouetteOperator_ERR_8302", "2D silhouette edges remain without a shadow side");
        std::vector<VekCell*> edges;
        if (VekBody* hlr_2d = sides_->GetHLR2DBody()) {
          for (VekEdge* edge : hlr_2d->GetEdges()) edges.push_back(edge);
        }
        if (!edges.empty()) {
          VekBody* located = VekBody::Create(factory);
          const VekRef<VekError> failure = VekCatch([&] {
            VekCreateTopCreateDomains(*located, edges);
            located->Complete();
          });
          VekRef<VekNoxDiagnosis> diagnosis = new VekNoxDiagnosis("TopOpInSilhouetteOperator_ERR_8302");
          if (!failure) {
            diagnosis->SetLocation({VekRef<VekBody>(located)});
          } else {
            factory.Remove(located, VekRemoveMode::kAlone);
          }
          error->AddDiagnosis(diagnosis);
        }
        AttachError(error);
      }
    }
  } else if (result) {
    remove(result);
    result = nullptr;
  }
  // The hidden-line body and its projection stay with the operator.
  state_.hlr_2d_body = sides_->TakeHLR2DBody();
  state_.hlr_3d_body = hlr_step_->TakeHLR3DBody();
  MarkProgress(100);
  return result;
}
