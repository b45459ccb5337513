/*
 * Measures how deep sampled points of a sweep's result come into the moving tool and throws at the
 * first one that lies too deep. CheckSweptVolumeResult picks the points and hands each to
 * SweptToolDistance::Deepest, which searches the motion's time for the least signed distance. For
 * every time tried, the point is carried back into the tool's own space and reduced to axial and
 * radial coordinates, so that ProfileRegionDistance only has to solve a plane problem.
 * ToolBodyProfile supplies such a profile from a wire body and has to run before the distance
 * object is built on it.
 */
#include "sweptvolume/result_check.h"

#include <vek/base/error.h>
#include <vek/geometry/curves.h>
#include <vek/topology/body.h>
#include <vek/topology/edge.h>
#include <vek/topology/face.h>
#include <vek/topology/tools/face_classifier.h>
#include <vek/topology/topology.h>
#include <vek/topology/vertex.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <sstream>

namespace korvex::sweptvolume {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
/// Times sampled on each motion piece before the least distance is refined.
constexpr int kTimeSamples = 24;
// Each step keeps about 0.618 of the bracket, so 20 steps leave some 0.00007 of it; the bracket
// spans at most two sample steps, a twelfth of a piece.
constexpr int kGoldenSteps = 20;

// Positive when b turns counterclockwise from a, negative when clockwise, 0 when they are
// parallel.
double Cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

// std::fmod keeps the sign of its argument, so a negative remainder needs one more turn: -90
// degrees becomes 270.
double Wrap(double angle) {
  angle = std::fmod(angle, kTwoPi);
  return angle < 0 ? angle + kTwoPi : angle;
}

double SegmentDistance(const VekMathPoint2D& a, const VekMathPoint2D& b, const VekMathPoint2D& q) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double square = dx * dx + dy * dy;
  // The foot of the perpendicular from q, as a fraction of the segment. Clamping makes the nearer
  // end count when the foot lies beyond it, and a segment of no length is measured from a.
  double s = square > 0 ? ((q.x - a.x) * dx + (q.y - a.y) * dy) / square : 0;
  s = std::clamp(s, 0.0, 1.0);
  return std::hypot(q.x - a.x - s * dx, q.y - a.y - s * dy);
}

/// An arc run counterclockwise from angle `low` through `sweep`, whatever its own sense.
struct ArcSpan {
  double low;
  double sweep;
  // Measures from `low`, so a span across the jump of atan2 at 180 degrees works: from 135 through
  // 90 degrees, the angle -170 is 55 past `low` and is contained.
  bool Contains(double angle) const { return Wrap(angle - low) <= sweep; }
};

ArcSpan SpanOf(const VswpRotSurfDef::RotSectionDef& arc) {
  const VekMathPoint2D& c = arc.center;
  const double start = std::atan2(arc.start.y - c.y, arc.start.x - c.x);
  const double end = std::atan2(arc.end.y - c.y, arc.end.x - c.x);
  // A set `sense` means clockwise from start to end, so the counterclockwise run begins at the
  // end. From 90 to 0 degrees, sense 1 gives low 0 and sweep 90, while sense 0 gives low 90 and
  // sweep 270.
  const double low = arc.sense ? end : start;
  const double high = arc.sense ? start : end;
  return {low, Wrap(high - low)};
}

double ArcDistance(const VswpRotSurfDef::RotSectionDef& arc, const VekMathPoint2D& q) {
  const double dx = q.x - arc.center.x, dy = q.y - arc.center.y;
  const double from_center = std::hypot(dx, dy);
  // Within the arc's angles the nearest point lies on the ray from the center through q; outside
  // them it is one of the two ends. At the center no angle exists, and the whole arc is one radius
  // away.
  if (from_center > 0 && SpanOf(arc).Contains(std::atan2(dy, dx))) return std::abs(from_center - arc.radius);
  if (from_center == 0) return arc.radius;
  return std::min(std::hypot(q.x - arc.start.x, q.y - arc.start.y), std::hypot(q.x - arc.end.x, q.y - arc.end.y));
}

