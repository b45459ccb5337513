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

/// How the loop passes through the strip: between `low` and `high` along it, entering and leaving below it (-1),
/// above it (+1), or from one side to the other (2).
struct VekSilhStripCrossing {
  int kind = 0;    ///< 0 while not known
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
  /// `result` 1 inside, -1 outside, 0 on the loops within `tolerance` (in space), or undecided.
  VekStatus PointInLoops(const VekSurParam& point, const VekSurface& support, const std::vector<VekWire*>& wires,
                         const std::vector<int>& orientations, double tolerance, int& result);
  /// A point well inside, in the widest gap found on iso-lines `step` apart: 0 found, 1 not found.
  VekStatus FindInnerPoint(const VekFace& face, bool first_loop_only, double step, VekSurParam& point);
  VekStatus FindInnerPoint(const VekSurface& support, const VekSilhWireLoops& loops, double step, VekSurParam& point);
  /// A new face on the support, of sense `sign`, bounded by the loops, the outer one first; given back even when a
  /// later step fails.
  VekStatus MakeFace(VekSurface& support, int sign, const VekSilhWireLoops& loops, VekFace*& face);

  /// Places the two side lines of a strip: the support's box narrowed in u (mode 1) or in v (mode 2) to `strip`.
  void PlaceStripLines(const VekSurface& support, const VekSurLimits& strip, int mode);
  /// Appends the crossings of the current loop with the strip whose lines are placed.
  VekStatus ComputeStripCrossings(const VekSurLimits& strip, int mode, int flag);

  const std::vector<VekSilhStripCrossing>& GetCrossings() const { return crossings_; }
  const std::vector<VekSilhLoopArc>& GetLoop() const { return loop_; }
  void ClearCrossings() { crossings_.clear(); }

 private:
  struct End {
    VekSurParam point;
    int side = 0;
  };

  double Null() const { return tolerance_.LengthEpsilon(); }
  int SideOf(const VekSurParam& point) const;
  double Along(const VekSurParam& point) const;
  VekStatus ProcessArc(const VekSilhLoopArc& arc, const End& start, const End& end, std::array<bool, 2> reaches);
  VekStatus ProcessSegment(const End& start, const End& end);
  void RecordArcHit(const VekSilhLoopArc& arc, double param, int side_line);
  void RecordSegmentHit(const VekSurParam& start, const VekSurParam& end, double ratio, int side_line);
  VekStatus ClassifyPortion(const End& start, const End& end, const VekSilhLoopArc* arc);
  void AddHit(double value, int side_line);
  VekSilhStripCrossing& AddStripCrossing(int kind, double position);
  void Widen(VekSilhStripCrossing& crossing, double position) const;
  /// Scans the loops of a search across the iso-line at `value` of `direction`; the best candidate so far wins.
  bool ScanLine(int direction, double value, double step, const std::vector<std::vector<VekSilhLoopArc>>& loops,
                const VekSurface& surface, const VekSurLimits& box, VekSurParam& best, double& best_length);
  VekStatus SearchInnerPoint(const VekSurface& surface, const VekSurLimits& box,
                             const std::vector<std::vector<VekSilhLoopArc>>& loops, double step, VekSurParam& point);

  const VekSoftwareConfiguration* configuration_;
  VekGeoFactory& factory_;
  VekTolerance tolerance_;
  bool later_level_;
  std::vector<VekSilhStripCrossing> crossings_;
  std::vector<VekSilhStripHit> hits_;
  std::vector<VekSilhLoopArc> loop_;
  // The strip of the current computation.
  VekSurLimits strip_{};
  int mode_ = 1;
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
