/*
 * Sweeps a profile along a guide to make a solid, optionally combined with a trim body. The
 * setters only record options; RunOperator checks the operands, turns a wire on a curved support
 * into a face, creates the kernel sweep with the recorded options and runs it. The result may then
 * go through twist reduction before the boolean outcome is reported. The sweep is kept after the
 * run because later queries read from it. The same checks can also be run alone, with their errors
 * collected instead of thrown.
 */
#include <korvex/sweep/top_sweep.h>

#include <korvex/services/error_converter.h>
#include <korvex/sweep/sweep_adapter.h>
#include <korvex/sweep/topological_sweep.h>
#include <vek/freeform/composite/arc.h>
#include <vek/freeform/extrusion/operand_checker.h>
#include <vek/freeform/extrusion/sweep2.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/projection.h>
#include <vek/geometry/operators/recognition.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/plane.h>
#include <vek/modeling/builders/curve_spans.h>
#include <vek/modeling/builders/top_skin.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "sweep/core/topological_sweep_cx2.h"
#include "sweep/twist/twist_reduction.h"

namespace {

constexpr const char* kOperatorName = "VekTopSweep";

[[noreturn]] void RefuseInput(const char* input) { VekThrowInput(VekKorvexInputError::kBadInput, {input}); }

/// The surface that a support names: itself, the surface of a face, or that of the single face of a body.
VekSurface* SurfaceOf(VekGeometry& support) {
  if (auto* surface = support.As<VekSurface>()) return surface;
  if (auto* face = support.As<VekFace>()) return face->GetSurface();
  if (auto* body = support.As<VekBody>()) {
    const std::vector<VekFace*> faces = body->GetFaces();
    // A body with no face or with several does not name one surface, so it falls through to null
    // and CheckSupport refuses it.
    if (faces.size() == 1) return faces.front()->GetSurface();
  }
  return nullptr;
}

// Empty both for a support without a surface and for a curved one; a caller that must tell them
// apart has to test SurfaceOf first, as CheckSupport does.
std::optional<VekMathPlane> PlaneOf(VekGeometry& support) {
  VekSurface* surface = SurfaceOf(support);
  if (const auto* plane = surface ? surface->As<VekPlane>() : nullptr) return plane->GetMathPlane();
  return std::nullopt;
}

// Tests sampled points of each edge, each of which may be off the plane by at most the tolerance.
// A profile without edges passes.
bool LiesOnPlane(const VekBody& profile, const VekMathPlane& plane, double tolerance) {
  return std::ranges::all_of(profile.GetEdges(), [&](const VekEdge* edge) {
    const VekFrFArc arc = VekFrFArc::Of(*edge);
    return std::ranges::all_of(VekSampleCurve(*arc.curve, arc.limits),
                               [&](VekCrvParam param) { return plane.DistanceTo(arc.EvalPoint(param)) <= tolerance; });
  });
}

bool HasOnlyClosedWires(const VekBody& profile) {
  const std::vector<VekWire*> wires = profile.GetWires();
  // The test for no wires is needed because all_of is true for an empty range, which would make a
  // profile without wires count as closed.
  return !wires.empty() && std::ranges::all_of(wires, [](const VekWire* wire) { return wire->IsClosed(); });
}

// Collects options in two places: those the kernel knows as solid options go into ExtrudeOptions,
// the others into members that CreateSweep applies. A setter called after the run has no effect
// until the next one.
class VekTopSweepCx final : public VekTopSweep {
 public:
  VEK_META_CLASS(VekTopSweepCx, VekTopSweep);

  VekTopSweepCx(VekGeoFactory& factory, const VekTopData& top_data, VekBody& profile, VekGeometry& support,
                VekBody& guide, VekBody* trim)
      : VekTopSweep(factory, top_data), profile_(&profile), support_(&support), guide_(&guide) {
    ExtrudeOptions().trim = trim;
  }

  void SetProfileClosure() override { ExtrudeOptions().profile_closure = true; }
  void SetOperation(VekTopBooleanType operation) override { ExtrudeOptions().operation = operation; }
  void SetTrim(VekBody* trim) override { ExtrudeOptions().trim = trim; }
  // Mode 1 keeps the swept body as well as the result of the boolean, and ReportBoolean asks for
  // the latter only then; values above 1 are refused.
  void SetResultMode(unsigned char mode) override {
    if (mode > 1) VekThrowInput(VekKorvexInputError::kBadInput, {"SetResultMode"});
    ExtrudeOptions().both_results = mode == 1;
  }
  // False until a run has created the sweep, since the kernel decides on the inversion.
  bool GetAxisWasAutoInverted() override { return sweep_ && sweep_->GetSweep2Operator()->GetAxisWasAutoInverted(); }

