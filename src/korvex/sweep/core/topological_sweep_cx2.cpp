/*
 * Passes the calls of a topological sweep's interface on to the sweep object held in sweep_: its
 * options, its inputs, its queries and its run. Calls that change the definition go through Set,
 * which drops computed data before the change, so a setter called after a run or a query discards
 * what that one computed. Questions about the result go through calls_.Query with an event id and
 * their arguments, or through plain calls_.Call. RunOperator either replays recorded events or
 * stores a run event and computes, and while it does so a flag in sweep_ marks the local top data
 * as active, which GetJournal consults.
 */
#include "sweep/core/topological_sweep_cx2.h"

#include <korvex/services/korvex_factory.h>
#include <vek/base/output.h>
#include <vek/base/scope_exit.h>
#include <vek/freeform/extrusion/sweep2.h>
#include <vek/geometry/laws/composite_law.h>
#include <vek/topology/journal/check_journal.h>

#include <algorithm>

#include "sweep/core/operator_id.h"
#include "sweep/core/run_data.h"
#include "sweep/core/run_driver.h"
#include "sweep/core/settings_dump.h"
#include "sweep/geometry/queries.h"
#include "sweep/replay/event_replay.h"
#include "sweep/replay/record_stream.h"
#include "sweep/replay/validation.h"

using namespace korvex::sweep;

namespace {

// Turns a pointer and a count into a span that can be looped over without further checks. A null
// array or a count of zero or less gives an empty span: three laws with count 3 give size 3, while
// count -1 gives size 0 instead of wrapping to a huge std::size_t.
template <class Law>
std::span<Law* const> AsSpan(Law** laws, int count) {
  return {laws, laws && count > 0 ? static_cast<std::size_t>(count) : 0};
}

// Writes an axis into the caller's pointer. A null pointer gets a new VekMathAxis, which is then
// the caller's to delete; a pointer that is already set has its object overwritten in place, so an
// axis can be reused from call to call.
void Fill(VekMathAxis*& target, const VekMathAxis& axis) {
  if (!target) target = new VekMathAxis;
  *target = axis;
}

/// The name under which the construction is logged, after the kind of constructor that the factories call.
const char* ConstructionName(VekFrFTopologicalSweepType type, const VekListPtrVekGeometry& profiles) {
  switch (type) {
    case kVekSweepStandard:
      // Only a standard sweep looks at the number of profiles: one gives "unspec", while none, two
      // or more give "multi", the same name that an unlisted type gets below.
      return profiles.Size() == 1 ? "VekFrFTopologicalSweepCx2 unspec" : "VekFrFTopologicalSweepCx2 multi";
    case kVekSweepSegment:
      return "VekFrFTopologicalSweepCx2 segment";
    case kVekSweepCircle:
      return "VekFrFTopologicalSweepCx2 circle";
    case kVekSweepConic:
      return "VekFrFTopologicalSweepCx2 conic";
    case kVekSweepInterpolation:
      return "VekFrFTopologicalSweepCx2 interpolation";
    case kVekSweepBlend:
      return "VekFrFTopologicalSweepCx2 blend";
    default:
      return "VekFrFTopologicalSweepCx2 multi";
  }
}

}  // namespace

// The base is built first, then sweep_, which receives *this while this object is still under
// construction and so must not rely on it being complete. Logging waits for the body because
// calls_ refers into sweep_.
VekFrFTopologicalSweepCx2::VekFrFTopologicalSweepCx2(VekGeoFactory& factory, const VekTopData& top_data,
                                                     VekFrFTopologicalSweepType type,
                                                     const VekListPtrVekGeometry& guides,
                                                     const VekListPtrVekGeometry& profiles)
    : VekFrFTopologicalSweep(factory, top_data), sweep_(*this, type, guides, profiles) {
  calls_.Constructed(ConstructionName(type, profiles));
}

