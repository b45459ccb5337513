/*
 * Passes the calls of the R12 adapter on to the sweep behind it. Setters go through Forward, which
 * hands a named closure to the implementation's Set, while queries go through the call frame's
 * Query, with Ask turning an optional answer into a return code. Both paths start in Enter, which
 * finds the implementation and marks where the call came from. When the sweep is of another class,
 * a setter does nothing and Ask reports failure.
 */
#include <korvex/sweep/sweep_adapter.h>
#include <vek/topology/topology.h>

#include "sweep/core/errors.h"
#include "sweep/core/topological_sweep_cx2.h"
#include "sweep/geometry/queries.h"

using namespace korvex::sweep;

namespace {

// The implementation, told that its next call comes through an adapter.
VekFrFTopologicalSweepCx2* Enter(VekFrFTopologicalSweep* sweep) {
  // The cast gives null for a null pointer as well as for a sweep of another class, so callers
  // test the result once for both.
  auto* implementation = dynamic_cast<VekFrFTopologicalSweepCx2*>(sweep);
  if (implementation) implementation->GetSweep().calls.SetCallOrigin(CallOrigin::Path::kAdapter);
  return implementation;
}

// Runs a setter on the sweep through Set, under the name given. The closures here and in the
// methods below capture by reference, so they are valid only until the adapter method returns and
// must not be kept for later.
template <class Setter>
void Forward(VekFrFTopologicalSweep* sweep, const char* name, Setter set) {
  if (VekFrFTopologicalSweepCx2* implementation = Enter(sweep))
    implementation->Set(name, [&] { set(implementation->GetSweep()); });
}

// Returns 0 and writes the answer when the query finds one. Otherwise it returns 1 and leaves the
// answer untouched, so a caller that needs a defined value on failure has to set it beforehand.
// The arguments in the list go to Query beside the id, while the closure carries its own use of
// them.
template <class T, class Query>
int Ask(VekFrFTopologicalSweep* sweep, EventId id, std::initializer_list<double> arguments, T& answer, Query query) {
  VekFrFTopologicalSweepCx2* implementation = Enter(sweep);
  if (!implementation) return 1;
  Sweep& asked = implementation->GetSweep();
  // The Queries object is built inside the closure, so it exists only if Query really calls it.
  const std::optional<T> found = asked.calls.Query(id, arguments, [&] { return query(Queries(asked)); });
  if (found) answer = *found;
  return found ? 0 : 1;
}

// The thicknesses are required and a null array is an input error, but the domains are optional
// and a null list leaves them empty. Both thicknesses and the list's entries are copied, so the
// caller's array and list need not outlive the call.
VekSweepThinSolid MakeThinSolid(bool neutral_fiber, const double thicknesses[2], const VekListPtrVekDomain* domains) {
  if (!thicknesses) VekThrowInput(VekKorvexInputError::kNullInput, {"SetThinSolidMode", "double"});
  VekSweepThinSolid thin = {neutral_fiber, {thicknesses[0], thicknesses[1]}, {}};
  if (domains) thin.neutral_fiber_domains.assign(domains->begin(), domains->end());
  return thin;
}

}  // namespace

// Uses the bare cast rather than Enter, since fetching the adapter is not yet a call through it
// and must leave the call origin alone.
VekFrFTopologicalSweepR12Adapter* GetTopologicalSweepR12Adapter(VekFrFTopologicalSweep* sweep) {
  auto* implementation = dynamic_cast<VekFrFTopologicalSweepCx2*>(sweep);
  return implementation ? &implementation->GetTopologicalSweepR12Adapter() : nullptr;
}

VekFrFTopologicalSweepR12Adapter* VekGetTopologicalSweepR12Adapter(VekFrFTopologicalSweep* sweep) {
  return GetTopologicalSweepR12Adapter(sweep);
}

void VekFrFTopologicalSweepR12Adapter::ForceVariableViewingDirMode() {
  // This writes the sweep's own options, so unlike the setters that use EditSolidOptions it
  // neither makes the inner sweep nor raises the count of its edits.
  Forward(sweep_, "ForceVariableViewingDirMode",
          [&](Sweep& sweep) { sweep.options.frame.forced_variable_viewing_direction = true; });
}

void VekFrFTopologicalSweepR12Adapter::ForceMultipleViewingDirMode() {
  Forward(sweep_, "ForceMultipleViewingDirMode",
          [&](Sweep& sweep) { sweep.options.frame.forced_multiple_viewing_directions = true; });
}

