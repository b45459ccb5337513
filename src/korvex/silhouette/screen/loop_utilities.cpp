/*
 * Turns wires or face loops into chains of p-curve arcs in a support's (u, v) plane and answers
 * questions about the region they bound: its sense, whether a point is inside, a point well inside
 * it, and the face it makes. The arcs go into `loop_`, which each build replaces. The point
 * queries then lay a narrow strip across the support, let `ComputeStripCrossings` gather in
 * `crossings_` where arcs meet it, and decide by the parity of the crossings that go through.
 * Since `loop_`, `crossings_`, `test_` and the strip lines are shared members, one object can
 * serve only one query at a time.
 */
#include "silhouette/screen/loop_utilities.h"

#include <vek/base/configuration.h>
#include <vek/base/error.h>
#include <vek/base/levels.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "silhouette/level_flags.h"

namespace korvex::silhouette {
namespace {

/// The first p-curve of an edge on the support, from its start vertex to its end one as the sign runs.
std::optional<VekPCurveSpan> ArcOf(const VekEdge& edge, const VekSurface& support, VekOrientation sign) {
  return edge.GetPCurveOn(support, sign);
}

// The box is that of the trimmed span, not of the whole p-curve, and is moved by the same shift
// that `UV` adds, so box and points stay in one period.
VekSilhLoopArc LoopArc(const VekPCurveSpan& span, const VekSurParam& shift = {}) {
  VekSurLimits box = span.curve->GetUVBox(VekCrvLimits::Between(span.start, span.end));
  box.u = {box.u.low + shift.u, box.u.high + shift.u};
  box.v = {box.v.low + shift.v, box.v.high + shift.v};
  return {span.curve, span.start, span.end, box, shift};
}

/// The signed area that a loop of arcs encloses in (u, v), by Gauss quadrature of the integral of u dv.
double SignedArea(const std::vector<VekSilhLoopArc>& loop) {
  // Five-point Gauss-Legendre nodes and weights on [-1, 1]. The weights sum to 2, so each piece is
  // scaled by half its span.
  static constexpr double kNodes[5] = {-0.9061798459386640, -0.5384693101056831, 0, 0.5384693101056831,
                                       0.9061798459386640};
  static constexpr double kWeights[5] = {0.2369268850561891, 0.4786286704993665, 0.5688888888888889, 0.4786286704993665,
                                         0.2369268850561891};
  constexpr int kPieces = 16;
  double area = 0;
  for (const VekSilhLoopArc& arc : loop) {
    // An arc whose end parameter is below its start gives a negative span, which keeps the sign of
    // its contribution in step with the way it is run.
    const double span = (arc.end - arc.start) / kPieces;
    for (int piece = 0; piece < kPieces; ++piece) {
      const double middle = arc.start + (piece + 0.5) * span;
      for (int k = 0; k < 5; ++k) {
        const VekPCrvEvalResult eval = arc.pcurve->EvalUV(middle + 0.5 * span * kNodes[k], 1);
        const VekSurParam point = eval.point + arc.shift;
        // The integrand is the symmetric form, half of u dv - v du. For a unit square at the
        // origin run counterclockwise, the right and top sides give 0.5 each and the other two 0,
        // so the area is 1.
        area += 0.5 * span * kWeights[k] * 0.5 * (point.u * eval.d1.v - point.v * eval.d1.u);
      }
    }
  }
  // The gaps between arcs close the loop as straight segments.
  for (std::size_t i = 0; i < loop.size(); ++i) {
    // The index wraps, so the last arc is joined to the first, and a lone arc to itself. Where the
    // two ends coincide the cross product is zero and nothing is added.
    const VekSurParam a = loop[i].UV(loop[i].end);
    const VekSurParam b = loop[(i + 1) % loop.size()].UV(loop[(i + 1) % loop.size()].start);
    area += 0.5 * (a.u * b.v - a.v * b.u);
  }
  return area;
}

/// The marches of the inner-point search along one direction, in their order: up and down from near the middle, then
/// up from the low end.
enum class March : int { kUpFromMiddle = 1, kDownFromMiddle = 2, kUpFromLow = 3 };

/// How many crossings pass from one side of the strip to the other.
int ThroughCount(const std::vector<VekSilhStripCrossing>& crossings) {
  // Crossings of other kinds do not change sides, so they must stay out of the parity that the
  // callers take from this count.
  return static_cast<int>(std::count_if(crossings.begin(), crossings.end(), [](const VekSilhStripCrossing& crossing) {
    return crossing.kind == VekSilhCrossingKind::kThrough;
  }));
}

// Only the first component carries a result: the length of the derivative along u for direction 0,
// along v otherwise. It converts between lengths on the surface and parameter steps.
VekSurParam Derivatives(const VekSurface& surface, const VekSurParam& uv, int direction) {
  const VekSurEvalResult eval = surface.Eval(uv, 1);
  const double norm = (direction == 0 ? eval.du : eval.dv).Norm();
  return {norm, 0};
}

}  // namespace

// The level is read once, here, so `PointInLoops` keeps one way of detecting points on a loop for
// the life of the object.
VekTopLoopUtilOper::VekTopLoopUtilOper(const VekSoftwareConfiguration* configuration, VekGeoFactory& factory,
                                       const VekTolerance& tolerance)
    : configuration_(configuration),
      factory_(factory),
      tolerance_(tolerance),
      reads_on_loop_flag_(KernelLevelFlags{GetNoxLevel(configuration)}.reads_on_loop_flag) {}

// The strip lines are made by the factory and removed through it, so the factory has to outlive
// this object.
VekTopLoopUtilOper::~VekTopLoopUtilOper() {
  for (VekPLine* line : strip_lines_) factory_.Remove(line);
}

// Gives the ends in the wire's own sense, before any orientation of the caller. A closed wire
// yields the same vertex twice, the one where its first edge begins as the wire runs it. A wire
// without edges fails and leaves `vertices` as it was.
VekStatus VekTopLoopUtilOper::GetWireExtremities(const VekWire& wire, std::array<VekVertex*, 2>& vertices) {
  if (wire.GetNbEdges() == 0) return kVekFail;
  if (!wire.IsClosed()) {
    vertices = {wire.GetStartVertex(), wire.GetEndVertex()};
  } else {
    const VekOrientedEdge first = wire.GetOrientedEdge(1);
    VekVertex* vertex = first.orientation > 0 ? first->GetStartVertex() : first->GetEndVertex();
    vertices = {vertex, vertex};
  }
  return vertices[0] && vertices[1] ? kVekOk : kVekFail;
}

// Fills `loop_` with the arcs in running order. `direction` tells how the list chains: 1 as given,
// -1 when read from its end, 0 with a failure when the first two wires do not meet either way.
// After a failure `loop_` may hold only part of the arcs and must not be used.
VekStatus VekTopLoopUtilOper::BuildPCurveLoop(const std::vector<VekWire*>& wires, const std::vector<int>& orientations,
                                              const VekSurface& support, int& direction) {
  loop_.clear();
  direction = 1;
  if (wires.size() != orientations.size()) return kVekFail;
  for (const VekWire* wire : wires)
    if (!wire) return kVekFail;
  // The vertex where wire i ends or begins as the loop runs it. With orientation -1, asking for
  // the end gives the wire's own start vertex.
  const auto end_of = [&](std::size_t i, bool end) {
    std::array<VekVertex*, 2> ends{};
    GetWireExtremities(*wires[i], ends);
    return (orientations[i] > 0) == end ? ends[1] : ends[0];
  };
  // Two wires that close a loop meet at both ends, so their order tells nothing and the direction
  // stays 1. From three on, the first two wires decide.
  if (wires.size() >= 3) {
    if (end_of(0, true) == end_of(1, false)) {
      direction = 1;
    } else if (end_of(0, false) == end_of(1, true)) {
      direction = -1;
    } else {
      direction = 0;
      return kVekFail;
    }
  }
  std::vector<std::size_t> order(wires.size());
  std::iota(order.begin(), order.end(), 0);
  // Only the order of visiting changes, not the orientations. If A starts where B ends, the list
  // A, B, C is run as C, B, A.
  if (direction < 0) std::reverse(order.begin(), order.end());
  for (const std::size_t i : order) {
    std::vector<VekOrientedEdge> edges(wires[i]->GetOrientedEdges().begin(), wires[i]->GetOrientedEdges().end());
    // A wire run backward needs both changes: its edges from last to first here, and each edge's
    // sign turned below. An edge that is itself reversed in such a wire gets -1 * -1 = 1 and runs
    // forward.
    if (orientations[i] < 0) std::reverse(edges.begin(), edges.end());
    for (const VekOrientedEdge& oriented : edges) {
      if (!oriented->GetCurve()) return kVekFail;
      const auto sign = static_cast<VekOrientation>(orientations[i] * oriented.orientation);
      const std::optional<VekPCurveSpan> arc = ArcOf(*oriented.cell, support, sign);
      if (!arc || !arc->curve) return kVekFail;
      loop_.push_back(LoopArc(*arc));
    }
  }
  return kVekOk;
}

VekSurParam VekSilhLoopArc::UV(VekCrvParam param) const { return pcurve->EvalUV(param) + shift; }

// `loop` must be one of the face's own loops, compared by address. Its position picks the outline,
// which is why the number of outlines has to match the number of loops.
VekStatus VekTopLoopUtilOper::BuildFaceLoop(const VekFace& face, const VekLoop& loop) {
  loop_.clear();
  // The face's own outlines put each p-curve in the period of the face on a closed surface.
  const std::vector<VekLoop*>& all = face.GetLoops();
  const auto rank = std::find(all.begin(), all.end(), &loop);
  if (rank == all.end()) return kVekFail;
  std::vector<VekTrimLoop> outlines;
  // An error thrown while the outlines are made is caught here and becomes a plain failure status.
  const VekRef<VekError> failure = VekCatch([&] { outlines = face.GetTrimLoops(); });
  if (failure || outlines.size() != all.size()) return kVekFail;
  for (const VekTrim& trim : outlines[rank - all.begin()]) {
    if (!trim.span.curve) return kVekFail;
    loop_.push_back(LoopArc(trim.span, trim.shift));
  }
  return kVekOk;
}

// Gives 1 for a loop that runs counterclockwise in (u, v) and -1 for clockwise; 2 stays when there
// is no answer.
VekStatus VekTopLoopUtilOper::ComputeLoopOrientation(const VekSurface& support, const std::vector<VekWire*>& wires,
                                                     const std::vector<int>& orientations, int& orientation) {
  orientation = 2;
  // The direction is not needed afterwards: a list in reverse order is still run along the wires'
  // orientations, and these alone set the sign of the area.
  int direction = 1;
  if (BuildPCurveLoop(wires, orientations, support, direction) != kVekOk || loop_.empty()) return kVekFail;
  const double area = SignedArea(loop_);
  // An area that is no number gives no answer however large the loop: a failure. A loop smaller than the square of
  // the resolution has no orientation of its own and is taken as clockwise.
  if (!std::isfinite(area)) return kVekFail;
  const double smallest = tolerance_.Resolution() * tolerance_.Resolution();
  // With a resolution of 0.001 the limit is 0.000001, so an area of 0.0000005 gives -1 just as an
  // area of -4 does.
  orientation = area > smallest ? 1 : -1;
  return kVekOk;
}

// Replaces the two lines that bound the strip. Each pointer is cleared as soon as its line is
// removed, so a removed line is never left in `strip_lines_` while new ones are made.
void VekTopLoopUtilOper::PlaceStripLines(const VekSurface& support, const VekSurLimits& strip, VekSilhStripMode mode) {
  for (VekPLine*& line : strip_lines_) {
    factory_.Remove(line);
    line = nullptr;
  }
  strip_support_ = &support;
  VekSurface& surface = const_cast<VekSurface&>(support);
  for (int side = 0; side < 2; ++side) {
    if (mode == VekSilhStripMode::kNarrowU) {
      // When `ScanLine` passes a strip of no width, both sides have the same value and the two
      // lines coincide.
      const double u = side == 0 ? strip.u.low : strip.u.high;
      strip_lines_[side] = factory_.CreatePLine(surface, {u, strip.v.low}, {u, strip.v.high});
    } else {
      const double v = side == 0 ? strip.v.low : strip.v.high;
      strip_lines_[side] = factory_.CreatePLine(surface, {strip.u.low, v}, {strip.u.high, v});
    }
  }
}

// `result` is written on every return, and whenever the status is a failure it is the on-loops
// value, so the status must be read first.
VekStatus VekTopLoopUtilOper::PointInLoops(const VekSurParam& point, const VekSurface& support,
                                           const std::vector<VekWire*>& wires, const std::vector<int>& orientations,
                                           double tolerance, int& result) {
  // On-loops also stands for "not settled yet": it is what lets the second strip be tried.
  VekSilhPointPlace place = VekSilhPointPlace::kOnLoops;
  test_ = {};
  test_.active = true;
  test_.support = &support;
  test_.position = support.EvalPoint(point);
  test_.tolerance = tolerance;
  test_.uv = point;
  const VekSurEvalResult eval = support.Eval(point, 1);
  // Turns the tolerance into parameter widths: 0.01 with a derivative of length 2 gives 0.005.
  // Where the derivative vanishes, as at a pole, the tolerance is used unconverted to avoid
  // dividing by zero.
  test_.converted = {eval.du.Norm() > Null() ? tolerance / eval.du.Norm() : tolerance,
                     eval.dv.Norm() > Null() ? tolerance / eval.dv.Norm() : tolerance};
  int direction = 1;
  VekStatus status = BuildPCurveLoop(wires, orientations, support, direction);
  if (status != kVekOk) {
    test_.active = false;
    result = static_cast<int>(place);
    return status;
  }
  const VekSurLimits box = support.GetLimits();
  // A strip across u through the point first, then one across v where the first leaves the answer open.
  for (const VekSilhStripMode mode : {VekSilhStripMode::kNarrowU, VekSilhStripMode::kNarrowV}) {
    if (place != VekSilhPointPlace::kOnLoops || status != kVekOk) break;
    const bool across_u = mode == VekSilhStripMode::kNarrowU;
    crossings_.clear();
    test_.on_loop = false;
    VekSurLimits strip = box;
    if (across_u) {
      strip.u = {point.u - test_.converted.u, point.u + test_.converted.u};
    } else {
      strip.v = {point.v - test_.converted.v, point.v + test_.converted.v};
    }
    PlaceStripLines(support, strip, mode);
    status = ComputeStripCrossings(strip, mode, 1);
    if (status != kVekOk) break;
    // From here outside is the default. It stands, and ends the search, when nothing meets the
    // strip or nothing goes through it.
    place = VekSilhPointPlace::kOutside;
    if (reads_on_loop_flag_ && test_.on_loop) {
      place = VekSilhPointPlace::kOnLoops;
      continue;
    }
    if (crossings_.empty()) continue;
    const double other = across_u ? point.v : point.u;
    const double other_tolerance = across_u ? test_.converted.v : test_.converted.u;
    const int through = ThroughCount(crossings_);
    if (!reads_on_loop_flag_) {
      for (const VekSilhStripCrossing& crossing : crossings_) {
        if (other >= crossing.low - other_tolerance && other <= crossing.high + other_tolerance)
          place = VekSilhPointPlace::kOnLoops;
      }
    }
    if (place == VekSilhPointPlace::kOnLoops || through == 0) continue;
    // Closed loops pass through a strip an even number of times, so an odd count cannot be
    // trusted. The strip across u hands over to the one across v; there it is a failure.
    if (through % 2 == 1) {
      place = VekSilhPointPlace::kOnLoops;
      if (!across_u) status = kVekFail;
      continue;
    }
    std::vector<VekSilhStripCrossing> sorted = crossings_;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
      return a.low < b.low || (a.low == b.low && a.number < b.number);
    });
    // `furthest` is the highest parameter covered so far, and the point is judged only in a gap
    // beyond it. With through crossings at 1 to 1.1 and 4 to 4.1, a point at 3 lies after one of
    // them and is inside; a point at 5 meets no later crossing and keeps outside.
    double furthest = across_u ? box.v.low : box.u.low;
    bool odd = false;
    for (const VekSilhStripCrossing& crossing : sorted) {
      if (crossing.low > furthest && crossing.low > other && other > furthest) {
        place = odd ? VekSilhPointPlace::kInside : VekSilhPointPlace::kOutside;
        break;
      }
      furthest = std::max(furthest, crossing.high);
      if (crossing.kind == VekSilhCrossingKind::kThrough) odd = !odd;
    }
  }
  test_.active = false;
  result = static_cast<int>(place);
  return status;
}

