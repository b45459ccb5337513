#pragma once

#include <korvex/nesting/nesting_polygon.h>
#include <vek/math/box.h>
#include <vek/math/transformation.h>
#include <vek/mesh/poly_body.h>
#include <vek/mesh/polygon2d.h>

#include <array>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

/// The check that a run makes of its own placements before it reports them: every placed instance lies inside the
/// tray and no two of them come nearer than the spacing, each within the resolution. It works from the shapes that
/// were handed to the nesting and the placements that came back, with the kernel's own polygon Booleans and triangle
/// tests, so that nothing of the nesting's geometry is taken on trust. A failed check throws
/// "TopOpInNestingResultCheck" with a message that names the instances.
class VekPlacementCheck {
 public:
  /// Two instances must keep `clearance` between them, an instance and an obstacle `obstacle_clearance`; all figures
  /// are lengths in model units.
  VekPlacementCheck(double resolution, double clearance, double obstacle_clearance = 0)
      : resolution_(resolution), clearance_(clearance), obstacle_clearance_(obstacle_clearance) {}

  /// A shape of the plane, placed by transformations of its XY coordinates; returns its index.
  int AddShape(const VekNestingPolygonSet& shape);
  int AddShape(VekPolyPolygon2D shape);
  /// A solid given by its surface triangles, placed by transformations; returns its index.
  int AddSolid(std::span<const VekRef<VekPolyBody>> bodies);
  /// A solid box, placed by transformations; returns its index.
  int AddSolid(const VekMathBox& box);

  /// An instance of a plane shape, moved by `placement`; with `heights`, it takes only that slab of space.
  void AddFootprint(std::string name, int shape, const VekMathTransformation& placement,
                    std::optional<std::array<double, 2>> heights = {});
  /// A box moved by `placement`, which may turn it.
  void AddBox(std::string name, const VekMathBox& box, const VekMathTransformation& placement);
  /// An instance of a solid, moved by `placement`.
  void AddSolidInstance(std::string name, int solid, const VekMathTransformation& placement);

  /// Fixed regions of the tray that no instance may come into: a plane shape over the whole height (it stands for a
  /// shadow), a box, a solid. Obstacles are neither held to the tray nor compared with one another.
  void AddObstacleFootprint(std::string name, int shape);
  void AddObstacleBox(std::string name, const VekMathBox& box);
  void AddObstacleSolid(std::string name, int solid);

  /// Throws unless every instance lies inside the tray, within the resolution. Footprints without heights are held to
  /// the tray's X and Y limits only.
  void RequireInside(const VekMathBox& tray) const;
  /// Throws when two instances come nearer than the clearance by more than the resolution.
  void RequireApart() const;

 private:
  struct Instance {
    std::string name;
    enum class Kind { kFootprint, kBox, kSolid } kind = Kind::kFootprint;
    int shape = 0;
    VekMathTransformation placement;
    std::optional<std::array<double, 2>> heights;
    bool obstacle = false;
    VekMathBox box;     // a box instance's own box before its placement
    VekMathBox extent;  // where the instance lies, once placed
  };
  struct Solid {
    std::vector<std::array<VekMathPoint, 3>> triangles;
    std::vector<VekMathPoint> points;
  };

  VekMathBox ComputeExtent(const Instance& instance) const;
  /// Whether the two come nearer than `clearance` by more than the resolution.
  bool Overlap(const Instance& a, const Instance& b, double clearance) const;
  bool FootprintsOverlap(const Instance& a, const Instance& b, double clearance) const;
  bool BoxesOverlap(const Instance& a, const Instance& b) const;
  bool SolidsOverlap(const Instance& a, const Instance& b, double clearance) const;
  /// Each shape narrowed by half the resolution less the clearance, made once for all its instances.
  const std::vector<VekPolyPolygon2D>& SeparatedShapes(double clearance) const;

  double resolution_ = 0;
  double clearance_ = 0;
  double obstacle_clearance_ = 0;
  std::vector<VekPolyPolygon2D> shapes_;
  std::vector<Solid> solids_;
  std::vector<Instance> instances_;
  mutable std::map<double, std::vector<VekPolyPolygon2D>> separated_;
  // The distance between the boundaries of the last pair found too near, -1 when it is not measured.
  mutable double nearest_ = -1;
};
