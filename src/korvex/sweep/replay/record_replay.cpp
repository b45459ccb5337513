/*
 * Rebuilds a sweep operator from a Record: the constructor receives the type and the first guides
 * and profiles, then the recorded options are replayed on it step by step. Options go in through
 * the operator's public setters, through its R12 adapter, or straight into the underlying sweep's
 * inputs and options, where Private wraps setters kept for the loader. Uses gates the versioned
 * options and notes in the replay information which loader version each one needs, so that
 * information must exist before the first step. Recorded lengths and points are multiplied by one
 * scale ratio on the way, while laws arrive already scaled. The replay takes the solver and the
 * events out of the record, so a record serves for one rebuild.
 */
#include "sweep/replay/record_replay.h"

#include <vek/base/output.h>
#include <vek/geometry/laws/law.h>
#include <vek/topology/topology.h>

#include <algorithm>

#include "sweep/replay/solver_block.h"

namespace korvex::sweep {
namespace {

// Keeps the recorded order, so a guide's position in the result is its rank within its role. The
// list is empty when no guide has the role.
VekListPtrVekGeometry ListGuides(const Record& record, GuideType role) {
  VekListPtrVekGeometry guides;
  for (const GuideInput& guide : record.guides) {
    if (guide.type == role) guides.Append(guide.object);
  }
  return guides;
}

// List is named by the caller and T is deduced. Order is kept, since cut starts and profiles are
// known by position.
template <class List, class T>
List ToPointerList(const std::vector<VekRef<T>>& objects) {
  List list;
  for (T* object : objects) list.Append(object);
  return list;
}

// The first guide is the automatic spine, so the roles are given in their recorded order.
bool StartsWithMiddleGuide(const Record& record) {
  // The emptiness test has to come first, because front() on an empty vector is undefined.
  return !record.guides.empty() && record.guides.front().type == GuideType::kMiddle;
}

// Returns null for a type outside the known range, and RebuildSweep hands that null to its caller.
// Guides left out here still reach the operator in ApplyGuides.
std::unique_ptr<VekFrFTopologicalSweepCx2> CreateSweep(VekGeoFactory& factory, const VekTopData& top_data,
                                                       const Record& record) {
  // Checked before the cast, so a number outside the range never becomes an enumerator.
  if (record.type < kVekSweepStandard || record.type > kVekSweepBlend) return nullptr;
  const auto type = static_cast<VekFrFTopologicalSweepType>(record.type);
  VekListPtrVekGeometry guides;
  VekListPtrVekGeometry profiles;
  // Only these two types take their profiles at construction; the others are built with an empty
  // profile list.
  if (type == kVekSweepStandard || type == kVekSweepLoft) {
    guides = ListGuides(record, GuideType::kCenter);
    profiles = ToPointerList<VekListPtrVekGeometry>(record.profiles);
  } else if (!StartsWithMiddleGuide(record)) {
    // With guides recorded as limit a, limit b, middle m, the operator starts with a and b.
    guides = ListGuides(record, GuideType::kLimit);
  } else if (type == kVekSweepCircle) {
    // With middle m recorded before limits a and b, a circle starts with m alone. Another type in
    // the same situation starts with no guide at all, and ApplyGuides then gives it the middle
    // guides first.
    guides = {record.guides.front().object.Get()};
  }
  return std::make_unique<VekFrFTopologicalSweepCx2>(factory, top_data, type, guides, profiles);
}

// Holds references to the operator and the record, so both must outlive it. Apply is meant to run
// once, as it moves the events and the solver out of the record.
class RecordReplay {
 public:
  RecordReplay(VekFrFTopologicalSweepCx2& op, Record& record, double scale_ratio)
      : op_(op), record_(record), ratio_(scale_ratio) {}

  // The order matters in places. The replay information is created first because Uses and the
  // version setter dereference it, and the guides come before the continuities because FindGuide
  // looks up numbers in the guides the sweep already holds.
  void Apply() {
    sweep_.calls.context = CallingContext::kReplayLoad;
    // The public form refuses the private setter, yet the replay information is read below in every form.
    sweep_.recorder.replay_info.emplace();
    Private("SetReplayVersion", [&] { sweep_.recorder.replay_info->replay_version = record_.version; });
    ApplyGuides();
    ApplyContinuities();
    ApplySpineAndFrame();
    ApplyLaws();
    ApplySections();
    ApplyLoft();
    ApplyClean();
    ApplyTwist();
    ApplyCuts();
    ApplyModes();
    ApplyBlend();
    ApplySolver();
    ApplyFill();
    ApplyAccesses();
    ApplyReport();
    ApplyEvents();
    ApplyLatest();
  }

