/*
 * Builds a blend between two wires, with optional support bodies, by gathering settings in
 * options_ and choosing an engine when RunOperator is called. The constructor fills in defaults
 * and automatic orientations, which the setters then check and overwrite. A run goes through the
 * topological blend or the blend sweep, and the sweep also takes over from a failed topological
 * attempt in the tolerant automatic mode. At levels with a local journal, a run writes there and
 * MoveLocalJournal hands the items to the operator's journal. The clean, smooth-angle and lay-down
 * setters throw unless the tolerant blend is on by level or was activated first.
 */
#include "blend/top_blend_cx2.h"

#include "blend/blend_trace.h"

#include <korvex/services/korvex_factory.h>
#include <korvex/services/operator_ids.h>
#include <korvex/sweep/topological_sweep.h>
#include <korvex/wire/korvex_tools.h>
#include <korvex/wire/list_of_edges.h>
#include <vek/base/output.h>
#include <vek/freeform/swept/sweep_checker.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/laws/law_utilities.h>
#include <vek/occt/debug_save.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/journal/journal_tools.h>
#include <vek/topology/topology.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

using namespace korvex::blend;

namespace {

VekNoxOutput& Trace() { return VekNoxOutput::GetOut(); }

/// The integer value of a debug environment variable, or 0.
int DebugValue(const char* name) {
  // Text without a leading number also reads as 0, so an unset variable and a non-numeric one have
  // the same effect.
  const char* value = std::getenv(name);
  return value ? std::atoi(value) : 0;
}

void SetScaleOption(VekLaw& law) { VekLawUtilities::SetScaleOption(law, 0, 0); }

VekNoxDiagnosis* Warning(const char* key) { return new VekNoxDiagnosis(key); }

/// Refuses a value that is not a finite number: the run could not use it, and the stream could not hold it.
void RequireFinite(const char* what, double value) {
  if (!std::isfinite(value)) {
    VekThrow<VekTopOpInError>("TopOpInInvalidValue", VekText("the ", what, " is ", value, ": it must be finite"));
  }
}

/// Refuses a law with a value that is no finite number or, for a tension, not positive: no run could follow it.
void RequireLawValues(const char* what, const VekLaw& law, bool positive) {
  const VekMathInterval range = law.GetRange();
  // Testing the two bounds is enough, since a positive lower bound puts the whole range above
  // zero. A tension from 0 to 2 is refused and one from 0.5 to 2 passes; a curvature tension from
  // -1 to 1 passes because positive is false there.
  if (std::isfinite(range.low) && std::isfinite(range.high) && (!positive || range.low > 0)) return;
  VekThrow<VekTopOpInError>("TopOpInInvalidValue",
                            VekText("the ", what, " law runs from ", range.low, " to ", range.high,
                                    ": its values must be finite", positive ? " and positive" : ""));
}

}  // namespace

void ThrowTopologicalBlendNotAvailable(const char* why) {
  VekThrow<VekTopOpIntError>("TopOpIntBlendTopologicalBlendNotAvailable",
                             VekText("the wire blend's run through the topological blend does not offer ", why,
                                     "; the geometric mode SetModeGeoAnaAuto(0) runs on the blend sweep"));
}

void VekTopBlendCx2::SweepDeleter::operator()(VekFrFTopologicalSweep* sweep) const {
  VekFrFTopologicalSweep* held = sweep;
  Remove(held);
}

