// The wire blend's run on the blend sweep: inputs, options, run, and the shell that the caller gets.

#include <korvex/services/debug_switches.h>
#include <korvex/sweep/sweep_adapter.h>
#include <korvex/sweep/topological_sweep.h>
#include <korvex/wire/composite_curve_creator.h>
#include <korvex/wire/sweep_post_merger.h>
#include <korvex/wire/wire_homogenization.h>
#include <vek/base/error.h>
#include <vek/base/output.h>
#include <vek/freeform/composite/composite_curve.h>
#include <vek/geometry/curves/pcurve.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/laws/composite_law.h>
#include <vek/geometry/laws/law_utilities.h>
#include <vek/geometry/surfaces/surface.h>
#include <vek/math/box.h>
#include <vek/modeling/analysis/mass_properties.h>
#include <vek/modeling/builders/domains.h>
#include <vek/modeling/builders/top_skin.h>
#include <vek/topology/topology.h>

#include <string>

#include "blend/blend_trace.h"
#include "blend/top_blend_cx2.h"

using namespace korvex::blend;

namespace {

// TransferWarnings leaves out warnings with this key, so the caller of the blend does not see
// them.
constexpr const char* kImpossibleCleanWarning = "TopOpInSweepImpossibleCleanWarning_ERR_7038";

VekNoxOutput& Trace() { return VekNoxOutput::GetOut(); }

// The sweep, the merger and the homogenization take bodies that are not const, while the options
// hand them out as const.
VekBody* Mutable(const VekBody* body) { return const_cast<VekBody*>(body); }

/// A copy of a body's domains of that dimension, the other way round.
VekBody& InvertedCopy(VekGeoFactory& factory, const VekBody& body, int dimension) {
  // The copy is a new body of the factory, and the original stays as it was. Callers pass
  // dimension 1 for a wire and 2 for a shell.
  VekBody& copy = *VekBody::Create(factory);
  VekBodyPutName(&copy, "Unknown");
  for (VekDomain* domain : body.GetDomains()) {
    // Domains of another dimension are dropped, so the copy of a result holds its shells but not
    // any loose wires.
    if (domain->GetDimension() == dimension) VekCreateTopToolsDuplicateDomains(*domain, copy, true);
  }
  return copy;
}

}  // namespace

/// The error of a failed run and its diagnoses, with the bodies that locate them and their measures.
void DumpErrorDiagnoses(const VekError& error) {
  VekNoxOutput& out = Trace();
  const char* rule = "!---------------------------------------------------\n";
  const auto lines = [&](const std::string& key, const std::string& catalogue, const std::string& message,
                         const std::vector<std::string>& parameters) {
    out << " MsgId:" << key << " MsgCatalog:" << catalogue << "\n! MessageText:" << message << "\n! NLSMessage:" << key;
    // The message key with the parameters that a catalogue's text would be filled with.
    for (std::size_t i = 0; i < parameters.size(); ++i) out << (i == 0 ? " (" : ", ") << parameters[i];
    // A key with the parameters a and b ends as "key (a, b)". Without parameters no bracket is
    // opened, so none is closed.
    out << (parameters.empty() ? "" : ")") << "\n";
  };
  const auto bodies = [&](const char* title, const VekNoxDiagnosis::Bodies& list) {
    int index = 0;
    for (const auto& body : list) {
      // A null entry still takes a number and is listed as none with tag 0. It has no measures, so
      // the loop moves on after its first line.
      const std::string name = body ? VekBodyGetName(body.Get()) : std::string();
      out << title << ++index << " : " << (body ? (name.empty() ? "Unknown" : name) : "none")
          << " tag=" << (body ? body->GetPersistentTag() : 0) << "\n";
      if (!body) continue;
      const VekDynMassProperties3D mass = VekDynCreateMassProperties3D(*body);
      out << "!   length=" << mass.length << " area=" << mass.area << " volume=" << mass.volume << "\n";
    }
  };
  out << rule << "! Id:" << error.GetId();
  lines(error.GetKey(), error.GetCatalogue(), error.GetMessage(), error.GetParameters());
  out << "! Name:" << error.GetMetaClass().GetName() << "\n";
  int index = 0;
  for (const VekRef<VekNoxDiagnosis>& diagnosis : error.GetDiagnoses()) {
    out << " -->diagnosis aid number " << ++index << "\n!";
    lines(diagnosis->GetKey(), diagnosis->GetCatalogue(), diagnosis->GetMessage(), diagnosis->GetNLSParameters());
    bodies("! location body number ", diagnosis->GetLocation());
    bodies("! context  body number ", diagnosis->GetContext());
  }
  out << rule;
}

