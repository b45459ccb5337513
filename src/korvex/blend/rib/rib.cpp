#include <korvex/blend/parallel.h>
#include <korvex/blend/rib.h>

#include <vek/geometry/curves/pline.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces/elementary_surfaces.h>
#include <vek/modeling/builders/top_skin.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/topology.h>

#include <memory>
#include <vector>

#include "blend/rib/frozen_body_edit.h"

namespace {

/// One side of the rib: a parallel of the wire, as a chain of edges from the start of the wire to its end.
struct RibSide {
  std::vector<VekOrientedEdge> edges;

  VekVertex& GetStartVertex() const { return *edges.front()->GetStartVertex(edges.front().orientation); }
  VekVertex& GetEndVertex() const { return *edges.back()->GetEndVertex(edges.back().orientation); }
};

/// Twice the signed area, in the parameter plane of `plane`, that the loop of edges turns round.
double TwiceSignedArea(const std::vector<VekOrientedEdge>& loop, const VekPlane& plane) {
  constexpr int kSteps = 32;
  std::vector<VekSurParam> points;
  for (const auto [edge, sign] : loop) {
    const std::optional<VekPCurveSpan> span = edge->GetPCurveOn(plane, sign);
    if (!span) VekThrow<VekTopOpIntError>("TopOpInNull", "an edge of the rib is not on its plane");
    for (int i = 0; i < kSteps; ++i) points.push_back(span->curve->EvalUV(span->At(1.0 * i / kSteps)));
  }
  double area = 0;
  for (std::size_t i = 0; i < points.size(); ++i) area += points[i].Cross(points[(i + 1) % points.size()]);
  return area;
}

class VekTopologicalRibCx2 final : public VekTopologicalRib {
 public:
  VEK_META_CLASS(VekTopologicalRibCx2, VekTopologicalRib);

  VekTopologicalRibCx2(VekGeoFactory& factory, const VekTopData* top_data, VekPlane& plane, VekBody& wire)
      : VekTopologicalRib(&factory, top_data), plane_(&plane), wire_(&wire) {
    const VekFactoryScope scope(factory);
    plane_face_ = &VekCreateTopSkin(factory, GetTopData().WithoutJournal(), plane)->RunForResult();
  }

  // The rib base declares GetResult pure; the operator base holds the one implementation.
  VekBody* GetResult() override { return VekTopOperator::GetResult(); }  // NOLINT(bugprone-parent-virtual-call)

  void SetOffsetDistances(double d1, double d2) override {
    distances_[0] = std::abs(d1);
    distances_[1] = std::abs(d2);
  }

 private:
  void RequireDefinitionOfInputAndOutputObjects() override { AddInputBody(wire_); }

  RibSide MakeSide(double distance, int report_number) {
    const std::unique_ptr<VekTopologicalParallelCx2> parallel(CreateTopologicalParallel(
        &Factory(), const_cast<VekTopData*>(&GetTopData()), wire_.Get(), plane_face_.Get(), distance));
    parallel->SetReportInfoNumber(report_number);
    parallel->SetFreezeResult(0);
    parallel->SetRelimitOnFace(0);
    if (parallel->Run() != 0) VekThrow<VekTopOpIntError>("TopOpInNull", "a side of the rib has no parallel");
    VekBody* result = parallel->GetResult();
    const VekWire* wire = result ? result->GetSingleWire() : nullptr;
    if (!wire) VekThrow<VekTopOpIntError>("TopOpInNull", "a side of the rib is not one wire");
    RibSide side;
    for (const VekOrientedEdge edge : wire->GetOrientedEdges()) side.edges.push_back(edge);
    return side;
  }

  /// The segment on the plane between two vertices, as an edge that starts at the first.
  VekEdge& MakeSegment(VekVertex& start, VekVertex& end) {
    const VekMathPlane frame = plane_->GetMathPlane();
    const auto uv = [&](const VekVertex& vertex) {
      const VekMathVector2D components = frame.GetComponents(vertex.GetPosition() - frame.GetOrigin());
      return VekSurParam{components.x, components.y};
    };
    VekPLine& line = *Factory().CreatePLine(*plane_, uv(start), uv(end));
    return *VekEdge::Create(line, line.GetLimits().low, line.GetLimits().high, &start, &end);
  }

