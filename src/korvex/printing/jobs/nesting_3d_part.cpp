/*
 * Builds box-shaped parts and measures solutions by the volume, filled height and density of their
 * placed parts. The measures look parts up by `placement.part`, a zero-based index that is not
 * checked, so placements must come with the part list they were made for. Solution callbacks are
 * wrapped here so that the monitor hears of solutions too.
 */
#include "printing/jobs/nesting_3d_part.h"

#include <vek/mesh/mesh.h>

#include <stdexcept>

VekNesting3DPart VekNesting3DPart::FromBox(const VekMathBox& box, int id, int count) {
  VekRef<VekIPolyMesh> mesh = VekPolyMeshImpl::New();
  for (const VekMathPoint& corner : box.GetCorners()) mesh->AddVertex(corner);
  // Corners by bits x, y, z; triangles outward.
  static constexpr int kFaces[12][3] = {{1, 3, 4}, {1, 4, 2}, {5, 6, 8}, {5, 8, 7}, {1, 2, 6}, {1, 6, 5},
                                        {3, 7, 8}, {3, 8, 4}, {1, 5, 7}, {1, 7, 3}, {2, 4, 8}, {2, 8, 6}};
  // Vertices are numbered from 1, so corner 6 is 1 + 1 + 4: high x, low y, high z. The table
  // relies on `GetCorners` keeping that order.
  for (const auto& [a, b, c] : kFaces) mesh->AddTriangle(a, b, c);
  VekRef<VekPolyBody> body = VekPolyBody::NewNative();
  body->AdoptFace(std::move(mesh));
  body->Absorb({.domain_dimension = 3});
  VekNesting3DPart part;
  part.bodies.push_back(std::move(body));
  part.box = box;
  part.volume = box.Volume();
  part.count = count;
  part.id = id;
  return part;
}

void VekNesting3DJob::SetSolutionCallback(VekNesting3DSolutionCallback callback) {
  // The wrapper holds `this`, so the job must stay in place while it can be called. The monitor is
  // looked up at each call and told only after the callback returns; if the callback throws, it is
  // not told.
  callback_ = [this, callback = std::move(callback)](const std::vector<VekNesting3DPart>& parts,
                                                     const VekNestingPlacements& placements) {
    const VekNestingPlacements copy = placements;
    if (!callback) throw std::bad_function_call();
    callback(parts, copy);
    if (monitor) monitor->NotifySolution();
  };
}

VekMathBox ComputePolyBodyBox(const std::vector<VekRef<VekPolyBody>>& bodies, const VekMathTransformation& motion) {
  VekMathBox box;
  for (const VekRef<VekPolyBody>& body : bodies) {
    if (!body) continue;
    for (int face = 1; face <= body->GetNbFaces(); ++face) {
      // Moving each vertex, not the corners of a finished box, keeps the result tight when the
      // motion turns the part.
      for (const VekMathPoint& point : body->GetFaceMesh(face).GetPositions()) box.AddInside(motion * point);
    }
  }
  return box;
}

double ComputeFilledHeight(const std::vector<VekNesting3DPart>& parts, const VekNestingPlacements& placements) {
  VekMathBox box;
  for (const VekNestingPlacement& placement : placements) {
    const VekNesting3DPart& part = parts[placement.part];
    // A placement moves the part as its own transformation has already moved it.
    box.AddInside(ComputePolyBodyBox(part.bodies, placement.transformation * part.transformation));
  }
  if (box.IsEmpty()) return 0;
  const double height = box.GetHigh().z - box.GetLow().z;
  return height > 0 ? height : 0;
}

double GetPlacedPartsVolume(const std::vector<VekNesting3DPart>& parts, const VekNestingPlacements& placements) {
  double volume = 0;
  for (const VekNestingPlacement& placement : placements) volume += parts[placement.part].volume;
  return volume;
}

int CompareNestingSolutions(const std::vector<VekNesting3DPart>& parts, const VekNestingPlacements& a,
                            const VekNestingPlacements& b) {
  // Volumes or heights within a relative 1e-9 count as equal. Volumes 100 and 100.00000005 tie, so
  // the heights decide: 40 for `a` against 50 for `b` returns 1, since the lower stack wins.
  constexpr double kMargin = 1.000000001;
  const double va = GetPlacedPartsVolume(parts, a);
  const double vb = GetPlacedPartsVolume(parts, b);
  if (vb > va * kMargin) return -1;
  if (va > vb * kMargin) return 1;
  const double ha = ComputeFilledHeight(parts, a);
  const double hb = ComputeFilledHeight(parts, b);
  if (hb > ha * kMargin) return 1;
  if (ha > hb * kMargin) return -1;
  return 0;
}

double ComputeNestingDensity(const VekMathBox& tray, const std::vector<VekNesting3DPart>& parts,
                             const VekNestingPlacements& placements) {
  const double volume = GetPlacedPartsVolume(parts, placements);
  int instances = 0;
  for (const VekNesting3DPart& part : parts) instances += part.count;
  // With everything placed, only the filled height counts: volume 200 at height 4 in a 10 by 10 by
  // 10 tray gives 0.5. With an instance left out, the whole tray counts, so volume 150 gives 0.15.
  if (static_cast<int>(placements.size()) == instances) {
    const VekMathVector size = tray.GetSize();
    return volume / (ComputeFilledHeight(parts, placements) * size.x * size.y);
  }
  return volume / tray.Volume();
}
