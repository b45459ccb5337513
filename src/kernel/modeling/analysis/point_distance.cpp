/*
 * Finds the point of an exact body nearest to a given point, and the cell that carries it. The
 * cells are gathered once, at construction, and each query runs in two steps: a search over the
 * cells for the nearest foot, then a pass that hands the foot to a vertex or edge of its support
 * lying within the resolution of it.
 */
#include <vek/base/error.h>
#include <vek/geometry/factory.h>
#include <vek/modeling/analysis/body_distance.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <limits>

#include "modeling/analysis/cell_feet.h"

using vek::modeling::CellFeet;

class VekDistanceMinPtBody::Cells {
 public:
  explicit Cells(const VekBody& body) : resolution_(body.GetFactory().GetResolution()) {
    if (body.IsEmpty() || body.IsPolyhedral()) {
      VekThrow<VekTopOpInError>("TopOpInInvalidGeometry", "a distance needs an exact body that is not empty");
    }
    // LowestCellAt relies on this order to meet vertices before edges and edges before faces.
    for (const int dimension : {0, 1, 2}) {
      for (VekCell* cell : body.GetCells(dimension)) cells_.emplace_back(*cell);
    }
  }

  VekBodyPoint Nearest(const VekMathPoint& point) const {
    if (!point.IsFinite()) VekThrow<VekTopOpInError>("TopOpInInvalidGeometry", "the point is not finite");
    const VekBodyPoint foot = NearestFoot(point);
    return {foot.point, LowestCellAt(foot)};
  }

 private:
  // Cells are visited by the distance of their boxes, until no box is nearer than the best foot.
  VekBodyPoint NearestFoot(const VekMathPoint& point) const {
    std::vector<std::pair<double, size_t>> queue;
    queue.reserve(cells_.size());
    for (const CellFeet& cell : cells_) queue.emplace_back(cell.Box().DistanceTo(point), queue.size());
    // With `std::greater` the front is the nearest box. If boxes lie at 1, 3 and 6 and the first
    // cell's foot at 4, the second cell is still searched, but the third is not.
    std::ranges::make_heap(queue, std::greater());
    VekBodyPoint best;
    double least = std::numeric_limits<double>::infinity();
    while (!queue.empty() && queue.front().first < least) {
      const CellFeet& cell = cells_[queue.front().second];
      std::ranges::pop_heap(queue, std::greater());
      queue.pop_back();
      for (const VekMathPoint& foot : cell.Find(point)) {
        if (foot.DistanceTo(point) >= least) continue;
        least = foot.DistanceTo(point);
        best = {foot, &cell.Cell()};
      }
    }
    return best;
  }

  VekCell* LowestCellAt(const VekBodyPoint& foot) const {
    for (const CellFeet& cell : cells_) {
      if (!cell.Box().IsContaining(foot.point, resolution_) || !foot.support->Includes(cell.Cell())) continue;
      // The cells from here on are of no lower dimension than the support, so it keeps the foot.
      if (&cell.Cell() == foot.support) break;
      // A box holds more than its cell, so the cell itself is searched from the foot.
      for (const VekMathPoint& near : cell.Find(foot.point)) {
        if (near.DistanceTo(foot.point) <= resolution_) return &cell.Cell();
      }
    }
    return foot.support;
  }

  double resolution_;
  std::vector<CellFeet> cells_;  // vertices, then edges, then faces
};

VekDistanceMinPtBody::VekDistanceMinPtBody(const VekBody& body) : cells_(std::make_unique<Cells>(body)) {}
// Defaulted here because the owning pointer needs the complete Cells to delete it.
VekDistanceMinPtBody::~VekDistanceMinPtBody() = default;

VekBodyPoint VekDistanceMinPtBody::Nearest(const VekMathPoint& point) const { return cells_->Nearest(point); }
