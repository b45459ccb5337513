#include "occt/algorithm_run.h"

#include <vek/base/error.h>
#include <vek/base/text.h>
#include <vek/geometry/nurbs_data.h>
#include <vek/geometry/surfaces/nurbs_surface.h>
#include <vek/math/constants.h>
#include <vek/topology/body.h>
#include <vek/topology/face.h>
#include <vek/topology/shell.h>
#include <vek/topology/volume.h>
#include <BRepAlgoAPI_Algo.hxx>
#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_set>

#include "geometry/occt/guard.h"
#include "occt/failure.h"

namespace vek::occt {

using geometry::Guarded;

namespace {

// The least length between distinct knots.
double ShortestSpan(const VekKnotVector& basis) {
  double shortest = basis.knots.back() - basis.knots.front();
  for (std::size_t i = 1; i < basis.knots.size(); ++i)
    shortest = std::min(shortest, basis.knots[i] - basis.knots[i - 1]);
  return shortest;
}

// A bound on every coordinate of the part of a face's box that its surface adds, without sampling the surface;
// none where the surface is not a polynomial spline or the face leaves its knots.
//
// Over its knots a polynomial spline lies within the hull of its control points, whose coordinates are at most M in
// size. On a span of length h its second derivative along u is at most 4 p (p - 1) M / h^2 (each difference of control
// points is divided by a knot interval that holds the span). The sampled box adds to each point 1.5 / 8 (s / n)^2 times
// that derivative, and the same along v, for a strip of s <= L, the face's extent in u, cut into n >= 1 cells. So the
// sampled box lies within M (1 + 0.75 (p (p - 1) (L / h)^2 along u + the same along v)).
std::optional<double> SplineFaceReach(const VekFace& face) {
  const VekSurface& surface = *face.GetSurface();
  if (surface.GetType() != VekGeometricType::kNurbsSurface) return std::nullopt;
  const auto& spline = static_cast<const VekNurbsSurface&>(surface);
  if (spline.IsRational()) return std::nullopt;
  const VekSurLimits extent = face.Get2DBoundingBox();
  double growth = 1;
  for (const VekSurDirection direction : {VekSurDirection::kU, VekSurDirection::kV}) {
    const VekKnotVector& basis = spline.GetKnotVector(direction);
    const VekCrvLimits& range = extent[direction];
    if (basis.periodic || !(range.low >= basis.knots.front() && range.high <= basis.knots.back())) return std::nullopt;
    const double shortest = ShortestSpan(basis);
    if (!(shortest > 0)) return std::nullopt;
    const double p = basis.degree;
    growth += 0.75 * p * (p - 1) * std::pow(range.Span() / shortest, 2);
  }
  double reach = 0;
  for (const VekMathPoint& point : spline.GetData().points) {
    reach = std::max({reach, std::abs(point.x), std::abs(point.y), std::abs(point.z)});
  }
  // Twice over, for the rounding of the evaluations.
  return 2 * growth * reach;
}

bool IsWithinModelSpace(const VekMathBox& box) {
  if (box.IsEmpty()) return true;
  return std::ranges::all_of(box.GetLimits(), [](double limit) { return std::abs(limit) <= VekMathInfinite; });
}

// Whether the cells of a body lie within the model space, each judged once: an edge bounds two faces of a shell, and
// the box of a curved edge is sampled.
class ModelSpaceProof {
 public:
  bool Holds(const VekDomain& domain) {
    for (const auto [cell, side] : domain.GetOrientedCells()) {
      if (!Holds(*cell)) return false;
    }
    return true;
  }

 private:
  // Whether the cell's box lies within the model space, by the bound above for a spline face. The box of a volume is
  // that of its outer shell, and that of a face is the box of its outer loop and that of its surface.
  bool Holds(const VekCell& cell) {
    if (cell.GetDimension() == 3) {
      const VekShell* outer = static_cast<const VekVolume&>(cell).GetOuterShell();
      return !outer || Holds(*outer);
    }
    if (cell.GetDimension() == 2) {
      const auto& face = static_cast<const VekFace&>(cell);
      const std::optional<double> reach = SplineFaceReach(face);
      if (reach && *reach <= VekMathInfinite && face.GetOuterLoop()) return Holds(*face.GetOuterLoop());
      return IsWithinModelSpace(cell.GetBoundingBox());
    }
    // A cell found outside ends the walk, so only those found within are kept.
    if (within_.contains(&cell)) return true;
    if (!IsWithinModelSpace(cell.GetBoundingBox())) return false;
    within_.insert(&cell);
    return true;
  }