// ApplyCouplingMode calls this before the sweep runs, so a refusal here ends the run with no shell
// built. Each of the two checks depends on its own flag of the operator's level.
void VekTopBlendCx2::CheckDevelopWithoutTwist() {
  if (levels_.avoid_twist_refuses_tangency) {
    for (const int continuity : options_.continuities) {
      // Position continuity, 0, is accepted. From 1 upwards on either side the run is refused.
      if (continuity < 1) continue;
      const std::string rule(82, '=');
      Trace() << rule << "\n == VekTopBlend Tangency Option is not allowed with AvoidTwist coupling mode"
              << "         == \n"
              << rule << "\n";
      VekThrow<VekTopOpInError>("TopOpInBlendAvoidTwist_ERR_7088",
                                "a tangent or curvature side is not allowed in the coupling without twist");
    }
  }
  // Wires whose boxes do not meet give a warning only, and the run goes on. Both wires are
  // dereferenced here, so they must be set.
  if (levels_.avoid_twist_warns_on_box && GetWarningMode() == VekNoxWarning::kOn &&
      !options_.wires[0]->GetBoundingBox().IsIntersecting(options_.wires[1]->GetBoundingBox()))
    AppendWarning(new VekNoxDiagnosis("TopOpInBlendAvoidTwist_ERR_7089"));
}

/// One run of the blend sweep: it builds the sweep from the options and makes the operator's result.
class VekTopBlendCx2::SweepRun {
 public:
  // The options are taken by reference, so a support created during the run is written into the
  // operator's own options. The members are initialized in the order of their declaration, and
  // laws_ needs factory_ before it.
  explicit SweepRun(VekTopBlendCx2& blend)
      : blend_(blend),
        options_(blend.options_),
        factory_(blend.Factory()),
        plain_(blend.GetTopData().WithoutJournal()),
        run_data_(blend.GetRunTopData()),
        laws_(factory_) {}

  // The order of the steps matters. Refusals come before anything is created in the factory, and
  // missing supports before the continuity laws and the merge that read them. The inputs are
  // prepared before the continuity laws, which must know whether wire 2 was reversed. A step that
  // throws leaves the later ones undone, so no result is set.
  void Run() {
    RefuseWhatTheSweepDoesNotRead();
    WarnOfIncompatibleBorders();
    CreateMissingSupports();
    VekListPtrVekGeometry inputs = PrepareSweepInputs();
    // The operator owns the sweep, so it outlives this object. After a failure RunSweep drops it.
    blend_.sweep_.reset(VekCreateFrFTopologicalBlendSweep(&factory_, &run_data_, &inputs));
    if (!blend_.sweep_) VekThrow<VekTopOpIntError>("TopOpIntBlendSweepNotCreated", "the blend sweep was not created");
    VekFrFTopologicalSweep& sweep = *blend_.sweep_;
    sweep.SetBehaviourMode(kVekSweepTwistDetectionOn);
    sweep.SetWarningMode(blend_.GetWarningMode());
    if (options_.planar_surfaces_detection) sweep.SetPlanesDetection(1);
    if (options_.canonic_surfaces_detection) sweep.SetCanonicSurfacesDetection(1);
    ApplyCouplingMode(sweep);
    ApplyTensionLaws(sweep);
    ApplyContinuityLaws(sweep);
    ApplySmoothingAndCleaning(sweep);

    sweep.Run();
    VekBody* result = sweep.GetResult();
    if (!result) VekThrow<VekTopOpIntError>("TopOpIntEmptyResult", "the blend sweep made no shell");
    // The shell is turned before the merge, so that the supports are joined to a shell that
    // already has the blend's orientation.
    result = InvertResultIfNeeded(*result);
    result = MergeWithSupports(*result);
    blend_.SetResult(result);
    // Warnings are passed on only once a result is set. A failed run reports through its error
    // instead.
    TransferWarnings(sweep);
  }