/// Whether q lies between an arc and its chord.
bool InBulge(const VswpRotSurfDef::RotSectionDef& arc, const VekMathPoint2D& q) {
  const VekMathPoint2D& c = arc.center;
  if (std::hypot(q.x - c.x, q.y - c.y) >= arc.radius) return false;
  const ArcSpan span = SpanOf(arc);
  // The arc's middle point shows on which side of the chord the bulge lies, which also holds for
  // arcs of more than a half circle. A point on the chord itself gives 0 and is not in the bulge.
  const double middle = span.low + span.sweep / 2;
  const double mx = c.x + arc.radius * std::cos(middle), my = c.y + arc.radius * std::sin(middle);
  const double ex = arc.end.x - arc.start.x, ey = arc.end.y - arc.start.y;
  const double side_q = Cross(ex, ey, q.x - arc.start.x, q.y - arc.start.y);
  const double side_m = Cross(ex, ey, mx - arc.start.x, my - arc.start.y);
  return side_q * side_m > 0;
}

/// Whether a horizontal ray from q to +x crosses the side from a to b (half-open in y).
bool Crosses(const VekMathPoint2D& a, const VekMathPoint2D& b, const VekMathPoint2D& q) {
  // An end level with q counts as below it, so a ray through the vertex of two rising sides is
  // counted once, not twice. Horizontal sides leave here too, which keeps the division below from
  // dividing by zero.
  if ((a.y > q.y) == (b.y > q.y)) return false;
  return q.x < a.x + (q.y - a.y) * (b.x - a.x) / (b.y - a.y);
}

VekMathTransformation Inverse(const VekMathTransformation& placement) {
  const std::optional<VekMathTransformation> inverse = placement.ComputeInverse();
  if (!inverse) {
    VekThrow<VekError>("VekKVXVolSwpNoSolid_ERR_2100", "VekKorvex",
                       "the motion of the volumetric sweep has a placement without an inverse");
  }
  return *inverse;
}

std::string Describe(const VekMathPoint& point, const ToolDepth& depth) {
  std::ostringstream text;
  text.precision(6);
  text << "The swept volume has a face point (" << point.x << ", " << point.y << ", " << point.z << ") lying "
       << -depth.distance << " inside the tool at time " << depth.time << ": it is not the swept volume.";
  return text.str();
}

/// A free-form edge of a tool body as chords that leave it by less than `deviation`, found by halving.
void AddChords(const VekEdge& edge, const VekMathPlane& reference, double deviation,
               std::vector<VswpRotSurfDef::RotSectionDef>& sections) {
  // Ends the halving where the deviation cannot be met: a span at this depth is taken as a chord
  // untested.
  constexpr int kDepth = 16;
  const VekCrvLimits limits = edge.GetLimits();
  const auto at = [&](double u) { return reference.GetCoordinates(edge.GetPoint(u)); };
  const auto split = [&](const auto& self, double low, double high, const VekMathPoint2D& a, const VekMathPoint2D& b,
                         int depth) -> void {
    // Quarter points as well as the middle, so that an S-shaped span is not taken for straight.
    bool straight = depth >= kDepth;
    for (int k = 1; k < 4 && !straight; ++k) {
      const VekMathPoint2D q = at(low + (high - low) * k / 4);
      if (SegmentDistance(a, b, q) > deviation) break;
      if (k == 3) straight = true;
    }
    if (straight) {
      VswpRotSurfDef::RotSectionDef chord;
      chord.start = a;
      chord.end = b;
      sections.push_back(chord);
      return;
    }
    const double middle = (low + high) / 2;
    const VekMathPoint2D m = at(middle);
    // Both halves get the same point m, so their chords meet exactly and leave no gap through
    // which a ray could miss the outline.
    self(self, low, middle, a, m, depth + 1);
    self(self, middle, high, m, b, depth + 1);
  };
  // Start from a few spans, so that a closed or strongly bent edge is not judged by one chord.
  constexpr int kSpans = 8;
  for (int i = 0; i < kSpans; ++i) {
    const double low = limits.At(1.0 * i / kSpans), high = limits.At(1.0 * (i + 1) / kSpans);
    split(split, low, high, at(low), at(high), 0);
  }
}

}  // namespace

