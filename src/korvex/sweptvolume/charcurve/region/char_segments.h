#pragma once

// Characteristic segments and their loops: the free boundary of a characteristic zone, read as a ring of chains, one
// chain per run of boundary edges on one progenitor surface and one segment per boundary edge.

#include <vek/geometry/fwd.h>
#include <vek/geometry/parameters.h>
#include <vek/math/point.h>
#include <vek/topology/fwd.h>

#include <vector>

class VekBody;
class VekEdge;
class VekFace;
class VekPCurve;
class VekShell;
class VekSurface;
class VekVertex;

namespace korvex::sweptvolume {

/// One end of a characteristic segment.
struct NoxVswpCharSegPoint {
  /// The point made from a p-curve at t: its surface parameter and the surface point there; no neighbour.
  NoxVswpCharSegPoint(const VekPCurve& curve, double t);
  NoxVswpCharSegPoint() = default;

  VekMathPoint position;
  double u = 0;
  double v = 0;
  /// The parameter on the segment's curve.
  double t = 0;
  /// The parameter on the neighbour p-curve; 0 without one.
  double w = 0;
  /// Where the loop leaves the progenitor face at a corner: the p-curve, on the same face, of the zone's inner edge
  /// that meets the boundary there. Not owned; null at a smooth point.
  const VekPCurve* neighbour = nullptr;
  /// The parameters of that inner edge's ends on its p-curve.
  double neighbour_low = 0;
  double neighbour_high = 0;
};

/// One characteristic segment: a p-curve on the chain's progenitor surface between two end points.
struct NoxVswpCharSeg {
  /// Without point records and with a curve, the ends are made from the curve: the start at `low` for orientation 1,
  /// at `high` otherwise. The segment takes the records it is given.
  NoxVswpCharSeg(const VekPCurve* curve, const VekCrvLimits& range, short orientation, NoxVswpCharSegPoint* start,
                 NoxVswpCharSegPoint* end);
  ~NoxVswpCharSeg();
  NoxVswpCharSeg(const NoxVswpCharSeg&) = delete;
  NoxVswpCharSeg& operator=(const NoxVswpCharSeg&) = delete;

  /// Replace a point record, freeing the old one unless it is the same.
  void SetStartPoint(NoxVswpCharSegPoint* point);
  void SetEndPoint(NoxVswpCharSegPoint* point);

  const VekPCurve* curve = nullptr;
  /// 1 when the segment runs with its curve's parameter, -1 against it.
  short orientation = 1;
  double low = 0;
  double high = 0;
  NoxVswpCharSegPoint* start = nullptr;
  NoxVswpCharSegPoint* end = nullptr;
  NoxVswpCharSeg* next = nullptr;
};

/// The segments of a loop that lie on one progenitor surface. Chains of a loop form a ring through `previous` and
/// `next`; a chain made by re-propagation stands alone.
struct NoxVswpCharSegChain {
  NoxVswpCharSegChain(VekSurface* surface, short orientation, const VekSurLimits& limits,
                      const VekSurParamMap& transformation, NoxVswpCharSeg* first, bool smooth_loop);
  /// Frees the chain's segments, not the other chains.
  ~NoxVswpCharSegChain();
  NoxVswpCharSegChain(const NoxVswpCharSegChain&) = delete;
  NoxVswpCharSegChain& operator=(const NoxVswpCharSegChain&) = delete;

  int GetNbSegments() const;
  /// Segment i counted from the first; an index past the last raises the null report.
  const NoxVswpCharSeg& GetSegment(int i) const;
  const VekPCurve* GetSegmentCurve(int i) const { return GetSegment(i).curve; }
  bool IsSegmentForward(int i) const;
  /// t of the start point and t of the end point.
  VekCrvLimits GetSegmentParameters(int i, double& start, double& end) const;
  /// low and high.
  VekCrvLimits GetSegmentRange(int i) const;
  void GetSegmentPoints(int i, VekMathPoint& start, VekMathPoint& end) const;
  void GetSegmentSurfaceParams(int i, VekSurParam& start, VekSurParam& end) const;
  /// Whether the chosen end of segment i has no neighbour p-curve.
  bool IsSmoothEnd(bool start_wanted, int i) const;
  /// The chosen end's neighbour p-curve (null at a smooth end), its range and w.
  const VekPCurve* GetEndNeighbour(bool start_wanted, int i, VekCrvLimits& range, double& w) const;
  /// For a chain seeded after saddles and propagated from `start`, the times within (start, high - eps) at which its
  /// fronts double their distance from the saddles' opening: start - age + age 2^k for k >= 1. Empty otherwise.
  std::vector<double> GradedBreakTimes(double start, double high, double eps) const;

  /// 1 when the boundary loop had fewer than two corners.
  bool smooth_loop = false;
  VekSurface* surface = nullptr;
  /// The progenitor surface's orientation relative to the zone's shell.
  short orientation = 1;
  VekSurLimits limits;
  /// From the parameters of the chain's first progenitor surface to this chain's.
  VekSurParamMap transformation;
  NoxVswpCharSeg* first = nullptr;
  /// For a chain seeded just after saddles of the grazing function, the time since they opened: its points move as
  /// the square root of the time from there, so its fronts start that far apart and double.
  double saddle_age = 0;
  /// Where such a chain was cut to meet the zone's edges at its start; a chain seeded again at the same time is cut
  /// at the same points, carried along.
  std::vector<VekMathPoint> cut_points;
  NoxVswpCharSegChain* previous = nullptr;
  NoxVswpCharSegChain* next = nullptr;
};

/// The first chain of the next boundary loop of a characteristic-zone body, or null when no free edge is left to
/// start from. With a start edge only that edge is a candidate and only the chain that begins at the first corner
/// reached from it is built, as a ring of one chain. Every edge that becomes a segment goes into `used`, and edges
/// already there never start a loop. The caller frees the result with `NoxVswpDeleteCharSegmentLoop`.
NoxVswpCharSegChain* NoxVswpCreateCharSegmentLoop(const VekBody& body, const VekEdge* start_edge = nullptr,
                                                  VekListPtrVekCell* used = nullptr);
/// Frees every chain of the ring with its segments; null does nothing.
void NoxVswpDeleteCharSegmentLoop(NoxVswpCharSegChain* first);
/// Links a seeded segment to the chain that `head` begins: after its last segment, or in front of it. True when it
/// was linked; `head` then is the chain's head.
bool NoxVswpLinkCharSegments(NoxVswpCharSeg*& head, NoxVswpCharSeg* segment, double tolerance);
/// Whether the boundary loop passes the vertex without a corner.
bool NoxVswpIsSmoothCharVertex(const VekVertex& vertex, const VekBody& body);

}  // namespace korvex::sweptvolume