  std::unordered_set<const VekCell*> within_;  ///< looked up only, never walked
};

// Whether the body is proven within the model space without the sampled boxes of its spline faces. This walks the body
// as its box does; a polyhedral body keeps its own box.
bool IsProvenWithinModelSpace(const VekBody& body) {
  if (body.IsPolyhedral()) return false;
  ModelSpaceProof proof;
  return std::ranges::all_of(body.GetDomains(), [&](const VekDomain* domain) { return proof.Holds(*domain); });
}

}  // namespace

void RequireWithinModelSpace(const VekBody& body, std::string_view task) {
  if (IsProvenWithinModelSpace(body)) return;
  const VekMathBox box = body.GetBoundingBox();
  if (box.IsEmpty()) return;
  for (const double limit : box.GetLimits()) {
    if (!(std::abs(limit) <= VekMathInfinite)) {
      VekThrow<VekGeoOpInError>("GeoOpInOutOfModelSpace", VekText("Could not ", task, ": a body reaches ", limit,
                                                                  ", beyond the model space of +-", VekMathInfinite));
    }
  }
}

TopTools_ListOfShape AlgorithmRun::ToShapes(const VekBody& body) {
  RequireWithinModelSpace(body, task_);
  return Guarded(task_, [&] { return exporter_.ToShapes(body); });
}

TopoDS_Shape AlgorithmRun::ToShape(const VekBody& body) {
  RequireWithinModelSpace(body, task_);
  return Guarded(task_, [&] { return exporter_.ToShape(body); });
}

TopoDS_Shape AlgorithmRun::ToShape(const VekCell& cell) {
  return Guarded(task_, [&] { return exporter_.ToShape(cell); });
}

TopoDS_Shape AlgorithmRun::ToShapeOfStep(const VekBody& body) {
  const size_t known = exporter_.Entries().size();
  const TopoDS_Shape shape = Guarded(task_, [&] { return exporter_.ToShape(body); });
  for (const ShapeExporter::Entry& entry : exporter_.Entries().subspan(known)) steps_.insert(entry.cell);
  return shape;
}

TopoDS_Shape AlgorithmRun::Perform(BRepBuilderAPI_MakeShape& algorithm) {
  return Guarded(task_, [&] {
    algorithm.Build();
    const auto* reporting = dynamic_cast<const BRepAlgoAPI_Algo*>(&algorithm);
    if (!algorithm.IsDone() || (reporting && reporting->HasErrors()) || algorithm.Shape().IsNull()) {
      FailAlgorithm("Could not " + task_);
    }
    return algorithm.Shape();
  });
}

VekBody& AlgorithmRun::Build(BRepBuilderAPI_MakeShape& algorithm, VekNoxJournalList* journal) {
  const ShapeHistory history{[&](const TopoDS_Shape& shape) { return algorithm.Modified(shape); },
                             [&](const TopoDS_Shape& shape) { return algorithm.Generated(shape); }};
  return ToBody(Perform(algorithm), history, journal);
}

VekBody& AlgorithmRun::ToBody(const TopoDS_Shape& result, const ShapeHistory& history, VekNoxJournalList* journal) {
  const ImportedShape imported = ImportShape(factory_, result, &exporter_);
  if (journal) {
    std::vector<ShapeExporter::Entry> inputs;
    for (const ShapeExporter::Entry& entry : exporter_.Entries()) {
      if (!steps_.contains(entry.cell)) inputs.push_back(entry);
    }
    Guarded(task_, [&] { ReportHistory(inputs, imported, history, *journal); });
  }
  return *imported.body;
}

}  // namespace vek::occt
