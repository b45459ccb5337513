/*
 * Decides whether a part that collides with nothing would still hang in another like a chain link.
 * Closed bodies are reduced to loops around and through their handles, gathered once per job, and
 * a trial motion is refused when a loop of the part has a nonzero linking number with one of an
 * obstacle or of a part already placed. Working bodies must exist before the loops are gathered,
 * and the triangle trees before a motion is tested, because their boxes rule out most of the work.
 */
#include "printing/jobs/mesh/genus_analysis.h"

#include <korvex/nesting/nesting_mesh.h>
#include "printing/jobs/mesh/mesh_job.h"

#include <vek/mesh/conversion.h>
#include <vek/mesh/measures.h>

#include <cmath>

std::vector<VekNestingLoop> VekComputeBodyLoops(const VekPolyBody& body) {
  std::vector<VekNestingLoop> loops;
  if (!VekPolyBodyIsClosed::IsBodyClosed(body)) return loops;
  const VekRef<VekIPolyMesh> mesh = VekPolyBodyToPolyMeshConverter::Run(body);
  if (!mesh) return loops;
  // The genus analysis fails on a mesh that is not connected, so it runs per component; one that
  // fails is skipped and the others still count.
  for (const VekRef<VekIPolyMesh>& part : ComputeConnectedMeshes(mesh)) {
    VekMeshGenusAnalysis analysis(*part);
    if (analysis.ComputeGeneratorLoops() != VekMeshGenusAnalysis::kOk) continue;
    for (const std::vector<int>& vertices : analysis.GetLoops()) {
      if (vertices.empty()) continue;  // a cut that no loop crossed
      VekNestingLoop loop;
      VekMathVector sum;
      for (const int v : vertices) {
        // Loop vertices count from 0 and mesh positions from 1, so vertex 0 reads position 1.
        loop.points.push_back(part->GetPosition(v + 1));
        loop.box.AddInside(loop.points.back());
        sum = sum + loop.points.back().AsVector();
      }
      if (loop.points.empty()) continue;
      loop.centroid = VekMathPoint(sum / static_cast<double>(loop.points.size()));
      loop.box.AddInside(loop.centroid);
      loops.push_back(std::move(loop));
    }
  }
  return loops;
}

namespace {

bool LoopTouchesBox(const VekNestingLoop& loop, const VekMathBox& box) {
  for (std::size_t i = 0; i < loop.points.size(); ++i) {
    const VekMathPoint& start = loop.points[i == 0 ? 0 : i - 1];
    if (box.IsIntersecting(start, loop.points[i])) return true;
  }
  return false;
}

}  // namespace

// The motion carries b into the frame of a. Seen along x, the signed crossings where a lies above
// b add up to the linking number. Nonzero proves the loops linked; zero does not prove them free,
// since crossings of linked curves can cancel.
bool VekAreLoopsLinked(const VekNestingLoop& a, const VekNestingLoop& b, const VekMathTransformation& motion) {
  // Turning both loops alike leaves their linking unchanged, while the oblique angles keep
  // axis-parallel edges from projecting to points or parallel lines, where det is 0.
  const VekMathTransformation r = VekMathTransformation::ComputeMatrixFromEulerAngles(0.9854377, 0.2647785, 0.5879413);
  const VekMathTransformation rb = r * motion;
  const std::size_t na = a.points.size(), nb = b.points.size();
  int sum = 0;
  for (std::size_t i = 0; i < na; ++i) {
    const VekMathPoint p0 = r * a.points[i == 0 ? na - 1 : i - 1];
    const VekMathVector d = r * a.points[i] - p0;
    for (std::size_t j = 0; j < nb; ++j) {
      const VekMathPoint& previous = b.points[j == 0 ? nb - 1 : j - 1];
      const VekMathPoint q0 = rb * previous;
      const VekMathVector e = rb * (b.points[j] - previous);
      const double det = d.y * e.z - d.z * e.y;
      if (det == 0) continue;
      const double dy = q0.y - p0.y, dz = q0.z - p0.z;
      // Solves p0 + sigma * d = q0 + tau * e in y and z. For p0 = (1, -1, 0), d = (0, 2, 0), q0 =
      // (0, 0, -1), e = (0, 0, 2), det is 4, sigma and tau are 0.5 and h is 1, so the sum grows by
      // 1.
      const double sigma = (dy * e.z - dz * e.y) / det;
      const double tau = (dy * d.z - dz * d.y) / det;
      if (sigma < 0 || sigma > 1 || tau < 0 || tau > 1) continue;
      const double h = p0.x + d.x * sigma - (q0.x + e.x * tau);
      if (h >= 0) sum += det > 0 ? 1 : -1;
    }
  }
  return sum != 0;
}

void VekNesting3DMeshJob::ComputeInterlockingLoops() {
  loops_.clear();
  auto gather = [](const std::vector<VekRef<VekPolyBody>>& bodies) {
    std::vector<VekNestingLoop> loops;
    for (const VekRef<VekPolyBody>& body : bodies) {
      std::vector<VekNestingLoop> more = VekComputeBodyLoops(*body);
      loops.insert(loops.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    return loops;
  };
  // Obstacles come first, then parts, the same numbering as trees_: part k is at obstacles.size()
  // + k.
  for (const VekNesting3DPart& obstacle : obstacles) loops_.push_back(gather(obstacle.bodies));
  for (const auto& bodies : working_bodies_) loops_.push_back(gather(bodies));
}

bool VekNesting3DMeshJob::IsInterlocked(int k, const VekMathTransformation& motion) const {
  const std::size_t n = obstacles.size();
  // A part without loops has no handle to hang by, and loops_ stays empty if Setup never gathered
  // them.
  if (interlocking_allowed || loops_.size() <= n + k || loops_[n + k].empty()) return false;
  const VekMathTransformation inverse = motion.ComputeInverse().value_or(VekMathTransformation());
  const VekMathBox mine = trees_[n + k]->IsEmpty() ? VekMathBox() : trees_[n + k]->GetBox();
  // Whether a loop of part k is linked with one of those of `other`, which `placement` puts in the tray.
  auto linked_with = [&](std::size_t other, const VekMathTransformation& placement) {
    const std::vector<VekNestingLoop>& theirs = loops_[other];
    if (theirs.empty() || trees_[other]->IsEmpty()) return false;
    const VekMathTransformation m = inverse * placement;  // From their frame into part k's.
    if (!m.ApplyToBox(trees_[other]->GetBox()).IsIntersecting(mine)) return false;
    const VekMathTransformation back = m.ComputeInverse().value_or(VekMathTransformation());
    for (const VekNestingLoop& a : theirs) {
      const VekMathBox a_moved = m.ApplyToBox(a.box);
      for (const VekNestingLoop& b : loops_[n + k]) {
        // Box tests in both frames come first because the linking sum visits every pair of edges.
        if (!a_moved.IsIntersecting(b.box) || !LoopTouchesBox(b, a_moved)) continue;
        if (LoopTouchesBox(a, back.ApplyToBox(b.box)) && VekAreLoopsLinked(a, b, back)) return true;
      }
    }
    return false;
  };
  // A part may no more hang on an obstacle than on another part.
  for (std::size_t i = 0; i < n; ++i) {
    if (linked_with(i, {})) return true;
  }
  for (const VekNestingPlacement& placement : candidate_) {
    if (linked_with(n + placement.part, placement.transformation)) return true;
  }
  return false;
}
