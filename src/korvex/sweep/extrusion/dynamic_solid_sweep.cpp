#include <korvex/services/error_converter.h>
#include <korvex/sweep/dynamic_solid_sweep.h>
#include <korvex/sweep/extruder_by_sweep.h>
#include <korvex/wire/composite_curve_creator.h>
#include <vek/freeform/extrusion/sweep2.h>
#include <vek/freeform/swept/generalized_sweep_surface.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/projection.h>
#include <vek/geometry/surfaces/surface.h>
#include <vek/modeling/builders/curve_spans.h>
#include <vek/modeling/builders/top_skin.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/topology/body.h>
#include <vek/topology/journal/journal_tools.h>
#include <vek/topology/tools/topological_operator.h>
#include <vek/topology/topology.h>

#include <memory>

namespace {

[[noreturn]] void RefuseInput(const char* input) { VekThrowInput(VekKorvexInputError::kBadInput, {input}); }

class VekDynSolidSweepNox final : public VekDynSweep {
 public:
  VEK_META_CLASS(VekDynSolidSweepNox, VekDynSweep);

  VekDynSolidSweepNox(VekGeoFactory& factory, VekNoxJournalList* journal, const VekListPtrVekCurve& guides,
                      const VekListPtrVekCurve& spine, const VekListPtrVekCurve& profile, VekSurface& support)
      : VekDynSweep(factory, VekTopData(VekCreateSoftwareConfiguration().Get(), journal)), spine_(spine) {
    const VekTopData& top_data = GetTopData();
    // Every profile curve must have its image on the support: a profile with a gap would make no face.
    std::vector<VekPCurveSpan> loop;
    for (VekCurve* curve : profile) {
      if (!curve) RefuseInput("Profile");
      VekProjectedCurve image;
      const VekRef<VekError> failed = VekCatch([&] {
        image = VekCreateProjection(factory, *curve, curve->GetLimits(), support, {.limits = support.GetLimits()});
      });
      if (failed || !image.curve || image.distance > factory.GetResolution()) RefuseInput("Profile");
      if (journal) journal->ReportCreation({curve}, {image.curve});
      loop.push_back(VekSpanOf<VekPCurve>(*image.curve, image.curve->GetLimits()));
    }
    VekCatch([&] { profile_face_ = &VekCreateTopSkin(factory, top_data, support, loop)->RunForResult(); });
    std::vector<VekCurveSpan> spans;
    for (const VekPCurveSpan& span : loop) spans.push_back({span.curve, span.start, span.end, span.orientation});
    VekCatch([&] { profile_wire_ = VekCreateWire(factory, top_data, spans); });
    if (!profile_face_ && !profile_wire_) RefuseInput("Profile");

    std::vector<VekCurveSpan> guide_spans;
    for (VekCurve* curve : guides) {
      if (curve) guide_spans.push_back(VekSpanOf(*curve));
    }
    VekCatch([&] {
      const std::unique_ptr<VekTopWire> wire = VekCreateTopWire(factory, top_data, guide_spans);
      const VekCurveSpan& first = guide_spans.front();
      const VekCurveSpan& last = guide_spans.back();
      if (first.curve->EvalPoint(first.start).DistanceTo(last.curve->EvalPoint(last.end)) < factory.GetResolution())
        wire->CloseWire();
      guide_ = &wire->RunForResult();
    });
    if (guide_spans.empty() || !guide_ || !guide_->GetSingleWire()) RefuseInput("Guide Body");
    if (journal) ReportGuideExtremities(*journal);

    const VekTopData quiet(top_data.GetSoftwareConfiguration());
    VekCrvUnspecSweepInput input;
    input.guide = CreateKVXCompositeCurve(&quiet, guide_.Get());
    input.profile = CreateKVXCompositeCurve(&quiet, profile_face_ ? profile_face_.Get() : profile_wire_.Get(), true);
    geometry_ = CreateCanonicCrvUnspecSweep(factory, std::move(input));
    VekSweepSettings settings;
    settings.configuration = top_data.GetSoftwareConfiguration();
    geometry_->SetSettings(settings);
    extruder_ = std::make_unique<VekExtruderBySweep>(&factory, &top_data, nullptr, geometry_.get());
    extruder_->SetInitialCenterBody(guide_.Get());
  }

  /// The working bodies go, and what the result shares of them stays.
  ~VekDynSolidSweepNox() override {
    extruder_.reset();
    geometry_.reset();
    VekTopologicalOperator remover(Factory());
    for (VekRef<VekBody>* body : {&profile_face_, &profile_wire_, &guide_}) {
      if (VekBody* working = body->Get()) VekCatch([&] { remover.RemoveBody(working); });
      *body = nullptr;
    }
  }

