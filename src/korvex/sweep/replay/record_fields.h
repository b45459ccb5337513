/*
 * Walks the fields of a Record in one fixed sequence and passes each to a visitor by reference, so
 * the same code can store a member or fill it. Visit calls the steps in stream order, and From
 * leaves out what the record's version does not have. Fields visited early decide whether later
 * ones are present, so the steps share state through the record and cannot be reordered. Helpers
 * handle counts, optional values and codes; the tests on codes and counts are compiled just for
 * visitors that read.
 */
#pragma once

#include <vek/base/stream.h>
#include <vek/geometry/laws/law.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <initializer_list>
#include <limits>
#include <utility>

#include "sweep/replay/record.h"

namespace korvex::sweep {

/// The layout of a recording: each field once, for the writer, the reader and the dump. `Fields` is a visitor like
/// korvex::services::TracedFields that can also visit the block of a solver.
template <class Fields>
class RecordLayout {
 public:
  /// `block_version` is the version of the solid options, which a loader is told and does not read.
  RecordLayout(Fields& fields, Record& record, short block_version)
      : fields_(fields), record_(record), block_version_(block_version) {}

  /// Everything after the version, in the order in which the versions added it.
  void Visit() {
    // The order of these calls is the format itself: swapping two would make a reader take the
    // fields of one step for those of the other.
    VisitWires();
    VisitFrame();
    VisitSections();
    VisitLoft();
    VisitClean();
    VisitTwist();
    VisitModes();
    VisitBlend();
    // The number of this slot was already visited in VisitModes, from version 17 on. That is why
    // the solid options are visited here directly and not through VisitAccess, which would take a
    // second number.
    if (From(23)) VisitSolidOptions(record_.accesses[0]);
    if (From(25)) fields_.Boolean("NonManifoldPrototype", options_.non_manifold_prototype);
    // The solver type comes from VisitModes, and kEngine is the one type that is followed by a
    // block.
    if (From(26) && record_.solver_type == Record::SolverType::kEngine) fields_.Solver(record_);
    // The four steps below are skipped then, so their members keep the values they had before the
    // visit.
    if (record_.ends_at_solver) return;
    VisitFill();
    VisitReport();
    VisitEvents();
    VisitLatest();
  }

 private:
  static constexpr const char* kAccess = "Access to internal sweep";

  // A record made by MakeRecord has version 45: From(45) holds and From(46) does not. A new field
  // needs a new version and a test of it here, or older recordings would be read out of step.
  bool From(short version) const { return record_.version >= version; }

  /// A code that was read must be one of its values; any other rejects the stream.
  void Check(const char* label, const auto& code, std::initializer_list<int> values) {
    // For a visitor that does not read, this branch is discarded and Refuse is not instantiated,
    // so such a visitor needs no GetStream.
    if constexpr (Fields::kReads) {
      if (std::ranges::find(values, static_cast<int>(code)) == values.end()) Refuse(label, code);
    }
  }
  // Both bounds are allowed: with 0 and 2, the codes 0, 1 and 2 pass and 3 is refused. This suits
  // codes without gaps; Check takes a list instead.
  void CheckRange(const char* label, const auto& code, int low, int high) {
    if constexpr (Fields::kReads) {
      if (static_cast<int>(code) < low || static_cast<int>(code) > high) Refuse(label, code);
    }
  }
  // The attribute is a promise that Reject does not return. Callers rely on it, since they go on
  // as if the code were valid.
  [[noreturn]] void Refuse(const char* label, const auto& code) {
    fields_.GetStream().Reject(VekText("the code ", static_cast<int>(code), " of ", label, " is none of its values"));
  }

  // The check follows the visit at once, so a code that was read is tested before later fields
  // depend on it. CodeLong does the same for a field that is stored as a long.
  void CodeShort(const char* label, auto& code, int low, int high) {
    fields_.Short(label, code);
    CheckRange(label, code, low, high);
  }
  void CodeLong(const char* label, auto& code, int low, int high) {
    fields_.Long(label, code);
    CheckRange(label, code, low, high);
  }

