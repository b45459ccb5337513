/*
 * Searches for the rotation in which a tessellated part scores lowest, then places the part over
 * the tray. Run builds one mesh from the bodies, lists trial rotations, scores them in turn and
 * hands the winner to ApplyBestCandidate, which tries to lay a facet flat and to narrow the
 * footprint before SetResult stores the outcome. The steps share the current positions in
 * vertices_, which RotateVertices overwrites, so a measurement belongs to the latest rotation
 * applied. An object serves one Run, since BuildMesh appends to the mesh arrays. CheckPartBodies
 * stands apart and tests bodies for closed shells.
 */
#include "printing/orientation/orientation_optimizer.h"

#include <vek/base/error.h>
#include <vek/base/output.h>
#include <vek/math/constants.h>
#include <vek/math/obb.h>
#include <vek/modeling/analysis/body_checker.h>
#include <vek/modeling/tessellation/tess_body.h>
#include <vek/topology/body.h>
#include <vek/topology/shell.h>

#include <algorithm>
#include <cmath>

namespace {

// Cells along each side of the grid laid over the footprint. ComputeSupportVolume writes the cell
// size as 0.03125 of the width, which is 1/32, so the two numbers must change together.
constexpr int kGrid = 32;

double Cross2D(const VekMathPoint& a, const VekMathPoint& b) { return a.x * b.y - a.y * b.x; }

VekMath3x3Matrix ZTurn(double angle) { return VekMath3x3Matrix::Rotation(VekMathDirection(0, 0, 1), angle); }
VekMath3x3Matrix YTurn(double angle) { return VekMath3x3Matrix::Rotation(VekMathDirection(0, 1, 0), angle); }

VekMath3x3Matrix Lift(const VekMath2x2Matrix& r) { return {r(0, 0), r(0, 1), 0, r(1, 0), r(1, 1), 0, 0, 0, 1}; }

}  // namespace

VekPrintSetupOrientationOptimizer::VekPrintSetupOrientationOptimizer(
    std::vector<VekBody*> bodies, const VekPrintSetupOrientationTarget& target,
    const VekPrintSetupOrientationConstraint& constraint)
    : bodies_(std::move(bodies)), target_(target), constraint_(constraint) {}

void VekPrintSetupOrientationOptimizer::Run() {
  BuildMesh();
  // With nothing to search for, SetResult still centres the part and lifts it to the tray
  // distance, and the value is 0.
  if (!constraint_.IsFreeOrientation() || !target_.IsTarget()) {
    SetResult({}, 0.0);
    return;
  }
  GenerateCandidateRotations();
  // A negative best means no bound yet, so the first candidate is scored in full. Later ones may
  // be cut off and come back with count 0, which the inner loop skips. The strict comparison keeps
  // the earliest of equal scores.
  double best = -1.0;
  int best_index = 0;
  int best_side = 0;
  bool seen = false;
  for (std::size_t i = 0; i < candidates_.size(); ++i) {
    EvaluateCandidate(candidates_[i], best);
    for (int j = 0; j < candidates_[i].count; ++j) {
      if (!seen || candidates_[i].scores[j] < best) {
        seen = true;
        best = candidates_[i].scores[j];
        best_index = static_cast<int>(i);
        best_side = j;
      }
    }
  }
  ApplyBestCandidate(best_index, best_side == 1);
  if (target_.GetMinimizeBoundingBoxVolume() && !vertices_.empty()) {
    std::vector<VekMathPoint> points;
    points.reserve(vertices_.size());
    for (const Vertex& vertex : vertices_) points.push_back(vertex.model);
    const VekMathOBB obb(points);
    if (obb.Volume() < value_) {
      const VekMathAxis& axis = obb.GetAxis();
      const VekMathVector a = axis.GetFirstDirection(), b = axis.GetSecondDirection();
      const VekMathVector c = a.Cross(b);  // Right-handed, so that the rows make a rotation.
      // The rows are the box's own axes, so this rotation turns them onto x, y and z. The turned
      // box is then its turned centre plus and minus the half extents.
      const VekMath3x3Matrix rotation(a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z);
      result_ = VekMathTransformation(rotation, {});
      const VekMathPoint center(rotation * obb.GetCenter().AsVector());
      const VekMathVector half = obb.GetHalfExtents();
      box_ = {center - half, center + half};
      value_ = obb.Volume();
    }
  }
}

