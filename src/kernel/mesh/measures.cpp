/*
 * Measures triangle meshes and bodies: area, volume, centre of volume and whether the surface is
 * closed. Area and volume are sums over triangles, so a body is measured face by face without
 * joining its faces. Closedness depends on faces sharing vertices, so a body is first converted to
 * one mesh and welded, and then its bars are tested.
 */
#include <vek/mesh/conversion.h>
#include <vek/mesh/measures.h>
#include <vek/mesh/welder.h>

#include <algorithm>

#include "mesh/bars.h"

namespace {

// Sums the tetrahedra between an apex and the triangles. An apex near the mesh keeps the terms small.
class VolumeSum {
 public:
  explicit VolumeSum(const VekMathBox& box) : apex_(box.GetCenter()) {}

  void Add(const VekIPolyMesh& mesh) {
    for (int triangle = 1; triangle <= mesh.GetNbTriangles(); ++triangle) {
      const auto [a, b, c] = mesh.GetTrianglePositions(triangle);
      // Signed: positive when the triangle's normal points away from the apex. With the apex at
      // the origin and corners (1,0,0), (0,1,0), (0,0,1) it is 1, a volume of 1/6.
      const double sixfold = (a - apex_).Dot((b - apex_).Cross(c - apex_));
      sixfold_volume_ += sixfold;
      // A tetrahedron's centroid, seen from its apex, is the sum of the other three corners over
      // 4. The weight stays sixfold, as GetResult divides by the sixfold volume.
      moment_ += sixfold / 4 * ((a - apex_) + (b - apex_) + (c - apex_));
    }
  }

  VekPolyVolumeAndCenter GetResult() const {
    // With no net volume the division has no meaning, so the apex stands in as the centre.
    return {sixfold_volume_ / 6, sixfold_volume_ == 0 ? apex_ : apex_ + moment_ / sixfold_volume_};
  }

 private:
  VekMathPoint apex_;
  double sixfold_volume_ = 0;
  VekMathVector moment_;
};

}  // namespace

double VekPolyGetArea(const VekIPolyMesh& mesh) {
  double area = 0;
  for (int triangle = 1; triangle <= mesh.GetNbTriangles(); ++triangle) {
    const auto [a, b, c] = mesh.GetTrianglePositions(triangle);
    area += (b - a).Cross(c - a).Norm() / 2;
  }
  return area;
}

double VekPolyGetArea(const VekPolyBody& body) {
  double area = 0;
  for (int face = 1; face <= body.GetNbFaces(); ++face) area += VekPolyGetArea(body.GetFaceMesh(face));
  return area;
}

VekPolyVolumeAndCenter VekPolyBodyVolume::ComputeBodyVolumeAndInertia(const VekPolyBody& body) {
  VolumeSum sum(body.GetBoundingBox());
  for (int face = 1; face <= body.GetNbFaces(); ++face) sum.Add(body.GetFaceMesh(face));
  return sum.GetResult();
}

VekPolyVolumeAndCenter VekPolyBodyVolume::ComputeMeshVolumeAndInertia(const VekIPolyMesh& mesh) {
  VolumeSum sum(mesh.GetBoundingBox());
  sum.Add(mesh);
  return sum.GetResult();
}

bool VekPolyBodyIsClosed::IsBodyClosed(const VekPolyBody& body) {
  return IsMeshClosed(*VekPolyWeld(*VekPolyBodyToPolyMeshConverter::Run(body)));
}

bool VekPolyBodyIsClosed::IsMeshClosed(const VekIPolyMesh& mesh) {
  // all_of holds for an empty list, so without the count an empty mesh would pass as closed.
  return mesh.GetNbTriangles() > 0 && std::ranges::all_of(vek::mesh::ListBars(mesh), &vek::mesh::Bar::IsBalanced);
}