  void HasConsistentOperandes(int& count, VekError**& errors) override {
    CollectErrors({[&] { CheckProfileAndGuide(); }, [&] { CheckSupport(); }, [&] { CheckBoolean(); }}, count, errors);
  }
  // Runs the profile and guide check alone, so it can report no error where HasConsistentOperandes
  // finds one in the support or the trim body.
  void CheckOperands(int& count, VekError**& errors) override {
    CollectErrors({[&] { CheckProfileAndGuide(); }}, count, errors);
  }

  VekBody* GetExtrapolatedLimitBody(int end) override {
    // There is no limit body before a run, and only the ends 0 and 1 exist, so the test protects
    // the cast below.
    if (!sweep_ || end < 0 || end > 1) return nullptr;
    return sweep_->GetSweep2Operator()->GetExtrapolatedLimitBody(static_cast<VekSweepLimitId>(end));
  }
  void SetExtrudeLimit(VekSweepLimitId id, VekSweepLimitType type, unsigned char axis_reverted, double offset,
                       VekGeometry* limit, VekBody* propagation_body, VekSweepPropagation propagation) override {
    // As an unsigned index a negative id becomes very large, so the one comparison below refuses
    // it too. Each call overwrites the whole limit, including a propagation set before.
    const auto index = static_cast<std::size_t>(id);
    if (index >= ExtrudeOptions().limits.size()) VekThrowInput(VekKorvexInputError::kBadInput, {"Limit"});
    ExtrudeOptions().limits[index] = {type, axis_reverted != 0, offset, false, limit, propagation_body, propagation};
  }
  void SetLimit(int end, int type, unsigned char axis_reverted, double offset, VekGeometry* limit) override {
    // The integers are tested before they are cast to the enumerations; for the type, the bound
    // moves along with kLast.
    if (end < 0 || end > 1 || type < 0 || type > static_cast<int>(VekSweepLimitType::kLast))
      VekThrowInput(VekKorvexInputError::kBadInput, {"Limit"});
    SetExtrudeLimit(static_cast<VekSweepLimitId>(end), static_cast<VekSweepLimitType>(type), axis_reverted, offset,
                    limit, nullptr, VekSweepPropagation::kNone);
  }
  void SetPullingDirection(VekMathVector* direction) override {
    // A null vector clears the direction; one of length zero is refused, as it has no direction.
    if (direction && direction->Norm() == 0) VekThrowInput(VekKorvexInputError::kBadInput, {"Pulling direction"});
    pulling_direction_ = direction ? std::optional(VekMathDirection(*direction)) : std::nullopt;
  }
  void SetDiscontinuityTreatment(int mode) override { discontinuity_treatment_ = mode; }
  void SetCuspTreatment(int mode) override { cusp_treatment_ = mode; }
  void SetTwistDetection(unsigned char on) override { twist_detection_ = on != 0; }
  // Reduction acts only with a recoil above 0. With on set and recoil 0 the flag still reaches the
  // solid options, but no twisted area is cut and ReduceTwist is not called.
  void SetTwistReduction(unsigned char on, double recoil) override {
    if (recoil < 0) VekThrowInput(VekKorvexInputError::kBadInput, {"Recoil"});
    twist_reduction_ = on != 0;
    twist_recoil_ = recoil;
  }
  void ForceMultipleViewingDirMode() override { multiple_viewing_directions_ = true; }
  void ForceFillTwist() { fill_twist_ = true; }

 private:
  int RunOperator() override {
    // Bad operands are the caller's, and reach it as they are.
    CheckProfileAndGuide();
    CheckSupport();
    CheckBoolean();
    // Stays outside the error conversion, so that a wire refused while it is laid on the support
    // reaches the caller unchanged, like the errors of the checks. It also relies on CheckSupport
    // having passed.
    const VekBody& profile = ProfileToSweep();
    VekWithConvertedErrors([&] {
      // Kept in a member rather than a local, since ReportBoolean and the queries after the run
      // read from this sweep.
      sweep_ = CreateSweep(profile);
      VekBody* result = &sweep_->RunForResult();
      for (VekNoxDiagnosis* warning : sweep_->GetWarnings()) AppendWarning(warning);
      // Replaces the result before the boolean is reported and the result is set, so that both see
      // the reduced body.
      if (twist_reduction_ && twist_recoil_ > 0) result = &ReduceTwist(*result);
      ReportBoolean(*result);
      SetResult(result);
    });
    return 0;
  }

