/*
 * Wraps the similar-curve builder as an operator that can be run, dumped, recorded and replayed.
 * The setters gather the options and check each point against its curve at once, so the base and
 * the references are fixed at construction. A run passes the options to BuildSimilarCurve and
 * turns the answer into a result or a refusal. One list of fields, VisitFields, serves writing,
 * reading, dumping and the declaration of inputs, which keeps them in step.
 */
#include <korvex/curve/similar_curve.h>
#include <korvex/services/error_converter.h>
#include <korvex/services/korvex_factory.h>
#include <korvex/services/operator_ids.h>
#include <vek/base/levels.h>
#include <vek/base/output.h>
#include <vek/base/stream.h>
#include <vek/modeling/builders/top_vertex.h>
#include <vek/modeling/laydown/lay_down.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/journal/journal_tools.h>
#include <vek/topology/replay/loader.h>
#include <vek/topology/tools/check_type.h>
#include <vek/topology/topology.h>

#include "curve/level_flags.h"
#include "curve/similar/similar_builder.h"

using namespace korvex::curve;

namespace {

// Written at the head of the stream, compared by the loader and returned by IsRecordable. A change
// of the fields below needs a new number.
constexpr short kStreamVersion = 1;
constexpr const char* kSeparator = "===============================================\n";

/// The fields of the stream, in their order.
template <class Options>
void VisitFields(Options& options, const auto& body, const auto& number) {
  // Options may be const or not: the loader gets references it can fill, the others read them. The
  // order is the stream format, so moving one line makes recorded streams unreadable. The given
  // points are not listed, because the loader restores them through the setters.
  auto& [start, end] = options.ends;
  body("TagBaseCurve", options.base);
  body("TagCurveRef1", start.reference);
  body("TagCurveRef2", end.reference);
  body("TagStartPoint", start.point);
  body("TagStartPointCurve", start.curve);
  body("TagEndPoint", end.point);
  body("TagEndPointCurve", end.curve);
  number("ModeTrim", options.trim_mode);
  number("WireToTrim", options.wire_to_trim);
  number("StartCont", start.continuity);
  number("EndCont", end.continuity);
}

void WriteSummary(VekNoxOutput& output, const SimilarOptions& options, short version) {
  output << "**TopSimilarCurve**Summary**::\n  Version Of Replay: " << version << "\n" << kSeparator;
  const auto line = [&](const char* label, auto value) { output << label << " :: " << value << "\n"; };
  // A body is shown by its persistent tag, with 0 for a null one.
  VisitFields(
      options, [&](const char* label, const VekBody* body) { line(label, body ? body->GetPersistentTag() : 0); }, line);
  output << kSeparator;
}

class VekTopSimilarCurveCx8 final : public VekTopSimilarCurve {
 public:
  VEK_META_CLASS(VekTopSimilarCurveCx8, VekTopSimilarCurve);

  VekTopSimilarCurveCx8(VekGeoFactory* factory, const VekTopData* top_data, SimilarOptions options)
      : VekTopSimilarCurve(factory, top_data), options_(std::move(options)) {
    // The base is mandatory and checked without condition. A reference may be null, and an end
    // without one is simply not guided by a curve.
    VekTopCheckType::IsBodyOneDimensionValid(options_.base, 1, 1, true);
    for (const SimilarEnd& end : options_.ends) {
      if (end.reference) VekTopCheckType::IsBodyOneDimensionValid(end.reference, 1, 1, true);
    }
  }

  void SetStartPoint(const VekBody* point, const VekBody* curve) override { SetPoint(options_.ends[0], point, curve); }
  void SetEndPoint(const VekBody* point, const VekBody* curve) override { SetPoint(options_.ends[1], point, curve); }

  void SetTrimMode(int wire_to_trim, int trim_mode) override {
    options_.wire_to_trim = wire_to_trim;
    options_.trim_mode = trim_mode;
  }

  void SetContinuity(int side, int continuity) override {
    // At levels without high continuity the request is dropped and the default of 1 stays. Sides
    // count from 1 here: side 1 is ends[0], side 2 is ends[1], and another number changes nothing.
    if (!LevelFlags(GetLevel()).has_high_continuity) return;
    if (side == 1 || side == 2) options_.ends[side - 1].continuity = continuity;
  }

  void WriteInput(VekNoxStream& stream) override {
    VekTopOperator::WriteInput(stream);
    stream.OpenWriteStreamHeader();
    stream.WriteShort(kStreamVersion, "iVersion");
    VisitFields(
        options_, [&](const char* label, const VekBody* body) { VekWriteTag(stream, body, label); },
        [&](const char* label, int value) { stream.WriteLong(value, label); });
    stream.CloseWriteStreamHeader();
  }

  void Dump(VekNoxOutput& output) override {
    VekTopOperator::Dump(output);
    output << "Operator VekTopSimilarCurve\n" << kSeparator;
    WriteSummary(output, options_, kStreamVersion);
  }

 private:
  void RequireDefinitionOfInputAndOutputObjects() override {
    VisitFields(
        options_,
        [&](const char*, const VekBody* body) {
          if (body) AddInputBody(body);
        },
        [](const char*, int) {});
    // The journal names the caller's points, not their copies.
    for (const SimilarEnd& end : options_.ends) {
      // Where the points are not copied, both references name the same body, which the visit above
      // has already added.
      if (end.given_point.Get() != end.point.Get()) AddInputBody(end.given_point);
    }
  }

