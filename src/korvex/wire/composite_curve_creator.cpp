/*
 * Builds a composite curve from the edges of a wire body, taken either directly, by index range,
 * or by their traces on a support. The CreateKVXCompositeCurve functions configure a creator,
 * force its run number and fetch the curve; RunOperator follows that number, or one derived from
 * the options, and leaves its output in curve_ and edges_. The options can also be written to a
 * stream and loaded from it, with VisitFields serving both directions. Outside an ordinary run the
 * curve can be converted back to a wire, so that the operator has a body as its result.
 */
#include <korvex/services/korvex_factory.h>
#include <korvex/services/operator_ids.h>
#include <korvex/wire/composite_curve_creator.h>
#include <korvex/wire/list_of_edges.h>
#include <korvex/wire/wire_conversion.h>
#include <vek/base/environment.h>
#include <vek/topology/topology.h>

#include <cstdio>

#include "services/traced_fields.h"
#include "wire/curve_on_support.h"
#include "wire/wire_checks.h"

using Creator = VekAdvancedCompositeCurveCreator;

namespace {

// Written ahead of the fields; on loading, the version read is compared with it by
// ReportNewerStream.
constexpr short kStreamVersion = 1;

// Visits the options in stream order, for the writer with const options and for the reader with
// mutable ones. Names and order are the stream format: changing either here changes what is
// written and what can be read back.
template <class Visitor, class Options>
void VisitFields(Visitor& fields, Options& options) {
  fields.Object("WireBodyTag", options.wire);
  fields.Object("SupportBodyTag", options.support);
  fields.Short("ForcedIndex", options.has_limits);
  fields.Long("StartIndex", options.start);
  fields.Long("StartIndex", options.end);
  fields.Short("ForcedRunNumber", options.forced_run_number);
  fields.Short("ForcedComputeEdges", options.compute_edges);
  fields.Boolean("_NonConnexWireSupport", options.accept_non_connex);
  fields.Boolean("_IgnoreOutsideEdgeParts", options.ignore_outside);
  fields.Boolean("_Hybrid3D2DMode", options.hybrid);
  fields.Boolean("_WarningNotOnShellBoundary", options.warn_not_on_boundary);
}

/// The first domain decides. One that is no wire is there for its boundary, which is closed.
bool StartsClosed(const VekBody& body) {
  const auto* wire = body.GetDomain(1)->As<VekWire>();
  return !wire || wire->IsClosed();
}

std::string Identify(const VekGeometry* object) {
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<const void*>(object));
  // A null object is printed with tag 0 rather than dereferenced.
  return VekText(address, " #", object ? object->GetPersistentTag() : 0);
}

// `edges` may be null when the caller does not want the list; otherwise its former contents are
// replaced.
VekFrFCompositeCurveRef RunForCurve(Creator& creator, std::vector<VekEdge*>* edges) {
  creator.Run();
  if (edges) *edges = creator.PrivateGetEdges();
  return creator.GetCompositeCurve();
}

VekFrFCompositeCurveRef CreateFromEdges(const VekTopData* top_data, const VekBody* wire, std::vector<VekEdge*>* edges,
                                        bool accept_non_connex, int start, int end, VekTopOperator* caller) {
  // No factory is passed in, so the wire's own container serves. A null wire gives a null factory
  // here instead of a crash.
  Creator creator(wire ? wire->GetContainer() : nullptr, top_data, wire);
  creator.SetLimits(start, end);
  creator.SetNonConnexWireSupport(accept_non_connex);
  creator.SetTopOperator(caller);
  if (edges) creator.ForceComputeEdges();
  // The forced number settles the way before the options are consulted, and also whether the edges
  // survive the run.
  creator.PrivateForceRunNumber(edges ? Creator::kFromEdgesWithEdges : Creator::kFromEdges);
  return RunForCurve(creator, edges);
}

