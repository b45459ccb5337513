/*
 * Turns a composite curve into a body with one wire for each connected run of arcs. The
 * constructor checks and stores the input; Run then cuts the arcs into groups, builds a wire from
 * each and completes the body. Groups are half-open ranges of arc indices that follow one another
 * without holes, so each arc lands in exactly one wire. The function at the end goes the other
 * way, from a wire to a composite curve.
 */
#include <korvex/wire/composite_curve_creator.h>
#include <korvex/wire/wire_conversion.h>
#include <vek/freeform/composite/arc.h>
#include <vek/geometry/curves/pcurve.h>
#include <vek/geometry/factory.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/wire.h>

#include <algorithm>

VekFrFConvertCCVToWire::VekFrFConvertCCVToWire(VekGeoFactory* factory, const VekTopData* top_data,
                                               const VekFrFCompositeCurve* curve, VekBodyFreezeMode freeze_mode,
                                               double tolerance, const VekBody* pattern)
    : factory_(factory), curve_(curve), freeze_mode_(freeze_mode), tolerance_(tolerance), pattern_(pattern) {
  if (!top_data) VekThrow<VekTopOpInError>("TopOpInNull", "the topological data are null");
  if (!curve) VekThrow<VekTopOpInError>("TopOpInNull", "the composite curve is null");
  top_data_ = *top_data;
}

void VekFrFConvertCCVToWire::Run() {
  // The constructor lets a null factory through; it is reported here, and body_ stays as it was.
  if (!factory_) return VekNoxnull();
  VekFactoryScope scope(*factory_);
  VekNoxJournalList history;
  // The wire builders report into a local list, which joins the caller's journal only once the
  // body is complete. An exception on the way leaves that journal untouched.
  const VekTopData top_data = top_data_.WithJournal(top_data_.GetJournal() ? &history : nullptr);
  VekBody& body = *VekBody::Create(*factory_);
  for (const Group& group : SplitIntoGroups()) body.AddDomain(MakeWire(group, top_data));
  body.Complete(freeze_mode_);
  if (top_data_.GetJournal()) top_data_.GetJournal()->InsertJournal(history);
  body_ = scope.Keep(&body);
}

// Of several wires this is the last one; before a successful run it is null.
VekWire* VekFrFConvertCCVToWire::GetWire() const { return body_ ? body_->GetWires().back() : nullptr; }

std::vector<VekFrFConvertCCVToWire::Group> VekFrFConvertCCVToWire::SplitIntoGroups() const {
  const std::vector<VekFrFArc>& arcs = curve_->GetArcs();
  const int count = curve_->GetNbCurves();
  const bool has_parts = std::ranges::any_of(arcs, [](const VekFrFArc& arc) { return arc.domain != 1; });
  // Without parts, tolerance or pattern, all arcs make one wire and the gaps between them are not
  // looked at.
  if (!has_parts && !(tolerance_ > 0) && !pattern_) return {{0, count}};

  std::vector<Group> groups;
  int first = 0;
  // The pattern goes first, each of its domains taking as many arcs as it has cells. Sizes 2 and 3
  // over four arcs give {0, 2} and {2, 4}, the second cut short. An empty domain ends this, and
  // the arcs left over are split by their gaps.
  for (int rank = 1; pattern_ && rank <= pattern_->GetNbDomains() && first < count; ++rank) {
    const int size = pattern_->GetDomain(rank)->GetNbCells();
    if (size == 0) break;
    groups.push_back({first, std::min(first + size, count)});
    first = groups.back().last;
  }
  const double widest_gap = tolerance_ > 0 ? tolerance_ : factory_->GetResolution();
  // Running up to count itself closes the last group. Five arcs with a wide gap before arc 3 give
  // {0, 3} and {3, 5}.
  for (int next = first + 1; next <= count; ++next) {
    if (next < count && arcs[next].domain == arcs[next - 1].domain &&
        arcs[next].GetStartPoint().DistanceTo(arcs[next - 1].GetEndPoint()) <= widest_gap) {
      continue;
    }
    groups.push_back({first, next});
    first = next;
  }
  return groups;
}

/// The closed flag speaks of the whole curve. Of its pieces, only one that comes back to its start is closed.
bool VekFrFConvertCCVToWire::ClosesOnItself(const Group& group) const {
  if (!curve_->IsClosed()) return false;
  if (group.last - group.first == curve_->GetNbCurves()) return true;
  const VekFrFCCvParam start = curve_->GetArcStart(group.first);
  const VekFrFCCvParam end = curve_->GetArcEnd(group.last - 1);
  const double gap = curve_->EvalPoint(start).DistanceTo(curve_->EvalPoint(end));
  // A very short piece has close ends without being closed, hence the second test: on a straight
  // piece the gap equals the length and so is never below half of it.
  return gap <= factory_->GetTolerance().CoarseLength() && gap < curve_->GetLength(start, end) / 2;
}

VekWire& VekFrFConvertCCVToWire::MakeWire(const Group& group, const VekTopData& top_data) const {
  std::vector<VekCurveSpan> spans;
  for (int index = group.first; index < group.last; ++index) {
    const VekFrFArc& arc = curve_->GetArc(index);
    // An arc in space beside its trace on a support is rebuilt on the trace, so that the wire still lies there.
    if (arc.pcurve && arc.pcurve.Get() != arc.curve.Get()) {
      const VekCrvParam from = arc.ToSupportCurve(arc.GetStart());
      const VekCrvParam to = arc.ToSupportCurve(arc.GetEnd());
      // A trace that runs against the arc gets orientation -1: from 5 to 2, for example.
      spans.push_back(VekSpanOf<VekCurve>(*arc.pcurve, VekCrvLimits::Between(from, to), to >= from ? 1 : -1));
      continue;
    }
    spans.push_back(VekSpanOf(*arc.curve, arc.limits, arc.orientation));
  }
  const auto builder = VekCreateTopWire(*factory_, top_data, std::move(spans));
  // The single wires stay unfrozen; the freeze mode asked for is applied once, to the whole body
  // in Run.
  builder->SetFreezeMode(VekBodyFreezeMode::kOff);
  if (ClosesOnItself(group)) builder->CloseWire();
  return *builder->RunForResult().GetSingleWire();
}

VekFrFCompositeCurveRef VekFrFConvertWireToCCV(VekGeoFactory* factory, const VekTopData* top_data, const VekBody* wire,
                                               const VekBody* support) {
  return CreateKVXCompositeCurve(factory, top_data, wire, support);
}
