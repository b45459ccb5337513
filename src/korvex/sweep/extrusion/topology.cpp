/*
 * Prepares the kernel's topological sweep over the surfaces of the geometric sweep, and runs it.
 * Preparation picks the centre and the profile, builds the extruder, applies the cut of the guide
 * and looks for corners. It takes effect once, and both RunTopo and RunGeometricOperator go
 * through it first. The extruder knows this object as its owner, through which it passes on
 * warnings and trace lines and asks for profile bodies. RunTopo lends the bodies and the extruder
 * to the inner sweep for the length of one run and takes them back however the run ends.
 */
#include "sweep/extrusion/topology.h"

#include <vek/base/scope_exit.h>
#include <vek/freeform/extrusion/sweep2.h>
#include <vek/geometry/surfaces.h>

#include <algorithm>

#include "sweep/core/errors.h"
#include "sweep/core/run_data.h"
#include "sweep/corners/c0_treatment.h"

namespace korvex::sweep {
namespace {

// Whoever asks for the twisted stretches alone expects faces whose borders cross. Where no twist was found, nothing is
// cut away and the whole guide is swept: a face whose borders cross is then the sweep's error, as in any other run.
bool SweepsTwistedStretchesAlone(RunData& run) {
  const GuideCutter& cutter = run.cutter;
  if (!cutter.KeepsOnlyTwist() || !cutter.HasCut()) return false;
  double kept = 0;
  // The kept areas are measured against a whole guide of length 1. Areas from 0.2 to 0.5 and from
  // 0.7 to 0.8 add up to 0.4, which counts as a part; a single area from 0 to 1 does not.
  for (const VekMathInterval& area : cutter.GetKeptAreas()) kept += area.high - area.low;
  return kept < 1 - run.twisted_areas.GetTolerance();
}

}  // namespace

void Topology::TopologicalSweepObjectPreparation() {
  if (prepared_) return;
  run_.geometry.Get();
  run_.calls.Call("TopologicalSweepObjectPreparation", [&] {
    // The order matters: the extruder takes the centre and the profile as its initial bodies, and
    // FollowCut writes into the extruder. The search for corners comes last, on the guide as cut,
    // and receives the addresses of both body pointers, so it can replace them.
    SetMasterGuide(*ChooseMasterGuide());
    master_profile_ = ChooseMasterProfile();
    CreateExtruder();
    run_.cutter.CutMasterGuide(*master_guide_);
    if (run_.cutter.HasCut()) FollowCut();
    ComputeDiscontinuitiesAndUpdateExtruder(run_, extruder_.get(), discontinuities_, &center_, &master_profile_);
  });
  // Set only once all steps have succeeded. After an exception the next call prepares everything
  // again.
  prepared_ = true;
}

// Keeps master_guide_ as given and lets center_ follow the direction of the sweep. A reversed
// guide gets an inverted copy that the arena holds; otherwise both pointers name the same body.
void Topology::SetMasterGuide(VekBody& guide) {
  master_guide_ = &guide;
  const bool reversed = run_.homogenizing.IsMasterGuideReversed();
  center_ = reversed ? run_.arena.Hold(InvertWireBody(guide), "InvertedMasterGuide") : &guide;
}

// A centre that is made anew is laid on the support of the first guide, as its curve was.
void Topology::SetMasterGuideSupport(VekExtruderBySweep& extruder) const {
  if (!run_.cloning.HasMasterGuide()) return;
  const VekBody* support = run_.preprocessing.GetGuideSupportBodyNotWire(0);
  if (!support) return;
  const bool cleaned = run_.cleaning.GuideHasBeenCleaned(0);
  // The second argument packs two flags into decimal digits: 0 for a guide that was not cleaned, 1
  // for a cleaned one, 11 for one cleaned with hybrid_clean on.
  extruder.SetMasterGuideSupport(support, 10 * (cleaned && run_.levels.hybrid_clean) + cleaned);
}

// Needs the extruder to exist. The new guide and centre are handed over before the update, which
// has to work on the cut bodies.
void Topology::FollowCut() {
  extruder_->SetInitialMasterGuide(&run_.geometry.Get().GetMasterGuide());
  SetMasterGuide(*run_.cutter.GetWires().master);
  extruder_->SetCenterBody(center_);
  extruder_->UpdateGeometricOperator();
}

// A blend led by another guide wins over everything else, then comes the first guide, and the
// spine is used only if there is no master guide. Without any of them the run cannot go on.
VekBody* Topology::ChooseMasterGuide() const {
  if (run_.homogenizing.IsBlendLedByOtherGuide()) return run_.implicit_bodies.CreateImplicitBlendGuideBody();
  VekBody* body = run_.cloning.HasMasterGuide() ? run_.homogenizing.guides.front().Get() : run_.spine.GetSpine();
  if (!body) ThrowInternalError("the sweep has neither a guide nor a spine to follow");
  return body;
}

// Falls back on an implicit profile body when no given profile is the master.
VekBody* Topology::ChooseMasterProfile() const {
  const std::optional<int> index = run_.homogenizing.GetMasterProfileIndex();
  return index ? run_.homogenizing.profiles[*index].Get() : run_.implicit_bodies.CreateImplicitProfileBody();
}

void Topology::CreateExtruder() {
  VekGeneralizedSweepSurface& geometry = run_.geometry.Get();
  auto extruder = std::make_unique<VekExtruderBySweep>(&run_.factory, &run_.top_data,
                                                       static_cast<VekExtruderOwner*>(this), &geometry);
  // The callback holds a reference to the sweep's saves, which must therefore outlive the
  // extruder.
  extruder->SetSaveIntermediateBodyMethod([&saves = run_.sweep.saves](const VekBody& body, std::string_view name) {
    saves.AddExternalBodyToSave(&body, name);
  });
  extruder->SetWarningMode(run_.IsWarningModeOn());
  if (run_.geometry.GetWrapDetection() == VekWrapDetection::kImplicit) extruder->ConvertWrapErrorInWarning();
  extruder->SpineContinuityDifferError();
  DiscontinuityTreatmentConditionalShunt(run_);
  // Either mode puts the kernel's treatment of the corners in force.
  const bool kernel_treats = run_.options.discontinuity.in_force != 0 || run_.options.cusp.in_force != 0;
  // The corner treatment is reduced to on or off, while the cusp mode is passed on as it is. A
  // cusp mode of 2 with no discontinuity mode gives 1 here and 2 below.
  extruder->SetDiscontinuityTreatment(kernel_treats ? 1 : 0);
  extruder->SetCuspTreatment(run_.options.cusp.in_force);
  if (run_.options.twist.untwist == UntwistState::kActive) extruder->InactiveTwistError(false);
  if (run_.options.debug.without_extrapolation) extruder->SetWithoutExtrapolation();
  extruder->SetInitialCenterBody(center_);
  extruder->SetInitialProfileBody(master_profile_);
  extruder->SetInitialMasterGuide(&geometry.GetMasterGuide());
  extruder->SetInitialMasterProfile(&geometry.GetMasterProfile());
  SetMasterGuideSupport(*extruder);
  // Stored only when fully set up, so an exception above leaves extruder_ as it was.
  extruder_ = std::move(extruder);
}

void Topology::RunGeometricOperator() {
  TopologicalSweepObjectPreparation();
  run_.calls.Call("RunGeometricOperator", [&] { extruder_->RunGeometricOperator(); });
}

// Goes through the arcs of the guide and, within each, those of the profile. Pairs without a
// surface are left out, so a position in the list does not tell the arcs.
std::vector<const VekExtrudedSweepSurface*> Topology::ListSurfaces() const {
  VekGeneralizedSweepSurface& geometry = run_.geometry.Get();
  std::vector<const VekExtrudedSweepSurface*> surfaces;
  for (int guide_arc = 0; guide_arc < geometry.GetMasterGuide().GetNbCurves(); ++guide_arc) {
    for (int profile_arc = 0; profile_arc < geometry.GetMasterProfile().GetNbCurves(); ++profile_arc) {
      if (const VekExtrudedSweepSurface* surface = geometry.GetSurface(guide_arc, profile_arc))
        surfaces.push_back(surface);
    }
  }
  return surfaces;
}

void Topology::VisuSurfaces() const {
  for (const VekExtrudedSweepSurface* surface : ListSurfaces()) run_.calls.HandOver(&surface->GetExtrudedSurface());
}

VekBody& Topology::RunTopo() {
  TopologicalSweepObjectPreparation();
  return *run_.calls.Call("RunTopo", [&] {
    VekSweep2& inner = run_.sweep.GetInnerSweep();
    inner.SetTopData(run_.top_data.WithJournal(run_.reporting.GetReport().GetExtruderReport()));
    inner.SetOperands(master_profile_, center_, extruder_.get());
    bool& checks_twist = inner.GetOptions().check_topo_twist;
    // The twist check can only be switched off here, never on: if it was already off, it stays
    // off. The caller's setting is kept for the restoration below.
    const bool was_checking = std::exchange(checks_twist, checks_twist && !SweepsTwistedStretchesAlone(run_));
    // Runs on return and on exception alike. Without it the inner sweep would keep pointers to
    // this object's bodies and extruder, and the changed twist option would leak into later runs.
    const VekScopeExit forget([&] {
      checks_twist = was_checking;
      inner.SetOperands(nullptr, nullptr, nullptr);
      inner.SetTopData(run_.top_data);
    });
    try {
      return &inner.RunForResult();
    } catch (const VekException& caught) {
      // The corners are read from the inner sweep while it still has its operands, since the scope
      // exit runs after this handler. The same exception then goes on to the caller.
      LocateCornersInError(caught.Error());
      throw;
    }
  });
}

void Topology::LocateCornersInError(VekError& error) const {
  // Errors that do not concern corners pass through unchanged.
  if (!VekFrFSweepC0ErrorInfo(error).IsAnyC0Error()) return;
  const std::vector<VekRef<VekVertex>>& corners = run_.sweep.GetInnerSweep().GetAllExtrudedCellsInError();
  run_.diagnostics.ErrorLocateWithC0Vertex(error, {corners.begin(), corners.end()});
}

// The pointers are borrowed from discontinuities_ and hold no reference of their own.
std::vector<const VekVertex*> Topology::GetDiscontinuityVertices() const {
  std::vector<const VekVertex*> vertices;
  for (const VekRef<VekVertex>& vertex : discontinuities_.vertices) vertices.push_back(vertex.Get());
  return vertices;
}

// Turns the extruder's exception into a returned error. Before preparation there is no extruder,
// and the answer is null.
VekRef<VekError> Topology::SafeSpineContinuityRaiseError() const {
  return extruder_ ? VekCatch([&] { extruder_->SpineContinuityRaiseError(); }) : nullptr;
}

// Unlike the method above, this one requires that the preparation has run.
void Topology::FinalRaiseWarning() { extruder_->FinalRaiseWarning(); }

void Topology::AppendExtruderWarning(VekRef<VekNoxDiagnosis> warning) {
  run_.diagnostics.AppendWarningDiagnosis(std::move(warning));
}

void Topology::TraceExtruder(std::string_view line) { run_.calls.TraceAnalysis(line); }

// Open blocks form a stack that mirrors the nesting of the extruder's trace.
void Topology::OpenExtruderTraceBlock(std::string_view name) {
  extruder_blocks_.push_back(std::make_unique<CallFrame::AnalysisBlock>(run_.calls, std::string(name)));
}

// Closes the innermost block whatever name is given, and ignores a close without a matching open.
void Topology::CloseExtruderTraceBlock(std::string_view) {
  if (!extruder_blocks_.empty()) extruder_blocks_.pop_back();
}

VekBody* Topology::CreateProfileBodyAt(double ratio) { return run_.implicit_bodies.CreateProfileBodyAt(ratio); }

}  // namespace korvex::sweep