  template <class T>
  void Resize(std::vector<T>& items, int count, const char* label) {
    if constexpr (Fields::kReads) {
      // The count comes from the stream and is checked before the resize, where a negative int
      // would turn into an enormous size.
      fields_.GetStream().CheckCount(count, label);
      items.resize(count);
    }
  }

  // Visits the count and returns the list at its final length, so that a range-for over the call
  // visits the count once and then the elements. With three guides a writer passes 3 and the three
  // items; a reader starts with an empty list, receives 3, resizes and fills the new items in
  // place.
  template <class T>
  std::vector<T>& Counted(const char* label, std::vector<T>& items) {
    int count = static_cast<int>(items.size());
    fields_.Long(label, count);
    Resize(items, count, label);
    return items;
  }

  // The same as Counted, but the count is stored as a short. The two are not interchangeable for
  // an existing field.
  template <class T>
  std::vector<T>& ShortCounted(const char* label, std::vector<T>& items) {
    int count = static_cast<int>(items.size());
    fields_.Short(label, count);
    Resize(items, count, label);
    return items;
  }

  template <class T>
  void Objects(const char* count_label, const char* label, std::vector<VekRef<T>>& objects) {
    for (VekRef<T>& object : Counted(count_label, objects)) fields_.Object(label, object);
  }

  // Unset is stored as -1, and whatever is read below zero becomes unset again. Zero is a real
  // value: 0 comes back as 0, not as unset. This fits quantities that cannot be negative.
  void DoubleOrUnset(const char* label, std::optional<double>& value) {
    double stored = value.value_or(-1);
    fields_.Double(label, stored);
    value = stored >= 0 ? std::optional(stored) : std::nullopt;
  }

  // The flag decides whether a value follows. A reader finds the optional empty and creates the
  // value to have something to fill; a flag read as false leaves the optional as it was.
  template <class T>
  void ValueIfDefined(const char* flag_label, const char* label, std::optional<T>& value) {
    bool defined = value.has_value();
    fields_.Boolean(flag_label, defined);
    if (defined) fields_.Value(label, value ? *value : value.emplace());
  }

  void VisitWires() {
    CodeShort("SweepType", record_.type, kVekSweepStandard, kVekSweepBlend);
    Objects("NbProfiles", "ProfileTag", record_.profiles);
    // The continuities have a count of their own, and nothing here ties it to the number of
    // profiles. An entry holds the support and then the condition, without an angle.
    for (Continuity& continuity : Counted("NbProfileContinuityCondition", record_.profile_continuities)) {
      fields_.Object("ProfileContGeomTag", continuity.support);
      CodeShort("ProfileContinuityCondition", continuity.condition, kVekSweepPointContinuity,
                kVekSweepCurvatureContinuity);
    }
    for (GuideInput& guide : Counted("NbGuides", record_.guides)) {
      fields_.Object("GuideTag", guide.object);
      CodeShort("GuideType", guide.type, static_cast<int>(GuideType::kLimit), static_cast<int>(GuideType::kLastSlope));
    }
    // Here the condition comes before the support, the reverse of the profiles, and the angular
    // law follows.
    for (Continuity& continuity : Counted("NbGuideContinuityConditions", record_.guide_continuities)) {
      CodeShort("GuideContinuityCondition", continuity.condition, kVekSweepPointContinuity,
                kVekSweepCurvatureContinuity);
      fields_.Object("ReferenceElementTag", continuity.support);
      fields_.Object("AngularLawTag", continuity.angle);
    }
    fields_.Object("SpineTag", record_.spine);
    fields_.Boolean("SpineIsImplicit", record_.spine_is_implicit);
    // Present just for an implicit spine, so the flag on the line above must be visited first.
    if (record_.spine_is_implicit && From(5)) fields_.Short("NoxLevelForImplicitSpine", options_.implicit_spine_level);
  }

