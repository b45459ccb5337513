#include <vek/base/text.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/projection.h>
#include <vek/geometry/surfaces/surface.h>
#include <vek/modeling/analysis/body_distance.h>
#include <vek/modeling/boolean/intersect.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/topology.h>

#include <BRepAlgoAPI_Section.hxx>
#include <BRepBuilderAPI_NurbsConvert.hxx>
#include <algorithm>

#include "geometry/occt/guard.h"
#include "occt/algorithm_run.h"
#include "occt/failure.h"

namespace {

struct Method {
  double fuzziness;  // in resolutions
  bool as_nurbs;     // the algorithm then marches along every branch, and loses none at a pole
};
constexpr std::array<Method, 4> kMethods = {{{1, false}, {0.01, false}, {1, true}, {0.01, true}}};

VekBody& Section(VekGeoFactory& factory, const VekBody& first, const VekBody& second, const Method& method) {
  vek::occt::AlgorithmRun run(factory, "intersect the bodies");
  const auto shapes_of = [&](const VekBody& body) {
    TopTools_ListOfShape shapes = run.ToShapes(body);
    if (!method.as_nurbs) return shapes;
    for (TopoDS_Shape& shape : shapes) {
      shape = vek::geometry::Guarded("convert a body to NURBS",
                                     [&] { return BRepBuilderAPI_NurbsConvert(shape, true).Shape(); });
    }
    return shapes;
  };
  BRepAlgoAPI_Section section;
  section.SetArguments(shapes_of(first));
  section.SetTools(shapes_of(second));
  section.Approximation(true);
  section.SetFuzzyValue(method.fuzziness * factory.GetResolution());
  section.SetToFillHistory(false);
  return *vek::occt::ImportShape(factory, run.Perform(section)).body;
}

// One of the two bodies, on which the cells of the section are found again.
class Support {
 public:
  explicit Support(const VekBody& body) : body_(body), nearest_(body), free_edges_(body.GetFreeEdges()) {}

  VekCell& Attach(VekVertex& vertex) const {
    VekCell& support = *nearest_.Nearest(vertex.GetPosition()).support;
    vertex.AddSupport(support);
    return support;
  }

  VekCell& Attach(VekEdge& edge) const {
    VekCell& support = Carrier(edge);
    edge.AddSupport(support);
    for (const VekFace* face : edge.GetSupportFaces(body_)) AddPCurve(edge, *face);
    return support;
  }

  // The normal of the face within which the edge runs; none if it runs along an edge of the body.
  std::optional<VekMathVector> NormalAlong(const VekEdge& edge) const {
    const auto* face = Carrier(edge).As<VekFace>();
    if (!face) return std::nullopt;
    return face->GetNormal(
        VekCreateDistanceMin(edge.GetMidPoint(), *face->GetSurface(), face->Get2DBoundingBox()).param);
  }

  double DistanceTo(const VekMathPoint& point) const { return nearest_.DistanceTo(point); }

  bool IsOnFreeBorder(const VekVertex& vertex) const {
    const double reach = vertex.GetFactory().GetTolerance().CoarseLength();
    return std::ranges::any_of(free_edges_, [&](const VekEdge* edge) {
      return edge->GetBoundingBox().IsContaining(vertex.GetPosition(), reach) &&
             VekCreateDistanceMin(vertex.GetPosition(), *edge->GetCurve(), edge->GetLimits()).distance <= reach;
    });
  }

 private:
  // An edge within a face may touch its border at a point, so one sample is not enough.
  VekCell& Carrier(const VekEdge& edge) const {
    VekCell* carrier = nullptr;
    for (const double fraction : {0.5, 0.29, 0.83}) {
      VekCell* cell = nearest_.Nearest(edge.GetPoint(edge.GetSpan().At(fraction))).support;
      if (!carrier || cell->GetDimension() > carrier->GetDimension()) carrier = cell;
    }
    return *carrier;
  }

  static void AddPCurve(VekEdge& edge, const VekFace& face) {
    VekEdgeCurve& curve = *edge.GetCurve();
    VekSurface& surface = *face.GetSurface();
    if (curve.GetPCurve(surface)) return;
    VekGeoFactory& factory = edge.GetFactory();
    const VekSurfaceFoot seed =
        VekCreateDistanceMin(curve.EvalPoint(curve.GetLimits().Middle()), surface, face.Get2DBoundingBox());
    const VekProjectedCurve image = VekCreateProjection(
        factory, curve.GetRefCurve(), curve.GetLimits(), surface,
        {.tolerance = factory.GetResolution() / 100, .limits = surface.GetMaxLimits(), .seed = seed.param});
    curve.AddCurve(*image.curve, {}, image.distance);
  }