  void SetLimit(int end, int type, unsigned char reverted, double offset, VekGeometry* geometry, VekBody* body,
                int propagation) override {
    if (end < 0 || end > 1 || type < 0 || type > 3 || propagation < 0 || propagation > 2)
      VekThrowInput(VekKorvexInputError::kBadInput, {"Limit"});
    static constexpr VekSweepLimitType kTypes[] = {VekSweepLimitType::kOffset, VekSweepLimitType::kUntil,
                                                   VekSweepLimitType::kNext, VekSweepLimitType::kLast};
    VekSweepLimit limit;
    limit.type = kTypes[type];
    limit.axis_reverted = reverted != 0;
    limit.offset = offset;
    limit.limit = type >= 2 ? static_cast<VekGeometry*>(body) : geometry;
    limit.propagation_body = body;
    limit.propagation = static_cast<VekSweepPropagation>(propagation);
    limits_[end] = limit;
    if (type >= 1) limits_or_boolean_ = true;
  }
  void SetBooleanType(int type) override {
    if (type < 0 || type > 3) VekThrowInput(VekKorvexInputError::kBadInput, {"Boolean type"});
    boolean_type_ = static_cast<VekTopBooleanType>(type);
  }
  void SetBooleanBody(VekBody* body) override {
    boolean_body_ = body;
    if (body) limits_or_boolean_ = true;
  }
  void SetKeepFaceProfile(unsigned char keep) override { keep_face_profile_ = keep != 0; }
  void SetBooleanResultRequested(unsigned char requested) override { boolean_result_requested_ = requested != 0; }

  VekBody* GetBooleanResult() const override { return boolean_result_.Get(); }
  const VekNoxJournalList* GetBooleanJournal() const override { return boolean_journal_.get(); }

 private:
  int RunOperator() override {
    // The working bodies go at the end of a run, so that there is no second one.
    if (!guide_) VekThrow<VekTopOpInError>("TopOpInNull", "the sweep has run already: its working bodies are gone");
    VekWithConvertedErrors([&] {
      const VekBody* profile = keep_face_profile_ && profile_face_ ? profile_face_.Get() : profile_wire_.Get();
      if (!profile) profile = profile_face_.Get();
      extruder_->SetInitialProfileBody(profile);
      VekSweepDef sweep(Factory(), GetTopData(), profile, guide_.Get(), extruder_.get());
      VekSweepSolidOptions& options = sweep.GetOptions();
      if (boolean_type_ != VekTopBooleanType::kNone) {
        options.operation = boolean_type_;
        options.trim = boolean_body_;
      }
      // A wire profile is closed by the Boolean body, into the face that is swept.
      if (profile == profile_wire_.Get()) {
        options.profile_closure = true;
        options.trim = boolean_body_;
      }
      for (int end = 0; end < 2; ++end) {
        if (limits_[end]) options.limits[end] = limits_[end];
      }
      options.both_results = boolean_result_requested_;
      VekBody& result = sweep.RunForResult();
      if (boolean_result_requested_) {
        boolean_result_ = sweep.GetBooleanResult();
        boolean_journal_ = std::make_unique<VekNoxJournalList>();
        sweep.GetBooleanJournal().Duplicate(*boolean_journal_);
      }
      SetResult(&result);
      const bool wire_swept = profile == profile_wire_.Get();
      if (VekNoxJournalList* journal = GetTopData().GetJournal()) HandOnGuideInformation(*journal);
      RemoveWorkingBodies(result);
      if (VekNoxJournalList* journal = GetTopData().GetJournal()) TidyJournal(*journal, result, wire_swept);
    });
    return 0;
  }

  /// The face, the wire and the guide that were built for the run go, and the journal says so.
  void RemoveWorkingBodies(const VekBody& result) {
    VekNoxJournalList* journal = GetTopData().GetJournal();
    VekTopologicalOperator remover(Factory(), nullptr, journal);
    for (VekRef<VekBody>* body : {&profile_face_, &profile_wire_, &guide_}) {
      VekBody* working = body->Get();
      if (!working) continue;
      if (journal) DeleteBodyInJourn(*journal, *working, &result);
      remover.RemoveBody(working);
      *body = nullptr;
    }
  }