  void RequireDefinitionOfInputAndOutputObjects() override {
    AddInputBody(profile_);
    AddInputObject(support_);
    AddInputBody(guide_);
    AddInputBody(ExtrudeOptions().trim, VekTopCheckJournalType::kCarried);
  }

  /// A sweep of profile and guide that makes the solid, with every option of this operator.
  std::unique_ptr<VekFrFTopologicalSweep> CreateSweep(const VekBody& profile) {
    std::unique_ptr<VekFrFTopologicalSweep> sweep(
        VekCreateFrFTopologicalSweep(&Factory(), &GetTopData(), const_cast<VekBody*>(&profile), guide_.Get()));
    // Tells the sweep that it is called for part design; a sweep of another class has no such
    // setting and is left as it is.
    if (auto* cx2 = dynamic_cast<VekFrFTopologicalSweepCx2*>(sweep.get()))
      cx2->GetSweep().calls.context = korvex::sweep::CallingContext::kPartDesign;
    sweep->SetFreezeMode(GetFreezeMode());
    sweep->SetWarningMode(GetWarningMode());
    VekFrFTopologicalSweepR12Adapter& adapter = *GetTopologicalSweepR12Adapter(sweep.get());

    // Set on the kernel's sweep directly; through the sweep's own access, so that a recording repeats them.
    auto* cx2 = dynamic_cast<VekFrFTopologicalSweepCx2*>(sweep.get());
    VekSweepSolidOptions& options = cx2 ? cx2->GetSweep().EditSolidOptions() : sweep->GetSweep2Operator()->GetOptions();
    // Copies the complete option set, so the single options below must come after it or they would
    // be overwritten.
    options = ExtrudeOptions();
    options.twist_reduction = twist_reduction_;
    // A curved support gives no plane, and ref_plane then keeps the value it got from the copy.
    if (const std::optional<VekMathPlane> plane = PlaneOf(*support_)) options.ref_plane = plane;
    // A wire profile is filled: it bounds the area that is swept.
    if (profile_->GetFaces().empty() && HasOnlyClosedWires(*profile_)) options.profile_closure = true;

    if (pulling_direction_) sweep->SetMovingFrameParms(kVekSweepFrameOrtho, &*pulling_direction_);
    if (multiple_viewing_directions_) adapter.ForceMultipleViewingDirMode();
    // These three are passed on only if their setter was called; otherwise the sweep keeps its own
    // defaults.
    if (discontinuity_treatment_) sweep->SetDiscontinuityTreatment(*discontinuity_treatment_);
    if (cusp_treatment_) sweep->SetCuspTreatment(*cusp_treatment_);
    if (twist_detection_) sweep->SetTwistDetection(*twist_detection_ ? 1 : 0);
    // The same condition as in RunOperator: the areas cut here leave the stretches that
    // ReduceTwist closes, so the two tests must change together.
    if (twist_reduction_ && twist_recoil_ > 0) sweep->SetUntwistMode(kVekSweepUntwistCut, twist_recoil_);
    if (fill_twist_) sweep->SetFillTwist(1, 0);
    return sweep;
  }

  /// The profile itself, but for a wire on a curved support: the face that it bounds there, a working body of the run.
  const VekBody& ProfileToSweep() const {
    // On a plane the wire can go in as it is, because CreateSweep gives the kernel the plane and
    // asks for the closure.
    if (!profile_->GetFaces().empty() || PlaneOf(*support_)) return *profile_;
    return FillOnSupport(*SurfaceOf(*support_));
  }