 private:
  /// The blend sweep has no radius law (the length of an extension, which the blend of two wires has no use for), no
  /// basic tangency mode, no section form and no tangent direction mode. A radius law, or one of the others off its
  /// default, makes the run refuse and make nothing, rather than build a blend that ignores it.
  void RefuseWhatTheSweepDoesNotRead() const {
    const auto refuse = [](const char* setting) { VekThrowInput(VekKorvexInputError::kInvalidRequest, {setting}); };
    if (options_.radius_law) refuse("Radius");
    if (options_.basic_tangent_continuity_mode != kDefaultBasicTangentContinuityMode) refuse("BasicTangContinuityMode");
    if (options_.section_form != kDefaultSectionForm) refuse("SectionForm");
    if (options_.tangent_direction_mode != kDefaultTangentDirectionMode) refuse("TangentDirectionMode");
  }

  bool Warns() const { return blend_.GetWarningMode() == VekNoxWarning::kOn; }

  void WarnOfIncompatibleBorders() {
    // A stored 1 is the caller's border mode 1. In the spine coupling ApplyCouplingMode returns
    // before it reads any border mode, so such a request has no effect there and earns a warning,
    // provided the caller really gave the modes.
    const bool any_edge_end = std::ranges::find(options_.border_modes, 1) != options_.border_modes.end();
    if (Warns() && options_.Coupling() == BlendCoupling::kSpine && options_.border_modes_given && any_edge_end)
      blend_.AppendWarning(new VekNoxDiagnosis("TopOpInBlendNonCompatibleOption_ERR_7083"));
  }

  /// A side with a continuity but no support gets the skin of the surface under its wire's only p-curve.
  void CreateMissingSupports() {
    if (!blend_.create_missing_supports_) return;
    for (int side = 0; side < 2; ++side) {
      // A side is skipped when it has a support already, when it asks for position only, or when
      // it has no wire to take a surface from.
      if (options_.supports[side] || options_.continuities[side] < 1 || !options_.wires[side]) continue;
      const VekFrFCompositeCurveRef curve = CreateKVXCompositeCurve(&plain_, options_.wires[side]);
      // Several curves may lie on several surfaces, so only a wire of one single curve can name
      // the surface to skin.
      if (!curve || curve->GetNbCurves() != 1) return;
      const auto* pcurve = curve->GetCurve(0).As<VekPCurve>();
      if (!pcurve) return;
      VekSurface& surface = pcurve->GetSurface();
      // The skin covers the full limits of the surface, not just the part next to the wire.
      const auto skin = VekCreateTopSkin(factory_, plain_, surface, surface.GetLimits());
      VekBody& support = skin->RunForResult();
      blend_.created_supports_[side] = &support;
      // From here on the continuity laws and the merge treat the new body like a support that the
      // caller gave.
      options_.supports[side] = &support;
    }
  }

  VekListPtrVekGeometry PrepareSweepInputs() {
    std::array<VekBody*, 2> wires = {Mutable(options_.wires[0]), Mutable(options_.wires[1])};
    // The product is negative only when the wires run against each other: 1 and -1 give -1 and
    // wire 2 is reversed, while -1 and -1 give 1 and both stay. In the spine coupling the wires go
    // in as given.
    if (options_.Coupling() != BlendCoupling::kSpine &&
        options_.wire_orientations[0] * options_.wire_orientations[1] < 0) {
      reversed_wire2_ = &InvertedCopy(factory_, *wires[1], 1);
      wires[1] = reversed_wire2_;
    }
    // The alignment follows the reversal, so it works on wires that already run the same way.
    if (options_.align_closure) AlignClosures(wires);
    VekListPtrVekGeometry inputs;
    for (VekBody* wire : wires) inputs.Append(wire);
    return inputs;
  }

  /// Two closed wires are cut so that both start at the first vertex of the first.
  void AlignClosures(std::array<VekBody*, 2>& wires) {
    VekWire* first = wires[0]->GetSingleWire();
    VekWire* second = wires[1]->GetSingleWire();
    // If either body has no single wire, or one of the wires is open, both inputs stay as they are
    // and no error is raised.
    if (!first || !second || !first->IsClosed() || !second->IsClosed()) return;
    VekFrFWireHomogenization homogenization(&factory_, &run_data_, wires.data(), 2);
    homogenization.SetHomogenizationType(-1, 1);
    VekList<VekVertex*> cuts;
    // The one cutting vertex is the start of the first wire, which is where both results are to
    // begin.
    cuts.Append(first->GetStartVertex());
    VekRawColldouble params;
    homogenization.SetCuttingVertices(cuts, 1, params);
    homogenization.Run();
    VekBody** results = homogenization.GetResult();
    if (!results || !results[0] || !results[1]) {
      // The array of results is freed here on both paths, also when it is null or half filled. The
      // bodies in it are not deleted.
      delete[] results;
      VekThrow<VekTopOpIntError>("TopOpIntBlendAlignClosure", "the closed wires could not be aligned");
    }
    // The pointers are copied out before their array goes. After this the second input is no
    // longer the body in reversed_wire2_, which from here on only tells that a reversal took
    // place.
    wires = {results[0], results[1]};
    delete[] results;
  }