VekTopBlendCx2::VekTopBlendCx2(VekGeoFactory* factory, const VekTopData* top_data, const VekBody* wire1,
                               const VekBody* wire2, const VekBody* support1, const VekBody* support2)
    : VekTopBlendInt(factory, top_data), levels_(GetLevel()) {
  BlendTrace::Mark("VekTopBlend::VekTopBlend");
  BlendTrace::Mark("VekTopBlendInt::VekTopBlendInt");
  const BlendTrace trace("VekTopBlendCx2::VekTopBlendCx2", 0);
  if (!factory) VekThrowInput(VekKorvexInputError::kNullInput, {"Topological Sweep", "factory"});
  if (!top_data) VekThrowInput(VekKorvexInputError::kNullInput, {"Topological Sweep", "top data"});
  if (const auto debug = VekCX_NNox::GetDebug("Blend")) debug->Save({wire1, wire2, support1, support2});
  options_.wires = {wire1, wire2};
  options_.supports = {support1, support2};
  const double scale = factory->GetScale();
  // With a positive scale these three start out negative, which for the surface tolerance means
  // that none was given. The other two have flags of their own, raised by SetCleanOption once the
  // caller supplies a value.
  options_.surface_tolerance = -scale;
  options_.max_deformation = -scale;
  options_.small_curve_length = -scale;
  options_.smooth_angle_threshold = factory->GetTolerance().AngularResolution();
  options_.lay_down_tolerance = factory->GetResolution();
  options_.tolerant_blend = levels_.tolerant_blend ? 1 : 0;
  // The merged curve is switched off wherever the tolerant blend is switched on, here as in
  // ActivateTolerantBlend.
  if (levels_.tolerant_blend) options_.create_merged_curve = 0;
  if (levels_.orients_by_itself) {
    ComputeAutomaticOrientations();
  } else {
    // Older levels take their orientations from the topological blend. An error is kept for `Run`, which cannot go
    // on without them.
    construction_error_ = VekCatch([&] { InitOrientationsByTopologicalBlend(); });
  }
  // This has to follow the computation above, which fills automatic_orientations_. Passing false
  // keeps the default matter orientation of a side whose automatic one is 0.
  TakeAutomaticOrientations(false);
}

VekTopBlendCx2::~VekTopBlendCx2() { BlendTrace::Mark("VekTopBlendCx2::~VekTopBlendCx2"); }

const VekString* VekTopBlendCx2::GetOperatorId() const { return VekGetOperatorId(VekKorvexOperatorId::kTopBlend); }

VekRef<VekExtNoxReplay> VekTopBlendCx2::IsRecordable(short& level, short& version) {
  level = 1;
  version = 1;
  return VekMakeRef<VekKorvexFactory>();
}

// Maps side 1 or 2 to array index 0 or 1 and throws for other numbers, so the accessors that index
// through it stay inside their two entries per side.
int VekTopBlendCx2::SideIndex(int side) {
  if (side != 1 && side != 2) VekThrowInput(VekKorvexInputError::kWrongTopology, {"Side"});
  return side - 1;
}

void VekTopBlendCx2::SetContinuity(int side, int continuity) { options_.continuities[SideIndex(side)] = continuity; }

void VekTopBlendCx2::SetWireOrientation(int side, int orientation) {
  options_.wire_orientations[SideIndex(side)] = orientation;
}

int VekTopBlendCx2::GetWireOrientation(int side) { return options_.wire_orientations[SideIndex(side)]; }

int VekTopBlendCx2::GetAutomaticWireOrientation(int side) { return automatic_orientations_[SideIndex(side)]; }

void VekTopBlendCx2::SetMatterOrientation(int side, int orientation) {
  options_.matter_orientations[SideIndex(side)] = orientation;
}

int VekTopBlendCx2::GetMatterOrientation(int side) { return options_.matter_orientations[SideIndex(side)]; }

// The automatic array holds the wire orientations in entries 0 and 1 and the matter orientations
// in 2 and 3, so side 2 reads entry 3.
int VekTopBlendCx2::GetAutomaticMatterOrientation(int side) { return automatic_orientations_[2 + SideIndex(side)]; }

// Overwrites orientations the caller may have set earlier. With automatic values 1, -1, 0, 1 and
// all false, both wire orientations are replaced, the matter of side 1 stays as it was and that of
// side 2 becomes 1; with all true, the matter of side 1 becomes 0 as well.
void VekTopBlendCx2::TakeAutomaticOrientations(bool all) {
  for (int i = 0; i < 2; ++i) {
    options_.wire_orientations[i] = automatic_orientations_[i];
    const int matter = automatic_orientations_[2 + i];
    if (all || matter != 0) options_.matter_orientations[i] = matter;
  }
}

