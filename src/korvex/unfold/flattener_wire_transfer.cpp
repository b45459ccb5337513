#include <korvex/services/korvex_factory.h>
#include <korvex/services/operator_ids.h>
#include <korvex/unfold/shell_flattener.h>
#include <korvex/unfold/shell_unfold_transfer.h>
#include <vek/base/error.h>
#include <vek/base/stream.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/modeling/builders/curve_spans.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/replay/loader.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "services/replay_block.h"
#include "unfold/recorded_counts.h"
#include "unfold/transfer_frames.h"

namespace korvex::unfold {
namespace {

/// Distance from a point to the straight edge between its two vertices.
double DistanceToSegment(const VekMathPoint& point, const VekEdge& edge) {
  const VekMathPoint a = edge.GetStartPoint(), b = edge.GetEndPoint();
  const VekMathVector along = b - a;
  const double t = std::clamp((point - a).Dot(along) / along.SquareNorm(), 0.0, 1.0);
  return point.DistanceTo(a + t * along);
}

}  // namespace

class FlattenerWireTransfer final : public VekTopShellFlattenerWireTransfer {
 public:
  FlattenerWireTransfer(VekGeoFactory* factory, const VekTopData* top_data, VekBody& folded, VekBody& flat,
                        VekBody& wire, const VekListPtrVekFace& input_faces, const VekListPtrVekFace& result_faces,
                        const VekListPtrVekEdge& bend_edges, const VekListPtrVekFace& bend_faces, bool reverse)
      : VekTopShellFlattenerWireTransfer(factory, top_data),
        folded_(&folded),
        flat_(&flat),
        wire_(&wire),
        input_faces_(input_faces),
        result_faces_(result_faces),
        bend_edges_(bend_edges),
        bend_faces_(bend_faces),
        reverse_(reverse) {}

  static constexpr short kStreamVersion = 1;
  VekRef<VekExtNoxReplay> IsRecordable(short& level, short& version) override {
    return korvex::services::RecordAs(kStreamVersion, level, version);
  }
  /// After the inputs (the folded, flat and wire bodies, then the four lists): the sizes of the lists and the sense.
  void WriteInput(VekNoxStream& stream) override {
    VekTopOperator::WriteInput(stream);
    korvex::services::OpenOwnBlock(stream, kStreamVersion);
    stream.WriteCount(input_faces_.size(), "InputfaceList");
    stream.WriteCount(result_faces_.size(), "ResultfaceList");
    stream.WriteCount(bend_edges_.size(), "BendEdgeList");
    stream.WriteCount(bend_faces_.size(), "BendFaceList");
    stream.WriteBoolean(reverse_, "ReverseBoolean");
    stream.CloseWriteStreamHeader();
  }

 protected:
  int RunOperator() override;
  void RequireDefinitionOfInputAndOutputObjects() override {
    AddInputBody(folded_.Get());
    AddInputBody(flat_.Get());
    AddInputBody(wire_.Get());
    for (const VekFace* face : input_faces_) AddInputObject(face);
    for (const VekFace* face : result_faces_) AddInputObject(face);
    for (const VekEdge* edge : bend_edges_) AddInputObject(edge);
    for (const VekFace* face : bend_faces_) AddInputObject(face);
  }

 private:
  /// The strip on whose border both points lie, or null.
  const VekFace* StripBetween(const VekMathPoint& a, const VekMathPoint& b) const;
  VekBody& BridgeStrips(VekBody& carried, VekNoxJournalList& carrying);

  VekRef<VekBody> folded_, flat_, wire_;
  VekListPtrVekFace input_faces_, result_faces_;
  VekListPtrVekEdge bend_edges_;
  VekListPtrVekFace bend_faces_;
  bool reverse_;
  std::vector<VekMathAxis> frames_;  // of the input faces' developments, when the flattener tells them

