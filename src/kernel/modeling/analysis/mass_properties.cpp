/*
 * Measures the length, area, volume and centre of mass of a body, a domain or a cell. Each entry
 * point first boxes the vertices to place an origin, then a MassSum walks the cells and integrates
 * the exact edges and faces, or sums the triangles of polyhedral domains. Volume comes from the
 * signed cones between the origin and the faces, so a shell's faces must be added before the shell
 * is enclosed.
 */
#include <vek/base/ordered_map.h>
#include <vek/math/box.h>
#include <vek/mesh/poly_body.h>
#include <vek/modeling/analysis/mass_properties.h>
#include <vek/topology/poly_domain.h>
#include <vek/topology/topology.h>

#include <span>

#include "modeling/analysis/face_integrals.h"

namespace {

using vek::modeling::FaceMass;
using vek::modeling::Mass;

// Sums cells, each once, about an origin in their midst, where rounding and gaps weigh least.
class MassSum {
 public:
  explicit MassSum(const VekMathBox& box) : origin_(box.IsEmpty() ? VekMathPoint() : box.GetCenter()) {}

  // The cells go first because Enclose reads the cones they leave. A closed shell gets a volume,
  // but its dimension stays 2, so its centre is that of its area.
  void Add(const VekDomain& domain) {
    if (const auto* facets = domain.As<VekPolyDomain>()) return AddFacets(*facets);
    for (const auto [cell, sign] : domain.GetOrientedCells()) Add(*cell, sign);
    if (const auto* shell = domain.As<VekShell>(); shell && shell->IsClosed()) Enclose(*shell, 1);
  }

  void Add(const VekCell& cell, VekOrientation sign = 1) {
    // An edge between two faces counts once. So does a face between two volumes, whose cone stays
    // in `cones_` for the shells on both sides.
    if (!seen_.Insert(&cell)) return;
    dimension_ = std::max(dimension_, cell.GetDimension());
    if (const auto* vertex = cell.As<VekVertex>()) {
      masses_[0] += {1, vertex->GetPosition() - origin_};
    } else if (const auto* edge = cell.As<VekEdge>()) {
      masses_[1] += vek::modeling::IntegrateEdge(*edge, origin_);
    } else if (const auto* face = cell.As<VekFace>()) {
      const FaceMass mass = vek::modeling::IntegrateFace(*face, origin_);
      masses_[2] += mass.surface;
      cones_.Insert(face, mass.cone);
      for (const VekEdge* border : face->GetEdges()) Add(*border);
    } else {
      for (const VekCell* border : cell.GetBoundingCells(2)) Add(*border);
      for (const VekShell* shell : cell.As<VekVolume>()->GetShells()) Enclose(*shell, sign);
    }
  }

  VekDynMassProperties3D Result() const {
    // The centre is that of the highest dimension met: a solid's edges and faces add to length and
    // area but do not shift it. With a zero amount there is nothing to divide by, and the origin
    // stands in.
    const Mass& highest = masses_[dimension_];
    return {masses_[1].amount, masses_[2].amount, masses_[3].amount,
            highest.amount == 0 ? origin_ : origin_ + highest.moment / highest.amount};
  }

 private:
  void Enclose(const VekShell& shell, VekOrientation sign) {
    for (const auto [face, side] : shell.GetOrientedFaces()) masses_[3] += sign * side * *cones_.Find(face);
  }

  void AddFacets(const VekPolyDomain& domain) {
    dimension_ = std::max(dimension_, domain.GetDimension());
    const VekPolyBody& facets = domain.GetPolyBody();
    for (int face = 1; face <= facets.GetNbFaces(); ++face) {
      const VekIPolyMesh& mesh = facets.GetFaceMesh(face);
      for (int triangle = 1; triangle <= mesh.GetNbTriangles(); ++triangle) {
        const auto [a, b, c] = mesh.GetTrianglePositions(triangle);
        const VekMathVector normal = (b - a).Cross(c - a), arms = (a - origin_) + (b - origin_) + (c - origin_);
        masses_[2] += normal.Norm() / 2 * Mass{1, arms / 3};
        // The signed tetrahedron from the origin to the triangle; its centre is a quarter of the
        // sum of the arms, as the fourth corner is the origin itself. With a, b, c one unit along
        // x, y, z from the origin, the normal is (1, 1, 1), the volume 1/6 and the centre (1/4,
        // 1/4, 1/4).
        if (domain.IsClosed()) masses_[3] += normal.Dot(a - origin_) / 6 * Mass{1, arms / 4};
      }
    }
  }

  VekMathPoint origin_;
  int dimension_ = 0;
  std::array<Mass, 4> masses_;  // by dimension
  VekOrderedSet<const VekCell*> seen_;
  VekOrderedMap<const VekFace*, Mass> cones_;
};

void AddVertices(VekMathBox& box, std::span<VekCell* const> vertices) {
  for (const VekCell* vertex : vertices) box.AddInside(vertex->As<VekVertex>()->GetPosition());
}

VekDynMassProperties3D Measure(std::span<const VekDomain* const> domains) {
  VekMathBox box;
  for (const VekDomain* domain : domains) {
    if (domain->As<VekPolyDomain>()) box.AddInside(domain->GetBoundingBox());
    AddVertices(box, domain->GetCells(0));
  }
  MassSum sum(box);
  for (const VekDomain* domain : domains) sum.Add(*domain);
  return sum.Result();
}

}  // namespace

VekDynMassProperties3D VekDynCreateMassProperties3D(const VekBody& body) { return Measure(body.GetDomains()); }

VekDynMassProperties3D VekDynCreateMassProperties3D(const VekDomain& domain) { return Measure(std::array{&domain}); }

VekDynMassProperties3D VekDynCreateMassProperties3D(const VekCell& cell) {
  VekMathBox box;
  // A vertex leaves the box empty, and MassSum then takes the default point as origin.
  if (cell.GetDimension() > 0) AddVertices(box, cell.GetBoundingCells(0));
  MassSum sum(box);
  sum.Add(cell);
  return sum.Result();
}
