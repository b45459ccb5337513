/*
 * Builds a wall mesh with a fillet at its foot. The setters derive a horizontal normal and a wall
 * point for each bottom point; Build then picks ring heights from the sag, samples each point's
 * arc at those heights, repairs bad quads and stitches the rings into triangles. Loop and fillet
 * parameters must be set before Build, in either order, and Check judges the rings that the last
 * Build left.
 */
#include "support/fillet/fillet_ring_builder.h"

#include <vek/base/output.h>
#include <vek/math/constants.h>

#include <cmath>
#include <map>

#include "support/fillet/fillet_quad_classifier.h"

namespace {

// These limits make sure that the repairs end: FixUnwinding counts a quad as changed even when its
// class has no repair.
constexpr int kMaxPasses = 30;
constexpr int kMaxReclassifications = 10;
constexpr double kFinestRelativeSag = 1e-8;
const VekMathVector kUp(0, 0, 1);

}  // namespace

VekFilletRingBuilder::VekFilletRingBuilder(double sag) : sag_(sag), mesh_(VekPolyMeshImpl::New()) {
  VekNoxOutput::GetOut() << "Angular tolerance:  " << VekDegreesToRadians(0.5) << "\n";
}

void VekFilletRingBuilder::SetLoop(int count, const VekMathPoint* top, const VekMathPoint* bottom) {
  for (int i = 0; i < count && top && bottom; ++i) {
    top_.push_back(top[i]);
    bottom_.push_back(bottom[i]);
    normals_.emplace_back();
    wall_points_.emplace_back();
  }
  n_ = static_cast<int>(bottom_.size());
  ComputeNormals();
  ComputeWallPoints();
}

void VekFilletRingBuilder::SetFilletParam(double radius, double height) {
  radius_ = radius;
  height_ = height;
  ComputeWallPoints();
}

// An edge crossed with Z gives the horizontal normal to the right of the walk, and the normals of
// both edges are averaged. On the counterclockwise square (0,0), (1,0), (1,1), (0,1) the corner
// (0,0) gets (0,-1) and (-1,0), hence (-0.71,-0.71), which points outward.
void VekFilletRingBuilder::ComputeNormals() {
  for (int j = 0; j < n_; ++j) {
    VekMathVector a, b;
    int k = Wrap(j + 1);
    if (k != j) {
      a = (bottom_[k] - bottom_[j]).Cross(kUp);
      // Coincident or vertically stacked neighbours give a null product, so the walk goes on to
      // the next usable point and stops before it returns to j.
      while (a.SquareNorm() == 0 && Wrap(k + 1) != j) {
        k = Wrap(k + 1);
        a = (bottom_[k] - bottom_[j]).Cross(kUp);
      }
    }
    k = Wrap(j - 1);
    if (k != j) {
      b = (bottom_[j] - bottom_[k]).Cross(kUp);
      while (b.SquareNorm() == 0 && Wrap(k - 1) != j) {
        k = Wrap(k - 1);
        b = (bottom_[j] - bottom_[k]).Cross(kUp);
      }
    }
    normals_[j] = (a.Normalized() + b.Normalized()).Normalized();
  }
}

// Finds the point at height_ on the line from bottom to top, given a bottom at z = 0. With b =
// (0,0,0), t = (2,0,10) and height 5 the factor is 5/10 - 1 = -0.5, which gives (1,0,5).
void VekFilletRingBuilder::ComputeWallPoints() {
  for (int j = 0; j < n_; ++j) {
    const VekMathPoint& t = top_[j];
    const VekMathPoint& b = bottom_[j];
    // A top point on the tray has no wall to climb: it keeps no fillet.
    wall_points_[j] = t.z == 0 ? b : t + (height_ / t.z - 1) * (t - b);
  }
}

VekMathPoint VekFilletRingBuilder::EvaluateArcPoint(int j, double z) const {
  const VekMathPoint& b = bottom_[j];
  const VekMathPoint q = b + radius_ * normals_[j];
  const VekMathPoint& w = wall_points_[j];
  if (q.z != b.z || !(w.z > b.z)) return b;
  // With Q and B level, the arc's z is b.z + t^2 (w.z - b.z), so t is a square root. For b.z = 0,
  // w.z = 4 and z = 1, t is 0.5 and the weights are 0.25, 0.5 and 0.25.
  const double t = z > b.z ? std::sqrt((z - b.z) / (w.z - b.z)) : 0;
  return VekMathPoint((1 - t) * (1 - t) * q.AsVector() + 2 * t * (1 - t) * b.AsVector() + t * t * w.AsVector());
}