// The body of a destructor runs before members and base are destroyed, so both sweep_ and the
// operator's result can still be read here.
VekFrFTopologicalSweepCx2::~VekFrFTopologicalSweepCx2() {
  sweep_.saves.SaveWorkingBodies(DebugSaves::Moment::kDestruction, PeekResult());
}

int VekFrFTopologicalSweepCx2::Run() {
  // The lambda's value is returned through Call, so the caller gets the status of
  // VekTopOperator::Run unchanged. Bodies are saved after the run, when the result is there; if
  // the run throws, this save is skipped and the one in the destructor remains.
  return calls_.Call("Run", [&] {
    const int status = VekTopOperator::Run();
    sweep_.saves.SaveWorkingBodies(DebugSaves::Moment::kRun, PeekResult());
    return status;
  });
}

// Defined on the base class, so the decision reaches the concrete sweep through the virtual
// RefusesJournalAccess. A refusal writes a message and returns null, so callers must be ready for
// a null journal when the switch is on.
VekNoxJournalList* VekFrFTopologicalSweep::GetJournal() const {
  if (RefusesJournalAccess()) {
    VekNoxOutput::GetOut() << "VekFrFTopologicalSweepCx2::GetJournal() Invalid global journal access while local "
                              "topdata active\n";
    VekNoxnull();
    return nullptr;
  }
  return VekTopOperator::GetJournal();
}

bool VekFrFTopologicalSweepCx2::RefusesJournalAccess() const {
  // Both conditions are needed: without the debug switch the journal stays reachable during a run,
  // and with it the journal is still reachable before and after one.
  return sweep_.env.control_top_data_access && sweep_.local_top_data_active;
}

int VekFrFTopologicalSweepCx2::RunOperator() {
  // Returns success without calling SetResult, so a status of 0 does not by itself mean that this
  // run produced a body.
  if (calls_.IsDummyRunInProgress() || sweep_.env.no_run) return 0;
  // The run reports to a journal of its own, nested in the caller's.
  sweep_.local_top_data_active = true;
  // Resets the flag on every way out, the replay's early return and an exception included.
  // Otherwise one failed run would leave the flag set, and GetJournal would go on refusing under
  // the debug switch.
  const VekScopeExit done([&] { sweep_.local_top_data_active = false; });
  // A replay gets its result from the recorded events and returns before StoreEvent, so replaying
  // does not add another run event.
  if (sweep_.recorder.ReplaysEvents()) {
    SetResult(RunEventsToExecute(sweep_));
    return 0;
  }
  // Stored before the computation starts, so the event is already there if RunRun throws.
  sweep_.recorder.StoreEvent(EventId::kRun);
  SetResult(RunRun(sweep_));
  return 0;
}

void VekFrFTopologicalSweepCx2::Dump(VekNoxOutput& output) {
  calls_.Call("Dump", [&] { DumpInternal(sweep_, output); });
}

// Both arguments are outputs: whatever the caller had in them is overwritten with the level and
// the record version.
VekRef<VekExtNoxReplay> VekFrFTopologicalSweepCx2::IsRecordable(short& level, short& version) {
  level = 2;
  version = kRecordVersion;
  return VekMakeRef<VekKorvexFactory>();
}

void VekFrFTopologicalSweepCx2::RequireDefinitionOfInputAndOutputObjects() {
  sweep_.recorder.RequireDefinitionOfInputAndOutputObjects();
}

void VekFrFTopologicalSweepCx2::WriteInput(VekNoxStream& stream) {
  calls_.Call("WriteInput", [&] {
    // The base operator's input comes first in the stream and the sweep's own record after it. A
    // reader has to take them in this order, so swapping the two lines changes the format.
    VekTopOperator::WriteInput(stream);
    WriteRecord(stream, MakeRecord(sweep_));
  });
}