  friend void SetTransferFrames(VekTopShellFlattenerWireTransfer& transfer, std::vector<VekMathAxis> frames);
};

void SetTransferFrames(VekTopShellFlattenerWireTransfer& transfer, std::vector<VekMathAxis> frames) {
  dynamic_cast<FlattenerWireTransfer&>(transfer).frames_ = std::move(frames);
}

const VekFace* FlattenerWireTransfer::StripBetween(const VekMathPoint& a, const VekMathPoint& b) const {
  const double resolution = Factory().GetResolution();
  const auto on_border = [&](const VekFace& strip, const VekMathPoint& point) {
    return std::ranges::any_of(strip.GetEdges(),
                               [&](const VekEdge* edge) { return DistanceToSegment(point, *edge) <= resolution; });
  };
  for (const VekFace* strip : bend_faces_) {
    if (on_border(*strip, a) && on_border(*strip, b)) return strip;
  }
  return nullptr;
}

VekBody& FlattenerWireTransfer::BridgeStrips(VekBody& carried, VekNoxJournalList& carrying) {
  // The carried pieces, in order, with a straight edge across every strip that lies between two of them.
  struct Stretch {
    VekCurveSpan span;
    std::vector<VekGeometry*> origins;
  };
  std::vector<Stretch> parts;
  const double resolution = Factory().GetResolution();
  for (const VekWire* domain : carried.GetWires()) {
    for (const VekOrientedEdge& oriented : domain->GetOrientedEdges()) {
      const VekCurveSpan span = oriented.cell->GetRefSpan(oriented.orientation);
      const VekMathPoint start = span.curve->EvalPoint(span.start);
      if (!parts.empty()) {
        const VekMathPoint end = parts.back().span.curve->EvalPoint(parts.back().span.end);
        if (end.DistanceTo(start) > resolution && StripBetween(end, start)) {
          std::vector<VekGeometry*> around = parts.back().origins;
          const std::vector<VekGeometry*> after = carrying.FindFirsts(*oriented.cell);
          around.insert(around.end(), after.begin(), after.end());
          parts.push_back({VekSpanOf(*Factory().CreateLine(end, start)), around});
        }
      }
      parts.push_back({span, carrying.FindFirsts(*oriented.cell)});
    }
  }
  std::vector<VekCurveSpan> spans;
  spans.reserve(parts.size());
  for (const Stretch& part : parts) spans.push_back(part.span);
  VekBody& bridged = *VekCreateWire(Factory(), VekTopData(), spans);
  if (VekNoxJournalList* journal = GetJournal()) {
    const std::vector<VekEdge*> edges = bridged.GetEdges();
    for (std::size_t i = 0; i < edges.size() && i < parts.size(); ++i) {
      for (const VekGeometry* origin : parts[i].origins) {
        if (origin->As<VekEdge>() && wire_->Contains(*origin->As<VekEdge>())) journal->ReportCreation(origin, edges[i]);
      }
    }
  }
  return bridged;
}

int FlattenerWireTransfer::RunOperator() {
  const VekTopData plain = GetTopData().WithoutJournal();
  const std::unique_ptr<VekTopShellUnfoldTransfer> service(
      VekCreateTopShellUnfoldTransfer(&Factory(), &plain, folded_.Get(), flat_.Get(), input_faces_, result_faces_));
  service->SetFlattenerMode(1);
  if (!frames_.empty()) SetTransferFrames(*service, frames_);
  if (!reverse_) service->SetClean(0);
  VekNoxJournalList carrying;
  VekBody* carried = nullptr;
  service->RunTransfer(wire_.Get(), carried, &carrying, reverse_);
  if (!reverse_ && !bend_faces_.IsEmpty()) {
    carried = &BridgeStrips(*carried, carrying);
  } else if (VekNoxJournalList* journal = GetJournal()) {
    journal->InsertJournal(carrying);
  }
  SetResult(carried);
  return 0;
}

}  // namespace korvex::unfold

VEK_LOADER(VekTopShellFlattenerWireTransfer) {
  return VekLoadTopOperator(stream, [&](VekLoadedInput& input) -> std::unique_ptr<VekTopOperator> {
    if (stream.ReadShort("iVersion") != korvex::unfold::FlattenerWireTransfer::kStreamVersion) {
      stream.Reject("unknown version");
    }
    const int inputs = korvex::unfold::ReadInputCount(stream, input, "InputfaceList");
    const int results = korvex::unfold::ReadInputCount(stream, input, "ResultfaceList");
    const int bends = korvex::unfold::ReadInputCount(stream, input, "BendEdgeList");
    const int strips = korvex::unfold::ReadInputCount(stream, input, "BendFaceList");
    const bool reverse = stream.ReadBoolean("ReverseBoolean");
    if (input.inputs.Size() != 3 + inputs + results + bends + strips) {
      stream.Reject("the inputs do not match their counts");
    }
    int next = 4;
    const auto faces = [&](int count) {
      VekListPtrVekFace list;
      for (int i = 0; i < count; ++i) list.Append(&input.Input<VekFace>(next++));
      return list;
    };
    const VekListPtrVekFace input_faces = faces(inputs), result_faces = faces(results);
    VekListPtrVekEdge bend_edges;
    for (int i = 0; i < bends; ++i) bend_edges.Append(&input.Input<VekEdge>(next++));
    const VekListPtrVekFace bend_faces = faces(strips);
    return std::make_unique<korvex::unfold::FlattenerWireTransfer>(
        input.factory, &input.top_data, input.Input<VekBody>(1), input.Input<VekBody>(2), input.Input<VekBody>(3),
        input_faces, result_faces, bend_edges, bend_faces, reverse);
  });
}

const VekString* VekTopShellFlattenerWireTransfer::GetDefaultOperatorId() {
  return VekGetOperatorId(VekKorvexOperatorId::kVekTopShellFlattenerWireTransfer);
}

VekTopShellFlattenerWireTransfer* VekCreateTopShellFlattenerWireTransfer(
    VekGeoFactory* factory, const VekTopData* top_data, VekBody* folded, VekBody* flat, VekBody* wire,
    const VekListPtrVekFace& input_faces, const VekListPtrVekFace& result_faces, const VekListPtrVekEdge& bend_edges,
    const VekListPtrVekFace& bend_faces, unsigned char reverse) {
  if (!factory || !top_data || !folded || !flat || !wire || input_faces.IsEmpty() || result_faces.IsEmpty() ||
      wire->GetNbDomains() > 1) {
    VekNoxnull();
    return nullptr;
  }
  if (wire->GetNbDomains() == 1 && wire->GetDomain(1)->GetDimension() > 1) {
    VekThrow<VekTopOpInError>("TopOpInInvalidBodySize", "only a wire or points can be transferred");
  }
  return new korvex::unfold::FlattenerWireTransfer(factory, top_data, *folded, *flat, *wire, input_faces, result_faces,
                                                   bend_edges, bend_faces, reverse != 0);
}
