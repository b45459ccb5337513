/*
 * Makes a part of two separate boxes, runs the support generator on it and gathers the volumes of
 * all domains in one mesh. Generation happens inside Record, and the finished mesh is shown
 * afterwards.
 */
#include <korvex/support/support_generator.h>
#include <vek/mesh/conversion.h>

#include <memory>
#include <stdexcept>

#include "families.h"

namespace {

void AddBox(const VekMathBox& box, VekIPolyMesh& mesh) {
  constexpr int kFaces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  // Read before the corners are added, so it is the index the box's first corner will get: 1 in an
  // empty mesh, 9 for the second box. This lets boxes share a mesh.
  const int first = mesh.GetNbVertices() + 1;
  for (const VekMathPoint& corner : box.GetCorners()) mesh.AddVertex(corner);
  for (const auto& [a, b, c, d] : kFaces) {
    mesh.AddTriangle(first + a, first + b, first + c);
    mesh.AddTriangle(first + a, first + c, first + d);
  }
}

void AddSupports(VekIPolyMesh& part, VekIPolyMesh& supports) {
  const std::unique_ptr<VekAdMfgVolSupportGenerator> generator(VekCreateSupportGenerator());
  generator->SetInput(&part);
  generator->SetPlane(&VekMathOIJ);
  VekListPtrVekAdMfgVolSupportDomain domains;
  if (VekFailed(generator->Run(0, VekPI / 4, domains))) throw std::runtime_error("the support generator failed");
  for (VekAdMfgVolSupportDomain* domain : domains) {
    VekIPolyMesh* volume = domain->GetVolumeMesh();
    // The copy comes first, because the volume is released and its domain deleted right after it.
    VekPolyMeshCopier::Copy(*volume, supports);
    volume->Release();
    delete domain;
  }
}

}  // namespace

void ShowSupports(Demo& demo) {
  const VekRef<VekIPolyMesh> part = VekPolyMeshImpl::New();
  // The slab starts at z = 2, which leaves room for supports above the plane z = 0; the second box
  // hangs 5 above the slab.
  AddBox({0, 20, 0, 10, 2, 3}, *part);
  AddBox({4, 12, 2, 7, 8, 10}, *part);
  const VekRef<VekIPolyMesh> supports = VekPolyMeshImpl::New();
  demo.Record("supports", [&] { AddSupports(*part, *supports); });
  demo.Show("supports", "print supports under a slab and a roof", *supports);
}