  void VisitFrame() {
    CodeShort("MovingFrameType", options_.frame.type, kVekSweepFrameDefault, kVekSweepFramePseudoOrtho);
    ValueIfDefined("MovingFrameViewingDirDefined", "MovingFrameViewingDir", options_.frame.viewing_direction);
    ValueIfDefined("MovingFrameDirDefined", "MovingFrameDir", options_.frame.direction);
    fields_.Short("FrameType", options_.frame_type);
    Check("FrameType", options_.frame_type,
          {kVekSweepFrameTypeDefault, kVekSweepFrameTypeMovingFrame, kVekSweepFrameTypeSection});
    fields_.Boolean("ProfilesHomogenizationIsActive", options_.homogenizes_profiles);
    fields_.Boolean("GuidesHomogenizationIsActive", options_.homogenizes_guides);
    // A second place for the profile coupling. The one that fills the options is visited in
    // VisitLoft, under "ProfileCouplingType"; MakeRecord gives both the same value.
    CodeShort("DummyProfileCouplingType", record_.dummy_coupling, kVekSweepCouplingByRatio,
              kVekSweepCouplingByVertices);
    CodeShort("CheckOperandsLevel", options_.operand_check, static_cast<int>(OperandCheck::kOff),
              static_cast<int>(OperandCheck::kComplete));
    fields_.Boolean("TwistDetection", options_.twist.detection);
    fields_.Boolean("AssumeRelimitedSpine", options_.assumes_relimited_spine);
    fields_.Boolean("SimplificationOfOperatorNox", record_.simplification);
    fields_.Boolean("PlanarSurfacesDetection", options_.detects_planes);
    fields_.Long("ProfilePositionType", options_.profile.position_type);
    ValueIfDefined("ProfileAxisDefined", "ProfileAxis", options_.profile.axis);
    fields_.Object("ReferenceElementSpecifiedTag", record_.reference_element);
  }

  void VisitSections() {
    for (LawInput& input : Counted("NbLaws", record_.laws)) {
      fields_.Object("LawTag", input.law);
      CodeShort("LawType", input.type, static_cast<int>(LawType::kAngle), static_cast<int>(LawType::kScaling));
    }
    auto& anchors = options_.profile.anchor_points;
    // Before version 4 there was no flag and the two points were part of the stream in any case. A
    // version 3 recording therefore goes straight to the points, while a later one without anchors
    // holds the flag alone.
    bool has_anchors = anchors || !From(4);
    if (From(4)) fields_.Long("AnchorPointsSet", has_anchors);
    if (has_anchors) {
      // Creates both points when there are none yet, so the line for the second point can
      // dereference the optional.
      fields_.Value("AnchorPoint1", (anchors ? *anchors : anchors.emplace())[0]);
      fields_.Value("AnchorPoint2", (*anchors)[1]);
    }
    // A solution from 1, or 0 for the first that exists; how many there are depends on the inputs.
    CodeLong("SolutionChoice", options_.solution_choice, 0, std::numeric_limits<int>::max());
    Objects("NbLimitingElements", "LimitingElementTag", record_.limiting_elements);
    fields_.Boolean("ConeOption", options_.cone);
  }