void VekPrintSetupOrientationOptimizer::BuildMesh() {
  VekNoxTessellateParam param;
  param.sag = 1.0;
  for (const VekBody* body : bodies_) {
    if (!body) continue;
    const VekNoxTessBody tessellation(*body, param);
    const VekIPolyMesh& mesh = *tessellation.GetMesh();
    const int offset = static_cast<int>(vertices_.size());
    for (const VekMathPoint& position : mesh.GetPositions()) vertices_.push_back({position, {}});
    for (const VekPolyTriangle& triangle : mesh.GetTriangles()) {
      // Mesh indices start at 1 for each body, those of vertices_ at 0 for all bodies together:
      // with 100 vertices stored, triangle 1, 2, 3 of the next body becomes 100, 101, 102.
      triangles_.push_back({{offset + triangle[0] - 1, offset + triangle[1] - 1, offset + triangle[2] - 1}});
    }
  }
}

// Covers half the sphere of downward directions in 17 tilts of 5.625 degrees, with more turns
// where the circle is wider: 6 at the first tilt, 48 at 45 degrees. The other half is the same
// poses upside down, which is why the 90 degree ring needs just half a turn.
void VekPrintSetupOrientationOptimizer::GenerateCandidateRotations() {
  candidates_.clear();
  candidates_.reserve(1156);
  for (int i = 0; i <= 16; ++i) {
    const double tilt = i * (VekPI / 2 * 0.0625);
    int n = 0;
    double step = 0;
    if (i == 0) {
      n = 1;
    } else if (i == 16) {
      n = 34;
      step = VekPI / 34;
    } else {
      n = std::max(static_cast<int>(std::sin(tilt) * 68.0), 4);
      step = 2 * VekPI / n;
    }
    for (int k = 0; k < n; ++k) candidates_.push_back({YTurn(tilt) * ZTurn(k * step)});
  }
}

// Starts from the model position each time, so rounding errors do not build up over hundreds of
// candidates.
void VekPrintSetupOrientationOptimizer::RotateVertices(const VekMath3x3Matrix& rotation) {
  for (Vertex& vertex : vertices_) vertex.current = VekMathPoint(rotation * vertex.model.AsVector());
}

VekMathBox2D VekPrintSetupOrientationOptimizer::ComputeXYBox() const {
  VekMathBox2D box;
  for (const Vertex& vertex : vertices_) box.AddInside({vertex.current.x, vertex.current.y});
  return box;
}

// Without vertices low comes out above high, at opposite infinities, so a caller that uses the
// difference has to test for an empty mesh.
std::pair<double, double> VekPrintSetupOrientationOptimizer::ComputeZRange() const {
  double low = VekMathInfinite, high = -VekMathInfinite;
  for (const Vertex& vertex : vertices_) {
    low = std::min(low, vertex.current.z);
    high = std::max(high, vertex.current.z);
  }
  return {low, high};
}

VekMathVector VekPrintSetupOrientationOptimizer::Normal(const Triangle& triangle) const {
  const VekMathPoint& a = vertices_[triangle.vertices[0]].current;
  const VekMathPoint& b = vertices_[triangle.vertices[1]].current;
  const VekMathPoint& c = vertices_[triangle.vertices[2]].current;
  const VekMathVector n = (b - a).Cross(c - a);
  const double norm = n.Norm();
  // A triangle without area gets a horizontal normal. It then counts as a vertical wall and does
  // not win as the most level facet.
  return norm > 0 ? n / norm : VekMathVector(1, 0, 0);
}

