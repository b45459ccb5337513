#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/projection.h>
#include <vek/geometry/surfaces/surface.h>
#include <vek/modeling/analysis/body_distance.h>
#include <vek/modeling/boolean/intersect.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/topology.h>

#include <BRepAlgoAPI_Section.hxx>
#include <algorithm>

#include "occt/algorithm_run.h"

namespace {

VekBody& Section(VekGeoFactory& factory, const VekBody& first, const VekBody& second) {
  vek::occt::AlgorithmRun run(factory, "intersect the bodies");
  BRepAlgoAPI_Section section;
  section.SetArguments(run.ToShapes(first));
  section.SetTools(run.ToShapes(second));
  section.Approximation(true);
  section.SetFuzzyValue(factory.GetResolution());
  section.SetToFillHistory(false);
  return *vek::occt::ImportShape(factory, run.Perform(section)).body;
}

// One of the two bodies, on which the cells of the section are found again.
class Support {
 public:
  explicit Support(const VekBody& body) : body_(body), nearest_(body) {}

  VekCell& Attach(VekVertex& vertex) const {
    VekCell& support = *nearest_.Nearest(vertex.GetPosition()).support;
    vertex.AddSupport(support);
    return support;
  }

  // An edge within a face may touch its border at a point, so one sample is not enough.
  VekCell& Attach(VekEdge& edge) const {
    VekCell* support = nullptr;
    for (const double fraction : {0.5, 0.29, 0.83}) {
      VekCell* cell = nearest_.Nearest(edge.GetPoint(edge.GetSpan().At(fraction))).support;
      if (!support || cell->GetDimension() > support->GetDimension()) support = cell;
    }
    edge.AddSupport(*support);
    for (const VekFace* face : edge.GetSupportFaces(body_)) AddPCurve(edge, *face);
    return *support;
  }

 private:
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
};

}  // namespace

VekTopIntersect::VekTopIntersect(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& first,
                                 const VekBody& second)
    : VekTopOperator(factory, top_data), first_(&first), second_(&second) {}

int VekTopIntersect::RunOperator() {
  if (first_->IsEmpty() || second_->IsEmpty()) return 0;
  VekBody& section = Section(Factory(), *first_, *second_);
  if (section.IsEmpty()) return 0;
  const Support first(*first_), second(*second_);
  const auto attach = [&](auto& cell) {
    const std::array<VekCell*, 2> supports{&first.Attach(cell), &second.Attach(cell)};
    if (VekNoxJournalList* journal = GetJournal()) journal->ReportCreation(supports, cell);
  };
  for (VekEdge* edge : section.GetEdges()) attach(*edge);
  for (VekVertex* vertex : section.GetVertices()) attach(*vertex);
  SetResult(&section);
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
