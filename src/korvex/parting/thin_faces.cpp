/*
 * Looks for sliver faces on a body and merges them away by removing their shortest edges.
 * RemoveThinFaceEdges sets the limits of a VekThinFaceFinder, runs it, takes one edge from each
 * face it listed and hands those edges to the kernel's simplifier. The limits must be set before
 * Run, since IsThin reads them for each face it tests. A null result tells the caller to keep the
 * body it has.
 */
#include "parting/thin_faces.h"

#include <vek/base/error.h>
#include <vek/freeform/simplify.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/length.h>
#include <vek/geometry/operators/projection.h>
#include <vek/geometry/surfaces.h>
#include <vek/modeling/analysis/mass_properties.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const VekTolerance& ToleranceOf(const VekGeoFactory* factory) {
  static const VekTolerance kDefault;
  return factory ? factory->GetTolerance() : kDefault;
}

double LengthOf(const VekEdge& edge) { return VekDynCreateMassProperties3D(edge).length; }

}  // namespace

VekThinFaceFinder::VekThinFaceFinder(VekGeoFactory* factory, VekSoftwareConfiguration* configuration,
                                     const VekBody& body, double thin_length)
    : thin_length_(thin_length),
      factory_(factory),
      body_(body),
      configuration_(configuration),
      width_tolerance_(thin_length),
      area_tolerance_(thin_length * thin_length) {}

void VekThinFaceFinder::Run() {
  thin_faces_.RemoveAll();
  for (VekFace* face : body_.GetFaces()) {
    // A face with a hole has more than one loop and is passed over before anything is measured.
    if (face->GetNbLoops() != 1) continue;
    // A face whose measures cannot be made is not thin.
    bool is_thin = false;
    VekCatch([&] { is_thin = IsThin(*face); });
    if (is_thin) thin_faces_.Append(face);
  }
}

// The cheap tests come first: edges, the parameter box, the surface kind; then area and perimeter, and last the length
// of the box's diagonal on the surface.
bool VekThinFaceFinder::IsThin(const VekFace& face) const {
  const VekTolerance& tolerance = ToleranceOf(factory_);
  const double resolution = tolerance.Resolution();
  const double small = tolerance.SmallLength();
  const std::vector<VekEdge*> edges = face.GetEdges();
  const int n = static_cast<int>(edges.size());
  // An edge count of 0 accepts any number of edges up to the maximum.
  if (n > max_edge_count_ || (edge_count_ != 0 && n != edge_count_)) return false;

  const VekSurLimits box = face.Get2DBoundingBox();
  const double du = box.u.Span();
  const double dv = box.v.Span();
  // The box is measured in surface parameters, not lengths. With three edges, sides of 10 and 6
  // (ratio 0.6) pass and 10 and 8 (0.8) do not. A box with a side that is nearly zero skips these
  // tests, so the ratio never divides by zero.
  if (du > small && dv > small) {
    const double ratio = std::min(du, dv) / std::max(du, dv);
    if (n == 2 && ratio > 0.5) return false;
    if (ratio > 0.7) return false;
    // A two-sided face must be narrow in one of the directions.
    if (n == 2 && du > thin_length_ && dv > thin_length_) return false;
  }

  // A free-form surface has no elementary form here, so the kind of the surface is all there is to compare.
  VekSurface* surface = face.GetSurface();
  if (!surface || surface->GetType() != surface_type_) return false;

  const double area = VekDynCreateMassProperties3D(face).area;
  double perimeter = 0;
  for (const VekEdge* edge : edges) perimeter += LengthOf(*edge);
  if (area <= 0 || perimeter <= 0 || area > area_tolerance_) return false;
  // The rectangle of this perimeter and area has sides (P -+ sqrt(D)) / 4.
  const double discriminant = perimeter * perimeter - 16 * area;
  if (n == 2 && discriminant >= 1) return false;
  if (n > 2) {
    // An outline rounder than a square, such as a circle, makes D negative; clamping it to zero
    // gives two equal sides instead of a NaN.
    const double root = std::sqrt(std::max(discriminant, 0.0));
    const double width = (perimeter - root) * 0.25;
    const double length = (perimeter + root) * 0.25;
    if (width >= thin_length_ || width / length >= thin_length_) return false;
  }

  if (!factory_) return false;
  // The area over the diagonal's length gives a mean width. The line is only a measuring aid, so
  // it leaves the factory before the test that may return. If none is made, the length stays 0 and
  // the face is rejected.
  VekPLine* diagonal = factory_->CreatePLine(*surface, box.Low(), box.High());
  const double diagonal_length = diagonal ? VekCrvLength(*diagonal) : 0;
  if (diagonal) factory_->Remove(diagonal);
  if (diagonal_length <= small || area / diagonal_length >= width_tolerance_) return false;

  if (n == 2) {
    const double first = LengthOf(*edges[0]);
    const double second = LengthOf(*edges[1]);
    if (std::abs(first - second) >= resolution || area / (perimeter * 0.5) >= thin_length_) return false;
    // Equal lengths alone do not show that the two sides run together, so the middle of one must
    // also have a single foot on the other, closer than twice the resolution.
    const VekMathPoint point = edges[0]->GetMidPoint();
    const std::vector<VekCurveFoot> feet = VekCreateProjection(point, *edges[1]->GetCurve(), edges[1]->GetLimits());
    return feet.size() == 1 && feet.front().point.DistanceTo(point) < 2 * resolution;
  }
  if (n == 3) {
    std::array<double, 3> lengths{LengthOf(*edges[0]), LengthOf(*edges[1]), LengthOf(*edges[2])};
    std::ranges::sort(lengths);
    // At a resolution of 0.001, edges of 0.05, 1 and 1 pass; 0.05, 0.2 and 0.2 fail, because the
    // ratio is 0.25.
    return lengths[0] < 100 * resolution && lengths[0] / lengths[2] < 0.15;
  }
  return false;
}

