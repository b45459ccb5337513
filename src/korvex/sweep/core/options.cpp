/*
 * Turns the caller's setter calls into the plain values of Options, which start from the
 * environment settings. Several setters write the same fields, above all those for twists, so the
 * order of calls matters and the last writer wins. Unknown codes are handled in three ways: some
 * reach veknoxerror and change nothing, some throw, and some fall back to a neutral value. Setters
 * that throw check their arguments before they store anything, so a refused call leaves the
 * options as they were.
 */
#include "sweep/core/options.h"

#include <cmath>

#include "sweep/core/errors.h"

namespace korvex::sweep {
namespace {

// Null becomes an empty optional, so a setter that assigns the result also clears what an earlier
// call stored.
template <class T>
std::optional<T> Copy(const T* value) {
  return value ? std::optional(*value) : std::nullopt;
}

// Null means that the value was not given, and passes. Zero is allowed; negative numbers,
// infinities and NaN are refused.
void RequireNotNegative(const double* value, const char* name) {
  if (value && !(std::isfinite(*value) && *value >= 0)) ThrowInternalError(VekText(name, " cannot be ", *value));
}

}  // namespace

// Set(2) followed by Set(kSuspend) leaves in_force at 0 and requested at 2, whereas Set(0) clears
// both.
void Treatment::Set(int mode) {
  in_force = mode == kSuspend ? 0 : mode;
  if (mode != kSuspend) requested = mode;
}

// Fields that are not named here keep the initialisers of their declarations.
Options::Options(const VekFrFTopologicalSweepEnvSettings& env)
    : clean_guides(env.clean_guides),
      clean_profiles(env.clean_profiles),
      ridge(env.force_ridge),
      approximation_tolerance(env.approximation_tolerance),
      detects_canonic_surfaces(env.force_canonic_detection) {
  frame.smooth_angle = env.smooth_angle;
  report.generic_naming = env.generic_naming;
  debug.assembly_mode = env.assembly_mode;
  debug.keeps_intermediate_geometry = env.keep_every_body;
}

void Options::SetUpgradedDefaultSettings(int level) {
  // Level 0 counts as 1. A negative level is stored but switches nothing on, and it does not take
  // back what an earlier call switched on.
  upgraded_defaults_level = level == 0 ? 1 : level;
  if (upgraded_defaults_level < 1) return;
  twist.detection = true;
  SetWrapDetection(1);
  angles_in_degrees = true;
  SetLayDownRequest(nullptr);
}

// To have an effect it must follow SetUpgradedDefaultSettings, which raises both of these flags
// again.
void Options::SetDowngradeSetting(int setting) {
  if (setting == kVekSweepDowngradeLayDown) lay_down.requested = false;
  if (setting == kVekSweepDowngradeAnglesInDegree) angles_in_degrees = false;
}

void Options::SetBehaviourMode(int code) {
  switch (const auto behaviour = static_cast<VekFrFTopologicalSweepBehaviour>(code)) {
    // Resets the two frame choices only; homogenization, coupling, twist and the other switches
    // stay as they are.
    case kVekSweepBehaviourDefaults:
      frame_type = kVekSweepFrameTypeSection;
      moving_frame_mode = kVekSweepMovingFrameOfOperator;
      break;
    case kVekSweepFrameTypeDefault:
      frame_type = kVekSweepFrameTypeSection;
      break;
    case kVekSweepFrameTypeMovingFrame:
    case kVekSweepFrameTypeSection:
      frame_type = behaviour;
      break;
    case kVekSweepMovingFrameModeDefault:
      moving_frame_mode = kVekSweepMovingFrameOfOperator;
      break;
    case kVekSweepMovingFrameOfSurfaceOnInitialSpine:
    case kVekSweepMovingFrameOfSurface:
    case kVekSweepMovingFrameOfOperator:
      moving_frame_mode = behaviour;
      break;
    case kVekSweepProfilesHomogenizationOn:
    case kVekSweepProfilesHomogenizationOff:
      homogenizes_profiles = behaviour == kVekSweepProfilesHomogenizationOn;
      break;
    case kVekSweepGuidesHomogenizationOn:
    case kVekSweepGuidesHomogenizationOff:
      homogenizes_guides = behaviour == kVekSweepGuidesHomogenizationOn;
      break;
    case kVekSweepCoupleTangencyThenCurvature:
      profile.coupling = kVekSweepCouplingByTangencyThenCurvature;
      break;
    case kVekSweepCoupleAllVertices:
      profile.coupling = kVekSweepCouplingByVertices;
      break;
    case kVekSweepCheckOperandsOff:
    case kVekSweepCheckOperandsBasic:
    case kVekSweepCheckOperandsAdvanced:
    case kVekSweepCheckOperandsComplete:
      // The subtraction needs the four codes to be consecutive and in the order of OperandCheck:
      // the code one above kVekSweepCheckOperandsOff gives 1, which is kBasic.
      operand_check = static_cast<OperandCheck>(code - kVekSweepCheckOperandsOff);
      break;
    case kVekSweepTwistDetectionOn:
      twist.detection = true;
      break;
    case kVekSweepAssumeRelimitedSpine:
      assumes_relimited_spine = true;
      break;
    case kVekSweepLayDownByCleanOn:
    case kVekSweepLayDownByCleanOff:
      lay_down.by_clean = behaviour == kVekSweepLayDownByCleanOn;
      break;
    case kVekSweepGimmeAnyResult:
      gimme_any_result = true;
      break;
    case kVekSweepC0VerticesInErrorAreTwisted:
      twist.c0_vertices_in_error_are_twisted = true;
      break;
    default:
      veknoxerror();
  }
}

// Only the two query codes are answered from the options; another code comes back unchanged.
int Options::GetBehaviourMode(int code) const {
  if (code == kVekSweepQueryFrameType) return frame_type;
  return code == kVekSweepQueryMovingFrameMode ? moving_frame_mode : code;
}

// Relies on the numeric order of the codes. The first range has no lower bound, so negative codes
// count as queries too.
bool Options::IsQueryBehaviour(int code) {
  return code <= kVekSweepFrameTypeSection ||
         (code >= kVekSweepMovingFrameModeDefault && code <= kVekSweepMovingFrameOfOperator);
}

void Options::SetDebugMode(int mode) {
  switch (mode) {
    case VekFrFTopologicalSweepDebug_Default:
    case VekFrFTopologicalSweepDebug_ImplicitFactory:
    case VekFrFTopologicalSweepDebug_ExplicitFactory:
      debug.explicit_factory = mode == VekFrFTopologicalSweepDebug_ExplicitFactory;
      break;
    case VekFrFTopologicalSweepDebug_RunGeometricOperatorOnly:
      debug.geometry_only = true;
      break;
    case VekFrFTopologicalSweepDebug_RunInAssemblyMode:
      debug.assembly_mode = true;
      break;
    case VekFrFTopologicalSweepDebug_RunNormally:
      // Also clears an assembly mode that came from the environment, but leaves the factory,
      // canonic and extrapolation switches alone.
      debug.geometry_only = debug.assembly_mode = false;
      break;
    case VekFrFTopologicalSweepDebug_ActiveCanonicSurfaces:
    case VekFrFTopologicalSweepDebug_InactiveCanonicSurfaces:
      debug.no_canonic = mode == VekFrFTopologicalSweepDebug_InactiveCanonicSurfaces;
      break;
    case VekFrFTopologicalSweepDebug_KeepIntermediateGeometry:
    case VekFrFTopologicalSweepDebug_DeleteIntermediateGeometry:
      debug.keeps_intermediate_geometry = mode == VekFrFTopologicalSweepDebug_KeepIntermediateGeometry;
      break;
    case VekFrFTopologicalSweepDebug_RunWithoutExtrapolationMode:
      debug.without_extrapolation = true;
      break;
    default:
      veknoxerror();
  }
}

void Options::SetMovingFrameParms(int type, const VekMathDirection* viewing_direction,
                                  const VekMathDirection* direction) {
  // The range is checked before the cast below, so that no number outside the enumeration is
  // stored as a frame type.
  if (type < kVekSweepFrameDefault || type > kVekSweepFramePseudoOrtho) {
    veknoxerror();
    ThrowInternalError(VekText("there is no moving frame of type ", type));
  }
  // The default is resolved at once, so readers of frame.type find kVekSweepFrameOrtho in its
  // place.
  frame.type =
      type == kVekSweepFrameDefault ? kVekSweepFrameOrtho : static_cast<VekFrFTopologicalSweepMovingFrameType>(type);
  frame.viewing_direction = Copy(viewing_direction);
  frame.direction = Copy(direction);
}

void Options::SetProfileAutomaticCouplingMode(int mode, bool force_error, bool couple_first_vertices) {
  // A mode outside the range keeps the coupling of an earlier call, while the two flags are
  // replaced in either case.
  if (mode >= kVekSweepCouplingByRatio && mode <= kVekSweepCouplingByVertices) profile.coupling = mode;
  profile.coupling_must_succeed = force_error;
  profile.couples_first_vertices = couple_first_vertices;
}

void Options::SetLayDownRequest(const double* tolerance) {
  RequireNotNegative(tolerance, "the lay-down tolerance");
  lay_down.requested = lay_down.in_preparation_report = lay_down.clean_journal_requested = true;
  // Null keeps an earlier tolerance; if there was none, GetLayDownTolerance falls back to the
  // model's coarse length.
  if (tolerance) lay_down.tolerance = *tolerance;
}

void Options::SetUntwistMode(int mode) {
  const bool known = mode >= kVekSweepUntwistDetect && mode <= kVekSweepUntwistCutOnSameFrame;
  // An unknown mode switches the untwisting off. It also overwrites the kPseudo state and the
  // reduction that SetPseudoUntwistModeForC0VerticesInError set, so that setter has to come later
  // to keep them.
  twist.untwist = known ? UntwistState::kActive : UntwistState::kOff;
  twist.reduction = known && mode != kVekSweepUntwistDetect;
  twist.keep_only_twist = mode == kVekSweepUntwistKeepOnlyTwist;
  twist.keeps_frame_on_cut = mode == kVekSweepUntwistCutOnSameFrame;
  // Wrap detection that is already on leaves plain detection as it was. Calling SetWrapDetection
  // after this setter instead of before it therefore leaves both on.
  if (known && !twist.wrap_detection) twist.detection = true;
}

void Options::SetWrapDetection(int on) {
  twist.wrap_detection = on != 0;
  if (twist.wrap_detection) twist.implicit_wrap_detection = false;
}

void Options::SetRecoilParameters(double distance, int subintervals) {
  twist.recoil_distance = distance;
  twist.recoil_subintervals = subintervals;
}

void Options::SetPseudoUntwistModeForC0VerticesInError(bool use_recoil_lengths) {
  twist.c0_vertices_in_error_are_twisted = true;
  // Pseudo only fills the gap when no untwisting is active; a kActive state from SetUntwistMode is
  // kept.
  if (twist.untwist == UntwistState::kOff) twist.untwist = UntwistState::kPseudo;
  twist.uses_c0_recoil_lengths = use_recoil_lengths;
  twist.reduction = true;
}

void Options::SetFillTwist(int mode, int default_option) {
  twist.fill = mode;
  twist.fill_default_option = default_option;
}

void Options::SetNonManifoldUnspecProto(bool on) {
  non_manifold_prototype = on;
  // Both flags are only raised here: passing false later leaves them up. SetDebugMode can still
  // change no_canonic, and the later call wins.
  if (on) debug.no_canonic = allows_non_connex_wires = true;
}

void Options::SetBlendBorderMode(int side, int start_mode, int end_mode) {
  if (side != 1 && side != 2) ThrowInternalError(VekText("a blend has no side ", side));
  for (const int mode : {start_mode, end_mode}) {
    if (mode != kVekSweepBlendPlainEnd && mode != kVekSweepBlendEdgeEnd)
      ThrowInternalError(VekText("a blend's border has no mode ", mode));
  }
  // Sides count from 1, so side 2 is stored in borders[1]. The other side keeps its modes.
  blend.borders[side - 1] = {start_mode, end_mode};
}

void Options::SetBlendDevelopOption(int mode, double clearance, int relimitation, const int* modes, const int* guides) {
  // Modes other than 1 and 2 mean no development, without an error.
  blend.develop = mode == 1 || mode == 2 ? mode : 0;
  blend.develop_clearance = clearance;
  blend.develop_relimits = relimitation == 1;
  // Each array, when given, must hold at least two values; null resets the pair to zeros instead
  // of keeping the earlier one.
  blend.develop_relimitation_modes = modes ? std::array{modes[0], modes[1]} : std::array{0, 0};
  blend.develop_relimiting_guides = guides ? std::array{guides[0], guides[1]} : std::array{0, 0};
}

void Options::SetApproximationTolerance(double tolerance) {
  // Unlike the lay-down tolerance, zero is refused here.
  if (!(std::isfinite(tolerance) && tolerance > 0))
    ThrowInternalError(VekText("the approximation tolerance cannot be ", tolerance));
  approximation_tolerance = tolerance;
}

void Options::AddSimuNonC2Parameters(int count, const double* ratios) {
  // All ratios are checked before the first is stored, so one bad number leaves the earlier cuts
  // untouched. With null ratios the loop does not run.
  for (int i = 0; ratios && i < count; ++i) {
    if (!std::isfinite(ratios[i])) ThrowInternalError("an imposed cut is not a number");
  }
  // The call switches the non-C2 cut on even without a parameter: the surface is then cut where it is not C2.
  imposed_cuts_set = true;
  // Calls accumulate: 0.2 and 0.5 followed by 0.5 gives three entries, neither sorted nor freed of
  // duplicates.
  if (ratios && count > 0) imposed_cuts.insert(imposed_cuts.end(), ratios, ratios + count);
}

std::array<bool, 2> Options::GetRelimitedEnds() const {
  if (relimitation == kVekSweepNoRelimitation) return {false, false};
  // Each end is limited unless the setting names the other one: kVekSweepRelimitOnFirstProfile
  // gives {true, false}, and a value that names neither end gives {true, true}.
  return {relimitation != kVekSweepRelimitOnLastProfile, relimitation != kVekSweepRelimitOnFirstProfile};
}

void SetCleanOption(CleanOptions& options, bool clean, const double* max_deformation,
                    const double* small_curves_max_length, const double* curvature_threshold) {
  RequireNotNegative(max_deformation, "the largest deformation");
  RequireNotNegative(small_curves_max_length, "the length of small curves");
  RequireNotNegative(curvature_threshold, "the curvature threshold");
  // The switch is replaced by each call, even when no limit is given, so a caller who only changes
  // a limit must pass the wanted state again.
  options.active = clean;
  if (max_deformation) options.max_deformation = *max_deformation;
  if (small_curves_max_length) options.small_curves_max_length = *small_curves_max_length;
  if (curvature_threshold) options.curvature_threshold = *curvature_threshold;
}

}  // namespace korvex::sweep
