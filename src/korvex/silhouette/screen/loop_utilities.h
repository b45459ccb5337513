#pragma once

// Loops of p-curve arcs in the parameter plane of a support surface (the screen): their orientation, whether a point
// lies inside, outside or on them, a point well inside, and the face they bound. The point tests cast a thin strip
// across the plane and count how the loop passes through it.

#include <vek/base/status.h>
#include <vek/geometry/fwd.h>
#include <vek/geometry/parameters.h>
#include <vek/math/point.h>
#include <vek/math/tolerance.h>
#include <vek/topology/fwd.h>

#include <array>
#include <vector>

class VekSoftwareConfiguration;

namespace korvex::silhouette {

/// Where a point lies across a strip: below its low side line, between its lines, or above its high one.
enum class VekSilhStripSide : int { kBelow = -1, kWithin = 0, kAbove = 1 };

/// How the loop passes through the strip: entering and leaving below it or above it (the values of those sides), or
/// from one side to the other.
enum class VekSilhCrossingKind : int { kUnknown = 0, kBelow = -1, kAbove = 1, kThrough = 2 };

/// The crossing kind of a loop that enters and leaves on one side.
constexpr VekSilhCrossingKind CrossingKindOf(VekSilhStripSide side) { return VekSilhCrossingKind(int(side)); }

/// The parameter that a strip narrows: u (its side lines run along v) or v.
enum class VekSilhStripMode : int { kNarrowU = 1, kNarrowV = 2 };

/// Where a point lies against loops of arcs.
enum class VekSilhPointPlace : int { kOutside = -1, kOnLoops = 0, kInside = 1 };

/// How the loop passes through the strip, between `low` and `high` along it.
struct VekSilhStripCrossing {
  VekSilhCrossingKind kind = VekSilhCrossingKind::kUnknown;
  int number = 0;  ///< creation order from 1, which breaks ties
  int flag = 0;
  double low = 0;
  double high = 0;
};

/// Where the current arc meets a side line of the strip.
struct VekSilhStripHit {
  double value = 0;  ///< on the arc's p-curve, or the ratio along a straight segment
  int number = 0;
  int side_line = 0;  ///< 0 the low one, 1 the high one
};

/// One arc of the current loop, in the loop's direction.
struct VekSilhLoopArc {
  VekPCurve* pcurve = nullptr;
  VekCrvParam start = 0;
  VekCrvParam end = 0;
  VekSurLimits box{};   ///< of the arc between the two parameters, shifted
  VekSurParam shift{};  ///< whole periods of a closed support that a face adds to the p-curve

  VekSurParam UV(VekCrvParam param) const;
};

/// The loop number of the outer loop of a face.
inline constexpr int kOuterLoopNumber = 0;

/// Wires that close into loops, each with its orientation in them (1 or -1), and for faces their loop numbers.
struct VekSilhWireLoops {
  std::vector<VekWire*> wires;
  std::vector<int> orientations;
  std::vector<int> loop_numbers;  ///< 0 the outer loop; -1 a dangling wire, which is left out
};

class VekTopLoopUtilOper {
 public:
  VekTopLoopUtilOper(const VekSoftwareConfiguration* configuration, VekGeoFactory& factory,
                     const VekTolerance& tolerance);
  virtual ~VekTopLoopUtilOper();
  VekTopLoopUtilOper(const VekTopLoopUtilOper&) = delete;
  VekTopLoopUtilOper& operator=(const VekTopLoopUtilOper&) = delete;

  /// The ends of a wire; a closed one has the start vertex of its first edge, as the wire runs, at both.
  static VekStatus GetWireExtremities(const VekWire& wire, std::array<VekVertex*, 2>& vertices);

  /// Makes the wires the current loop, from their p-curves on the support. `direction` is -1 when the list runs
  /// backwards along the chain.
  VekStatus BuildPCurveLoop(const std::vector<VekWire*>& wires, const std::vector<int>& orientations,
                            const VekSurface& support, int& direction);
  VekStatus BuildFaceLoop(const VekFace& face, const VekLoop& loop);