bool VekFrFTopologicalSweepCx2::ValidateTopOutput(VekTopCheckJournal* check, VekNoxOutput& output) {
  // Saved before the comparison, so both bodies are available even if the comparison fails or
  // throws. Only this step is skipped for a null check; the base class is still called with it.
  if (check) SaveRecordedResult(sweep_, check->GetOutputBody(), PeekResult());
  const bool is_equal = VekTopOperator::ValidateTopOutput(check, output);
  // The process state stands on the left of && on purpose: it is validated, and can report to
  // output, even when the bodies already differ. With is_equal first, a difference would
  // short-circuit it.
  return ValidateProcessState(sweep_.env, output) && is_equal;
}

// Hands out the address of what ChooseOperatorId returns, so that must be a reference to a string
// that outlives this call.
const VekString* VekFrFTopologicalSweepCx2::GetOperatorId() const { return &ChooseOperatorId(sweep_); }

void VekFrFTopologicalSweepCx2::SetSoftwareConfiguration(VekSoftwareConfiguration* configuration) {
  Set("SetSoftwareConfiguration", [&] { VekTopOperator::SetSoftwareConfiguration(configuration); });
}

void VekFrFTopologicalSweepCx2::SetTopData(const VekTopData& top_data) {
  // Set clears first, so the data computed under the old top data are dropped while those top data
  // are still in place.
  Set("SetTopData", [&] { VekTopOperator::SetTopData(top_data); });
}

void VekFrFTopologicalSweepCx2::SetUpgradedDefaultSettings(int level) {
  Set("SetUpgradedDefaultSettings", [&] { options_.SetUpgradedDefaultSettings(level); });
}

void VekFrFTopologicalSweepCx2::SetDowngradeSetting(int setting) {
  Set("SetDowngradeSetting", [&] { options_.SetDowngradeSetting(setting); });
}

// Shares the other getter's path, so this call too is named "GetSweep2Operator" and marks the
// inner sweep as given out.
VekSweep* VekFrFTopologicalSweepCx2::GetSweepOperator() { return GetSweep2Operator(); }

VekSweep2* VekFrFTopologicalSweepCx2::GetSweep2Operator() {
  return calls_.Call("GetSweep2Operator", [&] {
    // Noted before the inner sweep is fetched, so the mark stays even if fetching it throws.
    // GetSweepChecker does it the other way round and marks the checker only once it has been
    // obtained.
    sweep_.inner_sweep_given_out = true;
    return &sweep_.GetInnerSweep();
  });
}

VekFrFSweepChecker* VekFrFTopologicalSweepCx2::GetSweepChecker() {
  return calls_.Call("GetSweepChecker", [&] {
    VekFrFSweepChecker* checker = &sweep_.GetRunData().geometry.GetSweepChecker();
    sweep_.sweep_checker_given_out = true;
    return checker;
  });
}

void VekFrFTopologicalSweepCx2::SweepDataAccess(int key, int** data) {
  calls_.MarkUndocumented();
  Set("SweepDataAccess", [&] {
    // Only key 0 has an effect, and it needs both pointer levels to be non-null. The value is read
    // during the call and narrowed to short. Any other key changes no option, but the computed
    // data have been dropped all the same, because Set clears before this test.
    if (key == 0 && data && *data) options_.implicit_spine_level = static_cast<short>(**data);
  });
}

void VekFrFTopologicalSweepCx2::SetSpine(VekBody* spine, int implicit) {
  // Only the value 1 means implicit; 0, 2 or -1 all give false. Most on/off arguments in this
  // class instead take any non-zero value as on.
  Set("SetSpine", [&] { inputs_.SetSpine(spine, implicit == 1); });
}

VekBody* VekFrFTopologicalSweepCx2::GetSpine() {
  // The spine comes from the run data, not from inputs_, and passes through Lend before it leaves
  // as a raw pointer.
  return calls_.Call("GetSpine", [&] { return sweep_.Lend(sweep_.GetRunData().spine.GetSpine()); });
}

void VekFrFTopologicalSweepCx2::SetMovingFrameParms(int type, const VekMathDirection* viewing_direction,
                                                    const VekMathDirection* direction) {
  Set("SetMovingFrameParms", [&] { options_.SetMovingFrameParms(type, viewing_direction, direction); });
}