// ---- Inner points.

bool VekTopLoopUtilOper::ScanLine(int direction, double value, double step,
                                  const std::vector<std::vector<VekSilhLoopArc>>& loops, const VekSurface& surface,
                                  const VekSurLimits& box, VekSurParam& best, double& best_length) {
  // Cleared once for the whole line rather than for each loop, because holes and outer boundary
  // have to be sorted and counted together.
  crossings_.clear();
  VekSurLimits strip = box;
  if (direction == 0) {
    strip.u = {value, value};
  } else {
    strip.v = {value, value};
  }
  const VekSilhStripMode mode = direction == 0 ? VekSilhStripMode::kNarrowU : VekSilhStripMode::kNarrowV;
  PlaceStripLines(surface, strip, mode);
  for (const std::vector<VekSilhLoopArc>& loop : loops) {
    loop_ = loop;
    if (ComputeStripCrossings(strip, mode, 1) != kVekOk) return false;
  }
  const int through = ThroughCount(crossings_);
  if (through == 0 || through % 2 == 1) return false;
  std::vector<VekSilhStripCrossing> sorted = crossings_;
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
    return a.low < b.low || (a.low == b.low && a.number < b.number);
  });
  bool inside = false;
  double furthest = direction == 0 ? box.v.low : box.u.low;
  bool found = false;
  for (const VekSilhStripCrossing& crossing : sorted) {
    if (inside && crossing.low > furthest) {
      const double middle = 0.5 * (furthest + crossing.low);
      const VekSurParam candidate = direction == 0 ? VekSurParam{value, middle} : VekSurParam{middle, value};
      const double along = Derivatives(surface, candidate, 1 - direction).u;
      // Half the gap, as a length on the surface, is the clearance of its middle along the line. A
      // gap from 2.2 to 5 has its middle at 3.6, and with a derivative of length 2 a clearance of
      // 2.8, which must exceed both `step` and the best so far.
      const double length = 0.5 * (crossing.low - furthest) * along;
      if (length > step && length > best_length) {
        best = candidate;
        best_length = length;
        found = true;
      }
    }
    // A crossing that turns back still moves `furthest`, so it splits a gap without switching
    // between inside and outside.
    furthest = std::max(furthest, crossing.high);
    if (crossing.kind == VekSilhCrossingKind::kThrough) inside = !inside;
  }
  return found;
}