  void VisitLoft() {
    CodeShort("ProfileCouplingType", options_.profile.coupling, kVekSweepCouplingByRatio, kVekSweepCouplingByVertices);
    fields_.Boolean("ForceErrorIfImpossibleProfileCoupling", options_.profile.coupling_must_succeed);
    fields_.Boolean("CoupleFirstVerticesIfImpossibleProfileCoupling", options_.profile.couples_first_vertices);
    for (int& orientation : Counted("NbProfileOrientations", record_.profile_orientations))
      fields_.Short("ProfileOrientation", orientation);
    CodeShort("RelimitationMode", options_.relimitation, kVekSweepNoRelimitation, kVekSweepRelimitOnLastProfile);
    fields_.Long("DiscontinuityTreatmentMode", options_.discontinuity.requested);
    fields_.Long("CuspTreatmentMode", options_.cusp.requested);
    Objects("NbCouplingGuideBodies", "CouplingGuideBodyTag", record_.coupling_guides);
    fields_.Object("ChosenOriginGuideTag", record_.origin_guide);
    fields_.Object("ReferenceElementForOriginGuideTag", record_.origin_guide_reference);
    fields_.Boolean("ClosureMode", options_.closure);
    // Goes through a local because the member is optional: -1 stands for no level. Unlike in
    // DoubleOrUnset, a negative value that is read does not clear the member but leaves it alone.
    int report_level = options_.report.forced_level.value_or(-1);
    fields_.Short("ForcedReportLevel", report_level);
    if (report_level >= 0) options_.report.forced_level = report_level;
    fields_.Short("OldJournal", options_.report.old_journal);
  }

  // The name is the prefix of the labels, as in "CleanGuidesMaxDeformation". The joined strings
  // are temporaries that end with their statement, so a visitor may use a label during the call
  // but must not keep the pointer.
  void VisitCleanOptions(const std::string& name, CleanOptions& clean) {
    fields_.Short(name.c_str(), clean.active);
    DoubleOrUnset((name + "MaxDeformation").c_str(), clean.max_deformation);
    DoubleOrUnset((name + "SmallCurvesMaxLength").c_str(), clean.small_curves_max_length);
    DoubleOrUnset((name + "CurvatureThreshold").c_str(), clean.curvature_threshold);
  }

  void VisitClean() {
    if (From(2)) {
      VisitCleanOptions("CleanGuides", options_.clean_guides);
      VisitCleanOptions("CleanProfiles", options_.clean_profiles);
    }
    if (From(6)) {
      fields_.Short("SmoothOption", options_.frame.smooth_option);
      DoubleOrUnset("SmoothAngleThreshold", options_.frame.smooth_angle);
    }
    if (From(8)) DoubleOrUnset("ApproximationTolerance", options_.approximation_tolerance);
    // Comes last although its version is lower than those above. A version 5 recording has the
    // clean options and then this field; in one of version 8, the smoothing and tolerance fields
    // lie in between.
    if (From(3)) fields_.Long("ProfileScalingOption", options_.profile.scaling_option);
  }

  void VisitTwist() {
    TwistOptions& twist = options_.twist;
    // The returns below build on one another: a version 10 recording ends this step after the
    // imposed cuts, and the next field is then looked for in VisitModes, which has nothing for it
    // either.
    if (!From(7)) return;
    fields_.Long("WrapDetection", twist.wrap_detection);
    CodeLong("UntwistMode", twist.untwist, static_cast<int>(UntwistState::kOff),
             static_cast<int>(UntwistState::kPseudo));
    // These two fields sit before the cut vertices although they came two versions later. A
    // version 7 recording goes from the untwist mode straight to the vertices. KeepOnlyTwist is
    // there just when the reduction is on.
    if (twist.untwist != UntwistState::kOff && From(9)) {
      fields_.Long("TwistReduction", twist.reduction);
      if (twist.reduction) fields_.Long("KeepOnlyTwist", twist.keep_only_twist);
    }
    Objects("NbCutStartVertices", "CutStartVertexTag", record_.cut_starts);
    Objects("NbCutEndVertices", "CutEndVertexTag", record_.cut_ends);
    if (!From(10)) return;
    for (double& cut : Counted("NbImposedCuts", options_.imposed_cuts)) fields_.Double("Imposed Cut", cut);
    if (!From(11)) return;
    fields_.Boolean("NoCombDeformationOnC0Vertex", options_.no_comb_deformation_on_c0_vertex);
    fields_.Boolean("CanonicSurfacesDetection", options_.detects_canonic_surfaces);
    if (!From(12)) return;
    fields_.Double("Domain start", options_.reduced_domain.start);
    fields_.Double("Domain end", options_.reduced_domain.end);
    fields_.Boolean("GeometricalReductionAlso", options_.reduced_domain.reduces_geometry);
    if (!From(13)) return;
    fields_.Double("Recoil distance", twist.recoil_distance);
    fields_.Long("Recoil subintervals number", twist.recoil_subintervals);
  }

