#pragma once

#include <korvex/support/support_generator.h>

#include <memory>
#include <vector>

#include "kit/meshes.h"

struct TestSupport {
  TestMesh volume;
  TestMesh top;
  TestMesh bottom;
};

struct SupportOptions {
  VekMathPlane plane = VekMathOIJ;
  double bottom_angle = 0;
  double top_angle = VekPI / 4;
  double minimum_area = 0.2;
  VekMathBox2D minimum_box = {};
};

/// Every overhang and every footprint counts, however small.
inline const SupportOptions kUnfiltered{.minimum_area = 0, .minimum_box = {0, 0, 0, 0}};

/// Takes over a reference that a getter added.
template <class T>
VekRef<T> Owned(T* object) {
  VekRef<T> held = object;
  if (object) object->Release();
  return held;
}

/// Deletes the domains and returns their meshes.
std::vector<TestSupport> TakeSupports(VekListPtrVekAdMfgVolSupportDomain& domains);

/// Runs a generator, with top and bottom surfaces, and expects success and volumes that are closed and face outward.
std::vector<TestSupport> GenerateSupports(const TestMesh& part, const SupportOptions& options = {});

/// The points of the supports' undersides that hang, in the plane's frame. Points inside each face that looks down,
/// wider than a wall, look straight down: the first surface of the part there, or the plane, must be within a small
/// tolerance of them. Found from the part's triangles alone, whatever the generator meant each support to stand on.
std::vector<VekMathPoint> FindHangingUndersides(const VekIPolyMesh& part, const std::vector<TestSupport>& supports,
                                                const VekMathPlane& plane);

/// Moved along z so that its lowest point is at that height.
TestMesh Lifted(const TestMesh& part, double height);

/// What a lattice of vertical rays finds, as areas in XY, for the plane z = 0 and a limit of 45 degrees.
struct RayCensus {
  double overhanging = 0;  ///< With room beneath it.
  double uncovered = 0;    ///< Overhanging, with no support from there down to the next surface or the plane.
  double piercing = 0;     ///< A support shares a stretch of the ray with the part, or with another support.
  double grazing = 0;      ///< The same, on a ray through a face that is too steep to carry a support.
};

RayCensus CastRays(const VekIPolyMesh& part, const std::vector<TestSupport>& supports, int rays_a_side = 300);
