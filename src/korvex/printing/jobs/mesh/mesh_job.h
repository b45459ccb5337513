#pragma once

#include "printing/jobs/mesh/triangle_tree.h"
#include "printing/jobs/nesting_3d_part.h"

#include <vek/math/tolerance.h>

#include <array>
#include <memory>
#include <optional>
#include <random>

/// A closed chain of mesh vertices around or through a handle.
struct VekNestingLoop {
  VekMathBox box;  ///< Of the points, grown to hold the centroid.
  VekMathPoint centroid;
  std::vector<VekMathPoint> points;
};

/// Packs instances of parts made of meshes into a tray box, around fixed obstacles: each instance takes the first
/// free cell of a voxel grid in one of up to 12 axis-aligned turns, then slides towards the low corner. Collisions are
/// tested on the triangles (or on boxes only); unless interlocking is allowed, a handle of one part may not pass
/// through a handle of another. With a monitor the insertion order is then improved by annealing.
///
/// The job owns all that it reads: its parts, obstacles, working copies and a copy of the tolerance.
class VekNesting3DMeshJob : public VekNesting3DJobBase {
 public:
  VekNesting3DMeshJob(const VekTolerance& tolerance, const VekMathBox& tray);

  void SetParts(std::vector<VekNesting3DPart> parts) { parts_ = std::move(parts); }
  const std::vector<VekNesting3DPart>& GetParts() const { return parts_; }

  /// Fixed bodies in tray coordinates.
  std::vector<VekNesting3DPart> obstacles;
  /// The gap between parts.
  double distance = 0;
  bool box_only = false;
  bool interlocking_allowed = false;

  /// Throws `VekNestingInterruptException` when the monitor is detached during a pass.
  VekNestingPlacements Run();

  /// The number of exact triangle tests made, for measurements.
  long long GetTriangleTests() const { return triangle_tests_; }

 private:
  using Orientation = std::array<int, 3>;
  struct PartSearch {
    std::array<int, 4> resume{};  // Orientation, y, x, z.
    std::vector<Orientation> orientations;
    std::vector<VekMathBox> boxes;
    bool active = true;
  };

  bool Setup();
  void PrepareWorkingBodies();
  VekMathTransformation ComputeOrientationTransformation(int k, const Orientation& o, const VekMathVector& s) const;

  // Grid placement.
  void PlaceAllParts(bool notify);
  std::optional<VekMathTransformation> PlacePart(int k);
  int GetCachedCollider(int o, int x, int y, int z) const;
  double RefineCoordinate(int i, const VekMathVector& direction, const VekMathVector& base, int hint,
                          const VekMathBox& box, const VekMathTransformation& rotation, int k);
  int& GridEntry(int o, int x, int y, int z) { return collider_grid_[((o * nx_ + x) * ny_ + y) * nz_ + z]; }

  // Collisions.
  int FindCollision(int k, const VekMathTransformation& motion, int hint);
  bool TreesCollide(int other, int k, const VekMathTransformation& relative);
  void CheckDetached() const;

  // Interlocking.
  void ComputeInterlockingLoops();
  bool IsInterlocked(int k, const VekMathTransformation& motion) const;

  // Annealing.
  std::optional<VekNestingPlacements> AnnealStep();
  double DrawUniform();
  int DrawIndex(int n);
  double DrawUniform52();

  VekMathBox tray_;
  std::vector<VekNesting3DPart> parts_;
  VekTolerance tolerance_;
  std::vector<std::vector<VekRef<VekPolyBody>>> working_bodies_;
  std::vector<std::vector<VekRef<VekPolyBody>>> surfaces_;  // Placed as the working bodies, not grown; see `insides_`.
  std::vector<bool> open_;                                  // Parts with an open mesh grown as prisms.
  std::vector<std::vector<VekNestingLoop>> loops_;          // Obstacles first, then parts.
  double cell_ = 0;
  int nx_ = 0, ny_ = 0, nz_ = 0;
  std::vector<PartSearch> searches_;
  std::vector<int> candidate_order_;
  std::vector<int> collider_grid_;
  std::vector<VekMathPoint> centroids_;
  std::vector<std::unique_ptr<VekNestingTriangleTree>> trees_;  // Obstacles first, then parts.
  // Where some part is an open mesh grown as prisms: each part's surfaces, not grown, for the test of one part holding
  // another; null for obstacles, which are not grown, and for all when no part is open.
  std::vector<std::unique_ptr<VekNestingTriangleTree>> insides_;
  VekNestingPlacements candidate_;
  VekNestingPlacements current_;
  VekNestingPlacements best_;
  std::vector<int> current_order_;
  std::mt19937 random_{5489u};
  int step_ = 0;
  long long triangle_tests_ = 0;
};

/// The loops of a closed mesh body that go around or through its handles, 2g per connected part of genus g.
std::vector<VekNestingLoop> VekComputeBodyLoops(const VekPolyBody& body);
/// Whether the linking number of the two closed polygons is not 0, `b` being moved by `motion` first.
bool VekAreLoopsLinked(const VekNestingLoop& a, const VekNestingLoop& b, const VekMathTransformation& motion);