// Finds the size from the nearest active section and the sign by counting crossings, so the order
// of the sections does not matter. For the sides (0, 0)-(0, 2)-(10, 2)-(10, 0), the point (4, 0.5)
// crosses only the side at x = 10 and gets -1.5; on the axis, (4, 0) gets -2.
double ProfileRegionDistance(const VswpRotSurfDef& profile, const VekMathPoint2D& point) {
  const std::vector<VswpRotSurfDef::RotSectionDef>& sections = profile.GetSections();
  // Without sections the distance would stay infinite and every point would pass as outside.
  if (sections.empty()) {
    VekThrow<VekError>("VekKVXVolSwpNoSolid_ERR_2100", "VekKorvex", "the tool of the volumetric sweep has no profile");
  }
  double distance = std::numeric_limits<double>::infinity();
  bool inside = false;
  for (const VswpRotSurfDef::RotSectionDef& section : sections) {
    if (section.IsArc()) {
      if (section.active) distance = std::min(distance, ArcDistance(section, point));
      // The crossing count below sees an arc as its chord. Between chord and arc that answer is
      // the wrong way round, whether the arc bulges outwards or inwards, so it is flipped once
      // more.
      if (InBulge(section, point)) inside = !inside;
    } else if (section.active) {
      distance = std::min(distance, SegmentDistance(section.start, section.end, point));
    }
    if (Crosses(section.start, section.end, point)) inside = !inside;
  }
  // The axis closes the region; a ray along it from a point at radial >= 0 never crosses it.
  return inside ? -distance : distance;
}

std::unique_ptr<VswpRotSurfDef> ToolBodyProfile(const VekBody& tool, const VekMathPlane& reference, double tolerance) {
  std::vector<VswpRotSurfDef::RotSectionDef> sections;
  for (const VekEdge* edge : tool.GetEdges()) {
    const VekCurve* curve = edge->GetCurve();
    if (!curve) {
      VekThrow<VekError>("VekKVXVolSwpUnsupportedBody", "VekKorvex", "A tool body edge has no curve.");
    }
    VswpRotSurfDef::RotSectionDef section;
    section.start = reference.GetCoordinates(edge->GetStartPoint());
    section.end = reference.GetCoordinates(edge->GetEndPoint());
    if (const std::optional<VekEllipseForm> circle = curve->AsCircle()) {
      const VekMathPoint2D middle = reference.GetCoordinates(edge->GetPoint(edge->GetLimits().Middle()));
      section.kind = 1;
      section.radius = circle->GetRadius();
      section.center = reference.GetCoordinates(circle->center);
      // The turn from start over middle to end gives the sense that SpanOf reads. From (0, 1) over
      // (0.7, 0.7) to (1, 0) the cross product is -0.4, so the arc is clockwise and `sense` is 1.
      section.sense = Cross(middle.x - section.start.x, middle.y - section.start.y, section.end.x - middle.x,
                            section.end.y - middle.y) < 0
                          ? 1
                          : 0;
    } else if (!curve->AsLine()) {
      // The chords go straight into `sections`, so the prepared section must not be added as well.
      AddChords(*edge, reference, tolerance, sections);
      continue;
    } else if (std::abs(section.start.y) <= tolerance && std::abs(section.end.y) <= tolerance) {
      // Were it active, a point on the axis deep in the tool would measure about 0 and pass the
      // check.
      section.active = 0;  // on the axis: no boundary of the solid
    }
    sections.push_back(section);
  }
  // The sections are in coordinates of `reference`, so in that frame the axis is simply x through
  // the origin, with y as the radial direction.
  const VswpAxisOfRotation axis(tolerance, VekMathPoint(0, 0, 0), VekMathDirection(1, 0, 0), VekMathDirection(0, 1, 0));
  return std::make_unique<VswpRotSurfDef>(std::move(sections), axis);
}