int VekFrFTopologicalSweepR12Adapter::ComputePointFromSweepingRatio(double ratio, VekMathPoint& point) {
  return Ask(sweep_, EventId::kComputePointFromSweepingRatio, {ratio}, point,
             [&](Queries queries) { return queries.ComputePointFromSweepingRatio(ratio); });
}

int VekFrFTopologicalSweepR12Adapter::ComputeSweepingRatioFromPoint(const VekMathPoint& point, double& ratio) {
  // Ask leaves the answer alone on failure, so this line makes a failed query give 0.
  // ComputePointFromSweepingRatio has no such line and leaves the caller's point as it was.
  ratio = 0;
  return Ask(sweep_, EventId::kComputeSweepingRatioFromPoint, {point.x, point.y, point.z}, ratio,
             [&](Queries queries) { return queries.ComputeSweepingRatioFromPoint(point); });
}

void VekFrFTopologicalSweepR12Adapter::SetExtrudeLimit(VekSweepLimitId id, VekSweepLimitType type, bool axis_reverted,
                                                       double offset, VekGeometry* limit, VekBody* propagation_body,
                                                       VekSweepPropagation propagation, bool offset_is_thickness) {
  Forward(sweep_, "SetExtrudeLimit", [&](Sweep& sweep) {
    const auto index = static_cast<std::size_t>(id);
    auto& limits = sweep.EditSolidOptions().limits;
    // The cast to an unsigned index turns a negative id into a huge number, so this one comparison
    // rejects ids on both sides of the range.
    if (index >= limits.size()) ThrowInternalError(VekText("a sweep has no limit ", id));
    // The values follow the order of the members, not of the parameters: offset_is_thickness comes
    // right after the offset. The whole entry is replaced, so a second call for the same limit
    // keeps nothing of the first.
    limits[index] = {type, axis_reverted, offset, offset_is_thickness, limit, propagation_body, propagation};
  });
}

void VekFrFTopologicalSweepR12Adapter::SetThinSolidMode(bool on, bool neutral_fiber, const double thicknesses[2],
                                                        const VekListPtrVekDomain* domains) {
  Forward(sweep_, "SetThinSolidMode", [&](Sweep& sweep) {
    // Switching the mode off drops the earlier thicknesses and domains, and does not read the
    // arguments, which may then be null. When it is on, the right side is evaluated first, so null
    // thicknesses throw before the edit is counted.
    sweep.EditSolidOptions().thin_solid =
        on ? std::optional(MakeThinSolid(neutral_fiber, thicknesses, domains)) : std::nullopt;
  });
}

void VekFrFTopologicalSweepR12Adapter::SetTrim(VekBody* trim) {
  Forward(sweep_, "SetTrim", [&](Sweep& sweep) { sweep.EditSolidOptions().trim = trim; });
}

void VekFrFTopologicalSweepR12Adapter::SetOperation(VekTopBooleanType operation) {
  Forward(sweep_, "SetOperation", [&](Sweep& sweep) { sweep.EditSolidOptions().operation = operation; });
}

void VekFrFTopologicalSweepR12Adapter::SetProfileClosure() {
  // The call takes no value and can only turn the option on; a repeat changes nothing but the
  // count of edits.
  Forward(sweep_, "SetProfileClosure", [&](Sweep& sweep) { sweep.EditSolidOptions().profile_closure = true; });
}

void VekFrFTopologicalSweepR12Adapter::SetRefPlane(const VekMathPlane& plane) {
  Forward(sweep_, "SetRefPlane", [&](Sweep& sweep) { sweep.EditSolidOptions().ref_plane = plane; });
}

void VekFrFTopologicalSweepR12Adapter::UnsetCheckTopoTwist(bool) {
  // The argument is unnamed and has no effect: true and false alike turn the check off.
  Forward(sweep_, "UnsetCheckTopoTwist", [&](Sweep& sweep) { sweep.EditSolidOptions().check_topo_twist = false; });
}

void VekFrFTopologicalSweepR12Adapter::SetBooleanRelimitationMode(short mode, short automatic_direction_inversion) {
  Forward(sweep_, "SetBooleanRelimitationMode", [&](Sweep& sweep) {
    // Only the first access goes through EditSolidOptions, so that one call of the adapter counts
    // as one edit although it sets two options. The inversion is on for a value other than 0, so
    // -1 turns it on as well.
    sweep.EditSolidOptions().relimitation_mode = mode;
    sweep.GetSolidOptions().automatic_direction_inversion = automatic_direction_inversion != 0;
  });
}

void VekFrFTopologicalSweepR12Adapter::SetVirtualBoolean() {
  Forward(sweep_, "SetVirtualBoolean", [&](Sweep& sweep) { sweep.EditSolidOptions().virtual_boolean = true; });
}

