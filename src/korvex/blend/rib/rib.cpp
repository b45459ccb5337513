#include <korvex/blend/parallel.h>
#include <korvex/blend/rib.h>

#include <vek/geometry/curves/edge_curve.h>
#include <vek/geometry/curves/pline.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/extrapolation.h>
#include <vek/geometry/operators/intersection.h>
#include <vek/geometry/surfaces/elementary_surfaces.h>
#include <vek/math/box.h>
#include <vek/modeling/builders/curve_spans.h>
#include <vek/modeling/builders/top_skin.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/tools/face_classifier.h>
#include <vek/topology/topology.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <optional>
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

/// Extends the ends of an open wire along their own curves up to limit cells: an edge, where the extension meets its
/// curve, or a face, where it meets the face. The start of the wire goes to the first meeting that lies in the limit's
/// first box, its end to the first in its second box; a limit without a box for an end leaves that end to the other
/// limits. An end that already lies on its nearest limit is not extended.
class VekExtrapolateBody {
 public:
  VekExtrapolateBody(VekGeoFactory& factory, const VekTopData& top_data, VekBody& wire)
      : factory_(&factory), top_data_(top_data), wire_(&wire) {}

  void SetLimitToExtrapolate(VekCell* cell, VekMathBox* box1, VekMathBox* box2) {
    if (!cell) VekThrowInput(VekKorvexInputError::kNullInput, {"VekTopologicalRib", "Limit"});
    if (!cell->As<VekEdge>() && !cell->As<VekFace>())
      VekThrowInput(VekKorvexInputError::kWrongTopology, {"Limit", "neither an edge nor a face"});
    if (!box1 && !box2) VekThrowInput(VekKorvexInputError::kNullInput, {"VekTopologicalRib", "Box"});
    const VekWire* wire = wire_->GetSingleWire();
    if (!wire || wire->IsClosed()) VekThrowInput(VekKorvexInputError::kWrongTopology, {"Wire", "no open wire"});
    Limit limit{cell, {}};
    if (box1) limit.boxes[0] = *box1;
    if (box2) limit.boxes[1] = *box2;
    limits_.push_back(std::move(limit));
  }

  /// A new wire body: the wire with its ends extended. Into `journal`, when given: each edge of the new wire comes from
  /// the edge it runs along, each extension from the end edge that it continues.
  VekBody& Run(VekNoxJournalList* journal) {
    const double resolution = factory_->GetResolution();
    const VekWire& wire = *wire_->GetSingleWire();
    std::vector<VekOrientedEdge> edges;
    for (const VekOrientedEdge edge : wire.GetOrientedEdges()) edges.push_back(edge);
    std::vector<VekCurveSpan> spans;
    std::vector<const VekEdge*> origins;
    std::array<std::optional<VekCurveSpan>, 2> extensions;
    for (int end = 0; end < 2; ++end)
      extensions[end] = Extension(end, end == 0 ? edges.front() : edges.back(), resolution);
    if (extensions[0]) spans.push_back(*extensions[0]), origins.push_back(edges.front().cell);
    for (const VekOrientedEdge& edge : edges) {
      const auto span = edge->GetSpan(edge.orientation);
      spans.push_back({span.curve, span.start, span.end, span.orientation});
      origins.push_back(edge.cell);
    }
    if (extensions[1]) spans.push_back(*extensions[1]), origins.push_back(edges.back().cell);
    VekBody& extended = *VekCreateWire(*factory_, top_data_.WithoutJournal(), spans);
    const VekWire* result = extended.GetSingleWire();
    if (!result || result->GetNbEdges() != static_cast<int>(spans.size()))
      VekThrow<VekTopOpIntError>("TopOpInNull", "the extended wire does not keep its pieces");
    if (journal) {
      for (std::size_t k = 0; k < spans.size(); ++k) {
        const VekEdge* edge = result->GetOrientedEdge(static_cast<int>(k) + 1).cell;
        journal->ReportCreation(origins[k], edge);
      }
    }
    return extended;
  }

  bool Extends() const { return !limits_.empty(); }

 private:
  struct Limit {
    VekRef<VekCell> cell;
    std::array<std::optional<VekMathBox>, 2> boxes;
  };

