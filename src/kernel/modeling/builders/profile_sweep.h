#pragma once

#include <vek/geometry/factory.h>
#include <vek/math/transformation.h>
#include <vek/topology/body.h>
#include <vek/topology/journal/journal.h>

#include <optional>

namespace vek::modeling {

/// A translation or a rotation, by a parameter s that runs from 0 to the extent. Points and edges are given where they
/// are at s = 0.
class UniformMotion {
 public:
  /// The path of a point, whose parameter is `scale` x s.
  struct Rail {
    VekCurve* curve;
    double scale;
  };

  /// The surface that an edge traces. `map` leads from (edge curve parameter, s) to its (u, v); only a plane has none.
  struct Side {
    VekSurface* surface;
    std::optional<VekSurParamMap> map;
  };

  virtual double GetExtent() const = 0;
  /// Whether the motion ends where it starts.
  virtual bool IsClosed() const = 0;
  /// Takes the profile from where it was given to where it is at `s`.
  virtual VekMathTransformation GetPlacement(double s) const = 0;
  virtual VekMathVector GetVelocity(const VekMathPoint& point) const = 0;
  virtual bool IsFixed(const VekMathPoint& point) const = 0;
  virtual Rail MakeRail(const VekMathPoint& point) const = 0;
  /// `sign` is the direction in which the profile runs along the edge.
  virtual Side MakeSide(const VekEdge& edge, VekOrientation sign) const = 0;

 protected:
  ~UniformMotion() = default;
};

/// The body that a profile traces (see `VekTopPrism`).
VekBody& SweepProfile(VekGeoFactory& factory, const VekBody& profile, const UniformMotion& motion,
                      VekNoxJournalList* journal);

}  // namespace vek::modeling