// Returns `kVekFalse`, with `point` untouched, when no line gives enough clearance. `step` must be
// positive, since a march ends without a find only by leaving the range.
VekStatus VekTopLoopUtilOper::SearchInnerPoint(const VekSurface& surface, const VekSurLimits& box,
                                               const std::vector<std::vector<VekSilhLoopArc>>& loops, double step,
                                               VekSurParam& point) {
  if (!box.u.IsValid() || !box.v.IsValid()) return kVekFail;
  // `ScanLine` overwrites `loop_`, so the caller's loop is kept and put back on both ways out.
  const std::vector<VekSilhLoopArc> kept = loop_;
  for (int direction = 0; direction < 2; ++direction) {
    const VekCrvLimits range = direction == 0 ? box.u : box.v;
    double middle = range.Middle();
    March first_march = March::kUpFromMiddle;
    // Shifts the start so that the first stride does not land on the middle itself. For a range 0
    // to 10, step 1 and unit derivatives, the start is 4: the upward march tries 6 and 8, the
    // downward one 2. In a range too short for this, the shift is halved or only the march from
    // the low end is run.
    if (middle < range.low + 2 * step) {
      if (middle < range.low + step) {
        first_march = March::kUpFromLow;
      } else {
        middle -= step / 2;
      }
    } else {
      middle -= step;
    }
    VekSurParam best;
    double best_length = 0;
    // Counts through the enumerators, so their values must stay consecutive and in the order of
    // the marches.
    for (int rank = static_cast<int>(first_march); rank <= static_cast<int>(March::kUpFromLow); ++rank) {
      const auto march = static_cast<March>(rank);
      double value = march == March::kUpFromLow ? range.low : middle;
      const double sense = march == March::kDownFromMiddle ? -1 : 1;
      bool found = false;
      for (;;) {
        const VekSurParam low_end = direction == 0 ? VekSurParam{value, box.v.low} : VekSurParam{box.u.low, value};
        const VekSurParam high_end = direction == 0 ? VekSurParam{value, box.v.high} : VekSurParam{box.u.high, value};
        // The stride is about two steps measured on the surface, using the smaller derivative of
        // the line's two ends. With step 0.5 and lengths 2 and 4 the parameter moves by 0.5.
        const double norm =
            std::min(Derivatives(surface, low_end, direction).u, Derivatives(surface, high_end, direction).u);
        value += sense * (norm > Null() ? 2 * step / norm : 2 * step);
        if (!range.Contains(value)) break;
        if (ScanLine(direction, value, step, loops, surface, box, best, best_length)) found = true;
        // The first line with a candidate ends the search, so the point is the best of that line,
        // not of the whole region.
        if (found) break;
      }
      if (found) {
        point = best;
        loop_ = kept;
        return kVekOk;
      }
    }
  }
  loop_ = kept;
  return kVekFalse;
}