  const VekBody& body_;
  VekDistanceMinPtBody nearest_;
  std::vector<VekEdge*> free_edges_;
};

// An edge along which a face of each body crosses the other gets, in place of its curve in space, the intersection
// curve of the two surfaces: their p-curves first, then the curve in space, all on the edge's parameter.
void MakeIntersectionCurve(VekEdge& edge, const std::array<VekCell*, 2>& supports) {
  const auto* first = supports[0]->As<VekFace>();
  const auto* second = supports[1]->As<VekFace>();
  if (!first || !second || first->GetSurface() == second->GetSurface()) return;
  VekEdgeCurve& bundle = *edge.GetCurve();
  VekPCurve* on_first = bundle.GetPCurve(*first->GetSurface());
  VekPCurve* on_second = bundle.GetPCurve(*second->GetSurface());
  VekCurve& in_space = bundle.GetRefCurve();
  if (!on_first || !on_second) return;
  const std::optional<VekParamMap> to_first = bundle.GetAffineMap(*on_first);
  if (!to_first || !bundle.GetAffineMap(*on_second) || !bundle.GetAffineMap(in_space)) return;
  // Affine maps are fixed by two parameters; those of the edge's ends do.
  const VekCrvLimits limits = edge.GetLimits();
  const auto from_first = [&](const VekCurve& member) {
    return VekParamMap::Through({bundle.ToMember(*on_first, limits.low), bundle.ToMember(member, limits.low)},
                                {bundle.ToMember(*on_first, limits.high), bundle.ToMember(member, limits.high)});
  };
  VekGeoFactory& factory = edge.GetFactory();
  VekFactoryScope scope(factory);
  VekIntCurve& crossing = *factory.CreateIntCurve(*on_first, *on_second, from_first(*on_second), bundle.GetGap());
  crossing.AddCurve(in_space, from_first(in_space), bundle.GetGap());
  edge.SetCurve(crossing, to_first->Map(edge.GetStartParam()), to_first->Map(edge.GetEndParam()));
}

// Where two faces cross, their section goes on until it leaves one of the bodies. If it stops short, a piece was lost.
void RequireNoLooseEnd(const VekBody& section, const Support& first, const Support& second) {
  for (const VekVertex* vertex : section.GetVertices()) {
    const std::vector<VekEdge*> edges = vertex->GetEdges(section);
    if (edges.size() != 1 || first.IsOnFreeBorder(*vertex) || second.IsOnFreeBorder(*vertex)) continue;
    const auto a = first.NormalAlong(*edges.front()), b = second.NormalAlong(*edges.front());
    if (a && b && !a->IsParallel(*b, section.GetFactory().GetResolution(VekResolutionKind::kAngle))) {
      vek::occt::FailAlgorithm("Could not follow the intersection of two faces to its end");
    }
  }
}

// The section lies on both bodies: an edge of one body that the algorithm takes into the section although it lies
// away from the other is a wrong answer, not a piece of it.
void RequireOnBoth(const VekBody& section, const Support& first, const Support& second) {
  const double resolution = section.GetFactory().GetResolution();
  for (const VekEdge* edge : section.GetEdges()) {
    for (const double fraction : {0.0, 0.29, 0.5, 0.83, 1.0}) {
      const VekMathPoint point = edge->GetPoint(edge->GetSpan().At(fraction));
      const double away = std::max(first.DistanceTo(point), second.DistanceTo(point));
      if (away > resolution + edge->GetGap()) {
        vek::occt::FailAlgorithm(
            VekText("Could not intersect the bodies: the section passes ", away, " away from one of them"));
      }
    }
  }
}

}  // namespace

VekTopIntersect::VekTopIntersect(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& first,
                                 const VekBody& second)
    : VekTopOperator(factory, top_data), first_(&first), second_(&second) {}

int VekTopIntersect::RunOperator() {
  if (first_->IsEmpty() || second_->IsEmpty()) return 0;
  const Support first(*first_), second(*second_);
  VekBody* section = nullptr;
  VekRef<VekError> failure;
  for (const Method& method : kMethods) {
    failure = VekCatch([&] {
      section = &Section(Factory(), *first_, *second_, method);
      RequireNoLooseEnd(*section, first, second);
      RequireOnBoth(*section, first, second);
    });
    if (!failure) break;
  }
  if (failure) failure->Throw();
  if (section->IsEmpty()) return 0;

  const auto attach = [&](auto& cell) {
    const std::array<VekCell*, 2> supports{&first.Attach(cell), &second.Attach(cell)};
    if (VekNoxJournalList* journal = GetJournal()) journal->ReportCreation(supports, cell);
    return supports;
  };
  for (VekEdge* edge : section->GetEdges()) MakeIntersectionCurve(*edge, attach(*edge));
  for (VekVertex* vertex : section->GetVertices()) attach(*vertex);
  SetResult(section);
  return 0;
}

void VekTopIntersect::RequireDefinitionOfInputAndOutputObjects() {
  AddInputBody(first_);
  AddInputBody(second_);
}

std::unique_ptr<VekTopIntersect> VekCreateTopIntersect(VekGeoFactory& factory, const VekTopData& top_data,
                                                       const VekBody& first, const VekBody& second) {
  return std::make_unique<VekTopIntersect>(factory, top_data, first, second);
}