// Inverts the placements at 25 times per piece, both ends included, once for all the points asked
// later. The profile and the motion are held by reference and must outlive this object.
SweptToolDistance::SweptToolDistance(const VswpRotSurfDef& profile, const VekMathTransformation& to_profile,
                                     const VekBodyMotionImpl& motion, const std::vector<VekMathInterval>& pieces)
    : profile_(profile), to_profile_(to_profile), motion_(motion), pieces_(pieces) {
  for (const VekMathInterval& piece : pieces_) {
    std::vector<Position>& positions = samples_.emplace_back();
    for (int k = 0; k <= kTimeSamples; ++k) {
      const double t = piece.low + (piece.high - piece.low) * k / kTimeSamples;
      positions.push_back({t, ToProfileAt(t)});
    }
  }
}

VekMathTransformation SweptToolDistance::ToProfileAt(double t) const {
  // The motion takes the tool's frame to space, so its inverse must act first and `to_profile_`
  // second; the factors cannot be swapped.
  return to_profile_ * Inverse(motion_.EvaluateTransformationFromOIJK(t));
}

double SweptToolDistance::At(const VekMathPoint& point, double t) const {
  const VekMathPoint placed = ToProfileAt(t) * point;
  return ProfileRegionDistance(profile_, profile_.GetAxis().ToProfile(placed));
}

ToolDepth SweptToolDistance::Deepest(const VekMathPoint& point) const {
  // The sampled times first; then a golden section search between the neighbours of each piece's best sample,
  // unless the distance's slope between the samples bounds that piece's minimum above the least one found.
  struct Coarse {
    int best = 0;
    double least = std::numeric_limits<double>::infinity();
    double bound = 0;  ///< below which the minimum between samples cannot lie
  };
  std::vector<Coarse> coarse(samples_.size());
  ToolDepth deepest{std::numeric_limits<double>::infinity(), 0};
  const VswpAxisOfRotation& axis = profile_.GetAxis();
  for (std::size_t p = 0; p < samples_.size(); ++p) {
    const std::vector<Position>& positions = samples_[p];
    Coarse& piece = coarse[p];
    double previous = 0, slope = 0;
    for (int k = 0; k < std::ssize(positions); ++k) {
      const double d = ProfileRegionDistance(profile_, axis.ToProfile(positions[k].to_profile * point));
      // The largest change between neighboring samples: distances 3, 1, 2 give a slope of 2 and,
      // from the least of 1, a bound of -1.
      if (k > 0) slope = std::max(slope, std::abs(d - previous));
      previous = d;
      if (d < piece.least) {
        piece.least = d;
        piece.best = k;
      }
    }
    // Twice the largest change between samples, for the curvature between them.
    piece.bound = piece.least - slope;
    if (piece.least < deepest.distance) deepest = {piece.least, positions[piece.best].time};
  }
  // With this ratio, one inner point of the old bracket is also an inner point of the new one, so
  // each step needs just one new distance. From 0 to 1 the inner points are 0.382 and 0.618; cut
  // to 0 to 0.618, the old 0.382 serves as the upper one.
  const double golden = (std::sqrt(5.0) - 1) / 2;
  for (std::size_t p = 0; p < samples_.size(); ++p) {
    const std::vector<Position>& positions = samples_[p];
    const Coarse& piece = coarse[p];
    // `deepest` already holds the best sample of all pieces, which is why this is a second pass. A
    // piece with bound 4 is skipped once another has reached -0.5.
    if (piece.bound >= deepest.distance) continue;
    // At a piece's first or last sample the bracket is only one step wide, so the search stays
    // within the piece.
    double a = positions[std::max(piece.best - 1, 0)].time;
    double b = positions[std::min(piece.best + 1, static_cast<int>(positions.size()) - 1)].time;
    double c = b - golden * (b - a), d = a + golden * (b - a);
    double fc = At(point, c), fd = At(point, d);
    for (int step = 0; step < kGoldenSteps; ++step) {
      if (fc < fd) {
        b = d;
        d = c;
        fd = fc;
        c = b - golden * (b - a);
        fc = At(point, c);
      } else {
        a = c;
        c = d;
        fc = fd;
        d = a + golden * (b - a);
        fd = At(point, d);
      }
    }
    // A refined point replaces the sample only when it is deeper, so the search can never make the
    // result worse.
    if (fc < deepest.distance) deepest = {fc, c};
    if (fd < deepest.distance) deepest = {fd, d};
  }
  return deepest;
}