void VekFrFTopologicalSweepR12Adapter::SetBothResult() {
  Forward(sweep_, "SetBothResult", [&](Sweep& sweep) { sweep.EditSolidOptions().both_results = true; });
}

void VekFrFTopologicalSweepR12Adapter::SetReversePolarity(bool on) {
  Forward(sweep_, "SetReversePolarity", [&](Sweep& sweep) { sweep.EditSolidOptions().reverse_polarity = on; });
}

void VekFrFTopologicalSweepR12Adapter::SetBooleanTwistReduction(bool on, bool local) {
  Forward(sweep_, "SetBooleanTwistReduction", [&](Sweep& sweep) {
    // The local reduction is a step of the run driver and the other one an option of the inner
    // sweep. With (true, false) the local one is cleared and twist_reduction becomes true; with
    // local set, twist_reduction keeps its value and `on` is not read.
    sweep.options.twist.local_boolean_reduction = local;
    if (!local) sweep.EditSolidOptions().twist_reduction = on;
  });
}

void VekFrFTopologicalSweepR12Adapter::SetOldShapeRequested() {
  Forward(sweep_, "SetOldShapeRequested", [&](Sweep& sweep) { sweep.EditSolidOptions().old_shape = true; });
}

void VekFrFTopologicalSweepR12Adapter::SetRelimJournalMode(short mode) {
  Forward(sweep_, "SetRelimJournalMode", [&](Sweep& sweep) {
    if (mode > 1) VekNoxnull();
    sweep.EditSolidOptions().relim_journal_mode = mode;
  });
}

void VekFrFTopologicalSweepR12Adapter::SetFreezeMode(VekBodyFreezeMode mode) {
  Forward(sweep_, "SetFreezeMode", [&](Sweep& sweep) {
    // The freeze mode is stored by the owner and not in the solid options, so the count is raised
    // by hand. Without this, IsThereSweep2Data could still answer false after the call.
    ++sweep.inner_option_count;
    sweep.owner.SetFreezeMode(mode);
  });
}

void VekFrFTopologicalSweepR12Adapter::SetUntwistMode(int mode, double recoil, int recoil_subintervals) {
  Forward(sweep_, "SetUntwistMode", [&](Sweep& sweep) {
    // The recoil values go to the same option setter that the adapter's SetRecoilParameters uses,
    // but here both changes are made within one Set and under one name.
    sweep.options.SetUntwistMode(mode);
    sweep.options.SetRecoilParameters(recoil, recoil_subintervals);
  });
}

void VekFrFTopologicalSweepR12Adapter::SetNoxLevelForImplicitSpine(short level) {
  Forward(sweep_, "SetNoxLevelForImplicitSpine", [&](Sweep& sweep) { sweep.options.implicit_spine_level = level; });
}

void VekFrFTopologicalSweepR12Adapter::SetGeneralizedGuideContinuityCondition(int guide, VekGeometry* support,
                                                                              VekLaw* angle, int continuity) {
  Forward(sweep_, "SetGeneralizedGuideContinuityCondition", [&](Sweep& sweep) {
    // This goes to the inputs and not to the options, because it belongs to one of the guides that
    // the inputs hold.
    sweep.inputs.SetGeneralizedGuideContinuityCondition(guide, support, angle, continuity);
  });
}

void VekFrFTopologicalSweepR12Adapter::AddSimuNonC2Parameters(int count, const double* ratios) {
  Forward(sweep_, "AddSimuNonC2Parameters", [&](Sweep& sweep) { sweep.options.AddSimuNonC2Parameters(count, ratios); });
}

void VekFrFTopologicalSweepR12Adapter::SetNoCombDeformationOnC0Vertex() {
  Forward(sweep_, "SetNoCombDeformationOnC0Vertex",
          [&](Sweep& sweep) { sweep.options.no_comb_deformation_on_c0_vertex = true; });
}

void VekFrFTopologicalSweepR12Adapter::SetMinimumMeshTolerance(double tolerance) {
  Forward(sweep_, "SetMinimumMeshTolerance", [&](Sweep& sweep) { sweep.options.minimum_mesh_tolerance = tolerance; });
}

void VekFrFTopologicalSweepR12Adapter::SetNoSpineBlend(int on) {
  // A value other than 0 makes the run name its result BlendNoSpine instead of BlendSpine, as long
  // as the develop option is 0.
  Forward(sweep_, "SetNoSpineBlend", [&](Sweep& sweep) { sweep.options.blend.no_spine = on; });
}