// Leaves the vertices in the candidate's rotation. When the target asks for several things,
// support volume comes before box volume and that before area. The last two are the same upside
// down, so they fill one score.
void VekPrintSetupOrientationOptimizer::EvaluateCandidate(Candidate& candidate, double best) {
  RotateVertices(candidate.rotation);
  if (target_.GetMinimizeSupportVolume()) {
    candidate.count = 2;
    std::tie(candidate.low, candidate.high) = ComputeZRange();
    for (Triangle& triangle : triangles_) {
      const VekMathPoint& v1 = vertices_[triangle.vertices[0]].current;
      const VekMathPoint& v2 = vertices_[triangle.vertices[1]].current;
      const VekMathPoint& v3 = vertices_[triangle.vertices[2]].current;
      const double cross = Cross2D(VekMathPoint(v1 - v3), VekMathPoint(v2 - v3));
      // The cross product is twice the signed area seen from above. Zero marks a triangle seen
      // edge-on, which a vertical line cannot cross at a single height.
      triangle.inverse_area = cross != 0 ? 1 / cross : 0;
    }
    ComputeSupportVolume(ComputeXYBox(), candidate, best);
  } else if (target_.GetMinimizeBoundingBoxVolume()) {
    candidate.count = 1;
    const VekMathBox2D box = ComputeXYBox();
    const auto [low, high] = ComputeZRange();
    candidate.scores[0] = box.Area() * (vertices_.empty() ? 0 : high - low);
  } else if (target_.GetMinimizeSupportArea()) {
    candidate.count = 1;
    candidate.scores[0] = ComputeXYBox().Area();
  }
}