// The coupling in force at the time of the call decides what the arguments mean, so the coupling
// mode has to be set before the border modes.
void VekTopBlendCx2::SetBorderMode(int side, int extremity, int mode) {
  if (extremity < 0 || extremity > 2) VekThrowInput(VekKorvexInputError::kWrongTopology, {"Extremity"});
  if (options_.Coupling() == BlendCoupling::kDevelop) {
    // Here the side is the number of the relimiting guide.
    if (extremity == 0) return;
    // Extremity 1 or 2 picks the entry, and mode 1 stores the guide number as given;
    // DevelopRelimitations checks it when it reads the entry. Modes other than 0, 1 and 2 leave
    // the entry unchanged.
    int& relimitation = options_.coupling_relimitations[extremity - 1];
    if (mode == 0) relimitation = kNoRelimitation;
    if (mode == 1) relimitation = side;
    if (mode == 2) relimitation = kByBoth;
    return;
  }
  const int index = SideIndex(side);
  if (mode != 1 && mode != 2) VekThrowInput(VekKorvexInputError::kNullInput, {"VekTopologicalBlendShell", "VekBody"});
  // Mode 1 is stored as 1 and mode 2 as 0. Each side owns two neighbouring entries, one per
  // extremity, and extremity 0 sets both: side 2 with extremity 0 and mode 1 writes 1 into entries
  // 2 and 3.
  const int stored = 2 - mode;
  if (extremity != 2) options_.border_modes[2 * index] = stored;
  if (extremity != 1) options_.border_modes[2 * index + 1] = stored;
  options_.border_modes_given = true;
}

void VekTopBlendCx2::SetCouplingMode(int mode) {
  const bool warns = GetWarningMode() == VekNoxWarning::kOn;
  // A level too low for the mode brings a warning and no refusal; the mode is still stored below.
  if ((mode == 4 && !levels_.spine_coupling && warns) || (mode == 6 && !levels_.develop_without_twist))
    AppendWarning(Warning("TopOpInHybOpTooLowNoxLevelForOption_ERR_7564"));
  if (mode == -1) {
    veknoxerror();
    Trace() << " ILLEGAL OLD SetCouplingMode(" << mode
            << ") : please upgrade the application software to the developable coupling mode 5\n";
    mode = static_cast<int>(BlendCoupling::kDevelop);
  }
  options_.coupling_mode = mode;
  // The debug variables override the caller's mode. If both develop variables are 1, the later
  // assignment wins and the mode is 6.
  if (DebugValue("NOX_Blend_ForceDevelopCoupling") == 1) options_.coupling_mode = 5;
  if (DebugValue("NOX_Blend_ForceDevelopToNoTwist") == 1) options_.coupling_mode = 6;
  if (DebugValue("NOX_Blend_ForceAligneClosure") == 1) options_.align_closure = 1;
}

void VekTopBlendCx2::SetCouplingLines(const VekListPtrVekGeometry* lines) {
  // Clearing first makes each call replace the former lines, and a null list simply empties them.
  // Null entries and geometry that is not a body are skipped without an error.
  options_.coupling_lines.clear();
  if (!lines) return;
  for (VekGeometry* line : *lines) {
    if (auto* body = line ? line->As<VekBody>() : nullptr) options_.coupling_lines.emplace_back(body);
  }
}

void VekTopBlendCx2::SetTensionLaw(int side, VekLaw* law) {
  const int index = SideIndex(side);
  // The side has been checked by now, so a wrong side throws even with a null law. A null law
  // keeps the one set before.
  if (!law) return;
  RequireLawValues("tension", *law, true);
  // This acts on the caller's own law object, which is why it waits until the values have been
  // accepted.
  SetScaleOption(*law);
  options_.tension_laws[index] = law;
}

void VekTopBlendCx2::SetCurvatureTensionLaw(int side, VekLaw* law) {
  const int index = SideIndex(side);
  if (!law) return;
  RequireLawValues("curvature tension", *law, false);
  SetScaleOption(*law);
  options_.curvature_tension_laws[index] = law;
}

void VekTopBlendCx2::SetRadiusLaw(VekLaw* law) {
  if (law) options_.radius_law = law;
}

// Prefers the checker of the sweep; otherwise one is made from the topological blend on first
// request and kept until the next run resets it. The result is null while neither engine object
// exists, and a kept checker stays owned by this object.
VekFrFSweepChecker* VekTopBlendCx2::GetSweepChecker() {
  if (sweep_) return sweep_->GetSweepChecker();
  if (!topological_checker_ && topological_blend_) topological_checker_ = topological_blend_->CreateSweepChecker();
  return topological_checker_.get();
}

void VekTopBlendCx2::GetModeGeoAnaAuto(int& requested, int& effective) {
  requested = options_.engine_mode;
  // The sweep path of RunOperator sets this to the geometric mode, so an automatic request that
  // fell back to the sweep reports geometric here.
  effective = effective_engine_mode_;
}

void VekTopBlendCx2::SetSurfaceTolerance(double tolerance) {
  RequireFinite("surface tolerance", tolerance);
  // Read by the run through the topological blend only; a tolerance that is not positive leaves its default.
  options_.surface_tolerance = tolerance;
}