 private:
  /// Passes `is_used` on, having noted, when it holds, that the option needs a loader of that version.
  bool Uses(bool is_used, int version, const char* name) {
    // Repeats are not filtered: two active accesses with limits note "Sweep2Limits" twice. Some
    // callers drop the result because they want just the note.
    if (is_used) sweep_.recorder.replay_info->necessary_versions.push_back({version, name});
    return is_used;
  }

  /// A setter that only the loader can call.
  template <class Body>
  void Private(const char* name, Body body) {
    // The bodies capture their callers' locals by reference, so a body must not be kept beyond
    // this call.
    sweep_.calls.SetCallOrigin(CallOrigin::Path::kReplayLoader);
    op_.Set(name, body);
  }

  // An absent length stays absent rather than becoming 0, so a setter can tell "not given" from a
  // real zero. With a ratio of 10, a length of 2 becomes 20.
  std::optional<double> Scaled(const std::optional<double>& length) const {
    return length ? std::optional(*length * ratio_) : std::nullopt;
  }
  // The default-constructed point plays the origin, and the ratio is the distance to go along the
  // line from it to the given point.
  VekMathPoint Scaled(const VekMathPoint& point) const { return VekMathPoint().Lerp(point, ratio_); }

  // The pointer leads into the optional itself. When the argument is a temporary, as in
  // AsPointer(Scaled(x)), it is valid just until the end of the full expression, so use it
  // directly as a call argument and do not store it.
  template <class T>
  static const T* AsPointer(const std::optional<T>& value) {
    return value ? &*value : nullptr;
  }

  void ApplyGuides() {
    const VekListPtrVekGeometry limits = ListGuides(record_, GuideType::kLimit);
    const VekListPtrVekGeometry middles = ListGuides(record_, GuideType::kMiddle);
    const VekListPtrVekGeometry functionals = ListGuides(record_, GuideType::kFunctional);
    const bool middle_first = StartsWithMiddleGuide(record_);
    if (middle_first) op_.SetMiddleGuides(&middles);
    // Called even with an empty list, unlike the middle and functional setters, which are skipped
    // when there is nothing to pass.
    op_.SetLimitGuides(&limits);
    // The first test keeps the middle guides from being set a second time when they already went
    // in ahead of the limits.
    if (!middle_first && !middles.IsEmpty()) op_.SetMiddleGuides(&middles);
    if (!functionals.IsEmpty()) op_.SetFunctionalGuides(&functionals);
  }

  /// The number that the sweep now gives to a guide, known by its role and its rank in that role; 0 when it has none.
  int FindGuide(GuideType role, int rank) const {
    const std::vector<GuideInput> guides = sweep_.inputs.OrderGuidesByType();
    // The rank counts down on matching roles only, because && skips the decrement for the others.
    // For rank 2 of the limits in limit, middle, limit, it drops to 1 at the first guide, stays at
    // the second and reaches 0 at the third, giving 3.
    const auto found =
        std::ranges::find_if(guides, [&](const GuideInput& guide) { return guide.type == role && --rank == 0; });
    // Numbers start at 1, which leaves 0 free to mean that no guide was found.
    return found == guides.end() ? 0 : static_cast<int>(found - guides.begin()) + 1;
  }

  bool IsSlopeGuide(const VekGeometry* object) const {
    return std::ranges::any_of(record_.guides, [&](const GuideInput& guide) {
      // Compares identity, not geometry: the support must be the very object recorded as a slope
      // guide.
      return guide.object.Get() == object &&
             (guide.type == GuideType::kFirstSlope || guide.type == GuideType::kLastSlope);
    });
  }