  void ApplyCouplingMode(VekFrFTopologicalSweep& sweep) {
    VekFrFTopologicalSweepR12Adapter& adapter = *GetTopologicalSweepR12Adapter(&sweep);
    switch (options_.Coupling()) {
      case BlendCoupling::kSpine:
        // Without a spine of its own the blend runs along wire 1.
        sweep.SetSpine(options_.spine ? options_.spine.Get() : Mutable(options_.wires[0]), 0);
        return;
      case BlendCoupling::kDevelop: {
        adapter.SetNoSpineBlend(1);
        const auto& stored = options_.coupling_relimitations;
        // The relimitation is switched on as soon as one of the two ends has a value other than
        // -1.
        const bool relimits = !(stored[0] == -1 && stored[1] == -1);
        std::array<int, 2> modes = {0, 0};
        std::array<int, 2> guides = {-1, -1};
        const std::array<VekFrFDevelopRelimitation, 2> relimitations = options_.DevelopRelimitations();
        for (int end = 0; end < 2; ++end) {
          modes[end] = static_cast<int>(relimitations[end].mode);
          // Sections count from 0 and guides from 1, so section 0 becomes guide 1 and section 1
          // guide 2. An end without a section keeps -1.
          if (relimitations[end].section >= 0) guides[end] = relimitations[end].section + 1;
        }
        adapter.SetBlendDevelopOption(1, options_.develop_clearance, relimits ? 1 : 0, modes.data(), guides.data());
        return;
      }
      case BlendCoupling::kDevelopWithoutTwist:
        adapter.SetNoSpineBlend(1);
        adapter.SetBlendDevelopOption(2, options_.develop_clearance, 0, nullptr, nullptr);
        // The check throws when a side asks for tangency, which leaves the configured sweep
        // without a run.
        blend_.CheckDevelopWithoutTwist();
        return;
      default: {
        adapter.SetNoSpineBlend(1);
        // Modes 1 to 3 pass unchanged, and any other mode that gets here is handed over as 0.
        const int mode = options_.coupling_mode >= 1 && options_.coupling_mode <= 3 ? options_.coupling_mode : 0;
        sweep.SetProfileAutomaticCouplingMode(mode, true, 0);
        VekListPtrVekGeometry lines;
        for (const VekRef<VekBody>& line : options_.coupling_lines) lines.Append(line.Get());
        sweep.SetCouplingGuides(&lines);
        // When wire 1 runs backwards its start and end change places, on the levels that ask for
        // it. Stored modes of 1 at the start and 0 at the end then reach the sweep as 0 and 1, and
        // both sides are swapped alike.
        const bool exchange = blend_.levels_.exchanges_start_and_end && options_.wire_orientations[0] < 0;
        for (int side = 0; side < 2; ++side) {
          int start = options_.border_modes[2 * side];
          int end = options_.border_modes[2 * side + 1];
          if (exchange) std::swap(start, end);
          adapter.SetBlendBorderMode(side + 1, start, end);
        }
      }
    }
  }

  VekCompositeLaw& Composite(VekLaw& law) {
    // The sweep is given composite laws throughout, so constants and the caller's laws alike pass
    // through this conversion.
    VekCompositeLaw& composite = *laws_.ConvertToCompositeLaw(law);
    VekLawUtilities::SetScaleOption(composite, 0, 0);
    return composite;
  }

  VekLaw& Constant(double value) {
    VekLaw& law = *factory_.CreateConstantLaw(0, 1, value);
    VekLawUtilities::SetScaleOption(law, 0, 0);
    return law;
  }

