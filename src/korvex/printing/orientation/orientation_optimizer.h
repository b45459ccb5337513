#pragma once

#include <korvex/printing/orientation_values.h>
#include <vek/math/box.h>
#include <vek/math/box2d.h>
#include <vek/math/transformation.h>
#include <vek/topology/fwd.h>

#include <array>
#include <vector>

/// Finds a printing orientation for a part made of exact bodies: an exhaustive search over 686 rotations, scored by
/// the target (support volume, bounding-box volume or footprint area; lower is better), then the part's footprint
/// centred on the origin and its lowest point lifted to the constraint's tray distance.
class VekPrintSetupOrientationOptimizer {
 public:
  VekPrintSetupOrientationOptimizer(std::vector<VekBody*> bodies, const VekPrintSetupOrientationTarget& target,
                                    const VekPrintSetupOrientationConstraint& constraint);

  void Run();

  const VekMathTransformation& GetTransformation() const { return result_; }
  double GetValue() const { return value_; }
  /// Of the part in its result position.
  const VekMathBox& GetBox() const { return box_; }

 private:
  struct Vertex {
    VekMathPoint model;
    VekMathPoint current;
  };
  struct Triangle {
    std::array<int, 3> vertices;
    double inverse_area = 0;  // Of twice the signed XY area in the current rotation; 0 when flat.
  };
  struct Candidate {
    VekMath3x3Matrix rotation;
    std::array<double, 2> scores{};  // Upright, then upside down.
    int count = 0;
    double low = 0;
    double high = 0;
  };

  void BuildMesh();
  void GenerateCandidateRotations();
  void EvaluateCandidate(Candidate& candidate, double best);
  void ComputeSupportVolume(const VekMathBox2D& box, Candidate& candidate, double best);
  void RotateVertices(const VekMath3x3Matrix& rotation);
  VekMathBox2D ComputeXYBox() const;
  std::pair<double, double> ComputeZRange() const;
  VekMathVector FindLowestFacetNormal(double height) const;
  VekMath3x3Matrix ComputeMinimumWidthRotation();
  void RefineRotationByFacet(VekMath2x2Matrix& rotation, VekMathBox2D& box);
  void ApplyBestCandidate(int index, bool flipped);
  void SetResult(const VekMath3x3Matrix& rotation, double value);
  VekMathVector Normal(const Triangle& triangle) const;

  std::vector<VekBody*> bodies_;
  VekPrintSetupOrientationTarget target_;
  VekPrintSetupOrientationConstraint constraint_;
  std::vector<Candidate> candidates_;
  std::vector<Triangle> triangles_;
  std::vector<Vertex> vertices_;
  VekMathTransformation result_;
  double value_ = 0;
  VekMathBox box_;
  std::vector<std::vector<int>> buckets_;
};

/// 0 when every shell of every body is closed; else the number of failures, each traced.
int CheckPartBodies(const std::vector<VekBody*>& bodies);