// `support` may be null: BuildOnSupport then builds from all the edges of the wire. No limits are
// set on this path.
VekFrFCompositeCurveRef CreateOnSupport(VekGeoFactory* factory, const VekTopData* top_data, const VekBody* wire,
                                        const VekGeometry* support, std::vector<VekEdge*>* edges,
                                        bool accept_non_connex, const korvex::wire::SupportOptions& options) {
  Creator creator(factory, top_data, wire);
  creator.SetSupport(support);
  creator.SetNonConnexWireSupport(accept_non_connex);
  creator.SetIgnoreOutsideEdgeParts(options.ignore_outside);
  creator.SetHybrid3D2DMode(options.hybrid);
  creator.SetWarningNotOnShellBoundary(options.warn_not_on_boundary);
  creator.SetTopOperator(options.caller);
  if (edges) creator.ForceComputeEdges();
  creator.PrivateForceRunNumber(edges ? Creator::kOnSupportWithEdges : Creator::kOnSupport);
  return RunForCurve(creator, edges);
}

}  // namespace

Creator::VekAdvancedCompositeCurveCreator(VekGeoFactory* factory, const VekTopData* top_data, const VekBody* wire)
    : VekTopOperator(factory, top_data), has_top_data_(top_data != nullptr) {
  options_.wire = wire;
  // Only reported here; `has_top_data_` remembers it, and RunOperator throws once it has accepted
  // the run number.
  if (!top_data) VekNoxnull();
}

Creator::~VekAdvancedCompositeCurveCreator() = default;

const VekString* Creator::GetDefaultOperatorId() {
  return VekGetOperatorId(VekKorvexOperatorId::kAdvancedCompositeCurveCreator);
}

// Calling this at all switches ChooseRunNumber to the ways that list edges, even with -1 for both
// indexes, and rules out a support unless a run number is forced.
void Creator::SetLimits(int start, int end) {
  options_.has_limits = true;
  options_.start = start;
  options_.end = end;
}

void Creator::SetUnderReplay(int run_mode) {
  // The first mode other than ordinary sticks: a creator that Load marked as replayed stays so
  // when WriteInput later asks for recorded.
  if (run_mode_ == kOrdinary) run_mode_ = run_mode;
}

// A forced number wins. Otherwise limits without a support give kFromEdges, or kFromEdgesWithEdges
// when edges are asked for, and no limits give the two support ways. Limits together with a
// support have no way, so kChosenByOptions comes back and RunOperator refuses it.
int Creator::ChooseRunNumber() const {
  if (options_.forced_run_number != kChosenByOptions) return options_.forced_run_number;
  if (!options_.has_limits) return options_.compute_edges ? kOnSupportWithEdges : kOnSupport;
  if (options_.support) return kChosenByOptions;
  return options_.compute_edges ? kFromEdgesWithEdges : kFromEdges;
}

int Creator::RunOperator() {
  // Whatever an earlier run left is dropped first, so a run that is refused or throws does not
  // show old results.
  curve_.Reset();
  edges_.clear();
  SetResult(nullptr);
  const int run_number = ChooseRunNumber();
  // This test and the one that picks the builder compare by order: the two ways from edges must
  // stay numbered before the two on a support, and kChosenByOptions must stay outside the range.
  if (run_number < kFromEdges || run_number > kOnSupportWithEdges) {
    return Refuse(1, "TopOpInCompositeCurveRun",
                  run_number == kChosenByOptions
                      ? "limits by edge index and a support do not go together"
                      : VekText("run number ", run_number, " names no way to build the curve"));
  }
  if (!has_top_data_) VekThrow<VekTopOpInError>("TopOpInNull", "the topological data are null");

  // A body without edges to list is refused before the support is looked at.
  if (run_number == kOnSupportWithEdges) CreateKVXListOfEdges(&GetTopData(), options_.wire, true);
  if (run_number <= kFromEdgesWithEdges) {
    BuildFromEdges(options_.start, options_.end);
  } else {
    BuildOnSupport();
  }
  // Both builders fill `edges_` in any case; it is kept only for the run numbers that promise it.
  if (run_number == kFromEdges || run_number == kOnSupport) edges_.clear();

  // A test harness compares bodies, and has no caller to take the curve.
  if (curve_ && run_mode_ == kReplayed && VekNoxIsUnderQHT::IsUnderQHT()) {
    curve_->Dump(VekNoxOutput::GetOut(), "CCV from wire");
    // Must come before the reset, since the conversion reads `curve_`; the body stays behind as
    // the result.
    RebuildWire();
    curve_.Reset();
  }
  return 0;
}