  /// The piece that continues the wire's start (end 0) or end (end 1) up to its nearest limit, in the wire's direction;
  /// none when no limit has a box for that end or the end lies on its limit.
  std::optional<VekCurveSpan> Extension(int end, const VekOrientedEdge& edge, double resolution) const {
    const auto span = edge->GetSpan(edge.orientation);
    const VekCrvParam from = end == 0 ? span.start : span.end;
    // The extension runs on past `from`, up the curve's parameter or down it.
    const VekOrientation side = static_cast<VekOrientation>(end == 0 ? -span.orientation : span.orientation);
    const VekMathPoint at = edge->GetPoint(from);
    std::optional<VekCrvParam> nearest;
    VekRef<VekCurve> nearest_curve;
    bool boxed = false;
    for (const Limit& limit : limits_) {
      const std::optional<VekMathBox>& box = limit.boxes[end];
      if (!box) continue;
      boxed = true;
      double reach = 0;
      for (const VekMathPoint& corner : box->GetCorners()) reach = std::max(reach, corner.DistanceTo(at));
      // A curve may bend away before it comes back into the box: twice the straight reach.
      VekCurve* curve = CreateExtrapolation(*factory_, *span.curve, span.GetLimits(), side, 2 * reach + resolution);
      const VekCrvLimits whole = curve->GetLimits();
      const VekCrvLimits beyond = side > 0 ? VekCrvLimits{from, whole.high} : VekCrvLimits{whole.low, from};
      for (const VekCrvParam t : Meetings(*curve, beyond, *limit.cell, resolution)) {
        if (!box->IsContaining(curve->EvalPoint(t), resolution)) continue;
        if (!nearest || std::abs(t - from) < std::abs(*nearest - from)) nearest = t, nearest_curve = curve;
      }
    }
    if (!boxed) return std::nullopt;
    if (!nearest)
      VekThrow<VekTopOpInError>("TopOpIntRibLimitNotReached",
                                VekText("the ", end == 0 ? "start" : "end", " of the rib's wire meets no limit"));
    if (nearest_curve->EvalPoint(*nearest).DistanceTo(at) <= resolution) return std::nullopt;
    // Along the wire: into the start from the meeting, out of the end to it.
    if (end == 0) return VekCurveSpan{nearest_curve.Get(), *nearest, from, static_cast<VekOrientation>(-side)};
    return VekCurveSpan{nearest_curve.Get(), from, *nearest, side};
  }

  /// The parameters on `curve` within `limits` where it meets the cell.
  static std::vector<VekCrvParam> Meetings(const VekCurve& curve, const VekCrvLimits& limits, const VekCell& cell,
                                           double resolution) {
    std::vector<VekCrvParam> params;
    if (const VekEdge* edge = cell.As<VekEdge>()) {
      const auto span = edge->GetSpan();
      const VekCurveCurveIntersection meetings =
          VekCreateIntersection(curve, limits, *span.curve, span.GetLimits(), resolution);
      for (const auto& point : meetings.points) params.push_back(point.first_param);
      for (const auto& overlap : meetings.overlaps)
        params.push_back(overlap.first_limits.low), params.push_back(overlap.first_limits.high);
      return params;
    }
    const VekFace& face = *cell.As<VekFace>();
    const VekFaceClassifier classifier(face);
    const VekCurveSurfaceIntersection meetings =
        VekCreateIntersection(curve, limits, *face.GetSurface(), face.Get2DBoundingBox(), resolution);
    for (const auto& point : meetings.points) {
      if (classifier.Contains(point.surface_param)) params.push_back(point.param);
    }
    return params;
  }