  void ApplyTensionLaws(VekFrFTopologicalSweep& sweep) {
    VekLaw& zero = Constant(0);
    VekLaw& one = Constant(1);
    // Against wire 1 the laws run backwards.
    const bool inverts = options_.Coupling() != BlendCoupling::kSpine && options_.wire_orientations[0] < 0;
    // The sweep reads the four laws by position: the tension of wires 1 and 2 first, then the
    // curvature tension of wires 1 and 2. A tension that was not given counts as 1, a curvature
    // tension as 0.
    std::array<VekCompositeLaw*, 4> lengths{};
    for (int side = 0; side < 2; ++side) {
      VekLaw* tension = options_.tension_laws[side] ? options_.tension_laws[side].Get() : &one;
      if (inverts) tension = laws_.InvertALaw(*tension);
      lengths[side] = &Composite(*tension);
      VekLaw* curvature = options_.curvature_tension_laws[side] ? options_.curvature_tension_laws[side].Get() : &zero;
      lengths[2 + side] = &Composite(*curvature);
    }
    sweep.SetLengthLaws(lengths.data(), 4);
    // The constants stood in for laws that were not given; what the sweep keeps of them, it holds.
    factory_.Remove(&zero);
    factory_.Remove(&one);
  }

  void ApplyContinuityLaws(VekFrFTopologicalSweep& sweep) {
    VekFrFTopologicalSweepR12Adapter adapter(&sweep);
    for (int side = 0; side < 2; ++side) {
      // Values outside the range are brought to its ends: 3 becomes 2 and -1 becomes 0.
      const int continuity = std::clamp(options_.continuities[side], 0, 2);
      // The blend leaves a wire along its tangent x the support's normal, or the other way for matter -1; on a
      // reversed wire 2 the tangent is reversed too.
      double angle = options_.matter_orientations[side] == -1 ? VekPI : 0;
      // For wire 2 reversed, matter 1 gives pi and matter -1 gives 0, just the opposite of the
      // line above. Without this the blend would leave that wire on the wrong side of its support.
      if (side == 1 && reversed_wire2_) angle = options_.matter_orientations[1] == 1 ? VekPI : 0;
      VekCompositeLaw& law = Composite(Constant(angle));
      // With continuity 0 the support is withheld even if the caller gave one, since only the
      // position of the wire counts then.
      VekGeometry* support = continuity >= 1 ? Mutable(options_.supports[side].Get()) : nullptr;
      adapter.SetGeneralizedGuideContinuityCondition(side + 1, support, &law, continuity);
    }
    if (options_.lay_down_request == 1) sweep.SetLayDownRequest(nullptr);
    // Request 1 leaves the tolerance to the sweep, and request 2 sends the caller's. The address
    // is that of the operator's own option, so it stays valid after this object is gone.
    if (options_.lay_down_request == 2) sweep.SetLayDownRequest(&options_.lay_down_tolerance);
  }

  void ApplySmoothingAndCleaning(VekFrFTopologicalSweep& sweep) {
    // Without the tolerant mode the caller's smoothing and cleaning options are not read. The
    // guides are smoothed at the angular resolution, and only the spine coupling also cleans them.
    if (!options_.tolerant_blend) {
      const double resolution = factory_.GetResolution();
      sweep.SetSmoothOption(1);
      sweep.SetSmoothAngleThreshold(factory_.GetTolerance().AngularResolution());
      // With a resolution of 0.001, the cleaning may move a guide by 0.001 or by 0.01, depending
      // on the level.
      const double max_deformation = blend_.levels_.guide_clean_within_resolution ? resolution : 10 * resolution;
      if (options_.Coupling() == BlendCoupling::kSpine) sweep.SetCleanGuidesOption(1, &max_deformation);
      return;
    }
    if (options_.smooth_option != 0) {
      // The limit of 0.01 degrees is about 0.000175 radians. A threshold at or below it leaves
      // smoothing off and only writes a line to the trace, while the run continues.
      if (options_.smooth_angle_threshold > VekDegreesToRadians(0.01)) {
        sweep.SetSmoothOption(1);
        sweep.SetSmoothAngleThreshold(options_.smooth_angle_threshold);
      } else {
        Trace() << " seuil trop petit pour activer le nettoyage \n";
      }
    }
    if (options_.clean_option != 0) {
      // Each measure that was not given goes in as null, so that its stored value is not taken for
      // a request.
      sweep.SetCleanGuidesOption(1, options_.max_deformation_given == 1 ? &options_.max_deformation : nullptr,
                                 options_.small_curve_length_given == 1 ? &options_.small_curve_length : nullptr,
                                 options_.curvature_threshold_given == 1 ? &options_.curvature_threshold : nullptr);
    }
  }