void VekTopBlendCx2::SetAutomaticOrientationMode(int code) {
  const int before = orientation_method_;
  switch (code) {
    case 0:
      orientation_method_ = 0;
      create_missing_supports_ = false;
      break;
    case 1:
      orientation_method_ = 0;
      break;
    case 2:
      orientation_method_ = 1;
      break;
    case 3:
      create_missing_supports_ = true;
      break;
    default:
      return;
  }
  // Recomputing only on a change of method preserves orientations set by the caller: going from
  // method 0 to code 2 recomputes, while repeating code 2 does not. Code 3 never gets past this
  // line, as it only turns on the creation of supports.
  if (orientation_method_ == before) return;
  if (levels_.orients_by_itself) {
    ComputeAutomaticOrientations();
  } else {
    construction_error_ = VekCatch([&] { InitOrientationsByTopologicalBlend(); });
  }
  // Passing true copies automatic matter orientations of 0 too, so nothing from the previous
  // method remains.
  TakeAutomaticOrientations(true);
}

void VekTopBlendCx2::CheckLevelForTolerantOption() const {
  if (options_.tolerant_blend || levels_.tolerant_blend) return;
  const std::string rule(72, '=');
  Trace() << rule << "\n Le niveau du VekTopBlend est inferieur a celui du blend tolerant, "
          << "et le mode tolerant n'a pas ete force\n"
          << rule << "\n";
  VekThrow<VekTopOpInError>("TopOpInHybOpTooLowNoxLevelForOption_ERR_7564",
                            "the kernel level is below that of the tolerant blend, which was not activated");
}

void VekTopBlendCx2::SetSmoothAngleThreshold(double angle) {
  CheckLevelForTolerantOption();
  RequireFinite("smooth angle threshold", angle);
  options_.smooth_angle_threshold = angle;
}

void VekTopBlendCx2::SetCleanOption(int mode, const double* max_deformation, const double* small_curves_max_length,
                                    const double* curvature_threshold) {
  CheckLevelForTolerantOption();
  // All given values are checked before the first one is stored, so a throw leaves the options as
  // they were.
  for (const auto& [what, value] :
       {std::pair{"maximum deformation", max_deformation}, std::pair{"small-curve length", small_curves_max_length},
        std::pair{"curvature threshold", curvature_threshold}}) {
    if (value) RequireFinite(what, *value);
  }
  // A deformation below the resolution cannot be kept to.
  const double refusal = Factory().GetResolution();
  // Where the level judges by deformation, a null max_deformation is not refused. With a
  // resolution of 0.001, a deformation of 0.0005 is refused and one of exactly 0.001 is accepted.
  const bool refused = levels_.clean_refused_by_deformation ? max_deformation && refusal > *max_deformation
                                                            : refusal > static_cast<double>(mode);
  if (refused) {
    // A refusal turns cleaning off but leaves the values and flags of earlier calls in place.
    options_.clean_option = 0;
    return;
  }
  options_.clean_option = mode;
  // A null pointer leaves both flag and value alone, so a value given in one call survives a later
  // call that omits it.
  const auto take = [](const double* given, int& flag, double& value) {
    if (!given) return;
    flag = 1;
    value = *given;
  };
  take(max_deformation, options_.max_deformation_given, options_.max_deformation);
  take(small_curves_max_length, options_.small_curve_length_given, options_.small_curve_length);
  take(curvature_threshold, options_.curvature_threshold_given, options_.curvature_threshold);
}

void VekTopBlendCx2::SetLayDownTolerance(const double* tolerance) {
  CheckLevelForTolerantOption();
  // Refused here, where the caller gave it, and not by the sweep when it is handed on; the old value stays.
  if (tolerance && !(std::isfinite(*tolerance) && *tolerance >= 0)) {
    VekThrow<VekTopOpInError>("TopOpInInvalidValue",
                              VekText("the lay-down tolerance is ", *tolerance, ": it must be finite and 0 or more"));
  }
  // The request is 2 with a value and 1 without. In the latter case the last stored tolerance
  // remains, which is the factory's resolution until a caller gives another.
  options_.lay_down_request = tolerance ? 2 : 1;
  if (tolerance) options_.lay_down_tolerance = *tolerance;
}