  VekGeoFactory* factory_;
  VekTopData top_data_;
  VekRef<VekBody> wire_;
  std::vector<Limit> limits_;
};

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

  void SetLimitToExtrapolate(VekCell* cell, VekMathBox* box1, VekMathBox* box2) override {
    if (!extrapolator_) extrapolator_ = std::make_unique<VekExtrapolateBody>(Factory(), GetTopData(), *wire_);
    extrapolator_->SetLimitToExtrapolate(cell, box1, box2);
  }

 private:
  void RequireDefinitionOfInputAndOutputObjects() override { AddInputBody(wire_); }

  RibSide MakeSide(VekBody& wire, double distance, int report_number) {
    VekTopData data = GetTopData().WithJournal(journal_);
    const std::unique_ptr<VekTopologicalParallelCx2> parallel(
        CreateTopologicalParallel(&Factory(), &data, &wire, plane_face_.Get(), distance));
    parallel->SetReportInfoNumber(report_number);
    parallel->SetFreezeResult(0);
    parallel->SetRelimitOnFace(0);
    if (parallel->Run() != 0) VekThrow<VekTopOpIntError>("TopOpInNull", "a side of the rib has no parallel");
    VekBody* result = parallel->GetResult();
    const VekWire* parallel_wire = result ? result->GetSingleWire() : nullptr;
    if (!parallel_wire) VekThrow<VekTopOpIntError>("TopOpInNull", "a side of the rib is not one wire");
    RibSide side;
    for (const VekOrientedEdge edge : parallel_wire->GetOrientedEdges()) side.edges.push_back(edge);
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
    if (VekNoxJournalList* journal = journal_) {
      journal->ReportCreation(left.edges.back().cell, &end_segment, VekNoxJournalInfo(5));
      journal->ReportCreation(right.edges.back().cell, &end_segment);
      journal->ReportCreation(left.edges.front().cell, &start_segment, VekNoxJournalInfo(6));
      journal->ReportCreation(right.edges.front().cell, &start_segment);
    }
    return Turned(std::move(loop), true);
  }

  int RunOperator() override {
    // Two parallels that both lie on the wire bound no face.
    const double width = distances_[0] + distances_[1];
    if (!(width > Factory().GetResolution() && std::isfinite(width)))
      VekThrow<VekTopOpInError>("TopOpInInvalidInput", VekText("the band of a rib needs a width, not ", distances_[0],
                                                               " and ", distances_[1]));
    if (!extrapolator_) {
      journal_ = GetJournal();
      Build(*wire_);
      return 0;
    }
    // The extended wire is made for this run alone: its journal goes through it, from the caller's edges.
    VekNoxJournalList steps;
    journal_ = GetJournal() ? &steps : nullptr;
    VekBody& extended = extrapolator_->Run(journal_);
    Build(extended);
    if (VekNoxJournalList* journal = GetJournal()) {
      steps.ReportDeletion(extended.GetEdges());
      steps.ReportDeletion(extended.GetVertices());
      steps.Tass();
      journal->InsertJournal(steps);
    }
    Factory().Remove(&extended, VekRemoveMode::kAlone);
    // The limits served this run.
    extrapolator_.reset();
    return 0;
  }

  void Build(VekBody& wire) {
    const RibSide left = MakeSide(wire, distances_[0], 3);
    const RibSide right = MakeSide(wire, -distances_[1], 4);
    // A closed wire's band is a ring between its two closed parallels, the larger outside.
    std::vector<std::vector<VekOrientedEdge>> loops;
    if (wire.GetSingleWire() && wire.GetSingleWire()->IsClosed()) {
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
    if (VekNoxJournalList* journal = journal_) {
      std::vector<const VekGeometry*> edges;
      for (const std::vector<VekOrientedEdge>& loop : loops) {
        for (const VekOrientedEdge& edge : loop) edges.push_back(edge.cell);
      }
      journal->ReportCreation(edges, &face);
    }
    SetResult(result);
  }

  VekRef<VekPlane> plane_;
  VekRef<VekBody> wire_;
  VekRef<VekBody> plane_face_;
  double distances_[2] = {1, 1};
  std::unique_ptr<VekExtrapolateBody> extrapolator_;
  /// Where this run reports.
  VekNoxJournalList* journal_ = nullptr;
};

}  // namespace

VekTopologicalRib* CreateTopologicalRib(VekGeoFactory* factory, VekTopData* top_data, VekPlane* plane, VekBody* wire) {
  const char* missing = !factory ? "VekGeoFactory" : !wire ? "Wire" : !plane ? "Support" : nullptr;
  if (missing) VekThrowInput(VekKorvexInputError::kNullInput, {"VekTopologicalRib", missing});
  if (wire->IsEmpty() || wire->GetEdges().empty()) {
    VekThrowInput(VekKorvexInputError::kNullInput, {"VekTopologicalRib", "iWireNotValid"});
  }
  try {
    return new VekTopologicalRibCx2(*factory, top_data, *plane, *wire);
  } catch (const std::bad_alloc&) {
    VekThrowInput(VekKorvexInputError::kBadInput, {"VekTopologicalRib"});
  }
}

void Remove(VekTopologicalRib*& rib) {
  delete rib;
  rib = nullptr;
}