namespace korvex::parting {

VekBody* RemoveThinFaceEdges(VekGeoFactory& factory, const VekTopData& top_data, VekBody& body) {
  const double resolution = factory.GetTolerance().Resolution();
  // The limits scale with the factory's resolution: at 0.001 the thin length is 0.07, the width
  // limit 0.013 and the area limit 0.0049.
  const double thin_length = 70 * resolution;
  VekThinFaceFinder finder(&factory, top_data.GetSoftwareConfiguration(), body, thin_length);
  finder.SetEdgeCount(3);
  finder.SetSurfaceType(VekGeometricType::kNurbsSurface);
  finder.SetWidthTolerance(13 * resolution);
  finder.SetAreaTolerance(thin_length * thin_length);
  finder.Run();
  VekListPtrVekFace thin_faces;
  finder.GetThinFaces(thin_faces);

  std::vector<VekEdge*> shortest_edges;
  for (const VekFace* face : thin_faces) {
    const std::vector<VekEdge*> edges = face->GetEdges();
    if (edges.size() == 2) continue;
    VekEdge* shortest = nullptr;
    double least = std::numeric_limits<double>::max();
    for (VekEdge* edge : edges) {
      if (const double length = LengthOf(*edge); length < least) {
        least = length;
        shortest = edge;
      }
    }
    // Neighbouring slivers can share their shortest edge, which is listed only once.
    if (shortest && std::ranges::find(shortest_edges, shortest) == shortest_edges.end())
      shortest_edges.push_back(shortest);
  }
  if (shortest_edges.empty()) return nullptr;

  VekBody* simplified = nullptr;
  // A simplification that fails leaves the slivers as they are.
  VekCatch([&] {
    const std::unique_ptr<VekSimplifyOperator> simplify = VekCreateTopSimplify(factory, top_data, body);
    simplify->SetEdgesToRemove(shortest_edges);
    simplified = &simplify->RunForResult();
  });
  // The caller removes the old body once it gets a new one, so handing back the same body would
  // make it delete its own result.
  return simplified == &body ? nullptr : simplified;
}

}  // namespace korvex::parting
