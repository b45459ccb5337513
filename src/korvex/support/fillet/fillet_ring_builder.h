#pragma once

#include <vek/math/point.h>
#include <vek/math/vector.h>
#include <vek/mesh/mesh.h>

#include <vector>

/// The triangle mesh of one wall of a volume support: rings of points from the bottom polyline on the tray, through
/// the fillet foot (one ring per height), to the top polyline, stitched into strips. The fillet arc of point j is the
/// quadratic Bezier curve Q_j = B_j + r N_j, B_j, W_j, from the tray outside the wall up to the wall at height h.
///
/// A builder is a value: a copy shares the mesh. Indices on a ring are taken modulo the point count.
class VekFilletRingBuilder {
 public:
  /// `resolution` is the factory's length resolution, `sag` the chordal tolerance that places the fillet rings;
  /// a sag of 0 or less stands for a thousandth of the arc's size.
  explicit VekFilletRingBuilder(double sag);

  /// Appends the points of a loop; point i of the top pairs with point i of the bottom.
  void SetLoop(int count, const VekMathPoint* top, const VekMathPoint* bottom);
  void SetFilletParam(double radius, double height);
  /// Places the rings anew, repairs them and builds the mesh anew. Returns 0.
  int Build();
  const VekRef<VekIPolyMesh>& GetMesh() const { return mesh_; }
  /// 1 when a checked quad is not acceptable, else 0; `verbose` prints the statistics of the quad classes.
  int Check(bool verbose) const;

  double GetRadius() const { return radius_; }
  double GetHeight() const { return height_; }
  const std::vector<VekMathPoint>& GetTop() const { return top_; }
  const std::vector<VekMathPoint>& GetBottom() const { return bottom_; }
  const std::vector<VekMathVector>& GetFootNormals() const { return normals_; }
  const std::vector<std::vector<VekMathPoint>>& GetRings() const { return rings_; }
  VekMathPoint EvaluateArcPoint(int j, double z) const;

 private:
  using Ring = std::vector<VekMathPoint>;

  int Wrap(int index) const { return ((index % n_) + n_) % n_; }
  void ComputeNormals();
  void ComputeWallPoints();
  void ComputeRingHeights();
  void BuildRings();
  int ClassifyQuad(int j, int k, int r, int s) const;
  void FixUnwinding(int r);
  void FixFlips(int r);
  void CollapseEdge(int j, int r, const VekMathPoint& p);
  int NextDistinctIndex(int i, int r, int s) const;
  void SlidePoint(int i, int r, int s, double length);
  void BuildMesh();

  double sag_;
  int n_ = 0;
  std::vector<VekMathPoint> top_;
  std::vector<VekMathPoint> bottom_;
  std::vector<VekMathVector> normals_;
  std::vector<VekMathPoint> wall_points_;
  std::vector<Ring> rings_;
  double radius_ = 0;
  double height_ = 0;
  std::vector<double> heights_;
  int m_ = 0;
  VekRef<VekIPolyMesh> mesh_;
};