// Drops a vertical line through each grid cell, collects the heights where it meets the mesh, and
// sums the gaps that need support: score0 for the part as it stands, score1 for the part upside
// down.
void VekPrintSetupOrientationOptimizer::ComputeSupportVolume(const VekMathBox2D& box, Candidate& candidate,
                                                             double best) {
  if (buckets_.empty()) buckets_.resize(kGrid * kGrid);
  for (std::vector<int>& bucket : buckets_) bucket.clear();
  if (box.IsEmpty()) {
    candidate.scores = {0, 0};
    return;
  }
  const double x0 = box.GetLow().x, y0 = box.GetLow().y;
  const double wx = box.GetSize().x, wy = box.GetSize().y;
  if (wx <= 0 || wy <= 0) {
    candidate.scores = {0, 0};
    return;
  }
  const double sx = kGrid / wx, sy = kGrid / wy;
  const double cw = wx * 0.03125, ch = wy * 0.03125;
  // The running sums are heights, not volumes, so the bound is divided by the cell area once
  // instead of multiplying the sums in each cell. A negative bound stays negative and disables the
  // cut-off.
  const double scaled_best = best * sx * sy;
  for (std::size_t t = 0; t < triangles_.size(); ++t) {
    VekMathBox2D triangle_box;
    for (const int v : triangles_[t].vertices) triangle_box.AddInside({vertices_[v].current.x, vertices_[v].current.y});
    const int i0 = static_cast<int>((triangle_box.GetLow().x - x0) * sx);
    // The footprint's high edge falls in cell 32, so it is drawn back to 31. A triangle lying
    // wholly on that edge starts at 32 and enters no bucket, which loses nothing as it is edge-on.
    const int i1 = std::min(static_cast<int>((triangle_box.GetHigh().x - x0) * sx), kGrid - 1);
    const int j0 = static_cast<int>((triangle_box.GetLow().y - y0) * sy);
    const int j1 = std::min(static_cast<int>((triangle_box.GetHigh().y - y0) * sy), kGrid - 1);
    for (int i = i0; i < std::max(i0, i1 + 1); ++i) {
      for (int j = j0; j < std::max(j0, j1 + 1); ++j) buckets_[i * kGrid + j].push_back(static_cast<int>(t));
    }
  }
  double angle = 0, height = 0;
  target_.GetMinimizeSupportVolume(angle, height);
  // Steepness is the absolute z of a face's normal, 1 when level and 0 when vertical. At 45
  // degrees the limit is about 0.707, so a level face needs support and a wall does not.
  const double s = std::sin(angle);
  double score0 = 0, score1 = 0;
  struct Crossing {
    double z;
    double steepness;
  };
  std::vector<Crossing> crossings;
  for (int gi = 0; gi < kGrid; ++gi) {
    for (int gj = 0; gj < kGrid; ++gj) {
      VekMathPoint probe(x0 + (gi + 0.5) * cw, y0 + (gj + 0.5) * ch, 0);
      // A probe on an edge line, or an odd number of crossings, gives no clear inside and outside,
      // so the probe is shifted and tried again, three times at most. Two shifts move it by 2 and
      // 4 percent of the cell, so it stays in the cell whose bucket is read.
      for (int attempt = 1;; ++attempt) {
        crossings.clear();
        bool stopped = false;
        for (const int t : buckets_[gi * kGrid + gj]) {
          const Triangle& triangle = triangles_[t];
          if (triangle.inverse_area == 0) continue;
          const VekMathPoint& v1 = vertices_[triangle.vertices[0]].current;
          const VekMathPoint& v2 = vertices_[triangle.vertices[1]].current;
          const VekMathPoint& v3 = vertices_[triangle.vertices[2]].current;
          // The weights of the three corners at the probe. Dividing by the signed area makes them
          // all positive inside the triangle, whichever way it winds.
          const double l1 = Cross2D(VekMathPoint(v3 - v2), VekMathPoint(probe - v2)) * triangle.inverse_area;
          const double l2 = Cross2D(VekMathPoint(v1 - v3), VekMathPoint(probe - v3)) * triangle.inverse_area;
          const double l3 = 1 - l1 - l2;
          if (l1 == 0 || l2 == 0 || l3 == 0) {
            stopped = true;
            break;
          }
          if (l1 > 0 && l2 > 0 && l3 > 0) {
            // A level triangle gives its own height, exactly.
            const double z = v1.z == v2.z && v2.z == v3.z
                                 ? v1.z
                                 : std::clamp(l1 * v1.z + l2 * v2.z + l3 * v3.z, candidate.low, candidate.high);
            crossings.push_back({z, std::abs(Normal(triangle).z)});
          }
        }
        if ((stopped || crossings.size() % 2 == 1) && attempt < 3) {
          probe = probe + VekMathVector(cw / 100, ch / 50, 0);
          continue;
        }
        break;
      }
      const std::size_t n = crossings.size();
      if (n % 2 == 0 && n > 0) {
        std::sort(crossings.begin(), crossings.end(), [](const Crossing& a, const Crossing& b) { return a.z < b.z; });
        // Sorted crossings alternate between entering and leaving the part. With low 0, high 12,
        // height 2 and level faces at 3, 5, 9 and 12, score0 gets 3 + 2 and the gap 9 - 5, so 9;
        // score1 gets 0 + 2 and the same gap, so 6.
        if (crossings.front().steepness > s) score0 += crossings.front().z - candidate.low + height;
        if (crossings.back().steepness > s) score1 += candidate.high - crossings.back().z + height;
        for (std::size_t k = 0; k + 2 < n; k += 2) {
          const double d = crossings[k + 2].z - crossings[k + 1].z;
          if (crossings[k + 1].steepness > s) score1 += d;
          if (crossings[k + 2].steepness > s) score0 += d;
        }
      }
      // Both sides must be past the bound before the candidate is dropped, since either one alone
      // could still win.
      if (scaled_best >= 0 && score0 > scaled_best && score1 > scaled_best) {
        candidate.count = 0;
        return;
      }
    }
  }
  candidate.scores = {score0 * cw * ch, score1 * cw * ch};
}