  void VisitModes() {
    if (!From(14)) return;
    fields_.Boolean("LayDownRequest", options_.lay_down.requested);
    // The tolerance follows a request alone; without one, the next field comes directly after the
    // flag.
    if (options_.lay_down.requested) DoubleOrUnset("LayDownTolerance", options_.lay_down.tolerance);
    if (From(15)) fields_.Boolean("RunInSpineMode", options_.runs_in_spine_mode);
    if (From(16))
      CodeLong("Solver type", record_.solver_type, static_cast<int>(Record::SolverType::kNone),
               static_cast<int>(Record::SolverType::kEngine));
    // Just the number of the first slot. Its solid options come from version 23 on, after
    // VisitBlend.
    if (From(17)) fields_.Long(kAccess, record_.accesses[0].value);
    if (From(18)) fields_.Long("Force warning mode", record_.forces_warning_mode);
    if (From(19)) fields_.Boolean("NoSpineBlend", options_.blend.no_spine);
    if (!From(20)) return;
    fields_.Boolean("NoCanonic", options_.debug.no_canonic);
    fields_.Boolean("AssemblyMode", options_.debug.assembly_mode);
  }

  void VisitBlend() {
    BlendOptions& blend = options_.blend;
    if (!From(21)) return;
    CodeLong("Blend start mode guide 1", blend.borders[0].start, kVekSweepBlendPlainEnd, kVekSweepBlendEdgeEnd);
    CodeLong("Blend end   mode guide 1", blend.borders[0].end, kVekSweepBlendPlainEnd, kVekSweepBlendEdgeEnd);
    CodeLong("Blend start mode guide 2", blend.borders[1].start, kVekSweepBlendPlainEnd, kVekSweepBlendEdgeEnd);
    CodeLong("Blend end   mode guide 2", blend.borders[1].end, kVekSweepBlendPlainEnd, kVekSweepBlendEdgeEnd);
    // no_spine was visited in VisitModes from version 19 on, and without it no develop field
    // follows.
    if (!From(22) || !blend.no_spine) return;
    // Stored as a byte, for which there is no helper like CodeShort, so the range is checked
    // separately. The clearance follows for 1 and 2, not for 0.
    fields_.Byte("BlendDevelopOption", blend.develop);
    CheckRange("BlendDevelopOption", blend.develop, 0, 2);
    if (blend.develop != 0) fields_.Double("BlendDevelopClearance", blend.develop_clearance);
  }

  void VisitFill() {
    BlendOptions& blend = options_.blend;
    if (From(27)) fields_.Short("FillTwist", options_.twist.fill);
    if (From(28)) fields_.Short("ForcedMultipleViewingDirMode", options_.frame.forced_multiple_viewing_directions);
    if (!From(29)) return;
    for (int& option : Counted("NbCutAreaFillOptions", record_.cut_fill_options))
      fields_.Short("CutFillOption", option);
    if (From(30)) fields_.Short("BlendDevelopRelim", blend.develop_relimits);
    // The four values belong to the flag: they are in the stream when it is set and missing when
    // it is not.
    if (blend.develop_relimits) {
      fields_.Short("BlendDevelopRelimMode[0]", blend.develop_relimitation_modes[0]);
      fields_.Short("BlendDevelopRelimMode[1]", blend.develop_relimitation_modes[1]);
      fields_.Short("BlendDevelopRelimGuideNumber[0]", blend.develop_relimiting_guides[0]);
      fields_.Short("BlendDevelopRelimGuideNumber[1]", blend.develop_relimiting_guides[1]);
    }
    if (From(31)) VisitAccess(record_.accesses[1]);
    // Depends on the flag from VisitWires as well as on the version, so a recording with an
    // explicit spine has no such field.
    if (From(32) && record_.spine_is_implicit)
      fields_.Short("SpecialFillImplicitSpine", options_.twist.fill_for_implicit_spine);
  }