  void ApplyContinuities() {
    for (int number = 0; const Continuity& continuity : record_.profile_continuities) {
      // Counted before the support test, so a profile without support still uses up its number.
      // With supports none, s, the condition goes to profile 2.
      ++number;
      if (continuity.support) op_.SetProfileContinuityCondition(number, continuity.support, continuity.condition);
    }
    // Entries are paired with guides by index; the shorter list sets the end, so surplus entries
    // on either side are ignored.
    for (std::size_t i = 0; i < std::min(record_.guides.size(), record_.guide_continuities.size()); ++i) {
      const auto& [condition, support, angle] = record_.guide_continuities[i];
      if (!support) continue;
      const GuideType role = record_.guides[i].type;
      // Counts the guide itself, so ranks start at 1. For limit, middle, limit, the entry at i = 2
      // has rank 2.
      const int rank =
          static_cast<int>(std::ranges::count(std::span(record_.guides).first(i + 1), role, &GuideInput::type));
      // A slope condition also makes a guide of a support that is a body; the record tells whether this one did.
      const bool is_slope =
          support->As<VekBody>() ? IsSlopeGuide(support) : angle && condition == kVekSweepPointContinuity;
      // The slope setter takes the rank among the limit guides directly, whereas the general
      // setter below needs the number among all the sweep's guides.
      if (role == GuideType::kLimit && is_slope) {
        op_.SetLimitGuideSlopeCondition(rank, support, angle.Get());
      } else if (const int number = FindGuide(role, rank)) {
        // The sweep orders its guides by type, so the recorded index cannot be used as the number.
        // A guide that the sweep does not hold gets no condition.
        adapter_.SetGeneralizedGuideContinuityCondition(number, support, angle, condition);
      }
    }
  }

  void ApplySpineAndFrame() {
    if (Uses(options_.implicit_spine_level != 0, 5, "NoxLevelForImplicitSpine"))
      adapter_.SetNoxLevelForImplicitSpine(options_.implicit_spine_level);
    // An implicit spine is passed on even when the recorded spine is null.
    if (record_.spine || record_.spine_is_implicit) op_.SetSpine(record_.spine, record_.spine_is_implicit);
    const FrameOptions& frame = options_.frame;
    // The frame setter is called only when something departs from the plain orthogonal frame; a
    // missing direction is passed as null.
    if (frame.viewing_direction || frame.direction || frame.type != kVekSweepFrameOrtho) {
      op_.SetMovingFrameParms(frame.type, AsPointer(frame.viewing_direction), AsPointer(frame.direction));
    }
    op_.SetBehaviourMode(options_.frame_type);
    op_.SetBehaviourMode(options_.homogenizes_profiles ? kVekSweepProfilesHomogenizationOn
                                                       : kVekSweepProfilesHomogenizationOff);
    op_.SetBehaviourMode(options_.homogenizes_guides ? kVekSweepGuidesHomogenizationOn
                                                     : kVekSweepGuidesHomogenizationOff);
    // The replay sets either an operand check or a vertex coupling mode, never both; a check value
    // outside the range selects the coupling branch.
    if (options_.operand_check >= OperandCheck::kOff && options_.operand_check <= OperandCheck::kComplete) {
      // The sum relies on the operand check modes following one another in the same order as
      // OperandCheck, so neither enumeration can be reordered alone.
      op_.SetBehaviourMode(kVekSweepCheckOperandsOff + static_cast<int>(options_.operand_check));
    } else {
      const bool by_curvature = record_.dummy_coupling == kVekSweepCouplingByTangencyThenCurvature;
      op_.SetBehaviourMode(by_curvature ? kVekSweepCoupleTangencyThenCurvature : kVekSweepCoupleAllVertices);
    }
    if (options_.assumes_relimited_spine) op_.SetBehaviourMode(kVekSweepAssumeRelimitedSpine);
    if (record_.simplification) op_.SetSimplification(1);
    if (options_.detects_planes) op_.SetPlanesDetection(1);
    op_.SetProfilePositionType(options_.profile.position_type);
    // This is a copy, so moving the origin leaves the record as it was. The origin is the only
    // part scaled.
    if (std::optional<VekMathAxis> axis = options_.profile.axis) {
      axis->SetOrigin(Scaled(axis->GetOrigin()));
      op_.SetProfilePosition(&*axis);
    }
    if (record_.reference_element) op_.SetReferenceElement(record_.reference_element);
  }