  /// Each edge of the wire is laid on the surface; one that is not on it within the resolution is refused.
  VekBody& FillOnSupport(VekSurface& surface) const {
    // CheckSupport has made sure that a wire on a curved support is the only one, so the first is
    // the whole profile.
    const VekWire& wire = *profile_->GetWires().front();
    std::vector<VekPCurveSpan> loop;
    for (const VekOrientedEdge edge : wire.GetOrientedEdges()) {
      const VekFrFArc arc = VekFrFArc::Of(*edge.cell);
      VekProjectedCurve image;
      const VekRef<VekError> failed = VekCatch([&] {
        image = VekCreateProjection(Factory(), *arc.curve, arc.limits, surface, {.limits = surface.GetLimits()});
      });
      // A projection that throws, one that yields no curve and one too far from the surface all
      // end in the same refusal of the profile.
      if (failed || !image.curve || image.distance > Factory().GetResolution()) RefuseInput("Profile");
      // The arc may run against its edge and the edge against the wire; two reversals cancel, as
      // -1 times -1 is 1.
      const int orientation = arc.orientation * edge.orientation;
      loop.push_back(VekSpanOf<VekPCurve>(*image.curve, image.curve->GetLimits(), orientation));
    }
    VekBody* face = nullptr;
    // An error of the skin builder is turned into a refusal of the profile, since the loop came
    // from it.
    if (VekCatch([&] { face = &VekCreateTopSkin(Factory(), GetTopData(), surface, loop)->RunForResult(); }) || !face)
      RefuseInput("Profile");
    return *face;
  }

  /// The stretches that the cut twisted areas left are closed one by one and united.
  VekBody& ReduceTwist(VekBody& swept) {
    // Starts as the swept body and is passed by reference, so the call can put the reduced body in
    // its place.
    VekRef<VekBody> reduced = &swept;
    const int group_size = korvex::sweep::ChooseGroupSize(swept, profile_.Get());
    // The error comes back as a value; throwing it here brings it under the error conversion in
    // RunOperator.
    if (const VekRef<VekError> error =
            korvex::sweep::CloseTwistReductionToVolume(*this, GetTopData(), group_size, reduced))
      error->Throw();
    return *reduced;
  }

  // Covers three cases: without a real boolean nothing is compared; with both results kept, the
  // boolean body and a copy of its journal come from the kernel; otherwise the result of the run
  // is itself the combined body.
  void ReportBoolean(const VekBody& result) {
    const VekSweepSolidOptions& options = ExtrudeOptions();
    const bool has_boolean = options.operation != VekTopBooleanType::kNone && !options.virtual_boolean;
    VekBody* boolean = has_boolean && options.both_results ? sweep_->GetSweep2Operator()->GetBooleanResult() : nullptr;
    std::unique_ptr<VekNoxJournalList> journal;
    if (boolean) {
      journal = std::make_unique<VekNoxJournalList>();
      sweep_->GetSweep2Operator()->GetBooleanJournal().Duplicate(*journal);
    }
    const VekBody* combined = boolean ? boolean : has_boolean ? &result : nullptr;
    // The trim body is dereferenced only if there is a combined body, hence a boolean, for which
    // CheckBoolean has demanded a trim body.
    SetBooleanOutcome(boolean, std::move(journal), combined && HasFacesOf(*combined, *options.trim));
  }

  // Compares the face objects themselves, not their shape, and sorts both lists first because
  // their order may differ. True means that the body has exactly the faces of the trim body, so
  // the boolean changed none of them.
  static bool HasFacesOf(const VekBody& body, const VekBody& trim) {
    std::vector<VekFace*> faces = body.GetFaces();
    std::vector<VekFace*> original = trim.GetFaces();
    std::ranges::sort(faces);
    std::ranges::sort(original);
    return faces == original;
  }

  void CheckProfileAndGuide() const {
    if (profile_->IsEmpty() || (profile_->GetFaces().empty() && profile_->GetWires().empty())) RefuseInput("Profile");
    // The guide must be exactly one wire with no faces; two separate wires are refused even if
    // they touch.
    if (guide_->GetWires().size() != 1 || !guide_->GetFaces().empty()) RefuseInput("Guide Body");
    const VekTopExtrudeOperandChecker checker({profile_}, {guide_});
    // All three checks run before the loop starts, as they fill its list; the first error in this
    // order is the one thrown.
    for (VekRef<VekError> error :
         {checker.CheckProfile(0), checker.FindProfileAutoIntersection(0), checker.CheckGuide(0)}) {
      if (error) error->Throw();
    }
  }

  /// A wire profile must lie on its support and bound an area there: on a curved support, as one closed wire.
  void CheckSupport() const {
    // Has to come first: past this line, a support without a plane is known to be curved rather
    // than without a surface.
    if (!SurfaceOf(*support_)) RefuseInput("Profile support");
    if (!profile_->GetFaces().empty()) return;
    const std::optional<VekMathPlane> plane = PlaneOf(*support_);
    if (!plane) {
      if (profile_->GetWires().size() != 1 || !HasOnlyClosedWires(*profile_))
        VekThrowInput(VekKorvexInputError::kInvalidType,
                      {kOperatorName, "a wire profile on a curved support must be one closed wire"});
      return;
    }
    if (!LiesOnPlane(*profile_, *plane, Factory().GetResolution())) RefuseInput("Profile");
    // An open wire on a plane is accepted only if closure was asked for, and CheckBoolean then
    // demands a trim body as well.
    if (!HasOnlyClosedWires(*profile_) && !ExtrudeOptions().profile_closure) RefuseInput("Profile");
  }