void VekFrFTopologicalSweepR12Adapter::SetBlendBorderMode(int side, int start_mode, int end_mode) {
  Forward(sweep_, "SetBlendBorderMode",
          [&](Sweep& sweep) { sweep.options.SetBlendBorderMode(side, start_mode, end_mode); });
}

void VekFrFTopologicalSweepR12Adapter::SetBlendDevelopOption(int mode, double clearance, int relimitation,
                                                             const int* relimitation_modes,
                                                             const int* relimiting_guides) {
  Forward(sweep_, "SetBlendDevelopOption", [&](Sweep& sweep) {
    sweep.options.SetBlendDevelopOption(mode, clearance, relimitation, relimitation_modes, relimiting_guides);
  });
}

void VekFrFTopologicalSweepR12Adapter::SetNonManifoldUnspecProto(int on) {
  Forward(sweep_, "SetNonManifoldUnspecProto", [&](Sweep& sweep) { sweep.options.SetNonManifoldUnspecProto(on != 0); });
}

// Fills three collections and returns nothing, so it cannot go through Ask and repeats its steps:
// enter, give up without an implementation, then query. In that early exit the collections stay as
// the caller passed them.
void VekFrFTopologicalSweepR12Adapter::GetFilledAreas(VekRawColldouble& starts, VekRawColldouble& ends,
                                                      VekRawCollint& results) {
  VekFrFTopologicalSweepCx2* implementation = Enter(sweep_);
  if (!implementation) return;
  Sweep& asked = implementation->GetSweep();
  asked.calls.Query(EventId::kGetFilledAreas, {}, [&] { Queries(asked).GetFilledAreas(starts, ends, results); });
}

void VekFrFTopologicalSweepR12Adapter::SetFillTwistProto(int mode, int default_option) {
  Forward(sweep_, "SetFillTwistProto", [&](Sweep& sweep) { sweep.options.SetFillTwist(mode, default_option); });
}

void VekFrFTopologicalSweepR12Adapter::ForceGenericNamingPourLesNULs(int mode) {
  Forward(sweep_, "ForceGenericNamingPourLesNULs", [&](Sweep& sweep) { sweep.options.report.generic_naming = mode; });
}

void VekFrFTopologicalSweepR12Adapter::SetAdvancedClosureModeWithSurfaces() {
  // Both flags are needed: the run driver looks at closure when it decides whether to close the
  // swept body, so closure_with_surfaces by itself would not make it do so.
  Forward(sweep_, "SetAdvancedClosureModeWithSurfaces",
          [&](Sweep& sweep) { sweep.options.closure = sweep.options.closure_with_surfaces = true; });
}

void VekFrFTopologicalSweepR12Adapter::SetRecoilParameters(double distance, int subintervals) {
  Forward(sweep_, "SetRecoilParameters",
          [&](Sweep& sweep) { sweep.options.SetRecoilParameters(distance, subintervals); });
}

void VekFrFTopologicalSweepR12Adapter::SetPseudoUntwistModeForC0VerticesInError(int use_recoil_lengths) {
  Forward(sweep_, "SetPseudoUntwistModeForC0VerticesInError",
          [&](Sweep& sweep) { sweep.options.SetPseudoUntwistModeForC0VerticesInError(use_recoil_lengths != 0); });
}

void VekFrFTopologicalSweepR12Adapter::SetRidgeOption() {
  Forward(sweep_, "SetRidgeOption", [&](Sweep& sweep) { sweep.options.ridge = true; });
}

void VekFrFTopologicalSweepR12Adapter::SetScalingLaw(VekLaw* law) {
  // The single law is passed as a range of one that points at this method's own parameter, so the
  // range is gone once the method returns. A null law still gives a range of one, holding null,
  // and not an empty one.
  Forward(sweep_, "SetScalingLaw", [&](Sweep& sweep) { sweep.inputs.LawsRedefinition(LawType::kScaling, {&law, 1}); });
}

void VekFrFTopologicalSweepR12Adapter::SetRadiusLaws(VekLaw** laws, int count) {
  Forward(sweep_, "SetRadiusLaws", [&](Sweep& sweep) {
    // A null array or a count of zero or less gives an empty range. The test of the count comes
    // before the cast, since -1 would otherwise become a huge size; an array with a count of 3
    // gives three laws.
    sweep.inputs.LawsRedefinition(LawType::kRadius, {laws, laws && count > 0 ? static_cast<std::size_t>(count) : 0});
  });
}

void VekFrFTopologicalSweepR12Adapter::SetRoadWidthOption() {
  Forward(sweep_, "SetRoadWidthOption", [&](Sweep& sweep) { sweep.options.road_width = true; });
}