VekMathVector VekPrintSetupOrientationOptimizer::FindLowestFacetNormal(double height) const {
  VekMathVector best(1, 0, 0);
  bool found = false;
  for (const Triangle& triangle : triangles_) {
    for (const int v : triangle.vertices) {
      // The exact comparison holds because the height was read from these same positions, so no
      // rotation may come between ComputeZRange and this call.
      if (vertices_[v].current.z != height) continue;
      const VekMathVector n = Normal(triangle);
      if (!found || std::abs(n.z) > std::abs(best.z)) {
        best = n;
        found = true;
      }
    }
  }
  return best;
}

// Returns the turn about z, to be applied after the current rotation, that makes the shorter side
// of the footprint small. The trial turns stop short of 90 degrees, where the two sides merely
// swap. It changes the current positions on its way.
VekMath3x3Matrix VekPrintSetupOrientationOptimizer::ComputeMinimumWidthRotation() {
  VekMathBox2D box = ComputeXYBox();
  double width = std::min(box.GetSize().x, box.GetSize().y);
  VekMath2x2Matrix rotation(1, 0, 0, 1);
  for (int k = 1; k <= 15; ++k) {
    const VekMath2x2Matrix turn = VekMath2x2Matrix::Rotation(k * VekPI / 32);
    VekMathBox2D turned;
    for (const Vertex& vertex : vertices_) {
      const VekMathVector2D p = turn * VekMathVector2D(vertex.current.x, vertex.current.y);
      turned.AddInside({p.x, p.y});
    }
    const double smaller = std::min(turned.GetSize().x, turned.GetSize().y);
    if (smaller < width) {
      width = smaller;
      rotation = turn;
      box = turned;
    }
  }
  RefineRotationByFacet(rotation, box);
  // A quarter turn puts the longer side along y: 80 by 50 becomes 50 by 80.
  if (box.GetSize().x > box.GetSize().y) rotation = VekMath2x2Matrix(0, -1, 1, 0) * rotation;
  return Lift(rotation);
}

void VekPrintSetupOrientationOptimizer::RefineRotationByFacet(VekMath2x2Matrix& rotation, VekMathBox2D& box) {
  // Repeats the product that gave the box, so vertices on its border match its limits exactly in
  // the test below.
  for (Vertex& vertex : vertices_) {
    const VekMathVector2D p = rotation * VekMathVector2D(vertex.current.x, vertex.current.y);
    vertex.current.x = p.x;
    vertex.current.y = p.y;
  }
  double best = 2.0;
  VekMathVector2D direction;
  bool kept = false;
  for (const Triangle& triangle : triangles_) {
    for (const int v : triangle.vertices) {
      const VekMathPoint& p = vertices_[v].current;
      if (p.x != box.GetLow().x && p.x != box.GetHigh().x && p.y != box.GetLow().y && p.y != box.GetHigh().y) continue;
      const VekMathVector n = Normal(triangle);
      const double m = std::min(std::abs(n.x), std::abs(n.y));
      const double horizontal = std::hypot(n.x, n.y);
      // A normal with z under 0.5 belongs to a facet within 30 degrees of upright. Among those
      // touching the box, the one closest to facing along an axis is kept.
      if (std::abs(n.z) < 0.5 && m < best && horizontal > 0) {
        best = m;
        direction = {n.x / horizontal, n.y / horizontal};
        kept = true;
      }
    }
  }
  if (!kept || best >= 1.0) return;
  double c = 0, s = 0;
  // Builds the smallest turn that brings the facet's direction onto its nearer axis. For (0.8,
  // 0.6), c is 0.8 and s is -0.6, which gives (1, 0).
  if (std::abs(direction.x) >= std::abs(direction.y)) {
    c = std::abs(direction.x);
    s = -(direction.x < 0 ? -1 : 1) * direction.y;
  } else {
    c = std::abs(direction.y);
    s = (direction.y < 0 ? -1 : 1) * direction.x;
  }
  const VekMath2x2Matrix turn(c, -s, s, c);
  VekMathBox2D turned;
  for (const Vertex& vertex : vertices_) {
    const VekMathVector2D p = turn * VekMathVector2D(vertex.current.x, vertex.current.y);
    turned.AddInside({p.x, p.y});
  }
  if (std::min(turned.GetSize().x, turned.GetSize().y) < std::min(box.GetSize().x, box.GetSize().y)) {
    rotation = turn * rotation;
    box = turned;
  }
}