  /// What is made from an end or an edge of the guide takes its information, which must outlive the guide.
  void HandOnGuideInformation(VekNoxJournalList& journal) const {
    const VekWire& wire = *guide_->GetSingleWire();
    std::vector<std::pair<const VekGeometry*, VekNoxJournalInfo>> cells;
    if (!wire.IsClosed()) {
      cells.emplace_back(wire.GetStartVertex(), VekNoxJournalInfo(1));
      cells.emplace_back(wire.GetEndVertex(), VekNoxJournalInfo(2));
    }
    for (const VekEdge* edge : wire.GetEdges()) cells.emplace_back(edge, VekNoxJournalInfo(0));
    for (const auto& [cell, info] : cells) {
      for (VekNoxJournalItem* item : journal.SearchReportsAbout(*cell)) {
        if (item->GetAssociatedInfo()) continue;
        const std::vector<VekGeometry*> origins = item->GetFirstObjects();
        if (std::ranges::find(origins, cell) != origins.end()) item->SetAssociatedInfo(info);
      }
    }
  }

  /// The journal leads from the caller's curves and the guide's ends to the result alone. A plain sweep only packs it:
  /// the caps keep the information of the guide end that they stand on. A swept wire was closed into a face that comes
  /// from nothing of the caller's. Where a Boolean body or a limit took part, the journal also speaks of that body:
  /// what is not in the result goes, and each cell of the result that no item names is reported as made from the
  /// input cells that it lies on.
  void TidyJournal(VekNoxJournalList& journal, const VekBody& result, bool wire_swept) {
    if (!boolean_result_requested_ && !limits_or_boolean_) {
      // Packing leads past the cells that the run made and dropped; an origin that is still named and is not in the
      // result was part of the run's own construction.
      VekTopJournalTools(journal, result).ReplaceOperandes();
      if (wire_swept) {
        for (VekNoxJournalItem* item : journal.GetItems()) {
          const std::optional<VekNoxJournalInfo> info = item->GetAssociatedInfo();
          if (item->GetType() == VekJournalItemType::kCreation &&
              (info == VekNoxJournalInfo(1) || info == VekNoxJournalInfo(2)))
            item->ForgetOrigins();
        }
      }
      return;
    }
    VekTopJournalTools tools(journal, result);
    tools.AddInputBody(boolean_body_.Get());
    tools.ReplaceOperandes();
    tools.TrimJournal();
    tools.CorrectOutputs();
  }

  VekListPtrVekCurve spine_;
  VekRef<VekBody> profile_face_;
  VekRef<VekBody> profile_wire_;
  VekRef<VekBody> guide_;
  std::unique_ptr<VekCrvUnspecSweep> geometry_;
  std::unique_ptr<VekExtruderBySweep> extruder_;
  /// The start (1) and the end (2) of the guide, and its edges (0), come from nothing: the caps and the sides of the
  /// solid lead back to them.
  void ReportGuideExtremities(VekNoxJournalList& journal) const {
    const VekWire& wire = *guide_->GetSingleWire();
    if (!wire.IsClosed()) {
      journal.ReportCreation({}, {wire.GetStartVertex()}, VekNoxJournalInfo(1));
      journal.ReportCreation({}, {wire.GetEndVertex()}, VekNoxJournalInfo(2));
    }
    for (VekEdge* edge : wire.GetEdges()) journal.ReportCreation({}, {edge}, VekNoxJournalInfo(0));
  }

  std::array<std::optional<VekSweepLimit>, 2> limits_;
  VekTopBooleanType boolean_type_ = VekTopBooleanType::kNone;
  VekRef<VekBody> boolean_body_;
  bool keep_face_profile_ = false;
  bool boolean_result_requested_ = false;
  /// A Boolean body or a limit on a geometry takes part, and the journal must speak of it.
  bool limits_or_boolean_ = false;
  VekRef<VekBody> boolean_result_;
  std::unique_ptr<VekNoxJournalList> boolean_journal_;
};

}  // namespace

VekDynSweep* VekDynCreateSweepOstra(VekGeoFactory* factory, const VekListPtrVekCurve* guides, void*,
                                    const VekListPtrVekCurve* spine, void*, const VekListPtrVekCurve* profile,
                                    VekSurface* profile_support, VekNoxJournalList* journal) {
  if (!profile_support) RefuseInput("Profile support");
  if (!profile || profile->Size() == 0) RefuseInput("Profile");
  if (!factory) RefuseInput("Container");
  if (!guides) RefuseInput("Guide Body");
  return new VekDynSolidSweepNox(*factory, journal, *guides, spine ? *spine : VekListPtrVekCurve(), *profile,
                                 *profile_support);
}
