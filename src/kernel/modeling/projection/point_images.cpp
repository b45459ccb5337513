/*
 * Projects a point onto the faces of a support, and onto its edges if it is one-dimensional, along
 * a direction or by orthogonal feet. Hits on a surface count only inside the face, and feet on an
 * edge only if they pass the corner test. All candidates are then sorted by distance and freed of
 * duplicates, so a caller may take the first image as the nearest.
 */
#include "modeling/projection/point_images.h"

#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/intersection.h>
#include <vek/geometry/surfaces.h>
#include <vek/topology/topology.h>

#include <algorithm>

namespace vek::modeling {
namespace {

using Points = std::vector<VekMathPoint>;

/// The part of a line that can meet a cell; null when it passes the cell by.
VekLine* MakeRay(const VekMathPoint& point, const VekMathDirection& direction, const VekCell& cell) {
  const VekMathBox box = cell.GetBoundingBox().Inflated(cell.GetFactory().GetTolerance().CoarseLength());
  // The place on the line nearest to the centre of the box. From there the ray reaches one
  // diagonal each way, so it covers the box: with the centre 100 ahead and a diagonal of 10, it
  // runs from 90 to 110. A cell behind the point is reached as well.
  const VekMathPoint middle = point + direction * (box.GetCenter() - point).Dot(direction);
  const VekMathVector reach = direction * box.Diagonal();
  if (!box.IsIntersecting(middle - reach, middle + reach)) return nullptr;
  return cell.GetFactory().CreateLine(middle - reach, middle + reach);
}

void AddImages(const VekMathPoint& point, const std::optional<VekMathDirection>& direction, const VekFace& face,
               SupportLocator& locator, Points& images) {
  const VekSurface& surface = *face.GetSurface();
  std::vector<VekSurParam> params;
  if (!direction) {
    for (const VekSurfaceFoot& foot : VekDistanceMinPtSur(surface, locator.GetSurroundings(face)).All(point)) {
      if (foot.is_orthogonal) params.push_back(foot.param);
    }
  } else if (const VekLine* ray = MakeRay(point, *direction, face)) {
    const auto hits =
        VekCreateIntersection(*ray, ray->GetLimits(), surface, locator.GetSurroundings(face), locator.GetTolerance());
    for (const auto& hit : hits.points) params.push_back(hit.surface_param);
  }
  if (params.empty()) return;
  // Made only once there is a candidate to test.
  const VekFaceClassifier classifier(face);
  for (const VekSurParam& uv : params) {
    if (classifier.Contains(uv)) images.push_back(surface.EvalPoint(uv));
  }
}

/// Whether a point is beside an edge's foot, or in the wedge outside a corner: not off a free end, nor nearer to the
/// next edge.
bool IsImage(const VekMathPoint& point, const VekCurveFoot& foot, const VekEdge& edge, const SupportLocator& locator) {
  // The offset is square to the edge, so this is a true foot, wherever on the edge it lies.
  if (std::abs((point - foot.point).Dot(edge.GetTangent(foot.param))) <= locator.GetTolerance()) return true;
  const bool is_start = foot.point.DistanceTo(edge.GetStartPoint()) < foot.point.DistanceTo(edge.GetEndPoint());
  // Otherwise the foot is an end of the edge, and the sense picks the vertex at that end.
  const VekVertex& corner = *edge.GetStartVertex(is_start ? 1 : -1);
  const std::vector<VekEdge*> edges = corner.GetEdges(locator.GetSupport());
  // A single edge means a free end, which gives no image. At a corner, the point must not lie
  // ahead along any edge that leaves it. With edges leaving along x and y, an offset of (-1, -1)
  // is accepted, while (1, -1) is refused because the edge along x is nearer.
  return edges.size() > 1 && std::ranges::all_of(edges, [&](const VekEdge* other) {
           return (point - foot.point).Dot(other->GetStartTangent(other->GetSideOf(corner))) <= 0;
         });
}

void AddImages(const VekMathPoint& point, const std::optional<VekMathDirection>& direction, const VekEdge& edge,
               const SupportLocator& locator, Points& images) {
  if (!direction) {
    for (const VekCurveFoot& foot : VekDistanceMinPtCrv(*edge.GetCurve(), edge.GetLimits()).All(point)) {
      if (IsImage(point, foot, edge, locator)) images.push_back(foot.point);
    }
  } else if (const VekLine* ray = MakeRay(point, *direction, edge)) {
    const auto hits =
        VekCreateIntersection(*edge.GetCurve(), edge.GetLimits(), *ray, ray->GetLimits(), locator.GetTolerance());
    for (const auto& hit : hits.points) images.push_back(hit.point);
  }
}

}  // namespace

Points FindPointImages(const VekMathPoint& point, const std::optional<VekMathDirection>& direction,
                       SupportLocator& locator) {
  const VekBody& support = locator.GetSupport();
  Points found;
  for (const VekFace* face : support.GetFaces()) AddImages(point, direction, *face, locator, found);
  if (support.GetDimension() == 1) {
    for (const VekEdge* edge : support.GetEdges()) AddImages(point, direction, *edge, locator, found);
  }
  // Sorting must come before the removal of duplicates, so that the nearest of several close
  // images is the one kept.
  std::ranges::stable_sort(found, {}, [&](const VekMathPoint& image) { return image.DistanceTo(point); });

  Points images;
  for (const VekMathPoint& image : found) {
    // Neighbouring faces both report an image on their common edge, and neighbouring edges one at
    // their corner.
    const auto is_same = [&](const VekMathPoint& kept) { return kept.DistanceTo(image) <= 2 * locator.GetTolerance(); };
    if (std::ranges::none_of(images, is_same)) images.push_back(image);
  }
  return images;
}

}  // namespace vek::modeling