// One point sets the heights for all: the one whose wall makes the smallest angle with its foot
// normal. An early return leaves m_ at 0, and the wall then runs straight from bottom to top.
void VekFilletRingBuilder::ComputeRingHeights() {
  if (n_ == 0) return;
  int reference = 0;
  double smallest = VekPI;
  for (int j = 0; j < n_; ++j) {
    const double angle = (top_[j] - bottom_[j]).GetAngleTo(radius_ * normals_[j]);
    if (angle < smallest) {
      smallest = angle;
      reference = j;
    }
  }
  const VekMathPoint& b = bottom_[reference];
  const VekMathPoint q = b + radius_ * normals_[reference];
  const VekMathPoint& w = wall_points_[reference];
  // The quadratic arc's chord over a parameter step h strays |Q - 2B + W| h^2 / 4 from it: enough steps keep that
  // within the sag.
  const double bend = (q.AsVector() - 2 * b.AsVector() + w.AsVector()).Norm();
  const double size = q.DistanceTo(b) + b.DistanceTo(w);
  // Like the tessellator, a sag below a hundred-millionth of the arc's size places no rings: it would ask for millions.
  if (sag_ > 0 && sag_ <= kFinestRelativeSag * size) {
    VekNoxOutput::GetOut() << "The SAG " << sag_ << " is too fine for a fillet arc of size " << size
                           << ": no fillet rings.\n";
    return;
  }
  const double sag = sag_ > 0 ? sag_ : 1e-3 * size;
  // For radius 1, height 1 and a vertical wall, bend is 1.414 and size is 2; the default sag of
  // 0.002 gives sqrt(1.414 / 0.008) = 13.3, so 14 steps and 15 rings.
  const int steps = bend > 0 ? std::max(1, static_cast<int>(std::ceil(std::sqrt(bend / (4 * sag))))) : 1;
  for (int k = 0; k <= steps; ++k) {
    const double t = static_cast<double>(k) / steps;
    heights_.push_back(((1 - t) * (1 - t) * q.z + 2 * t * (1 - t) * b.z + t * t * w.z));
  }
  m_ = steps + 1;
}

// Leaves the bottom as ring 0, the fillet as rings 1 to m_ and the top as ring m_ + 1. The fillet
// rings are only sized here; Build fills them.
void VekFilletRingBuilder::BuildRings() {
  heights_.clear();
  m_ = 0;
  rings_.clear();
  if (radius_ > 0 && height_ > 0) ComputeRingHeights();
  rings_.push_back(bottom_);
  for (int r = 1; r <= m_; ++r) rings_.emplace_back(n_);
  rings_.push_back(top_);
}

int VekFilletRingBuilder::Build() {
  BuildRings();
  if (m_ >= 1) {
    for (int r = 1; r <= m_; ++r) {
      for (int j = 0; j < n_; ++j) rings_[r][j] = EvaluateArcPoint(j, heights_[r - 1]);
    }
    for (int r = 1; r <= m_ - 1; ++r) FixUnwinding(r);
    // Downwards, because FixFlips measures ring r against ring r + 1 and moves only ring r: the
    // ring above must be final first.
    for (int r = m_ - 1; r >= 1; --r) FixFlips(r);
  }
  BuildMesh();
  return 0;
}

int VekFilletRingBuilder::ClassifyQuad(int j, int k, int r, int s) const {
  const VekMathVector direction = top_[j] - bottom_[j];
  VekFilletQuadClassifier classifier(0.5, &rings_[r][j], &rings_[r][k], &rings_[s][j], &rings_[s][k], &direction,
                                     &direction);
  return classifier.Classify();
}

// Compares the edges of ring r with the same indices on the tray. Classes 4, 6 and 8 are mended by
// drawing both ends of the edge together, which leads to the A = B rows of the table.
void VekFilletRingBuilder::FixUnwinding(int r) {
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    bool changed = false;
    for (int j = 0; j < n_; ++j) {
      const int k = Wrap(NextDistinctIndex(j, r, +1));
      if (ClassifyQuad(j, k, r, 0) == 0) continue;
      changed = true;
      for (int attempt = 0; attempt < kMaxReclassifications; ++attempt) {
        const int code = ClassifyQuad(j, k, r, 0);
        if (code == 4 || code == 6 || code == 8) {
          const VekMathPoint p(0.25 * rings_[r][j].AsVector() + 0.75 * rings_[r][k].AsVector());
          CollapseEdge(j, r, p);
        }
        if (ClassifyQuad(j, k, r, 0) == 0) break;
      }
    }
    if (!changed) break;
  }
}

// Moves points of ring r while the ring above stays fixed. The slides ask for 1.5 times a distance
// taken from the upper ring, but SlidePoint stops them at the next distinct point. Classes not
// listed here do not count as a change.
void VekFilletRingBuilder::FixFlips(int r) {
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    bool changed = false;
    for (int j = 0; j < n_; ++j) {
      const int k = Wrap(j + 1);
      Ring& ring = rings_[r];
      const Ring& next = rings_[r + 1];
      switch (ClassifyQuad(j, k, r, r + 1)) {
        case 1:
        case 15: {
          const double length = 1.5 * next[k].DistanceTo(next[j]);
          SlidePoint(j, r, -1, length);
          SlidePoint(k, r, +1, length);
          changed = true;
          break;
        }
        case 8:
        case 12:
          SlidePoint(k, r, +1, 1.5 * next[k].DistanceTo(ring[k]));
          changed = true;
          break;
        case 13:
        case 14:
          ring[k] = ring[j];
          changed = true;
          break;
        default:
          break;
      }
    }
    if (!changed) break;
  }
}