  void VisitReport() {
    if (From(33)) fields_.Short("UseSpineForNoGuideReport", options_.report.uses_spine_for_no_guide);
    if (!From(34)) return;
    fields_.Short("AdvancedClosedRequired", options_.closure_with_surfaces);
    fields_.Short("GenericNamingPourLesNULs", options_.report.generic_naming);
    if (From(35)) fields_.Short("GimmeAnyResult", options_.gimme_any_result);
    // The slot that MakeRecord fills. Slots 0, 1 and 3 of a record it makes stay at 0, so no solid
    // options follow their numbers.
    if (From(36)) VisitAccess(record_.accesses[2]);
    if (!From(37)) return;
    fields_.Short("FillTwistDefaultOption", options_.twist.fill_default_option);
    fields_.Short("AddC0VerticesInErrorAsTwistedAreas", options_.twist.c0_vertices_in_error_are_twisted);
    if (!From(38)) return;
    fields_.Short("BooleanRelimitationAutomaticDirectionInversion", record_.automatic_direction_inversion);
    fields_.Short("ForceLocalBooleanTwistReduction", options_.twist.local_boolean_reduction);
  }

  void VisitEvents() {
    if (!From(39)) return;
    // Keeps the place of a field that the record does not hold: 0 is what gets written, and a
    // value that is read is dropped.
    short last_event = 0;
    fields_.Short("LastEvent", last_event);
    // A count, then for each event its id, the number of its values and the values. One kGetFrame
    // at 0.5 gives the shorts 1, 2 and 1 and then the double 0.5. Ids are not checked here; the
    // replay rejects those it does not know.
    for (Event& event : ShortCounted("NbEvents", record_.events)) {
      fields_.Short("Event", event.id);
      for (double& value : ShortCounted("EventSize", event.values)) fields_.Double("EventData", value);
    }
  }

  void VisitLatest() {
    if (!From(40)) return;
    fields_.Short("UseC0RecoilLengths", options_.twist.uses_c0_recoil_lengths);
    fields_.Short("RunWithoutExtrapolationMode", options_.debug.without_extrapolation);
    if (!From(41)) return;
    fields_.Long("NoxLevelAtRecord", record_.level);
    fields_.Double("MinimumMeshTolerance", options_.minimum_mesh_tolerance);
    if (From(42)) fields_.Boolean("ForcedVariableViewingDirMode", options_.frame.forced_variable_viewing_direction);
    // Recordings before version 43 leave the scale at 0, the default of the record.
    if (From(43)) fields_.Double("ScaleAtRecord", record_.scale);
    if (From(44)) fields_.Boolean("RidgeOption", options_.ridge);
    if (From(45)) fields_.Boolean("RoadWidthOption", options_.road_width);
    // Not reached with a record from MakeRecord, whose version is 45, but visited for one whose
    // version is 46 or more.
    if (From(46)) VisitAccess(record_.accesses[3]);
  }

  void VisitAccess(Record::Access& access) {
    // The number must come first, because VisitSolidOptions tests it to know whether options
    // follow.
    fields_.Long(kAccess, access.value);
    VisitSolidOptions(access);
  }

