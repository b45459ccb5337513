#include "printing/jobs/mesh/mesh_offset.h"

#include <vek/mesh/body_offset.h>

VekRef<VekIPolyMesh> OffsetPolyMesh(const VekIPolyMesh& mesh, double distance) {
  VekPolyBodyOffsetOper offset;
  offset.SetMesh(VekRef<const VekIPolyMesh>(&mesh));
  offset.SetOffsetValue(distance);
  offset.Run();
  return offset.GetResult();
}

VekRef<VekPolyBody> OffsetPolyBody(const VekPolyBody& body, double distance) {
  VekPointMap map;
  const VekRef<VekIPolyMesh> mesh = CreatePolyMeshFromPolyBodyWithMap(body, map);
  const VekRef<VekIPolyMesh> offset = OffsetPolyMesh(*mesh, distance);
  VekRef<VekPolyBody> copy = CopyPolyBody(body);
  if (copy && offset) RepositionPolyBodyVertices(*copy, map, offset->GetPositions());
  return copy;
}

void RepositionPolyBodyVertices(VekPolyBody& body, const VekPointMap& map, const std::vector<VekMathPoint>& positions) {
  // All new positions are read before any is written: faces share positions.
  std::vector<std::vector<VekMathPoint>> moved(body.GetNbFaces());
  for (int face = 1; face <= body.GetNbFaces(); ++face) {
    moved[face - 1] = body.GetFaceMesh(face).GetPositions();
    for (VekMathPoint& position : moved[face - 1]) {
      const auto it = map.find(position);
      if (it != map.end() && it->second >= 1 && it->second <= static_cast<int>(positions.size()))
        position = positions[it->second - 1];
    }
  }
  for (int face = 1; face <= body.GetNbFaces(); ++face) {
    VekIPolyMesh& mesh = body.EditFaceMesh(face);
    for (int v = 1; v <= mesh.GetNbVertices(); ++v) mesh.SetPosition(v, moved[face - 1][v - 1]);
  }
}