void VekFrFTopologicalSweepCx2::ForceVariableViewingDirMode() {
  Set("ForceVariableViewingDirMode", [&] { options_.frame.forced_variable_viewing_direction = true; });
}

void VekFrFTopologicalSweepCx2::SetDebugMode(int mode) {
  Set("SetDebugMode", [&] { options_.SetDebugMode(mode); });
}

void VekFrFTopologicalSweepCx2::SetBehaviourMode(int code) {
  calls_.Call("SetBehaviourMode", [&] {
    // Query codes leave the computed data alone, so they can be sent between a run and a getter
    // without losing the run. That is why this method uses Call with its own test instead of Set,
    // which would clear for every code. The code is passed to options_ in both cases.
    if (!Options::IsQueryBehaviour(code)) sweep_.PartialClear();
    options_.SetBehaviourMode(code);
  });
}

void VekFrFTopologicalSweepCx2::SetSimplification(unsigned char on) {
  // Kept in the solid options that sweep_ supplies, not in options_ like the neighbouring
  // switches.
  Set("SetSimplification", [&] { sweep_.GetSolidOptions().simplification = on != 0; });
}

void VekFrFTopologicalSweepCx2::SetPlanesDetection(unsigned char on) {
  Set("SetPlanesDetection", [&] { options_.detects_planes = on != 0; });
}

void VekFrFTopologicalSweepCx2::SetCanonicSurfacesDetection(unsigned char on) {
  Set("SetCanonicSurfacesDetection", [&] { options_.detects_canonic_surfaces = on != 0; });
}

int VekFrFTopologicalSweepCx2::GetBehaviourMode(int code) {
  return calls_.Call("GetBehaviourMode", [&] { return options_.GetBehaviourMode(code); });
}

void VekFrFTopologicalSweepCx2::SetProfilePositionType(int type) {
  Set("SetProfilePositionType", [&] { options_.profile.position_type = type; });
}

void VekFrFTopologicalSweepCx2::SetProfilePosition(const VekMathAxis* axis) {
  // Stores a copy of the axis, so the caller's object need not outlive the call. Null empties the
  // optional, which takes back a position given earlier.
  Set("SetProfilePosition", [&] { options_.profile.axis = axis ? std::optional(*axis) : std::nullopt; });
}

void VekFrFTopologicalSweepCx2::GetProfilePosition(VekMathAxis*& axis) {
  // GetProfilePosition is evaluated before Fill is entered, so a query that throws neither
  // allocates an axis nor changes the caller's.
  calls_.Query(EventId::kGetProfilePosition, {}, [&] { Fill(axis, Queries(sweep_).GetProfilePosition()); });
}

void VekFrFTopologicalSweepCx2::GetFrame(double ratio, VekMathAxis*& axis) {
  calls_.Query(EventId::kGetFrame, {ratio}, [&] { Fill(axis, Queries(sweep_).GetFrame(ratio)); });
}

void VekFrFTopologicalSweepCx2::SetReferenceElement(VekGeometry* element) {
  Set("SetReferenceElement", [&] { inputs_.SetReferenceElement(element); });
}

void VekFrFTopologicalSweepCx2::SetAngularLaw(VekLaw* law) {
  // A span of one that points at the parameter itself, so it is valid only until this method
  // returns. A null law is therefore passed on as one null entry, not as an empty list. The other
  // setters for a single law do the same.
  Set("SetAngularLaw", [&] { inputs_.LawsRedefinition(LawType::kAngle, {&law, 1}, options_.angles_in_degrees); });
}

void VekFrFTopologicalSweepCx2::SetAngularLaw(VekCompositeLaw* law) {
  Set("SetAngularLaw", [&] {
    inputs_.CompositeLawsRedefinition(LawType::kAngle, {&law, 1}, options_.angles_in_degrees);
  });
}