void Creator::BuildFromEdges(int start, int end) {
  // Used for the asked range and again for the whole wire, which -1, -1 stands for.
  const auto list = [&](int first, int last) {
    return CreateKVXListOfEdges(&GetTopData(), options_.wire, options_.accept_non_connex, first, last);
  };
  std::vector<VekFrFArc> arcs;
  for (const auto& [edge, orientation, part] : list(start, end)) {
    arcs.push_back(VekFrFArc::Of(*edge, orientation));
    // Each arc keeps the part of the wire it came from, as reported by the list.
    arcs.back().domain = part;
    edges_.push_back(edge);
  }
  // A range of a closed wire closes the curve only if it takes in as many edges as the whole: with
  // 6 edges, a range yielding 6 arcs is closed and one yielding 3 is open. A start of -1 means the
  // whole wire and saves the second listing.
  const bool is_closed = StartsClosed(*options_.wire) && (start == -1 || arcs.size() == list(-1, -1).size());
  curve_ = CreateCompositeCurve(std::move(arcs), is_closed);
}

void Creator::BuildOnSupport() {
  // If VekNoxnull() returns, the run ends with `curve_` empty.
  if (!GetFactory() || !GetSoftwareConfiguration()) return VekNoxnull();
  if (!options_.wire) VekThrowInput(VekKorvexInputError::kNullInput, {"CreateKVXCompositeCurve", "VekBody"});
  const VekBody& wire = *options_.wire;
  // The wire is checked before the support is considered, so these refusals are the same with and
  // without one.
  korvex::wire::RequireConnex(wire, options_.accept_non_connex);
  // An empty body has no first domain to ask for, so RequireWire is given null instead.
  korvex::wire::RequireWire(wire.IsEmpty() ? nullptr : wire.GetDomain(1));
  if (!options_.support) return BuildFromEdges(-1, -1);

  auto [curve, edges] = korvex::wire::BuildCurveOnSupport(
      wire, *options_.support, GetLevel(),
      {options_.ignore_outside, options_.hybrid, options_.warn_not_on_boundary, caller_});
  // The edges run parallel to the arcs the curve was made from, one for each arc and in the same
  // order.
  curve_ = std::move(curve);
  edges_ = std::move(edges);
}

// Needs `curve_` to be set. The conversion works on topological data without the journal, so it
// adds nothing to the operator's own.
void Creator::RebuildWire() {
  const VekFactoryScope scope(Factory());
  const VekTopData top_data = GetTopData().WithoutJournal();
  VekFrFConvertCCVToWire converter(GetFactory(), &top_data, curve_);
  converter.Run();
  SetResult(converter.GetBody());
}

// An ordinary run has no body to give, and callers take the curve instead. When recorded or
// replayed, the wire is built on first request and then kept as the result.
VekBody* Creator::GetResult() {
  if (run_mode_ == kOrdinary) return nullptr;
  if (!PeekResult() && curve_) RebuildWire();
  return VekTopOperator::GetResult();
}

void Creator::RequireDefinitionOfInputAndOutputObjects() {
  AddInputObject(options_.wire);
  if (options_.support) AddInputObject(options_.support);
}

VekRef<VekExtNoxReplay> Creator::IsRecordable(short& level, short& version) {
  level = 2;
  version = 1;
  return VekMakeRef<VekKorvexFactory>();
}

void Creator::WriteInput(VekNoxStream& stream) {
  // Marks the run as recorded, so that GetResult will deliver a wire.
  SetUnderReplay(kRecorded);
  VekTopOperator::WriteInput(stream);
  stream.OpenWriteStreamHeader();
  korvex::services::TracedWriter fields(stream);
  fields.Short("iVersion", kStreamVersion);
  // Passed as const, which makes VisitFields deduce read-only options for the writer.
  VisitFields(fields, std::as_const(options_));
  stream.CloseWriteStreamHeader();
}