void VekTopBlendCx2::GetMaxAbsGaussianCurvature(double& curvature, VekMathPoint& point) {
  VekFrFSweepChecker* checker = GetSweepChecker();
  // Without a checker both output arguments stay untouched, so the caller should initialise them.
  if (!checker) return;
  // The computation has to be requested before Run for its result to be there afterwards.
  checker->ActivateMaxGaussianComputation(1);
  checker->Run();
  checker->GetMaxAbsGaussianCurvature(curvature, point);
}

// Returns whether the tolerant blend was switched on. A call with false changes nothing, so a
// tolerant blend that is already active stays active.
bool VekTopBlendCx2::ActivateTolerantBlend(bool on) {
  if (!on) {
    VekNoxnull();
    return false;
  }
  if (!levels_.tolerant_allowed) return false;
  options_.tolerant_blend = 1;
  options_.create_merged_curve = 0;
  return true;
}

void VekTopBlendCx2::SetDevelopOption(double clearance, int cut_cone) {
  RequireFinite("develop clearance", clearance);
  options_.develop_clearance = clearance;
  options_.develop_cut_cone = cut_cone;
}

std::array<VekFrFDevelopRelimitation, 2> korvex::blend::WireBlendOptions::DevelopRelimitations() const {
  using Mode = VekFrFDevelopRelimitation::Mode;
  std::array<VekFrFDevelopRelimitation, 2> relimitations;
  // As long as both entries hold -1, the default-constructed pair is returned.
  if (coupling_relimitations[0] == -1 && coupling_relimitations[1] == -1) return relimitations;
  for (int end = 0; end < 2; ++end) {
    switch (coupling_relimitations[end]) {
      case kNoRelimitation:
        break;
      case kByGuide1:
      case kByGuide2:
        // Guides count from 1 in the options and from 0 in the result, so an entry of 2 gives
        // guide index 1.
        relimitations[end] = {Mode::kByGuide, coupling_relimitations[end] - 1};
        break;
      case kByBoth:
        relimitations[end] = {Mode::kFree, -1};
        break;
      default:
        // A guide number that SetBorderMode stored without a matching case is refused at this
        // point.
        VekThrowInput(VekKorvexInputError::kBadInput, {"CouplingRelimOption"});
    }
  }
  return relimitations;
}

void VekTopBlendCx2::RequireDefinitionOfInputAndOutputObjects() {
  // The wires are registered without a null test because VekCreateTopBlend refuses null wires;
  // supports, spine and laws are optional and tested. Coupling lines were already filtered when
  // they were set.
  for (const VekRef<const VekBody>& wire : options_.wires) AddInputBody(wire);
  for (const VekRef<const VekBody>& support : options_.supports) {
    if (support) AddInputBody(support);
  }
  if (options_.spine) AddInputObject(options_.spine);
  for (const VekRef<VekBody>& line : options_.coupling_lines) AddInputBody(line);
  for (const auto* laws : {&options_.tension_laws, &options_.curvature_tension_laws}) {
    for (const VekRef<VekLaw>& law : *laws) {
      if (law) AddInputObject(law);
    }
  }
  if (options_.radius_law) AddInputObject(options_.radius_law);
}

// The local journal takes precedence while it exists, so what a run records there reaches the
// operator's journal only through MoveLocalJournal.
VekTopData VekTopBlendCx2::GetRunTopData() const {
  return GetTopData().WithJournal(local_journal_ ? local_journal_.get() : GetJournal());
}

void VekTopBlendCx2::MoveLocalJournal() {
  VekNoxJournalList* journal = GetJournal();
  // The pending flag, cleared after the move, keeps the same items from being handed over twice.
  // The comparison of the two pointers keeps a journal from being moved into itself.
  if (!local_journal_pending_ || !local_journal_ || !journal || journal == local_journal_.get()) return;
  VekTopJournalTools::MoveItemJournal(*local_journal_, *journal);
  local_journal_pending_ = false;
}