  void VisitSolidOptions(Record::Access& access) {
    // Slot number 0 means that nothing follows; 1 and kOptionsWithoutAccess are both followed by
    // options. From here on the version of the block counts, not that of the record, so From must
    // not be used for these fields.
    if (access.value == 0 || block_version_ < 23) return;
    VekSweepSolidOptions& solid = access.solid;
    fields_.Short("SweepRelimitationMode", solid.relimitation_mode);
    fields_.Boolean("SweepReversePolarity", solid.reverse_polarity);
    fields_.Boolean("SweepVirtualBoolean", solid.virtual_boolean);
    fields_.Boolean("SweepBothResult", solid.both_results);
    CodeShort("SweepBooleanOperation", solid.operation, static_cast<int>(VekTopBooleanType::kNone),
              static_cast<int>(VekTopBooleanType::kRemoval));
    fields_.Object("SweepBooleanBodyTag", solid.trim);
    fields_.Boolean("SweepProfileClosure", solid.profile_closure);
    bool has_plane = solid.ref_plane.has_value();
    fields_.Short("SweepIsRefPlaneDefinedByUser", has_plane);
    // The plane is created when a reader finds none, and is skipped in the stream when the flag is
    // off.
    if (has_plane) fields_.Value("SweepRefPlane", solid.ref_plane ? *solid.ref_plane : solid.ref_plane.emplace());
    fields_.Boolean("SweepCheckTopoTwist", solid.check_topo_twist);
    VisitLimits(solid);
    VisitThinSolid(solid.thin_solid);
    if (block_version_ >= 24) fields_.Boolean("SweepTwistReduction", solid.twist_reduction);
    // With a block version from 24 to 45 the twist reduction is the last field, and this mode
    // keeps its default.
    if (block_version_ >= 46) fields_.Short("SweepRelimJournalMode", solid.relim_journal_mode);
  }

  // The limits sit in fixed slots, some of them empty, but the stream holds just those that are
  // set, each with its slot. Slots 0 and 2 set give a count of 2 and the ids 0 and 2. A writer
  // fills the local list first; for a reader it is resized to the count.
  void VisitLimits(VekSweepSolidOptions& solid) {
    std::vector<std::pair<std::size_t, VekSweepLimit>> limits;
    for (std::size_t id = 0; id < solid.limits.size(); ++id) {
      if (solid.limits[id]) limits.emplace_back(id, *solid.limits[id]);
    }
    // Bound by reference, so that what is read lands in the list and can be copied to its slot
    // below.
    for (auto& [id, limit] : ShortCounted("SweepNbLimits", limits)) {
      fields_.Short("SweepLimitId", id);
      CodeShort("SweepLimitType", limit.type, static_cast<int>(VekSweepLimitType::kOffset),
                static_cast<int>(VekSweepLimitType::kLast));
      fields_.Boolean("SweepLimitIsAxisReverted", limit.axis_reverted);
      fields_.Double("SweepLimitOffset", limit.offset);
      fields_.Object("SweepLimitLimitTag", limit.limit);
      fields_.Object("SweepLimitPropagationBodyTag", limit.propagation_body);
      CodeShort("SweepLimitPropagationType", limit.propagation, static_cast<int>(VekSweepPropagation::kNone),
                static_cast<int>(VekSweepPropagation::kConnected));
      fields_.Boolean("SweepLimitThickness", limit.offset_is_thickness);
      if constexpr (Fields::kReads) {
        // The id comes from the stream and must be tested before it is used as an index; an id
        // equal to the number of slots is already refused. If an id appears twice, the later limit
        // replaces the earlier one.
        if (id >= solid.limits.size()) fields_.GetStream().Reject("a sweep has no such limit");
        solid.limits[id] = limit;
      }
    }
  }

  void VisitThinSolid(std::optional<VekSweepThinSolid>& thin) {
    bool is_thin = thin.has_value();
    fields_.Boolean("SweepThinSolidMode", is_thin);
    if (!is_thin) return;
    // Needed when reading: the flag says that the values follow, but there is no object yet to
    // receive them.
    if (!thin) thin.emplace();
    fields_.Boolean("SweepThinSolidNeutralFiber", thin->neutral_fiber);
    fields_.Double("SweepThinSolidThickness1", thin->thicknesses[0]);
    fields_.Double("SweepThinSolidThickness2", thin->thicknesses[1]);
  }

  Fields& fields_;
  Record& record_;
  // Refers into the record, so both names reach the same options. It must stay declared after
  // record_, since members are initialized in the order of their declaration.
  Options& options_ = record_.options;
  short block_version_;
};

}  // namespace korvex::sweep