void CheckSweptVolumeResult(const VekBody& result, const SweptToolDistance& tool, double resolution) {
  const auto probe = [&](const VekMathPoint& point) {
    const ToolDepth depth = tool.Deepest(point);
    // Points of a true result touch the tool, so distances around 0 are normal. At a resolution of
    // 0.001, -0.0005 passes and -0.002 throws.
    if (depth.distance >= -resolution) return;
    const VekRef<VekError> error =
        VekMakeRef<VekError>("VekKVXVolSwpNoSolid_ERR_2100", "VekKorvex", Describe(point, depth));
    std::ostringstream place, time;
    place.precision(9);
    time.precision(9);
    place << point.x << " " << point.y << " " << point.z;
    time << depth.time;
    error->SetParameters({place.str(), time.str()});
    error->Throw();
  };
  // At least the resolution, so that `density` has no zero to divide by.
  const double body_size = std::max(result.GetBoundingBox().Diagonal(), resolution);
  const auto density = [&](double size) {
    // From 3 for tiny items to 8 for those as large as the body; 0.4 of its size gives 5. The cap
    // matters for a winding edge longer than the body's diagonal.
    return 3 + static_cast<int>(std::lround(std::min(size / body_size, 1.0) * 5));
  };
  // Every vertex and points along every edge: a patch covered by the tool at a face's corner or along its border can
  // be too small a part of the face for any point of its grid to fall in it.
  for (const VekVertex* vertex : result.GetVertices()) probe(vertex->GetPosition());
  for (const VekEdge* edge : result.GetEdges()) {
    // 6 to 16 points, each in the middle of an equal part of the range, so the ends are not probed
    // again.
    const int count = 2 * density(edge->GetLength());
    const double low = edge->GetStartParam(), high = edge->GetEndParam();
    for (int i = 0; i < count; ++i) probe(edge->GetPoint(low + (high - low) * (i + 0.5) / count));
  }
  for (const VekFace* face : result.GetFaces()) {
    // A few points on each face, more on the large ones.
    const int n = density(face->GetBoundingBox().Diagonal());
    const VekFaceClassifier classifier(*face);
    const VekSurLimits box = face->Get2DBoundingBox();
    std::vector<VekSurParam> inside;
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        const VekSurParam uv = box.At((i + 0.5) / n, (j + 0.5) / n);
        // The box also covers parts of the surface outside the face's border or in its holes, and
        // points there do not belong to the result.
        if (classifier.Locate(uv).position == VekFacePosition::kInside) inside.push_back(uv);
      }
    }
    // A narrow face can slip between all the grid points; it still gets one probe.
    if (inside.empty()) inside.push_back(classifier.FindInnerPoint());
    for (const VekSurParam& uv : inside) probe(face->GetPoint(uv));
  }
}

}  // namespace korvex::sweptvolume