  // The laws are in scale already: each followed its scale option when the objects were read.
  void ApplyLaws() {
    std::vector<VekLaw*> angles;
    std::vector<VekLaw*> radii;
    std::vector<VekLaw*> lengths;
    // Angle, radius and length laws are gathered first because their setters take the whole set at
    // once, in recorded order. The other kinds are set one by one as they are met.
    for (const LawInput& input : record_.laws) {
      VekLaw* law = input.law;
      switch (input.type) {
        case LawType::kAngle:
          angles.push_back(law);
          break;
        case LawType::kRadius:
          radii.push_back(law);
          break;
        case LawType::kLength:
          lengths.push_back(law);
          break;
        case LawType::kRho:
          op_.SetRhoLaw(law);
          break;
        case LawType::kArea:
          op_.SetAreaLaw(law);
          break;
        case LawType::kScaling:
          adapter_.SetScalingLaw(law);
          break;
        default:
          // An unknown law is reported and dropped, and the replay goes on with the rest of the
          // record.
          veknoxerror();
          VekNoxOutput::GetOut() << "VekLoadFrFTopologicalSweep, unknown law type=" << input.type
                                 << " this information will be lost\n";
      }
    }
    if (!lengths.empty()) op_.SetLengthLaws(lengths.data(), static_cast<int>(lengths.size()));
    if (!angles.empty()) op_.SetAngularLaws(angles.data(), static_cast<int>(angles.size()));
    if (!radii.empty()) adapter_.SetRadiusLaws(radii.data(), static_cast<int>(radii.size()));
  }

  void ApplySections() {
    const auto& anchors = options_.profile.anchor_points;
    if (Uses(anchors.has_value(), 4, "AnchorPointsFlag"))
      op_.SetAnchorPoints(Scaled((*anchors)[0]), Scaled((*anchors)[1]));
    if (options_.solution_choice != 0) op_.SetSolutionChoice(options_.solution_choice);
    // The setter wants a contiguous array of raw pointers, which the record's references are not.
    std::vector<VekGeometry*> elements(record_.limiting_elements.begin(), record_.limiting_elements.end());
    if (!elements.empty()) op_.SetLimitingElements(static_cast<int>(elements.size()), elements.data());
    if (options_.cone) op_.SetConeOption();
    // The test is reversed here: it is the switched-off state, 0, that is noted and replayed,
    // while any other value leaves the operator as built.
    if (Uses(options_.profile.scaling_option == 0, 3, "ProfileScalingOption inactive")) op_.SetProfileScalingOption(0);
  }

  void ApplyLoft() {
    const ProfileOptions& profile = options_.profile;
    if (profile.coupling != kVekSweepCouplingByRatio)
      op_.SetProfileAutomaticCouplingMode(profile.coupling, profile.coupling_must_succeed,
                                          profile.couples_first_vertices);
    for (int number = 0; const int orientation : record_.profile_orientations) {
      ++number;
      // Any value other than 1 means reversed. Orientations 1, -1, 1 lead to one call, for profile
      // 2.
      if (orientation != 1) op_.SetProfileOrientation(number, -1);
    }
    if (options_.relimitation != kVekSweepNoRelimitation) op_.SetRelimitationMode(options_.relimitation);
    if (options_.discontinuity.requested != 0) op_.SetDiscontinuityTreatment(options_.discontinuity.requested);
    if (options_.cusp.requested != 0) op_.SetCuspTreatment(options_.cusp.requested);
    const auto coupling_guides = ToPointerList<VekListPtrVekGeometry>(record_.coupling_guides);
    if (!coupling_guides.IsEmpty()) op_.SetCouplingGuides(&coupling_guides);
    if (record_.origin_guide) op_.ChooseOriginGuide(record_.origin_guide, record_.origin_guide_reference);
    if (options_.closure) op_.SetClosureMode();
  }