void VekFrFTopologicalSweepCx2::SetDiscontinuityTreatment(int mode) {
  Set("SetDiscontinuityTreatment", [&] { options_.discontinuity.Set(mode); });
}

void VekFrFTopologicalSweepCx2::SetCuspTreatment(int mode) {
  Set("SetCuspTreatment", [&] { options_.cusp.Set(mode); });
}

void VekFrFTopologicalSweepCx2::SetAnchorPoints(const VekMathPoint& first, const VekMathPoint& second) {
  Set("SetAnchorPoints", [&] { options_.profile.anchor_points = {first, second}; });
}

void VekFrFTopologicalSweepCx2::SetProfileScalingOption(int option) {
  Set("SetProfileScalingOption", [&] { options_.profile.scaling_option = option; });
}

void VekFrFTopologicalSweepCx2::SetLimitGuides(const VekListPtrVekGeometry* guides) {
  // Limit and middle guides share SetSteeringGuides and differ in the guide type; the flags come
  // from the operator's level at the time of this call. Functional guides go through
  // GuidesRedefinition, without flags.
  Set("SetLimitGuides", [&] { inputs_.SetSteeringGuides(GuideType::kLimit, guides, LevelFlags(GetLevel())); });
}

void VekFrFTopologicalSweepCx2::SetFunctionalGuides(const VekListPtrVekGeometry* guides) {
  Set("SetFunctionalGuides", [&] { inputs_.GuidesRedefinition(GuideType::kFunctional, guides); });
}

void VekFrFTopologicalSweepCx2::SetMiddleGuides(const VekListPtrVekGeometry* guides) {
  Set("SetMiddleGuides", [&] { inputs_.SetSteeringGuides(GuideType::kMiddle, guides, LevelFlags(GetLevel())); });
}

void VekFrFTopologicalSweepCx2::SetAngularLaws(VekLaw** laws, int count) {
  Set("SetAngularLaws",
      [&] { inputs_.LawsRedefinition(LawType::kAngle, AsSpan(laws, count), options_.angles_in_degrees); });
}

void VekFrFTopologicalSweepCx2::SetAngularLaws(VekCompositeLaw** laws, int count) {
  Set("SetAngularLaws",
      [&] { inputs_.CompositeLawsRedefinition(LawType::kAngle, AsSpan(laws, count), options_.angles_in_degrees); });
}

void VekFrFTopologicalSweepCx2::SetAngularLawsInDegree(VekLaw** laws, int count) {
  Set("SetAngularLawsInDegree",
      [&] { inputs_.LawsRedefinition(LawType::kAngle, AsSpan(laws, count), /*in_degrees=*/true); });
}

void VekFrFTopologicalSweepCx2::SetLengthLaws(VekLaw** laws, int count) {
  Set("SetLengthLaws", [&] { inputs_.LawsRedefinition(LawType::kLength, AsSpan(laws, count)); });
}

void VekFrFTopologicalSweepCx2::SetLengthLaws(VekCompositeLaw** laws, int count) {
  Set("SetLengthLaws", [&] { inputs_.CompositeLawsRedefinition(LawType::kLength, AsSpan(laws, count)); });
}

void VekFrFTopologicalSweepCx2::SetRadiusLaw(VekLaw* law) {
  Set("SetRadiusLaw", [&] { inputs_.LawsRedefinition(LawType::kRadius, {&law, 1}); });
}

void VekFrFTopologicalSweepCx2::SetRadiusLaw(VekCompositeLaw* law) {
  Set("SetRadiusLaw", [&] { inputs_.CompositeLawsRedefinition(LawType::kRadius, {&law, 1}); });
}

void VekFrFTopologicalSweepCx2::SetRhoLaw(VekLaw* law) {
  Set("SetRhoLaw", [&] { inputs_.LawsRedefinition(LawType::kRho, {&law, 1}); });
}