  /// The sweep's shell faces the other way than the blend's, unless wire 1 runs backwards.
  VekBody* InvertResultIfNeeded(VekBody& result) {
    // The shell is returned untouched without the tolerant mode, in the spine coupling, and when
    // the orientation of wire 1 is not positive.
    if (!options_.tolerant_blend || options_.Coupling() == BlendCoupling::kSpine || options_.wire_orientations[0] <= 0)
      return &result;
    VekBody& inverted = InvertedCopy(factory_, result, 2);
    const char* kind = options_.Coupling() == BlendCoupling::kDevelop ? "BlendDevelop" : "BlendNoSpine";
    // The new name replaces the one that InvertedCopy gave. It is also the stem of the merged
    // body's name, should a merge follow.
    VekBodyPutName(&inverted, VekText(kind, "_Inverted_Result_NoxLevel=", blend_.GetLevel()));
    return &inverted;
  }

  /// Joins the shell with the supports along the wires. A merge that gives nothing keeps the shell as it is.
  VekBody* MergeWithSupports(VekBody& result) {
    // A merge needs the option at exactly 1 and at least one support to join with.
    if (options_.create_merged_curve != 1 || (!options_.supports[0] && !options_.supports[1])) return &result;
    // The name is read before the merge, because the merger returns a body that is named from it.
    // A result without a name ends up as "Blend_NoInfo_MCurves".
    std::string name = VekBodyGetName(&result);
    if (name.empty()) name = "Blend_NoInfo";
    VekSweepPostMerger merger(&run_data_, run_data_.GetJournal(), &result, &factory_);
    for (int side = 0; side < 2; ++side) {
      if (options_.supports[side])
        merger.AddInputOutput(Mutable(options_.wires[side]), Mutable(options_.supports[side]));
    }
    merger.Run();
    VekBody* merged = merger.GetResult();
    if (!merged) return &result;
    VekBodyPutName(merged, name + "_MCurves");
    return merged;
  }

  void TransferWarnings(VekTopOperator& from) {
    // If either operator has its warnings off, nothing is copied and the sweep keeps its list.
    if (blend_.GetWarningMode() == VekNoxWarning::kOff || from.GetWarningMode() == VekNoxWarning::kOff) return;
    for (const VekRef<VekNoxDiagnosis>& warning : from.GetWarnings()) {
      if (warning->GetKey() != kImpossibleCleanWarning) blend_.AppendWarning(warning.Get());
    }
    // The sweep lives on in the operator, so its list is emptied once the warnings have been
    // handed over.
    from.RemoveAllWarning();
  }

  VekTopBlendCx2& blend_;
  WireBlendOptions& options_;
  VekGeoFactory& factory_;
  // Top data without a journal serve the auxiliary work, the composite curves and the skins, while
  // the sweep, the homogenization and the merger get run_data_.
  const VekTopData plain_;
  /// The top data of the engines of the run, with its local journal when it has one.
  const VekTopData run_data_;
  VekLawUtilities laws_;
  // Null unless PrepareSweepInputs reversed wire 2. ApplyContinuityLaws takes it as the sign to
  // turn the angle of that side.
  VekBody* reversed_wire2_ = nullptr;
};

void VekTopBlendCx2::RunSweep() {
  const BlendTrace trace("VekTopBlendCx2::RunSweep");
  // A sweep of an earlier run is rebuilt, with the options as they are now.
  sweep_.reset();
  Trace() << " *****************************************\n *** VekTopBlend : Run sur Archi Sweep ***\n"
          << " *****************************************\n";
  // VekCatch turns a throw from any step into an error object, and a null one means that the run
  // went through and its result is set.
  const VekRef<VekError> error = VekCatch([&] { SweepRun(*this).Run(); });
  if (!error) return;
  // The sweep of a failed run is dropped, so the operator does not keep one that gave no result.
  sweep_.reset();
  if (IsKorvexSwitchOn(VekKorvexSwitch::kDumpBlendErrors)) DumpErrorDiagnoses(*error);
  // The error is thrown on after the clean-up and the optional dump, so the caller sees the same
  // failure with or without the debug switch.
  error->Throw();
}