  void ApplyClean() {
    // Shared by guides and profiles, which differ only in the member function passed in. The two
    // lengths are scaled but the curvature threshold is not, and absent values arrive as null.
    const auto apply = [&](const CleanOptions& clean, const char* name, auto setter) {
      if (!Uses(clean.active, 2, name)) return;
      (op_.*setter)(1, AsPointer(Scaled(clean.max_deformation)), AsPointer(Scaled(clean.small_curves_max_length)),
                    AsPointer(clean.curvature_threshold));
    };
    apply(options_.clean_guides, "CleanGuidesOptions", &VekFrFTopologicalSweep::SetCleanGuidesOption);
    apply(options_.clean_profiles, "CleanProfilesOptions", &VekFrFTopologicalSweep::SetCleanProfilesOption);
    if (Uses(options_.frame.smooth_option != 0, 6, "SmoothParameters"))
      op_.SetSmoothOption(options_.frame.smooth_option);
    if (options_.frame.smooth_angle) op_.SetSmoothAngleThreshold(*options_.frame.smooth_angle);
    // An absent tolerance becomes 0 and so fails the test below, which means the setter sees only
    // positive values.
    const double tolerance = Scaled(options_.approximation_tolerance).value_or(0);
    if (Uses(tolerance > 0, 8, "ApproximationTolerance")) op_.SetApproximationTolerance(tolerance);
    if (Uses(options_.lay_down.requested, 14, "LayDownRequest"))
      op_.SetLayDownRequest(AsPointer(Scaled(options_.lay_down.tolerance)));
  }

  void ApplyTwist() {
    const TwistOptions& twist = options_.twist;
    if (twist.wrap_detection) op_.SetWrapDetection(1);
    // Wanted for the note alone. A record older than version 9 still has its untwist mode applied
    // below, but nothing is noted for it.
    Uses(twist.untwist != UntwistState::kOff && record_.version >= 9, 9, "UntwistParameters");
    if (twist.untwist == UntwistState::kPseudo) {
      adapter_.SetPseudoUntwistModeForC0VerticesInError(0);
    } else if (twist.untwist != UntwistState::kOff) {
      // The cutting mode counts only with reduction on; without it the mode is plain detection,
      // whatever keep_only_twist says.
      const int cutting_mode = twist.keep_only_twist ? kVekSweepUntwistKeepOnlyTwist : kVekSweepUntwistCut;
      adapter_.SetUntwistMode(twist.reduction ? cutting_mode : kVekSweepUntwistDetect, 0, 0);
    }
    op_.SetTwistDetection(twist.detection);  // After the untwist mode, which switches it on.
    const double recoil = twist.recoil_distance * ratio_;
    // Compared after scaling: a recorded 0.5 at ratio 0.001 is 0.0005, which counts as no recoil
    // if the resolution is 0.001. A non-zero subinterval count is enough by itself to keep the
    // parameters.
    const bool recoils = std::abs(recoil) >= sweep_.factory.GetResolution() || twist.recoil_subintervals != 0;
    if (Uses(twist.reduction && recoils, 13, "RecoilParameters"))
      adapter_.SetRecoilParameters(recoil, twist.recoil_subintervals);
    if (Uses(twist.c0_vertices_in_error_are_twisted, 37, "AddC0VerticesInErrorInTwistedAreas"))
      op_.SetBehaviourMode(kVekSweepC0VerticesInErrorAreTwisted);
    // Has to follow the pseudo untwist branch, which calls the same setter with 0, so that 1 is
    // the value set last.
    if (Uses(twist.c0_vertices_in_error_are_twisted && twist.uses_c0_recoil_lengths, 40, "UseC0RecoilLengths"))
      adapter_.SetPseudoUntwistModeForC0VerticesInError(1);
    if (Uses(twist.local_boolean_reduction, 38, "ForceLocalBooleanTwistReduction")) {
      Private("SetBooleanTwistReduction", [&] { sweep_.options.twist.local_boolean_reduction = true; });
    }
  }

  void ApplyCuts() {
    const auto starts = ToPointerList<VekListPtrVekVertex>(record_.cut_starts);
    const auto ends = ToPointerList<VekListPtrVekVertex>(record_.cut_ends);
    const bool has_areas = !starts.IsEmpty() || !ends.IsEmpty();
    // Fill options are passed only for records from version 29 on. For version 28 with areas, Uses
    // returns false and the public setter below takes the areas without them.
    if (Uses(has_areas && record_.version >= 29, 29, "FillOptions")) {
      Private("SetAreasToEliminatePrivate",
              [&] { sweep_.inputs.SetAreasToEliminate(starts, ends, record_.cut_fill_options); });
    } else if (has_areas) {
      op_.SetAreasToEliminate(starts, ends);
    }
    const std::vector<double>& cuts = options_.imposed_cuts;
    if (Uses(!cuts.empty(), 10, "ImposedCuts"))
      adapter_.AddSimuNonC2Parameters(static_cast<int>(cuts.size()), cuts.data());
    if (Uses(options_.reduced_domain.IsReduced(), 12, "Domain reduction")) {
      Private("ForceReduceDomain", [&] { sweep_.options.reduced_domain = options_.reduced_domain; });
    }
  }