  int RunOperator() override {
    // This text stands if there is no factory, since the builder is then not called. Otherwise the
    // builder overwrites it when it returns null.
    std::string why = "the operator has no geometry factory";
    VekBody* result = VekWithConvertedErrors(
        [&] { return GetFactory() ? BuildSimilarCurve(Factory(), GetTopData(), options_, why) : nullptr; });
    if (!result) {
      VekNoxnull();
      return Refuse(1, GetFactory() ? "TopOpInSimilarCurveNoCurve" : "TopOpInNull", why);
    }
    if (GetJournal()) TidyJournal(*GetJournal(), *result);
    SetResult(result);
    return 0;
  }

  void TidyJournal(VekNoxJournalList& journal, const VekBody& result) {
    VekTopJournalTools tools(journal, result);
    // Every declared input takes part, so both a caller's point and its copy are known to the
    // tools before operands are replaced and the journal is trimmed.
    for (const VekJournalInput& input : GetInputObjects()) tools.AddInputBody(input.object->As<VekBody>());
    tools.ReplaceOperandes();
    tools.TrimJournal();
  }

  void SetPoint(SimilarEnd& end, const VekBody* point, const VekBody* curve) {
    if (!point || !GetFactory()) return VekNoxnull();
    const VekFactoryScope scope(Factory());
    // The changes are made on a copy that is stored only at the end. If the lay-down throws, the
    // end keeps its former point and curve.
    SimilarEnd changed = end;
    changed.given_point = point;
    // given_point keeps the caller's body for the journal, while point is what the computation
    // uses.
    changed.point = LevelFlags(GetLevel()).copies_points ? CopyPoints(*point) : point;
    changed.curve = curve;
    // A free point has nothing to be checked against. A curve that is neither the base nor the
    // reference is stored as it is, and the builder refuses it during the run.
    if (options_.IsOnBase(changed) || options_.IsOnReference(changed)) {
      const auto lay_down = VekCreateTopLayDown(Factory(), GetTopData().WithoutJournal(), *changed.point, *curve);
      lay_down->Run();
      if (!lay_down->IsCompletelyLaidDown()) ThrowNotLyingOn("the point is not on the curve given with it");
    }
    end = std::move(changed);
  }

  // Makes a new vertex at the position of each vertex domain. Domains of another kind are left out
  // of the copy.
  const VekBody* CopyPoints(const VekBody& points) const {
    VekBody* copy = VekBody::Create(Factory());
    for (const VekDomain* domain : points.GetDomains()) {
      const auto* point = domain->As<VekVertexDomain>();
      if (point)
        copy->AddDomain(*VekVertexDomain::Create(*VekVertex::Create(Factory(), point->GetVertex()->GetPosition())));
    }
    return copy;
  }

  SimilarOptions options_;
};

}  // namespace

const VekString* VekTopSimilarCurve::GetDefaultOperatorId() {
  return VekGetOperatorId(VekKorvexOperatorId::kTopSimilarCurve);
}

VekRef<VekExtNoxReplay> VekTopSimilarCurve::IsRecordable(short& level, short& version) {
  level = 1;
  version = kStreamVersion;
  return VekMakeRef<VekKorvexFactory>();
}

// The points are not given here. They must be set before the run, which otherwise refuses with the
// reason that an end has no point.
VekTopSimilarCurve* VekCreateTopSimilarCurve(VekGeoFactory* factory, const VekTopData* top_data, const VekBody* base,
                                             const VekBody* first_reference, const VekBody* second_reference) {
  SimilarOptions options;
  options.base = base;
  options.ends[0].reference = first_reference;
  options.ends[1].reference = second_reference;
  return new VekTopSimilarCurveCx8(factory, top_data, std::move(options));
}

VEK_LOADER(TopSimilarCurve) {
  return VekLoadTopOperator(stream, [&](VekLoadedInput& input) {
    VekNoxOutput& trace = VekNoxOutput::GetOut();
    // Done before the operator is built below, because the operator takes its level from this same
    // top_data.
    if (std::abs(input.factory->GetScale() - 1) > VekGetDefaultTolerance().RelativeEpsilon()) {
      trace << " NoxReplay de TopSimilarCurve en Config XScale :: On Force le level HDX\n";
      ForceNoxLevelInSoftwareConfiguration(input.top_data.GetSoftwareConfiguration(), GetHDXNoxLevel());
    }
    const short stream_version = stream.ReadShort("iVersion");
    // A version other than the current one is only traced, and reading goes on: 2 gives a message,
    // while 0 is rejected by the next test.
    if (stream_version != kStreamVersion) {
      trace << "\n\n\n\n Non Fully Supported Version of DEZodide for TopSimilarCurve Operator \n\n\n\n\n";
    }
    if (stream_version < 1) stream.Reject("it has no version");

    SimilarOptions options;
    VisitFields(
        options, [&](const char* label, VekRef<const VekBody>& body) { body = VekReadTag<VekBody>(stream, label); },
        [&](const char* label, int& value) { value = stream.ReadLong(label); });
    WriteSummary(trace, options, stream_version);
    if (!options.base) stream.Reject("it has no base curve");

    // Trim mode and continuities enter directly through the options, so the level test of
    // SetContinuity does not apply to them on replay.
    auto similar = std::make_unique<VekTopSimilarCurveCx8>(input.factory, &input.top_data, options);
    const auto& [start, end] = options.ends;
    // The options already hold the points, but only the setters fill given_point, copy the point
    // where the level asks for it and repeat the lay-down check.
    if (start.point) similar->SetStartPoint(start.point, start.curve);
    if (end.point) similar->SetEndPoint(end.point, end.curve);
    return similar;
  });
}