void VekFrFTopologicalSweepCx2::SetRhoLaw(VekCompositeLaw* law) {
  Set("SetRhoLaw", [&] { inputs_.CompositeLawsRedefinition(LawType::kRho, {&law, 1}); });
}

void VekFrFTopologicalSweepCx2::SetLimitGuideSlopeCondition(int limit_guide, VekGeometry* support, VekLaw* angle) {
  Set("SetLimitGuideSlopeCondition", [&] { inputs_.SetLimitGuideSlopeCondition(limit_guide, support, angle); });
}

void VekFrFTopologicalSweepCx2::SetLimitGuideSlopeCondition(int limit_guide, VekGeometry* support,
                                                            VekCompositeLaw* angle) {
  Set("SetLimitGuideSlopeCondition", [&] { inputs_.SetLimitGuideSlopeCondition(limit_guide, support, angle); });
}

void VekFrFTopologicalSweepCx2::SetSolutionChoice(int solution) {
  Set("SetSolutionChoice", [&] { options_.solution_choice = solution; });
}

void VekFrFTopologicalSweepCx2::SetLimitingElements(int count, VekGeometry** elements) {
  // Count and array are passed on as given. There is no AsSpan here, so a null array or a negative
  // count reaches inputs_ unfiltered.
  Set("SetLimitingElements", [&] { inputs_.SetLimitingElements(count, elements); });
}

void VekFrFTopologicalSweepCx2::SetConeOption() {
  // Takes no argument, so this call can turn the option on but not off again.
  Set("SetConeOption", [&] { options_.cone = true; });
}

void VekFrFTopologicalSweepCx2::SetAssemblyForDiagnosis(int flag) {
  Set("SetAssemblyForDiagnosis", [&] { sweep_.diagnostics.SetAssemblyForDiagnosis(flag != 0); });
}

void VekFrFTopologicalSweepCx2::SetProfileContinuityCondition(int profile, VekGeometry* support, int continuity) {
  Set("SetProfileContinuityCondition", [&] { inputs_.SetProfileContinuityCondition(profile, support, continuity); });
}

void VekFrFTopologicalSweepCx2::SetProfileAutomaticCouplingMode(int mode, unsigned char force_error,
                                                                unsigned char couple_first_vertices) {
  Set("SetProfileAutomaticCouplingMode",
      [&] { options_.SetProfileAutomaticCouplingMode(mode, force_error, couple_first_vertices); });
}

void VekFrFTopologicalSweepCx2::SetGuideContinuityCondition(int guide, VekGeometry* support, int continuity) {
  // Uses the generalized form with nullptr in the place for which this interface has no argument.
  Set("SetGuideContinuityCondition",
      [&] { inputs_.SetGeneralizedGuideContinuityCondition(guide, support, nullptr, continuity); });
}

void VekFrFTopologicalSweepCx2::SetProfileOrientation(int profile, int orientation) {
  Set("SetProfileOrientation", [&] { inputs_.SetProfileOrientation(profile, orientation); });
}

void VekFrFTopologicalSweepCx2::SetRelimitationMode(int mode) {
  Set("SetRelimitationMode", [&] { options_.relimitation = mode; });
}

void VekFrFTopologicalSweepCx2::SetSectionSolverEngine(VekSectionSolverEngine* engine) {
  // The engine is registered as not owned, so deleting it remains the caller's task.
  Set("SetSectionSolverEngine", [&] { inputs_.SetSectionSolverEnginePrivate(engine, /*owned=*/false); });
}

void VekFrFTopologicalSweepCx2::GetDeviation(int scope, int index, int kinds, double deviations[5],
                                             VekGeometry* geometries[10]) {
  // Filled before the query so that entries it does not set read as -1.0 or null, also when it
  // throws. The sizes 5 and 10 in the signature are not enforced by the language: the caller must
  // supply arrays at least that long.
  std::fill_n(deviations, 5, -1.0);
  std::fill_n(geometries, 10, nullptr);
  calls_.MarkUndocumented();
  calls_.Call("GetDeviation", [&] { Queries(sweep_).GetDeviation(scope, index, kinds, deviations, geometries); });
}