  // These switches are only ever turned on: a false flag leaves the operator as it was built.
  void ApplyModes() {
    if (Uses(options_.no_comb_deformation_on_c0_vertex, 11, "NoCombDeformationOnC0Vertex"))
      adapter_.SetNoCombDeformationOnC0Vertex();
    if (Uses(options_.detects_canonic_surfaces, 11, "CanonicSurfacesDetection")) op_.SetCanonicSurfacesDetection(1);
    if (Uses(options_.runs_in_spine_mode, 15, "ImplicitSpineMode")) sweep_.options.runs_in_spine_mode = true;
    if (Uses(record_.forces_warning_mode, 18, "ForceWarningMode")) op_.SetWarningMode(VekNoxWarning::kOn);
    if (Uses(options_.debug.no_canonic, 20, "NoCanonic"))
      op_.SetDebugMode(VekFrFTopologicalSweepDebug_InactiveCanonicSurfaces);
    if (Uses(options_.debug.assembly_mode, 20, "AssemblyMode"))
      op_.SetDebugMode(VekFrFTopologicalSweepDebug_RunInAssemblyMode);
    if (Uses(options_.non_manifold_prototype, 25, "NonManifoldPrototype")) adapter_.SetNonManifoldUnspecProto(1);
    if (Uses(options_.frame.forced_multiple_viewing_directions, 28, "ForcedMultipleViewingDirMode")) {
      Private("ForceMultipleViewingDirMode", [&] { sweep_.options.frame.forced_multiple_viewing_directions = true; });
    }
  }

  void ApplyBlend() {
    const BlendOptions& blend = options_.blend;
    if (Uses(blend.no_spine != 0, 19, "NoSpineBlend")) adapter_.SetNoSpineBlend(1);
    // Mode 1 at both ends counts as unset. If a single end differs, both sides are sent, including
    // the one still at 1 and 1.
    const auto is_set = [](const BlendOptions::BorderModes& modes) { return modes.start != 1 || modes.end != 1; };
    if (Uses(std::ranges::any_of(blend.borders, is_set), 21, "BlendBorderOptions")) {
      for (const int side : {1, 2})
        adapter_.SetBlendBorderMode(side, blend.borders[side - 1].start, blend.borders[side - 1].end);
    }
    // Noted before the early return below, so it is recorded even when the develop option is 0.
    Uses(blend.develop_relimits, 30, "BlendDevelopRelim");
    // Nothing after this line runs without a develop option, so blend settings that do not depend
    // on it belong above.
    if (!Uses(blend.develop != 0, 22, "BlendDevelopParameters")) return;
    adapter_.SetBlendDevelopOption(blend.develop, blend.develop_clearance * ratio_, blend.develop_relimits,
                                   blend.develop_relimitation_modes.data(), blend.develop_relimiting_guides.data());
  }

  void ApplySolver() {
    Uses(record_.names_a_solver, 26, "SolverEngine");
    // The debug solver replaces any solver already loaded in the record.
    if (record_.solver_type == Record::SolverType::kDebug) record_.loaded_solver = CreateDebugSolver();
    if (!record_.loaded_solver) return;
    // Ownership passes to the sweep: release() empties the record's pointer, and the owned flag
    // goes along with it.
    Private("SetSectionSolverEnginePrivate",
            [&] { sweep_.inputs.SetSectionSolverEnginePrivate(record_.loaded_solver.release(), /*owned=*/true); });
  }

  void ApplyFill() {
    const TwistOptions& twist = options_.twist;
    if (Uses(twist.fill != 0, 27, "FillTwist"))
      Private("SetFillTwist", [&] { sweep_.options.SetFillTwist(twist.fill, 0); });
    if (Uses(twist.fill_for_implicit_spine, 32, "FillTwistModeForImplicitSpine")) {
      Private("SetFillTwistModeForImplicitSpine", [&] { sweep_.options.twist.fill_for_implicit_spine = true; });
    }
    // Passes the fill mode again together with its default option, after the mode has been set by
    // itself above.
    if (Uses(twist.fill_default_option != 0, 37, "FillTwistDefaultOption"))
      adapter_.SetFillTwistProto(twist.fill, twist.fill_default_option);
  }