int VekTopBlendCx2::RunOperator() {
  const BlendTrace trace("VekTopBlendCx2::RunOperator");
  // The error may come from the constructor or from SetAutomaticOrientationMode; a later
  // orientation computation through the topological blend replaces it with its own outcome.
  if (construction_error_) construction_error_->Throw();
  // What an earlier run made would answer for this one's result.
  topological_checker_.reset();
  topological_blend_.reset();
  sweep_.reset();
  // Each run has a local journal of its own: one kept from an earlier run would hand on the items of a run that
  // failed, or keep those of a second run from the operator's journal.
  local_journal_.reset();
  local_journal_pending_ = false;
  if (levels_.uses_local_journal && GetJournal()) {
    local_journal_ = std::make_unique<VekNoxJournalList>(GetJournal());
    local_journal_pending_ = true;
  }
  static const bool force_dump = DebugValue("NOX_Blend_ForceDump") == 1;  // read once for the process
  if (force_dump) Dump(VekNoxOutput::GetOut());
  // The engine: the blend sweep unless the analytic or automatic mode asks for the topological blend. In the
  // tolerant blend the automatic mode runs the topological blend analytic only, and the blend sweep where that fails.
  bool topological = true;
  falls_back_to_sweep_ = false;
  // Spine coupling takes the sweep whatever engine mode was requested, and it also skips the
  // crossing check further down.
  if (options_.Coupling() == BlendCoupling::kSpine) {
    topological = false;
    options_.create_merged_curve = 0;
  } else if (options_.tolerant_blend) {
    // In the tolerant blend, automatic tries the topological blend and may fall back, analytic
    // tries it and lets its error out, and geometric goes straight to the sweep.
    topological = options_.engine_mode == static_cast<int>(BlendEngineMode::kAnalytic) ||
                  options_.engine_mode == static_cast<int>(BlendEngineMode::kAutomatic);
    falls_back_to_sweep_ = options_.engine_mode == static_cast<int>(BlendEngineMode::kAutomatic);
  }
  if (topological) {
    // The warnings are those of the run that makes the result: a failed attempt's go with it.
    const std::vector<VekRef<VekNoxDiagnosis>> before = GetWarnings();
    int status = 0;
    const VekRef<VekError> error = VekCatch([&] { status = RunBlend(); });
    MoveLocalJournal();
    if (!error) return status;
    // Without a fallback the caught error is thrown on from here, after the journal has been dealt
    // with.
    if (!falls_back_to_sweep_) error->Throw();
    // The list is emptied and rebuilt from the copy: with 3 warnings before the attempt and 2
    // added by it, the sweep starts with the first 3 again.
    RemoveAllWarning();
    for (const VekRef<VekNoxDiagnosis>& warning : before) AppendWarning(warning.Get());
  }
  effective_engine_mode_ = static_cast<int>(BlendEngineMode::kGeometric);
  if (options_.Coupling() != BlendCoupling::kSpine) {
    const VekBody* wires[] = {options_.wires[0], options_.wires[1]};
    // The check runs without a journal so that it leaves no items there, and it comes before the
    // sweep so that crossing wires are reported as an input error.
    const VekTopData plain = GetTopData().WithoutJournal();
    if (VekKorvexTools::BlendCheckInput(GetFactory(), &plain, 0, wires) != 0) {
      VekThrow<VekTopOpInError>("TopOpInBlendWireAreIntersecting_ERR_7082",
                                "the two wires of the blend cross or overlap");
    }
  }
  RunSweep();
  MoveLocalJournal();
  // The sweep path reports failure by exception, so reaching this point means success.
  return 0;
}

VekTopBlend* VekCreateTopBlend(VekGeoFactory* factory, const VekTopData* top_data, const VekBody* wire1,
                               const VekBody* wire2, const VekBody* support1, const VekBody* support2) {
  const BlendTrace trace("VekCreateTopBlend");
  // The wires and the factory are tested before the domain counts below dereference the wires; the
  // message names the body first if both kinds are missing.
  if (!wire1 || !wire2 || !factory)
    VekThrowInput(VekKorvexInputError::kNullInput, {"VekCreateTopBlend", wire1 && wire2 ? "VekGeoFactory" : "VekBody"});
  if (wire1->GetNbDomains() != 1 || wire2->GetNbDomains() != 1) {
    Trace() << " Wire non connex : VekCreateTopBlend OK pour message plus precis ensuite\n";
    // Ordering the edges throws the error that names the wire of several pieces.
    const VekTopData plain = top_data ? top_data->WithoutJournal() : VekTopData();
    for (const VekBody* wire : {wire1, wire2}) CreateKVXListOfEdges(&plain, wire, false);
  }
  // The caller owns the new object and gives it back through Remove.
  return new VekTopBlendCxOld(factory, top_data, wire1, wire2, support1, support2);
}

// Taking the pointer by reference lets it be nulled for the caller, so a second call with the same
// variable deletes null, which does nothing.
void Remove(VekTopBlend*& blend) {
  delete blend;
  blend = nullptr;
}