void VekFrFTopologicalSweepCx2::SetCouplingGuides(const VekListPtrVekGeometry* guides) {
  Set("SetCouplingGuides", [&] { inputs_.SetCouplingGuides(guides); });
}

void VekFrFTopologicalSweepCx2::GetNonCoupledSectionVertices(VekListPtrVekVertex* vertices, VekRawCollint* first,
                                                             VekRawCollint* second, VekRawCollint* third,
                                                             VekRawCollint* fourth) {
  calls_.Call("GetNonCoupledSectionVertices", [&] {
    // The four lists travel as one group in the order of the parameters, so their position is all
    // that tells them apart.
    Queries(sweep_).GetNonCoupledSectionVertices(vertices, {first, second, third, fourth});
  });
}

void VekFrFTopologicalSweepCx2::ChooseOriginGuide(VekBody* guide, VekGeometry* reference_element) {
  Set("ChooseOriginGuide", [&] { inputs_.ChooseOriginGuide(guide, reference_element); });
}

void VekFrFTopologicalSweepCx2::GetProfileArea(double ratio, double& area, double& derivative) {
  calls_.Query(EventId::kGetProfileArea, {ratio},
               [&] { std::tie(area, derivative) = Queries(sweep_).GetProfileArea(ratio); });
}

void VekFrFTopologicalSweepCx2::SetAreaLaw(VekLaw* law) {
  Set("SetAreaLaw", [&] { inputs_.LawsRedefinition(LawType::kArea, {&law, 1}); });
}

void VekFrFTopologicalSweepCx2::SetAreaLaw(VekCompositeLaw* law) {
  Set("SetAreaLaw", [&] { inputs_.CompositeLawsRedefinition(LawType::kArea, {&law, 1}); });
}

double VekFrFTopologicalSweepCx2::GetProfileParameter(int index) {
  // Query arguments are doubles, so the index is converted for the event, 3 becoming 3.0, while
  // the query itself still gets the int.
  return calls_.Query(EventId::kGetProfileParameter, {static_cast<double>(index)},
                      [&] { return Queries(sweep_).GetProfileParameter(index); });
}

VekListPtrVekCurve* VekFrFTopologicalSweepCx2::GetAllProfiles(double ratio) {
  return calls_.Query(EventId::kGetAllProfiles, {ratio},
                      [&] { return new VekListPtrVekCurve(Queries(sweep_).GetAllProfiles(ratio)); });
}

void VekFrFTopologicalSweepCx2::SetClosureMode() {
  // Sets two options at once; code that looks at just one of them still sees closure requested.
  Set("SetClosureMode", [&] { options_.closure = options_.closure_with_surfaces = true; });
}

void VekFrFTopologicalSweepCx2::ForceReportLevel(int level) {
  Set("ForceReportLevel", [&] { options_.report.forced_level = level; });
}

void VekFrFTopologicalSweepCx2::SetOldJournal(int on) {
  Set("SetOldJournal", [&] { options_.report.old_journal = on != 0; });
}

int VekFrFTopologicalSweepCx2::ValidateCaseNumber(int solution) {
  // The explicit return type makes Call return an int whatever type the query itself has.
  return calls_.Call("ValidateCaseNumber", [&]() -> int { return Queries(sweep_).ValidateCaseNumber(solution); });
}

void VekFrFTopologicalSweepCx2::SetAreasToEliminate(const VekListPtrVekVertex& starts,
                                                    const VekListPtrVekVertex& ends) {
  Set("SetAreasToEliminate", [&] { inputs_.SetAreasToEliminate(starts, ends); });
}

void VekFrFTopologicalSweepCx2::SetUntwistMode(int mode, double recoil) {
  Set("SetUntwistMode", [&] {
    // Both settings change under a single Set, so the computed data are cleared once and no other
    // call comes between mode and recoil. The second recoil parameter is fixed at 0 because the
    // caller has no argument for it.
    options_.SetUntwistMode(mode);
    options_.SetRecoilParameters(recoil, 0);
  });
}