std::unique_ptr<Creator> Creator::Load(VekNoxStream& stream, const VekLoadedInput& input) {
  korvex::services::TracedReader fields(stream);
  short version = -1;
  fields.Short("iVersion", version);
  korvex::services::ReportNewerStream("VekLoadAdvancedCompositeCurveCreator", version, kStreamVersion);
  // The wire is null for now; VisitFields fills it in, with the other options, from the stream.
  auto creator = std::make_unique<Creator>(input.factory, &input.top_data, nullptr);
  creator->SetUnderReplay(kReplayed);
  VisitFields(fields, creator->options_);
  // Without limits the indexes read are ignored and put back to -1, the value for the whole wire.
  if (!creator->options_.has_limits) creator->options_.start = creator->options_.end = -1;
  return creator;
}

VEK_LOADER(AdvancedCompositeCurveCreator) {
  return VekLoadTopOperator(stream, [&](VekLoadedInput& input) { return Creator::Load(stream, input); });
}

void Creator::Dump(VekNoxOutput& output) {
  output << "Wire   :" << Identify(options_.wire) << "\n";
  output << "Support:" << Identify(options_.support) << "\n";
  if (options_.has_limits) output << "from index " << options_.start << " to " << options_.end << "\n";
  if (options_.forced_run_number != kChosenByOptions) output << "forced run number=" << options_.forced_run_number;
  if (options_.compute_edges) output << "forced compute edges";
  output << " Non connex wire support               :" << options_.accept_non_connex << "\n";
  output << " Ignore outside edge parts             :" << options_.ignore_outside << "\n";
  output << " Hybrid 3D2D mod                       :" << options_.hybrid << "\n";
  output << " Raise warning if not on shell boundary:" << options_.warn_not_on_boundary << "\n";
}

void Creator::DumpOutput(VekNoxOutput& output) {
  output << "------ VekAdvancedCompositeCurveCreator output:\n";
  if (curve_) curve_->Dump(output, "CCV from wire");
  output << "-----------------------------------------------\n";
}

VekFrFCompositeCurveRef CreateKVXCompositeCurve(const VekTopData* top_data, const VekBody* wire, bool accept_non_connex,
                                                int start, int end, VekTopOperator* caller) {
  return CreateFromEdges(top_data, wire, nullptr, accept_non_connex, start, end, caller);
}

// As above, but `edges` is overwritten with the edge behind each arc, in the order of the arcs.
VekFrFCompositeCurveRef CreateKVXCompositeCurve(const VekTopData* top_data, const VekBody* wire,
                                                std::vector<VekEdge*>& edges, bool accept_non_connex, int start,
                                                int end, VekTopOperator* caller) {
  return CreateFromEdges(top_data, wire, &edges, accept_non_connex, start, end, caller);
}

VekFrFCompositeCurveRef CreateKVXCompositeCurve(VekGeoFactory* factory, const VekTopData* top_data, const VekBody* wire,
                                                const VekGeometry* support, bool accept_non_connex, bool ignore_outside,
                                                bool hybrid, VekTopOperator* caller, bool warn_not_on_boundary) {
  return CreateOnSupport(factory, top_data, wire, support, nullptr, accept_non_connex,
                         {ignore_outside, hybrid, warn_not_on_boundary, caller});
}

// The form that also returns the edges. When outside parts are ignored, they are the edges of the
// parts kept, not of the whole wire.
VekFrFCompositeCurveRef CreateKVXCompositeCurve(VekGeoFactory* factory, const VekTopData* top_data, const VekBody* wire,
                                                const VekGeometry* support, std::vector<VekEdge*>& edges,
                                                bool accept_non_connex, bool ignore_outside, bool hybrid,
                                                VekTopOperator* caller, bool warn_not_on_boundary) {
  return CreateOnSupport(factory, top_data, wire, support, &edges, accept_non_connex,
                         {ignore_outside, hybrid, warn_not_on_boundary, caller});
}