  /// The loop turned to run counter-clockwise about the plane's normal, or clockwise.
  std::vector<VekOrientedEdge> Turned(std::vector<VekOrientedEdge> loop, bool counter_clockwise) const {
    if ((TwiceSignedArea(loop, *plane_) > 0) != counter_clockwise) {
      std::ranges::reverse(loop);
      for (VekOrientedEdge& edge : loop) edge = edge.Reversed();
    }
    return loop;
  }

  /// The loop of an open wire's band: the left side, the end segment, the right side backwards, the start segment.
  std::vector<VekOrientedEdge> MakeOpenBand(const RibSide& left, const RibSide& right) {
    VekEdge& end_segment = MakeSegment(left.GetEndVertex(), right.GetEndVertex());
    VekEdge& start_segment = MakeSegment(right.GetStartVertex(), left.GetStartVertex());
    std::vector<VekOrientedEdge> loop = left.edges;
    loop.push_back({&end_segment, kVekPositive});
    for (auto edge = right.edges.rbegin(); edge != right.edges.rend(); ++edge) loop.push_back(edge->Reversed());
    loop.push_back({&start_segment, kVekPositive});
    if (VekNoxJournalList* journal = GetJournal()) {
      journal->ReportCreation(left.edges.back().cell, &end_segment, VekNoxJournalInfo(5));
      journal->ReportCreation(right.edges.back().cell, &end_segment);
      journal->ReportCreation(left.edges.front().cell, &start_segment, VekNoxJournalInfo(6));
      journal->ReportCreation(right.edges.front().cell, &start_segment);
    }
    return Turned(std::move(loop), true);
  }

  int RunOperator() override {
    const RibSide left = MakeSide(distances_[0], 3);
    const RibSide right = MakeSide(-distances_[1], 4);
    // A closed wire's band is a ring between its two closed parallels, the larger outside.
    std::vector<std::vector<VekOrientedEdge>> loops;
    if (wire_->GetSingleWire() && wire_->GetSingleWire()->IsClosed()) {
      const bool left_outside =
          std::abs(TwiceSignedArea(left.edges, *plane_)) > std::abs(TwiceSignedArea(right.edges, *plane_));
      loops = {Turned((left_outside ? left : right).edges, true), Turned((left_outside ? right : left).edges, false)};
    } else {
      loops = {MakeOpenBand(left, right)};
    }

    VekFace& face = *VekFace::Create(*plane_, kVekPositive);
    for (const std::vector<VekOrientedEdge>& loop : loops) face.AddLoop(*VekLoop::Create(Factory(), loop));
    VekShell& shell = *VekShell::Create(Factory(), std::vector<VekOrientedFace>{{&face, kVekPositive}});

    VekBody* result = PeekResult() ? PeekResult() : VekBody::Create(Factory());
    {
      const korvex::blend::FrozenBodyEdit edit(*result);
      result->AddDomain(shell);
      result->Complete(VekBodyFreezeMode::kOff);
    }
    if (VekNoxJournalList* journal = GetJournal()) {
      std::vector<const VekGeometry*> edges;
      for (const std::vector<VekOrientedEdge>& loop : loops) {
        for (const VekOrientedEdge& edge : loop) edges.push_back(edge.cell);
      }
      journal->ReportCreation(edges, &face);
    }
    SetResult(result);
    return 0;
  }

  VekRef<VekPlane> plane_;
  VekRef<VekBody> wire_;
  VekRef<VekBody> plane_face_;
  double distances_[2] = {1, 1};
};

}  // namespace

VekTopologicalRib* CreateTopologicalRib(VekGeoFactory* factory, VekTopData* top_data, VekPlane* plane, VekBody* wire) {
  const char* missing = !factory ? "VekGeoFactory" : !wire ? "Wire" : !plane ? "Support" : nullptr;
  if (missing) VekThrowInput(VekKorvexInputError::kNullInput, {"VekTopologicalRib", missing});
  if (wire->IsEmpty() || wire->GetEdges().empty()) {
    VekThrowInput(VekKorvexInputError::kNullInput, {"VekTopologicalRib", "iWireNotValid"});
  }
  return new VekTopologicalRibCx2(*factory, top_data, *plane, *wire);
}

void Remove(VekTopologicalRib*& rib) {
  delete rib;
  rib = nullptr;
}