// With `first_loop_only` the other loops are not scanned, so the point may fall within one of
// them.
VekStatus VekTopLoopUtilOper::FindInnerPoint(const VekFace& face, bool first_loop_only, double step,
                                             VekSurParam& point) {
  if (!face.GetSurface()) return kVekFail;
  std::vector<std::vector<VekSilhLoopArc>> loops;
  for (const VekLoop* loop : face.GetLoops()) {
    if (BuildFaceLoop(face, *loop) != kVekOk) return kVekFail;
    loops.push_back(loop_);
    if (first_loop_only) break;
  }
  return SearchInnerPoint(*face.GetSurface(), face.Get2DBoundingBox(), loops, step, point);
}

// Wires of one loop must stand next to each other in the list, as a loop is read as a run of equal
// numbers. Hanging wires, with negative numbers, are skipped. The outer loop alone gives the box
// to search, and without one the call fails.
VekStatus VekTopLoopUtilOper::FindInnerPoint(const VekSurface& support, const VekSilhWireLoops& loops, double step,
                                             VekSurParam& point) {
  std::vector<std::vector<VekSilhLoopArc>> arcs;
  std::optional<VekSurLimits> box;
  for (std::size_t i = 0; i < loops.wires.size();) {
    const int number = loops.loop_numbers[i];
    std::size_t j = i;
    while (j < loops.wires.size() && loops.loop_numbers[j] == number) ++j;
    if (number >= 0) {
      const std::vector<VekWire*> wires(loops.wires.begin() + i, loops.wires.begin() + j);
      const std::vector<int> orientations(loops.orientations.begin() + i, loops.orientations.begin() + j);
      int direction = 1;
      if (BuildPCurveLoop(wires, orientations, support, direction) != kVekOk) return kVekFail;
      arcs.push_back(loop_);
      if (number == kOuterLoopNumber) {
        for (const VekSilhLoopArc& arc : loop_)
          box = box ? VekSurLimits{box->u.Union(arc.box.u), box->v.Union(arc.box.v)} : arc.box;
      }
    }
    i = j;
  }
  if (!box) return kVekFail;
  return SearchInnerPoint(support, *box, arcs, step, point);
}

