#pragma once

#include <vek/base/export.h>
#include <vek/math/point.h>

#include <memory>

class VekBody;
class VekCell;

// Distances to the faces, edges and vertices of exact bodies: a solid counts as its boundary. An empty or polyhedral
// body throws.

/// A point of a body, with the cell of lowest dimension that is within the resolution of it.
struct VekBodyPoint {
  VekMathPoint point;
  VekCell* support = nullptr;
};

/// Finds the nearest point of one body for many points. The body must not be edited meanwhile.
class VEK_API VekDistanceMinPtBody {
 public:
  explicit VekDistanceMinPtBody(const VekBody& body);
  ~VekDistanceMinPtBody();

  VekBodyPoint Nearest(const VekMathPoint& point) const;
  double DistanceTo(const VekMathPoint& point) const { return Nearest(point).point.DistanceTo(point); }

 private:
  class Cells;
  std::unique_ptr<Cells> cells_;
};

/// Where two bodies are nearest; one such place when there are several.
struct VekDistanceMinBodyBody {
  double distance = 0;
  VekBodyPoint first;
  VekBodyPoint second;
};

VEK_API VekDistanceMinBodyBody VekCreateDistanceMinTopo(const VekBody& first, const VekBody& second);