  /// 1 counter-clockwise in (u, v), -1 clockwise or of no area; 2 while undecided.
  VekStatus ComputeLoopOrientation(const VekSurface& support, const std::vector<VekWire*>& wires,
                                   const std::vector<int>& orientations, int& orientation);
  /// `result` a `VekSilhPointPlace`: 1 inside, -1 outside, 0 on the loops within `tolerance` (in space), or
  /// undecided.
  VekStatus PointInLoops(const VekSurParam& point, const VekSurface& support, const std::vector<VekWire*>& wires,
                         const std::vector<int>& orientations, double tolerance, int& result);
  /// A point well inside, in the widest gap found on iso-lines `step` apart: 0 found, 1 not found.
  VekStatus FindInnerPoint(const VekFace& face, bool first_loop_only, double step, VekSurParam& point);
  VekStatus FindInnerPoint(const VekSurface& support, const VekSilhWireLoops& loops, double step, VekSurParam& point);
  /// A new face on the support, of sense `sign`, bounded by the loops, the outer one first; given back even when a
  /// later step fails.
  VekStatus MakeFace(VekSurface& support, int sign, const VekSilhWireLoops& loops, VekFace*& face);

  /// Places the two side lines of a strip: the support's box narrowed as `mode` says to `strip`.
  void PlaceStripLines(const VekSurface& support, const VekSurLimits& strip, VekSilhStripMode mode);
  /// Appends the crossings of the current loop with the strip whose lines are placed.
  VekStatus ComputeStripCrossings(const VekSurLimits& strip, VekSilhStripMode mode, int flag);

  const std::vector<VekSilhStripCrossing>& GetCrossings() const { return crossings_; }
  const std::vector<VekSilhLoopArc>& GetLoop() const { return loop_; }
  void ClearCrossings() { crossings_.clear(); }

 private:
  struct End {
    VekSurParam point;
    VekSilhStripSide side = VekSilhStripSide::kWithin;
  };

  double Null() const { return tolerance_.LengthEpsilon(); }
  VekSilhStripSide SideOf(const VekSurParam& point) const;
  double Along(const VekSurParam& point) const;
  VekStatus ProcessArc(const VekSilhLoopArc& arc, const End& start, const End& end, std::array<bool, 2> reaches);
  VekStatus ProcessSegment(const End& start, const End& end);
  void RecordArcHit(const VekSilhLoopArc& arc, double param, int side_line);
  void RecordSegmentHit(const VekSurParam& start, const VekSurParam& end, double ratio, int side_line);
  VekStatus ClassifyPortion(const End& start, const End& end, const VekSilhLoopArc* arc);
  void AddHit(double value, int side_line);
  VekSilhStripCrossing& AddStripCrossing(VekSilhCrossingKind kind, double position);
  void Widen(VekSilhStripCrossing& crossing, double position) const;
  /// Scans the loops of a search across the iso-line at `value` of `direction`; the best candidate so far wins.
  bool ScanLine(int direction, double value, double step, const std::vector<std::vector<VekSilhLoopArc>>& loops,
                const VekSurface& surface, const VekSurLimits& box, VekSurParam& best, double& best_length);
  VekStatus SearchInnerPoint(const VekSurface& surface, const VekSurLimits& box,
                             const std::vector<std::vector<VekSilhLoopArc>>& loops, double step, VekSurParam& point);

  const VekSoftwareConfiguration* configuration_;
  VekGeoFactory& factory_;
  VekTolerance tolerance_;
  bool reads_on_loop_flag_;
  std::vector<VekSilhStripCrossing> crossings_;
  std::vector<VekSilhStripHit> hits_;
  std::vector<VekSilhLoopArc> loop_;
  // The strip of the current computation.
  VekSurLimits strip_{};
  VekSilhStripMode mode_ = VekSilhStripMode::kNarrowU;
  int flag_ = 0;
  std::array<VekPLine*, 2> strip_lines_ = {nullptr, nullptr};
  const VekSurface* strip_support_ = nullptr;
  struct PointTestRecord {
    bool active = false;
    const VekSurface* support = nullptr;
    VekMathPoint position;
    double tolerance = 0;
    VekSurParam uv;
    VekSurParam converted;  ///< the tolerance in u and in v
    bool on_loop = false;
  } test_;
};

}  // namespace korvex::silhouette