  void ApplyAccesses() {
    // Indexed by the slot's position in the record's accesses, so this table must have at least as
    // many entries as there are slots.
    constexpr std::pair<int, const char*> kSlots[] = {{17, "AccessToInternalSweep(1)"},
                                                      {31, "AccessToInternalSweep(2)"},
                                                      {36, "Sweep2Data (reordered at the end)"},
                                                      {36, "Sweep2Data (reordered at the end instance 4)"}};
    for (std::size_t slot = 0; slot < record_.accesses.size(); ++slot) {
      const Record::Access& access = record_.accesses[slot];
      if (!Uses(access.value != 0, kSlots[slot].first, kSlots[slot].second)) continue;
      // The first two slots always ask for the second operator. The last two skip that request
      // when their value says there are only options, yet the options are still applied below.
      if (slot < 2 || access.value != Record::kOptionsWithoutAccess) op_.GetSweep2Operator();
      if (record_.version >= 23) ApplySolidOptions(access.solid);
    }
  }

  void ApplySolidOptions(const VekSweepSolidOptions& solid) {
    Uses(solid.relimitation_mode != 0, 23, "Sweep2RelimitationMode");
    // For records before version 38 the recorded inversion is not used and 1 is passed instead;
    // the note depends on the recorded value alone.
    Uses(record_.automatic_direction_inversion != 0, 38, "BooleanRelimitationAutomaticDirectionInversion");
    adapter_.SetBooleanRelimitationMode(
        solid.relimitation_mode, static_cast<short>(record_.version >= 38 ? record_.automatic_direction_inversion : 1));
    // Uses hands the flag through, so this setter is called for true and false alike, unlike the
    // switches below that are only turned on.
    adapter_.SetReversePolarity(Uses(solid.reverse_polarity, 23, "Sweep2ReversePolarity"));
    if (Uses(solid.virtual_boolean, 23, "Sweep2VirtualBoolean")) adapter_.SetVirtualBoolean();
    if (Uses(solid.both_results, 23, "Sweep2BothResult")) adapter_.SetBothResult();
    // The operation is replayed only along with a trim; without one, its recorded value is
    // ignored.
    if (Uses(solid.trim, 23, "Sweep2BooleanBody")) {
      adapter_.SetTrim(solid.trim);
      adapter_.SetOperation(solid.operation);
    }
    if (Uses(solid.profile_closure, 23, "Sweep2ProfileClosure")) adapter_.SetProfileClosure();
    if (Uses(solid.ref_plane.has_value(), 23, "Sweep2IsRefPlaneDefinedByUser")) {
      // Only the origin is a position to scale; the two directions are passed as recorded.
      adapter_.SetRefPlane({Scaled(solid.ref_plane->GetOrigin()), solid.ref_plane->GetFirstDirection(),
                            solid.ref_plane->GetSecondDirection()});
    }
    if (Uses(!solid.check_topo_twist, 23, "Sweep2UnsetCheckTopoTwist")) adapter_.UnsetCheckTopoTwist();
    ApplyLimits(solid);
    if (Uses(solid.thin_solid.has_value(), 23, "Sweep2ThinSolidMode")) {
      const double thicknesses[] = {solid.thin_solid->thicknesses[0] * ratio_,
                                    solid.thin_solid->thicknesses[1] * ratio_};
      adapter_.SetThinSolidMode(true, solid.thin_solid->neutral_fiber, thicknesses);
    }
    adapter_.SetBooleanTwistReduction(Uses(solid.twist_reduction, 24, "Sweep2TwistReduction"));
    // Comes after the plain call, which is made with either value, so that the local form is the
    // last one set.
    if (options_.twist.local_boolean_reduction) adapter_.SetBooleanTwistReduction(true, /*local=*/true);
    if (Uses(solid.relim_journal_mode != 0, 46, "NoxLevelForRelimJournalMode"))
      adapter_.SetRelimJournalMode(solid.relim_journal_mode);
  }

