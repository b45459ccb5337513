/*
 * Finds the point of a body that lies farthest, or least far, along a direction, with the cell
 * that carries it. A minimum is sought as the highest point along the reversed direction, so
 * `Summit` only ever climbs. Vertices, edges, faces and then facets are offered in turn, and the
 * best point is finally measured from `origin`.
 */
#include <vek/base/error.h>
#include <vek/geometry/factory.h>
#include <vek/mesh/poly_body.h>
#include <vek/modeling/analysis/body_extremum.h>
#include <vek/topology/poly_domain.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <limits>

#include "modeling/analysis/cell_feet.h"

namespace {

using vek::modeling::CellFeet;

class Summit {
 public:
  Summit(const VekMathVector& up, double epsilon) : up_(up), epsilon_(epsilon) {}

  // The first of equally high points stays, so cells are offered by rising dimension.
  void Offer(const VekMathPoint& point, VekCell* support) {
    // With an epsilon of 0.001 and a vertex at height 5, an edge point at 5.0005 does not replace
    // the vertex as support.
    if (Height(point) > best_.value + epsilon_) best_ = {Height(point), point, support};
  }

  void Offer(const VekPolyBody& facets) {
    for (int face = 1; face <= facets.GetNbFaces(); ++face) {
      // A point of a facet has no cell to name, so its support is null.
      for (const VekMathPoint& point : facets.GetFaceMesh(face).GetPositions()) Offer(point, nullptr);
    }
  }

  // The summits of a cell are its feet from a point far above. Looking again from straight above each foot removes what
  // error the finite distance leaves.
  void Offer(const CellFeet& cell) {
    constexpr double kFar = 1e4;
    const VekMathBox& box = cell.Box();
    // Height is linear, so over the box it peaks at a corner. If no corner beats the best, nothing
    // in the cell can.
    if (std::ranges::none_of(box.GetCorners(),
                             [&](const auto& corner) { return Height(corner) > best_.value + epsilon_; })) {
      return;
    }
    // Scaling by the diagonal keeps the distance large relative to the cell: a diagonal of 2 gives
    // a rise of 20000.
    const VekMathVector rise = kFar * box.Diagonal() * up_;
    for (const VekMathPoint& foot : cell.Find(box.GetCenter() + rise)) {
      for (const VekMathPoint& summit : cell.Find(foot + rise)) Offer(summit, &cell.Cell());
    }
  }

  const VekBodyExtremum& Best() const { return best_; }

 private:
  double Height(const VekMathPoint& point) const { return point.AsVector().Dot(up_); }

  VekMathVector up_;
  double epsilon_;
  VekBodyExtremum best_{std::numeric_limits<double>::lowest(), {}, nullptr};
};

}  // namespace

VekBodyExtremum VekCreateDirNewBodyExtremum(const VekBody& body, VekMinMax which, const VekMathDirection& direction,
                                            const VekMathPoint& origin) {
  if (body.IsEmpty() || !direction.IsFinite()) {
    VekThrow<VekTopOpInError>("TopOpInInvalidGeometry", "an extremum needs a body that is not empty, and a direction");
  }
  Summit summit(which == VekMinMax::kMax ? direction : -direction, body.GetFactory().GetTolerance().LengthEpsilon());
  for (VekVertex* vertex : body.GetVertices()) summit.Offer(vertex->GetPosition(), vertex);
  for (const int dimension : {1, 2}) {
    for (VekCell* cell : body.GetCells(dimension)) summit.Offer(CellFeet(*cell));
  }
  for (const VekDomain* domain : body.GetDomains()) {
    if (const auto* facets = domain->As<VekPolyDomain>()) summit.Offer(facets->GetPolyBody());
  }
  const VekBodyExtremum& best = summit.Best();
  // The value is taken anew along the original direction: for a minimum at z = 2 with the origin
  // at z = 1, `best.value` is -2 but the result is 1.
  return {(best.point - origin).Dot(direction), best.point, best.support};
}
