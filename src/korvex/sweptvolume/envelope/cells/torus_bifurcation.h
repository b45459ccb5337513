#pragma once

// The envelope of a torus face around the instants where a whole meridian grazes: the bifurcation zones that cut and
// join the neighbouring sheets, and the sheets of the bifurcation intervals (between the bifurcation points, swept by
// the meridians at the bifurcation angles, or one plane patch for a pure translation).

#include <array>
#include <memory>
#include <vector>

#include "sweptvolume/envelope/cells/envelope_pass.h"

namespace korvex::sweptvolume {

class VekVswpUBifurcationParamTorusX;

/// Bifurcation points: one angle each (dimension 1), or (branch, kind, first angle, second angle) (dimension 4), kind
/// -1 for a point whose angle follows a bifurcation function of time and +1 for a fixed one.
struct VekVswpBifurcationPoints {
  explicit VekVswpBifurcationPoints(int dimension) : dimension(dimension) {}
  int dimension;
  std::vector<std::array<double, 4>> points;

  /// The angle of a point: its only coordinate, or its first angle.
  double AngleOf(std::size_t i) const { return dimension == 1 ? points[i][0] : points[i][2]; }
};

/// The bifurcation angle of each branch over time, made while counting.
struct VekVswpBifurcationFunctions {
  VekVswpBifurcationFunctions();
  ~VekVswpBifurcationFunctions();
  std::array<std::unique_ptr<VekVswpUBifurcationParamTorusX>, 2> branches;
};

class VekVswpTorusBifurcation {
 public:
  explicit VekVswpTorusBifurcation(const VekVswpEnvelopePass& pass) : pass_(pass) {}

  /// The number of bifurcation points of the interval.
  int CountBifurcationPoints(const VekMathInterval& interval, VekVswpBifurcationPoints& points,
                             VekVswpBifurcationFunctions& functions) const;
  /// One sheet per point, swept by its meridian (following its bifurcation function when it moves).
  VekStatus ComputeBifurcationPointSkins(const VekMathInterval& interval, const VekMathInterval& profile,
                                         const VekVswpBifurcationPoints& points,
                                         const VekVswpBifurcationFunctions& functions, VekListPtrVekBody& output) const;
  /// One point: the sheets of the bifurcation torus from the point to the joined end's grazing angle. The profile
  /// range may narrow, also for the point skins that follow.
  VekStatus ComputeSingleBifurcationEnvelope(const VekMathInterval& interval, VekMathInterval& profile,
                                             const VekVswpBifurcationPoints& points, VekListPtrVekBody& output,
                                             VekListPtrVekBody& fills) const;
  /// Two or more points: a plane patch for a pure translation next to a missing or planar neighbour, else the sheets
  /// of the bifurcation torus between the points.
  VekStatus ComputeMultipleBifurcationEnvelope(const VekMathInterval& interval, const VekMathInterval& profile,
                                               const VekVswpBifurcationPoints& points,
                                               const VekVswpBifurcationFunctions& functions, VekListPtrVekBody& output,
                                               VekListPtrVekBody& fills) const;
  /// One bifurcation zone per root of the degeneracy function; the parts before and after a zone go to the generic
  /// or the partial list by the sign of the discriminant.
  VekStatus BuildBifurcationZones(const std::vector<double>& roots, const VekMathInterval& interval,
                                  const VekMathInterval& profile, VekVswpIntervals& generic, VekVswpIntervals& partial,
                                  VekVswpIntervals& degenerate) const;

 private:
  bool HasFlatOrMissingNeighbour() const;
  bool HasTwoCurvedNeighbours() const;

  const VekVswpEnvelopePass& pass_;
};

}  // namespace korvex::sweptvolume