// The face is created before the lists are checked, so after a failure `face` still points to it,
// with the loops added until then. A hanging wire is a failure here, not skipped.
VekStatus VekTopLoopUtilOper::MakeFace(VekSurface& support, int sign, const VekSilhWireLoops& loops, VekFace*& face) {
  face = VekFace::Create(support, sign > 0 ? 1 : -1);
  if (loops.wires.size() != loops.orientations.size() || loops.wires.size() != loops.loop_numbers.size())
    return kVekFail;
  for (std::size_t i = 0; i < loops.wires.size();) {
    const int number = loops.loop_numbers[i];
    if (number < 0) return kVekFail;
    std::size_t j = i;
    while (j < loops.wires.size() && loops.loop_numbers[j] == number) ++j;
    const std::vector<VekWire*> wires(loops.wires.begin() + i, loops.wires.begin() + j);
    const std::vector<int> orientations(loops.orientations.begin() + i, loops.orientations.begin() + j);
    int direction = 1;
    // Run for its checks and for `direction`; the arcs it leaves in `loop_` are not used for the
    // face.
    if (BuildPCurveLoop(wires, orientations, support, direction) != kVekOk) return kVekFail;
    std::vector<std::size_t> order(wires.size());
    std::iota(order.begin(), order.end(), 0);
    if (direction < 0) std::reverse(order.begin(), order.end());
    std::vector<VekOrientedEdge> edges;
    for (const std::size_t k : order) {
      // Repeats the order and the signs of `BuildPCurveLoop`, so that the edges handed to the face
      // follow one another around the loop.
      std::vector<VekOrientedEdge> wire_edges(wires[k]->GetOrientedEdges().begin(), wires[k]->GetOrientedEdges().end());
      if (orientations[k] < 0) std::reverse(wire_edges.begin(), wire_edges.end());
      for (const VekOrientedEdge& oriented : wire_edges)
        edges.push_back({oriented.cell, static_cast<VekOrientation>(orientations[k] * oriented.orientation)});
    }
    face->AddLoop(edges);
    i = j;
  }
  return kVekOk;
}

}  // namespace korvex::silhouette
