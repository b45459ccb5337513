#pragma once

// An independent measure of the set that a solid sweeps along a rigid motion, from the solid's exact signed
// distance and the motion in closed form. A point lies in the swept set when, at some time, it lies in the solid
// placed at that time, so its distance to the set is the least over time of its distance to the placed solid.
// The space is cut into cells, recursively where the set's boundary may pass; cells far inside or outside count
// whole, and the finest cells count by the share of them that the distance puts inside.

#include <array>
#include <functional>

/// x -> origin + rotation x, the rotation given by its rows.
struct RigidPlacement {
  std::array<std::array<double, 3>, 3> rotation{};
  std::array<double, 3> origin{};
};

/// A placement turned by `angle` about the z axis and moved to `origin`.
RigidPlacement TurnAboutZ(double angle, const std::array<double, 3>& origin);

/// The signed distance (negative inside) to the solid of revolution about the x axis whose half profile, in
/// (x, distance from the axis), is the box [0, length] x [0, radius] with the corners off the axis rounded by
/// `corner` (0 for sharp corners).
double RoundedCylinderDistance(const std::array<double, 3>& point, double length, double radius, double corner);

struct SweptSetMeasure {
  double estimate = 0;  ///< Cells counted whole, and the finest cells by their share inside.
  double lower = 0;     ///< The volume of the cells proved inside.
  double upper = 0;     ///< The volume of the cells not proved outside.
  long evaluations = 0;
};

struct SweptSetQuery {
  /// Signed distance to the solid in its own frame; it must be the true distance, inside too.
  std::function<double(const std::array<double, 3>&)> distance;
  /// The placement of the solid at t in [0, 1].
  std::function<RigidPlacement(double)> motion;
  /// A bound on the speed of any point of the box carried back into the solid's frame, per unit of t.
  double speed_bound = 0;
  std::array<double, 3> low{};
  std::array<double, 3> high{};
  /// Edge of the coarsest cells; each level halves it.
  double coarse_cell = 1;
  int levels = 4;
};

/// Throws std::invalid_argument for a query without a distance, a motion, a speed bound or an ordered box.
SweptSetMeasure MeasureSweptSet(const SweptSetQuery& query);