void VekFilletRingBuilder::CollapseEdge(int j, int r, const VekMathPoint& p) {
  Ring& ring = rings_[r];
  // Copies, since the loops compare with the old positions after ring[j] has been overwritten.
  // Neighbours that coincided with either end move along, so a run of equal points stays together.
  const VekMathPoint first = ring[j];
  const VekMathPoint second = ring[Wrap(j + 1)];
  ring[j] = p;
  for (int step = 1, i = Wrap(j - 1); step < n_ && ring[i].DistanceTo(first) == 0; ++step, i = Wrap(i - 1)) ring[i] = p;
  for (int step = 1, i = Wrap(j + 1); step < n_ && ring[i].DistanceTo(second) == 0; ++step, i = Wrap(i + 1)) {
    ring[i] = p;
  }
}

// The result is not wrapped: with 5 points, of which 3 and 4 coincide, a forward walk from 3
// answers 5, not 0. SlidePoint tells from this that the walk passed the ring's end.
int VekFilletRingBuilder::NextDistinctIndex(int i, int r, int s) const {
  const Ring& ring = rings_[r];
  int k = i + s;
  if (ring[Wrap(k)].DistanceTo(ring[Wrap(i)]) != 0) return k;
  for (int step = 0; step < n_; ++step) {
    const int next = k + s;
    if (ring[Wrap(next)].DistanceTo(ring[Wrap(k)]) != 0) return next;
    k = next;
  }
  return k;
}

void VekFilletRingBuilder::SlidePoint(int i, int r, int s, double length) {
  Ring& ring = rings_[r];
  const int target = NextDistinctIndex(i, r, s);
  const VekMathVector e = ring[Wrap(target)] - ring[i];
  double f = e.SquareNorm() > 0 ? length / e.Norm() : 1;
  if (f > 1 || f < 0) f = 1;
  const VekMathPoint p = ring[i] + f * e;
  // Indices beyond the ring's ends mean that the walk wrapped round, and then nothing moves.
  if (s > 0 && target < n_ && i < target) {
    for (int k = i; k < target; ++k) ring[k] = p;
  } else if (s < 0 && target >= 0 && i > target) {
    for (int k = target + 1; k <= i; ++k) ring[k] = p;
  }
}

void VekFilletRingBuilder::BuildMesh() {
  mesh_ = VekPolyMeshImpl::New();
  if (n_ == 0) return;
  VekIPolyMesh& mesh = *mesh_;
  // Block 0 and block 1 both hold ring 0; block b + 1 holds ring b.
  const int blocks = m_ + 3;
  for (int block = 0; block < blocks; ++block) {
    const Ring& ring = rings_[block == 0 ? 0 : block - 1];
    for (const VekMathPoint& point : ring) mesh.AddVertex(point);
  }
  // Vertices count from 1. With 4 points and no fillet rings there are 3 blocks, 12 vertices and 2
  // strips of 8 triangles, and v(1, 0) is 5.
  const auto v = [&](int b, int j) { return b * n_ + 1 + j; };
  for (int b = 0; b <= m_ + 1; ++b) {
    for (int j = 0; j < n_; ++j) {
      const int k = (j + 1) % n_;
      mesh.AddTriangle(v(b, j), v(b, k), v(b + 1, k));
      mesh.AddTriangle(v(b, j), v(b + 1, k), v(b + 1, j));
    }
  }
}

// Tests rings 1 to m_ - 1 against the tray, then rings m_ - 1 down to 2 against the one above.
// Without fillet rings nothing is tested and the result is 0.
int VekFilletRingBuilder::Check(bool verbose) const {
  std::map<std::string, int> counts;
  int result = 0;
  const auto count = [&](int j, int k, int r, int s) {
    const VekMathVector direction = top_[j] - bottom_[j];
    VekFilletQuadClassifier classifier(0.5, &rings_[r][j], &rings_[r][k], &rings_[s][j], &rings_[s][k], &direction,
                                       &direction);
    const int code = classifier.Classify();
    ++counts[classifier.GetLabel()];
    if (!VekFilletQuadClassifier::IsAcceptable(code)) result = 1;
  };
  VekNoxOutput& out = VekNoxOutput::GetOut();
  for (int r = 1; r <= m_ - 1; ++r) {
    for (int j = 0; j < n_; ++j) count(j, (j + 1) % n_, r, 0);
  }
  if (verbose) {
    out << "[SupportFilletRef]     Statistics Unwinding\n";
    for (const auto& [label, number] : counts) out << "[SupportFilletRef] " << number << " \t\t" << label << "\n";
  }
  for (int r = m_ - 1; r >= 2; --r) {
    for (int j = 0; j < n_; ++j) count(j, (j + 1) % n_, r, r + 1);
  }
  if (verbose) {
    out << "[SupportFilletRef]     Statistics Flipped:\n";
    for (const auto& [label, number] : counts) out << "[SupportFilletRef] " << number << "  \t\t" << label << "\n";
  }
  return result;
}