void VekPrintSetupOrientationOptimizer::ApplyBestCandidate(int index, bool flipped) {
  VekMath3x3Matrix m = candidates_[index].rotation;
  if (flipped) m = YTurn(VekPI) * m;
  RotateVertices(m);
  const double low = ComputeZRange().first;
  // The normal must be read before ComputeMinimumWidthRotation, which turns the current positions.
  VekMathVector n = FindLowestFacetNormal(low);
  const VekMath3x3Matrix rz = ComputeMinimumWidthRotation();
  const double score = candidates_[index].scores[flipped ? 1 : 0];
  if (n.z < 0) n = -n;
  const double q = n.x * n.x + n.y * n.y;
  if (q > 0) {
    // The rotation that tips n onto the z axis by the shortest way, so that the facet lies level.
    // For n = (0.6, 0, 0.8) it is a turn about y with rows (0.8, 0, -0.6), (0, 1, 0) and (0.6, 0,
    // 0.8). It divides by q, hence the test that n is not vertical already.
    const VekMath3x3Matrix a((n.z * n.x * n.x + n.y * n.y) / q, n.x * n.y * (n.z - 1) / q, -n.x,
                             n.x * n.y * (n.z - 1) / q, (n.z * n.y * n.y + n.x * n.x) / q, -n.y, n.x, n.y, n.z);
    Candidate laid{a * m};
    EvaluateCandidate(laid, score);
    // A count of 0 means the laid pose was cut off as worse. An equal score keeps the searched
    // pose.
    if (laid.count > 0 && score > laid.scores[0]) {
      RotateVertices(a * m);
      SetResult(ComputeMinimumWidthRotation() * a * m, laid.scores[0]);
      return;
    }
  }
  SetResult(rz * m, score);
}

void VekPrintSetupOrientationOptimizer::SetResult(const VekMath3x3Matrix& rotation, double value) {
  RotateVertices(rotation);
  const auto [low, high] = vertices_.empty() ? std::pair(0.0, 0.0) : ComputeZRange();
  const VekMathBox2D box = vertices_.empty() ? VekMathBox2D(0, 0, 0, 0) : ComputeXYBox();
  // A footprint from x 10 to 30 moves by -20 and spans -10 to 10. With low -5 and a tray distance
  // of 2 the part rises by 7.
  const VekMathVector t(-(box.GetLow().x + box.GetHigh().x) / 2, -(box.GetLow().y + box.GetHigh().y) / 2,
                        constraint_.GetMinTrayDistance() - low);
  result_ = VekMathTransformation(rotation, t);
  value_ = value;
  box_ = VekMathBox(box.GetLow().x + t.x, box.GetHigh().x + t.x, box.GetLow().y + t.y, box.GetHigh().y + t.y, low + t.z,
                    high + t.z);
}

// Stops at the first body that fails, so the result is 0 or 1. Null bodies are skipped. Closed
// shells matter because the support scoring pairs the crossings of each vertical line.
int CheckPartBodies(const std::vector<VekBody*>& bodies) {
  int failures = 0;
  for (const VekBody* body : bodies) {
    if (!body) continue;
    // The support scoring needs sound, manifold shells: the body check comes first.
    try {
      if (!VekCheckBody(*body).empty()) {
        VekNoxOutput::GetOut() << " CheckInput KO : Shell is non manifold \n";
        ++failures;
      }
    } catch (const VekException&) {
      VekNoxOutput::GetOut() << " CheckInput KO : VoB operator throw \n";
    }
    if (failures) return failures;
    for (const VekShell* shell : body->GetShells()) {
      if (!shell->IsClosed()) {
        VekNoxOutput::GetOut() << " CheckInput KO : Shell is not Closed \n";
        failures = 1;
        break;
      }
    }
    if (failures) return failures;
  }
  return failures;
}