  void CheckBoolean() const {
    const VekSweepSolidOptions& options = ExtrudeOptions();
    // A trim body is needed for a real boolean, or to close a profile that its own wires do not.
    // An open wire with closure set needs one even when the operation is kNone.
    const bool needs_trim = (options.operation != VekTopBooleanType::kNone && !options.virtual_boolean) ||
                            (options.profile_closure && !HasOnlyClosedWires(*profile_));
    if (needs_trim && !options.trim) RefuseInput("Trim body");
  }

  /// Runs each check, keeping its error; the array stays this operator's.
  void CollectErrors(std::initializer_list<std::function<void()>> checks, int& count, VekError**& errors) {
    found_.clear();
    for (const std::function<void()>& check : checks) {
      // A check stops at its first error, so each contributes at most one and the count never
      // exceeds the number of checks.
      if (VekRef<VekError> error = VekCatch(check)) found_.push_back(std::move(error));
    }
    // The plain pointers are built once the list of errors is complete. The array handed out is
    // valid until the next collection or the end of this operator.
    found_pointers_.clear();
    for (const VekRef<VekError>& error : found_) found_pointers_.push_back(error.Get());
    count = static_cast<int>(found_pointers_.size());
    errors = found_pointers_.empty() ? nullptr : found_pointers_.data();
  }

  VekRef<VekBody> profile_;
  VekRef<VekGeometry> support_;
  VekRef<VekBody> guide_;
  // An empty optional means that the setter was not called, which differs from a value of 0 or
  // false that is passed on to the sweep.
  std::optional<VekMathDirection> pulling_direction_;
  std::optional<int> discontinuity_treatment_;
  std::optional<int> cusp_treatment_;
  std::optional<bool> twist_detection_;
  bool twist_reduction_ = false;
  double twist_recoil_ = 0;
  bool multiple_viewing_directions_ = false;
  bool fill_twist_ = false;
  std::unique_ptr<VekFrFTopologicalSweep> sweep_;
  // Holds the references that keep the errors alive while the caller uses the plain pointers in
  // found_pointers_.
  std::vector<VekRef<VekError>> found_;
  std::vector<VekError*> found_pointers_;
};

// The inputs are tested before they are dereferenced for the constructor, and the order decides
// which name is reported: with both support and profile null, it is the support. The trim body may
// be null here; the checks demand it later if it is needed.
VekTopSweep* Create(VekGeoFactory* factory, const VekTopData& top_data, VekBody* profile, VekGeometry* geometry,
                    VekBody* guide, VekBody* trim) {
  if (!geometry) RefuseInput("Profile support");
  if (!profile) RefuseInput("Profile");
  if (!factory) RefuseInput("Container");
  if (!guide) RefuseInput("Guide Body");
  return new VekTopSweepCx(*factory, top_data, *profile, *geometry, *guide, trim);
}

}  // namespace

VekTopSweep* VekCreateTopSweep(VekGeoFactory* factory, const VekTopData* top_data, VekBody* profile,
                               VekGeometry* geometry, VekBody* guide, VekBody* trim) {
  // Null top data is replaced by default data, so this argument is optional, unlike the factory
  // and the bodies that Create refuses when null.
  return Create(factory, top_data ? *top_data : VekTopData(), profile, geometry, guide, trim);
}

VekTopSweep* VekTopCreateSweep(VekGeoFactory* factory, VekBody* profile, VekGeometry* geometry, VekBody* guide,
                               VekBody* trim, VekNoxJournalList* journal) {
  return Create(factory, VekTopData().WithJournal(journal), profile, geometry, guide, trim);
}

void ForceMultipleViewingDirMode(VekTopSweep* sweep) {
  if (sweep) sweep->ForceMultipleViewingDirMode();
}

void ForceFillTwistMode(VekTopSweep* sweep) {
  // ForceFillTwist belongs to the concrete class and is no override, hence the cast; a null sweep
  // or one of another class is ignored.
  if (auto* cx = dynamic_cast<VekTopSweepCx*>(sweep)) cx->ForceFillTwist();
}