void VekFrFTopologicalSweepCx2::GetTwistedAreas(VekRawColldouble& starts, VekRawColldouble& ends) {
  calls_.Query(EventId::kGetTwistedAreas, {}, [&] { Queries(sweep_).GetTwistedAreas(starts, ends); });
}

void VekFrFTopologicalSweepCx2::SetWrapDetection(int on) {
  // How the value of on is read is left to options_, whereas the twist switch below is reduced to
  // a flag right here.
  Set("SetWrapDetection", [&] { options_.SetWrapDetection(on); });
}

void VekFrFTopologicalSweepCx2::SetTwistDetection(int on) {
  Set("SetTwistDetection", [&] { options_.twist.detection = on != 0; });
}

void VekFrFTopologicalSweepCx2::SetPseudoUntwistModeForC0VerticesInError() {
  Set("SetPseudoUntwistModeForC0VerticesInError", [&] { options_.SetPseudoUntwistModeForC0VerticesInError(false); });
}

void VekFrFTopologicalSweepCx2::SetFillTwist(int mode, int default_option) {
  Set("SetFillTwist", [&] { options_.SetFillTwist(mode, default_option); });
}

VekFrFMovingFrame* VekFrFTopologicalSweepCx2::GetMovingFrame() {
  // Lend runs inside the same expression as the query, so the reference whose pointer it takes is
  // still alive. Getting the raw pointer first and lending it in a later statement could leave it
  // dangling.
  return calls_.Query(EventId::kGetMovingFrame, {},
                      [&] { return sweep_.Lend(Queries(sweep_).GetMovingFrame().Get()); });
}

void VekFrFTopologicalSweepCx2::SetSmoothOption(int option) {
  Set("SetSmoothOption", [&] { options_.frame.smooth_option = option; });
}

void VekFrFTopologicalSweepCx2::SetSmoothAngleThreshold(double angle) {
  Set("SetSmoothAngleThreshold", [&] { options_.frame.smooth_angle = angle; });
}

void VekFrFTopologicalSweepCx2::SetCleanGuidesOption(int clean, const double* max_deformation,
                                                     const double* small_curves_max_length,
                                                     const double* curvature_threshold) {
  Set("SetCleanGuidesOption", [&] {
    // Guides and profiles each have their own block of options filled by the same helper, so
    // cleaning one does not switch on cleaning the other. The three limits are passed as pointers,
    // which lets a caller leave one out with null.
    SetCleanOption(options_.clean_guides, clean != 0, max_deformation, small_curves_max_length, curvature_threshold);
  });
}

void VekFrFTopologicalSweepCx2::SetCleanProfilesOption(int clean, const double* max_deformation,
                                                       const double* small_curves_max_length,
                                                       const double* curvature_threshold) {
  Set("SetCleanProfilesOption", [&] {
    SetCleanOption(options_.clean_profiles, clean != 0, max_deformation, small_curves_max_length, curvature_threshold);
  });
}

void VekFrFTopologicalSweepCx2::SetApproximationTolerance(double tolerance) {
  Set("SetApproximationTolerance", [&] { options_.SetApproximationTolerance(tolerance); });
}

void VekFrFTopologicalSweepCx2::SetLayDownRequest(const double* tolerance) {
  Set("SetLayDownRequest", [&] { options_.SetLayDownRequest(tolerance); });
}

void VekFrFTopologicalSweepCx2::SetStepByStepReCall(void (*call_back)(void*), void* data) {
  // Uses Call and not Set, because a callback does not alter the definition and computed data stay
  // valid. Function and data are stored as plain pointers, so data must stay valid for as long as
  // the callback can be called.
  calls_.Call("SetStepByStepReCall", [&] {
    sweep_.step_call_back = call_back;
    sweep_.step_call_back_data = data;
  });
}