  void ApplyLimits(const VekSweepSolidOptions& solid) {
    // One note covers all the limits, however many are present.
    Uses(std::ranges::any_of(solid.limits, &std::optional<VekSweepLimit>::has_value), 23, "Sweep2Limits");
    for (std::size_t id = 0; id < solid.limits.size(); ++id) {
      const std::optional<VekSweepLimit>& limit = solid.limits[id];
      if (!limit) continue;
      // The position in the array is the limit's identifier, so empty places must be skipped
      // rather than closed up.
      adapter_.SetExtrudeLimit(static_cast<VekSweepLimitId>(id), limit->type, limit->axis_reverted,
                               limit->offset * ratio_, limit->limit, limit->propagation_body, limit->propagation,
                               limit->offset_is_thickness);
    }
  }

  void ApplyReport() {
    const ReportOptions& report = options_.report;
    // The presence of a level decides, not its value.
    if (report.forced_level) op_.ForceReportLevel(*report.forced_level);
    if (report.old_journal) op_.SetOldJournal(1);
    if (Uses(report.uses_spine_for_no_guide, 33, "UseSpineForNoGuideReport")) {
      Private("ForceUseSpineForNoGuideReport", [&] { sweep_.options.report.uses_spine_for_no_guide = true; });
    }
    if (Uses(options_.closure_with_surfaces, 34, "AdvancedClosureModeWithSurfaces"))
      adapter_.SetAdvancedClosureModeWithSurfaces();
    if (Uses(report.generic_naming != 0, 34, "GenericNamingPourLesNULs"))
      adapter_.ForceGenericNamingPourLesNULs(report.generic_naming);
    if (Uses(options_.gimme_any_result, 35, "GimmeAnyResult")) op_.SetBehaviourMode(kVekSweepGimmeAnyResult);
  }

  void ApplyEvents() {
    // Has to come before the move at the end, after which the record's events could no longer be
    // counted on to be there.
    Uses(!record_.events.empty(), 39, "Events");
    for (Event& event : record_.events) {
      // Only this kind of event has its values scaled as coordinates; the values of the others
      // pass unchanged. Scaling is done in place, since the events are about to leave the record.
      if (event.id != EventId::kComputeSweepingRatioFromPoint) continue;
      for (double& coordinate : event.values) coordinate *= ratio_;
    }
    sweep_.recorder.events_to_execute = std::move(record_.events);
  }

  void ApplyLatest() {
    if (Uses(options_.debug.without_extrapolation, 40, "RunWithoutExtrapolationMode"))
      op_.SetDebugMode(VekFrFTopologicalSweepDebug_RunWithoutExtrapolationMode);
    if (Uses(options_.minimum_mesh_tolerance > 0, 41, "MinimumMeshTolerance"))
      adapter_.SetMinimumMeshTolerance(options_.minimum_mesh_tolerance);
    if (Uses(options_.frame.forced_variable_viewing_direction, 42, "ForcedVariableViewingDirMode"))
      adapter_.ForceVariableViewingDirMode();
    if (Uses(options_.ridge, 44, "RidgeOption")) adapter_.SetRidgeOption();
    if (Uses(options_.road_width, 45, "RoadWidthOption")) adapter_.SetRoadWidthOption();
    VekFrFSweepReplayInfo& info = *sweep_.recorder.replay_info;
    info.level_at_record = record_.level;
    // A positive recorded scale is taken as it is. Otherwise it is worked back from the current
    // one: a factory scale of 1000 and a ratio of 10 give 100.
    info.scale_at_record = record_.scale > 0 ? record_.scale : sweep_.factory.GetScale() / ratio_;
  }

  VekFrFTopologicalSweepCx2& op_;
  Record& record_;
  double ratio_;
  // This member and the two after it are initialised from record_ and op_, so they must stay
  // declared below them.
  const Options& options_ = record_.options;
  Sweep& sweep_ = op_.GetSweep();
  VekFrFTopologicalSweepR12Adapter& adapter_ = op_.GetTopologicalSweepR12Adapter();
};

}  // namespace

// On an unsupported type the result is null and the record is left untouched. Otherwise the record
// comes back without its events and solver, and the caller owns the operator, which has been
// configured but not run here.
std::unique_ptr<VekFrFTopologicalSweepCx2> RebuildSweep(VekGeoFactory& factory, const VekTopData& top_data,
                                                        Record& record, double scale_ratio) {
  std::unique_ptr<VekFrFTopologicalSweepCx2> sweep = CreateSweep(factory, top_data, record);
  if (sweep) RecordReplay(*sweep, record, scale_ratio).Apply();
  return sweep;
}

}  // namespace korvex::sweep
