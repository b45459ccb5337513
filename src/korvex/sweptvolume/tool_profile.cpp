/*
 * Converts tool profiles between three forms: corner points with radii, a wire body, and the line
 * and arc sections of an axisymmetric definition, and builds bodies from the last. Sections are
 * two-dimensional, with x along the axis of rotation and y away from it. The conversions to a
 * definition gather a chain of sections and wrap it in DefinitionOf. The way back to points and
 * the building of bodies both go through a profile loop of vertices and rounds. Bad input ends in
 * Refuse, which throws; the function that builds the turned body answers a failure with null.
 */
#include <korvex/sweptvolume/tool_profile.h>
#include <vek/base/error.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces.h>
#include <vek/modeling/builders/curve_spans.h>
#include <vek/modeling/builders/top_revol.h>
#include <vek/modeling/builders/top_skin.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/topology.h>

#include <cmath>

#include "sweptvolume/profile_loop.h"

namespace {

using korvex::sweptvolume::NoxVswpCreateProfileLoop;
using korvex::sweptvolume::NoxVswpProfileLoop;
using korvex::sweptvolume::NoxVswpProfileVertex;
using Section = VswpRotSurfDef::RotSectionDef;

// Does not return, so the code after a check may rely on the checked condition.
[[noreturn]] void Refuse(const char* key, const std::string& message) { VekThrow<VekError>(key, "VekKorvex", message); }

// Positive when b points to the left of a, negative when it points to the right: (1, 0) and (0, 1)
// give 1.
double Cross(const VekMathVector2D& a, const VekMathVector2D& b) { return a.x * b.y - a.y * b.x; }

// Compares the sine of the angle, so lengths do not matter and opposite directions count as
// parallel too.
bool AreParallel(const VekMathVector2D& a, const VekMathVector2D& b) {
  return std::abs(Cross(a.Normalized(), b.Normalized())) <= VekMathEpsilon * 1e3;
}

bool AreOrthogonal(const VekMathVector2D& a, const VekMathVector2D& b) {
  return std::abs(a.Normalized().Dot(b.Normalized())) <= VekMathEpsilon * 1e3;
}

Section Segment(const VekMathPoint2D& from, const VekMathPoint2D& to) {
  Section section;
  section.start = from;
  section.end = to;
  return section;
}

// Sense 1 means clockwise from start to end. Radius and center are stored as given, with no test
// that both ends lie on the circle.
Section Arc(const VekMathPoint2D& from, const VekMathPoint2D& to, double radius, const VekMathPoint2D& center,
            bool clockwise) {
  Section section = Segment(from, to);
  section.kind = 1;
  section.sense = clockwise ? 1 : 0;
  section.radius = radius;
  section.center = center;
  return section;
}

// The axis frame is fixed: the origin, the axis along X and the profile direction along Y. A
// caller that wants the tool elsewhere has to place it afterwards.
std::unique_ptr<VswpAxisymBodyDef> DefinitionOf(std::vector<Section> sections, double t) {
  const VswpAxisOfRotation axis(t, VekMathPoint(0, 0, 0), VekMathDirection(1, 0, 0), VekMathDirection(0, 1, 0));
  return std::make_unique<VswpAxisymBodyDef>("Name", "Type",
                                             std::make_unique<VswpRotSurfDef>(std::move(sections), axis));
}

void RequireFinite(const std::vector<VekMathPoint2D>& points, const std::vector<double>& radii) {
  for (const VekMathPoint2D& point : points) {
    if (!point.IsFinite()) Refuse("VekKVXVolSwpIncorrectPoints_ERR_1100", "A profile point is not finite.");
  }
  // An infinite radius is a radius like another: its tangent length exceeds every side.
  for (double radius : radii) {
    // The comparison is negated because NaN fails every comparison and is refused this way too.
    if (!(radius >= 0)) Refuse("VekKVXVolSwpSmallRadii_ERR_1400", "A corner radius is negative or not a number.");
  }
}

}  // namespace

// Finds the arc of radius r that touches both sides of corner a, on the way from s to b. For s (0,
// 0), a (10, 0), b (10, 10) and r 2 the angle is 90 degrees, so d is 2, the arc runs from (8, 0)
// to (10, 2) round (8, 2), and it is counterclockwise.
std::optional<VswpRoundedCorner> RoundProfileCorner(const VekMathPoint2D& s, const VekMathPoint2D& a,
                                                    const VekMathPoint2D& b, double r, double t) {
  // Repeated points leave a side without a direction, and a negative radius rounds nothing.
  if (s.DistanceTo(a) <= t || b.DistanceTo(a) <= t) {
    Refuse("VekKVXVolSwpIncorrectPoints_ERR_1100", "Two consecutive profile points coincide.");
  }
  if (!(r >= 0)) Refuse("VekKVXVolSwpSmallRadii_ERR_1400", "A corner radius is negative or not a number.");
  const VekMathVector2D u = (s - a).Normalized();
  const VekMathVector2D w = (b - a).Normalized();
  // Covers a path that goes straight on and one that folds back. The first would leave u + w
  // without a direction, the second would divide by the tangent of zero.
  if (AreParallel(u, w)) return std::nullopt;
  const double theta = std::abs(u.GetAngleTo(w));
  const double d = r / std::tan(theta / 2);
  // The tangent points may use up a whole side, with t as the margin, but may not pass its far
  // end.
  if (d > s.DistanceTo(a) + t || d > b.DistanceTo(a) + t) {
    Refuse("VekKVXVolSwpLargeRadius_ERR_1800", "A corner radius does not fit on the sides of its corner.");
  }
  // The center lies on the bisector, at the hypotenuse of the right triangle with legs r and d.
  // Since u points back towards s, a positive cross product means that the path turns right, hence
  // clockwise.
  const VekMathVector2D bisector = (u + w).Normalized();
  return VswpRoundedCorner{VekMathPoint2D(a.AsVector() + d * u), VekMathPoint2D(a.AsVector() + d * w),
                           VekMathPoint2D(a.AsVector() + std::sqrt(r * r + d * d) * bisector), Cross(u, w) > 0};
}

std::unique_ptr<VswpAxisymBodyDef> VolumetricSweepConvertProfileData(const std::vector<VekMathPoint2D>& points,
                                                                     std::vector<double>& radii, double t,
                                                                     const VekTolerance& tolerance) {
  const int n = static_cast<int>(points.size());
  if (n < 4) Refuse("VekKVXVolSwpIncorrectPoints_ERR_1100", "A tool profile needs at least four points.");
  RequireFinite(points, radii);
  const VekMathVector2D chord = points.back() - points.front();
  // The chord from the first point to the last stands for the axis. Points (0, 0), (0, 5), (20,
  // 5), (20, 0) pass: the chord is (20, 0) and the end sides are (0, 5) and (0, -5).
  if (!AreOrthogonal(points[1] - points[0], chord) || !AreOrthogonal(points[n - 1] - points[n - 2], chord)) {
    Refuse("VekKVXVolSwpProfileEndPerp_ERR_1200",
           "The first and last sides of a tool profile must be square to its axis.");
  }
  if (std::ssize(radii) != n - 2 && radii.size() != 1) {
    Refuse("VekKVXVolSwpIncorrectRadii_ERR_1300", "A tool profile needs one radius, or one for each inner point.");
  }
  if (radii.size() == 1) radii.assign(n - 2, radii.front());
  (void)tolerance;
  std::vector<Section> chain;
  VekMathPoint2D start = points.front();
  for (int i = 0; i + 2 < n; ++i) {
    const VekMathPoint2D& corner = points[i + 1];
    // The side is measured from where the previous round ended, not from the previous point, so
    // two rounds cannot overlap on one side. If a side of 10 has lost 4 to the first round, 6 are
    // left for the second.
    const std::optional<VswpRoundedCorner> round = RoundProfileCorner(start, corner, points[i + 2], radii[i], t);
    // A straight corner takes no arc and its radius goes unused; the point still splits the side
    // into two segments.
    if (!round) {
      if (start.SquareDistanceTo(corner) > t * t) chain.push_back(Segment(start, corner));
      start = corner;
      continue;
    }
    // A radius of zero at a bent corner ends here, because both tangent points then fall on the
    // corner itself.
    if (round->first.SquareDistanceTo(round->second) < t * t) {
      Refuse("VekKVXVolSwpSmallRadii_ERR_1400", "A corner of a tool profile has a radius too small to round it.");
    }
    // No segment is added when the round starts where the last section ended, which would give a
    // side without length.
    if (start.SquareDistanceTo(round->first) > t * t) chain.push_back(Segment(start, round->first));
    chain.push_back(Arc(round->first, round->second, radii[i], round->center, round->clockwise));
    start = round->second;
  }
  // The last round may end on the last point, as with a final side of 5 and a radius of 5 at a
  // right angle; then nothing is left to add.
  if (start.SquareDistanceTo(points.back()) > t * t) chain.push_back(Segment(start, points.back()));
  return DefinitionOf(std::move(chain), t);
}

// Joins the points as they stand, with sharp corners and without the checks of the rounding
// overload. Fewer than two points give a definition with no sections.
std::unique_ptr<VswpAxisymBodyDef> VolumetricSweepConvertProfileData(const std::vector<VekMathPoint2D>& points,
                                                                     double t, const VekTolerance& tolerance) {
  (void)tolerance;
  std::vector<Section> chain;
  for (std::size_t i = 1; i < points.size(); ++i) chain.push_back(Segment(points[i - 1], points[i]));
  return DefinitionOf(std::move(chain), t);
}

// Recovers corner points and radii from a definition. It walks the loop three times: to find the
// starting vertex, to read the radii, and to turn rounds back into corners while collecting the
// points.
VswpProfileData VolumetricSweepConvertProfileData(const VswpAxisymBodyDef& definition, double t,
                                                  const VekTolerance& tolerance) {
  if (!definition.surface)
    VekThrowInput(VekKorvexInputError::kNullInput, {"VolumetricSweepConvertProfileData", "VswpRotSurfDef"});
  std::unique_ptr<NoxVswpProfileLoop> loop = NoxVswpCreateProfileLoop(*definition.surface, true, tolerance, t);
  if (!loop) Refuse("VekKVXVolSwpIncorrectPoints_ERR_1100", "The tool definition has no profile.");
  VswpProfileData data;
  data.axis_origin = definition.surface->GetAxis().GetOrigin();
  data.axis_direction = definition.surface->GetAxis().GetAxisDirection();
  // From the lowest vertex on the axis, once round.
  NoxVswpProfileLoop::Node first = loop->Head();
  bool found = false;
  NoxVswpProfileLoop::Node node = loop->Head();
  for (int k = 0; k < loop->Size(); ++k, node = loop->Next(node)) {
    // The point of a round is its center, not a place on the profile, so rounds cannot be the
    // start.
    if (node->IsRound() || !loop->OnAxis(node->point)) continue;
    // The head need not lie on the axis, so the first vertex found there replaces it whatever its
    // x. With no vertex on the axis the walk starts at the head.
    if (!found || node->Start().x < first->Start().x) first = node;
    found = true;
  }
  node = first;
  // Radii are read before the next walk removes the rounds that hold them.
  for (int k = 0; k < loop->Size(); ++k, node = loop->Next(node)) {
    if (node->IsRound()) {
      data.radii.push_back(node->radius);
    } else if (!loop->OnAxis(node->point)) {
      // A sharp corner off the axis gets radius 0 and a vertex on the axis gets none. Two vertices
      // on the axis and two corners thus give four points and two radii.
      data.radii.push_back(0);
    }
  }
  // Size steps lead once round the loop, so node is back at first and needs no reset.
  for (int k = 0; k < loop->Size(); ++k, node = loop->Next(node)) {
    if (node->IsRound()) loop->RemoveRound(node, false);
    data.points.push_back(node->point);
  }
  return data;
}

// Reads the edges of the wire as sections in the coordinates of the reference plane, whose first
// direction is the axis. The chain is then turned so that the material lies on the right, and
// rotated to a fixed starting section.
std::unique_ptr<VswpAxisymBodyDef> VolumetricSweepConvertProfileData(const VekBody& body, const VekMathPlane& reference,
                                                                     const VekMathPlane& target, double t,
                                                                     const VekTolerance& tolerance) {
  (void)target;
  const std::vector<VekWire*> wires = body.GetWires();
  if (body.GetDomains().size() != 1 || wires.size() != 1) {
    Refuse("VekKVXVolSwpUnsupportedBody", "A tool body must be one wire.");
  }
  const double looser = tolerance.SmallAngle();
  const VekMathVector2D axis(1, 0);
  const auto to_2d = [&](const VekMathPoint& point) { return reference.GetCoordinates(point); };
  // The origin needs its own test, since its vector has no direction to compare. Elsewhere the
  // test is one of angle, so the height allowed above the axis grows with the distance from the
  // origin.
  const auto on_axis = [&](const VekMathPoint2D& point) {
    return point.AsVector().Norm() <= looser || AreParallel(point.AsVector(), axis);
  };
  std::vector<Section> chain;
  for (const VekOrientedEdge& oriented : wires.front()->GetOrientedEdges()) {
    const VekEdge& edge = *oriented.cell;
    if (!edge.GetCurve()) Refuse("VekKVXVolSwpUnsupportedBody", "A tool body edge has no curve.");
    const VekCurve& reference_curve = edge.GetCurve()->GetRefCurve();
    const std::optional<VekLineForm> line = edge.GetCurve()->AsLine();
    const std::optional<VekEllipseForm> circle = edge.GetCurve()->AsCircle();
    if (line || circle) {
      const auto* on_surface = reference_curve.As<VekPCurve>();
      if (on_surface && !on_surface->GetSurface().As<VekPlane>()) {
        Refuse("VekKVXVolSwpNonPlanar_ERR_1500", "A tool body edge lies on a surface that is not a plane.");
      }
    } else {
      Refuse("VekKVXVolSwpNonStrCircular_ERR_1600", "A tool body edge is neither a line nor a circle.");
    }
    // The orientation of the edge in the wire decides which end comes first, so the sections
    // follow the wire and not the curves.
    const VekMathPoint s3 = edge.GetStartPoint(oriented.orientation);
    const VekMathPoint e3 = edge.GetEndPoint(oriented.orientation);
    for (const VekMathPoint& end : {s3, e3}) {
      if (std::abs(reference.SignedDistanceTo(end)) > tolerance.Resolution()) {
        Refuse("VekKVXVolSwpNonCoPlanar_ERR_1700", "A tool body edge leaves the reference plane.");
      }
    }
    const VekMathPoint2D s = to_2d(s3), e = to_2d(e3);
    const bool s_on = on_axis(s), e_on = on_axis(e);
    if (circle) {
      const VekMathPoint2D center = to_2d(circle->center);
      const VekMathPoint2D middle = to_2d(edge.GetPoint(edge.GetLimits().Middle()));
      // The path through the middle of the arc bends right on a clockwise arc. From (-1, 0) over
      // (0, 1) to (1, 0) the cross product is -2, so the arc is clockwise.
      const bool clockwise = Cross(middle - s, e - middle) < 0;
      // With just one end on the axis, the radius to that end must run along the axis; otherwise
      // the turned surface would have a point there.
      if (s_on != e_on && !AreParallel((s_on ? s : e) - center, axis)) {
        Refuse("VekKVXVolSwpSegNotPerp_ERR_1900", "An arc of a tool body does not meet the axis square.");
      }
      chain.push_back(Arc(s, e, circle->GetRadius(), center, clockwise));
      continue;
    }
    Section segment = Segment(s, e);
    const bool lies_on_axis = s_on && e_on;
    // Two straight edges in a row must be parallel unless one lies on the axis. An arc in between
    // makes the test unnecessary.
    if (!chain.empty() && !chain.back().IsArc() && chain.back().active && !lies_on_axis &&
        !AreParallel(chain.back().end - chain.back().start, e - s)) {
      Refuse("VekKVXVolSwpUnsupportedBody", "A tool body has a sharp corner between two straight edges.");
    }
    // An edge along the axis stays in the chain to keep it connected, but is marked inactive.
    if (lies_on_axis) segment.active = 0;
    if (s_on != e_on && !AreOrthogonal(e - s, axis)) {
      Refuse("VekKVXVolSwpSegNotPerp_ERR_1900", "A straight edge of a tool body does not meet the axis square.");
    }
    chain.push_back(segment);
  }
  // The material lies on the right: a profile that turns left overall runs the other way.
  double turning = 0;
  // Adds up the signed turns between chords, with arcs counted by their chords too. Sides going
  // up, right and down turn by -90 twice, and the sum of -180 leaves the chain as it is.
  for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
    turning += (chain[i].end - chain[i].start).GetAngleTo(chain[i + 1].end - chain[i + 1].start);
  }
  if (!chain.empty() && chain.back().end.DistanceTo(chain.front().start) <= t) {
    turning += (chain.back().end - chain.back().start).GetAngleTo(chain.front().end - chain.front().start);
  }
  if (turning > 0) {
    // Running the chain backwards takes all of these changes together: the order of the sections,
    // the ends of each one, and the sense of each arc, since a clockwise arc is counterclockwise
    // when run from its end.
    std::ranges::reverse(chain);
    for (Section& section : chain) {
      std::swap(section.start, section.end);
      if (section.IsArc()) section.sense = section.sense ? 0 : 1;
      std::swap(section.reserved[0], section.reserved[1]);
    }
  }
  // Start at the lowest section.
  std::size_t lowest = 0;
  for (std::size_t i = 1; i < chain.size(); ++i) {
    const VekMathPoint2D& candidate = chain[lowest].start;
    const VekMathPoint2D& here = chain[i].start;
    // Lowest means the smallest x, and the smaller y where x agrees within the tolerance. Of the
    // starts (0, 5), (0, 0) and (20, 0) the second wins.
    if (here.x < candidate.x - looser || (std::abs(here.x - candidate.x) <= looser && here.y < candidate.y - looser)) {
      lowest = i;
    }
  }
  // Rotating keeps the cyclic order, so neighbours stay neighbours.
  std::rotate(chain.begin(), chain.begin() + static_cast<long>(lowest), chain.end());
  return DefinitionOf(std::move(chain), t);
}

// Builds the flat profile as a wire or a skin. The value a serves the loop and the comparison of
// arc angles, while b is the length up to which a side is left out.
VekBody* VolumetricSweepCreateAxiSymProfile(VekGeoFactory& factory, const VekTopData& top_data,
                                            const VswpRotSurfDef& definition, bool region_of_interest, double a,
                                            double b, bool wire) {
  std::unique_ptr<NoxVswpProfileLoop> loop =
      NoxVswpCreateProfileLoop(definition, region_of_interest, factory.GetTolerance(), a);
  if (!loop) Refuse("VekKVXVolSwpIncorrectPoints_ERR_1100", "The tool definition has no profile.");
  const VswpAxisOfRotation& axis = definition.GetAxis();
  VekFactoryScope scope(factory);
  VekPlane& plane = *factory.CreatePlane(
      VekMathPlane::FromOrthonormal(axis.GetOrigin(), axis.GetAxisDirection(), axis.GetProfileDirection()));
  // From the last node to the first: the boundary runs the loop backwards.
  std::vector<VekPCurveSpan> spans;
  std::vector<const NoxVswpProfileVertex*> nodes;
  for (const NoxVswpProfileVertex& node : loop->GetNodes()) nodes.push_back(&node);
  // With four nodes the sides come out as 3 to 0, 2 to 3, 1 to 2 and 0 to 1; the modulo supplies
  // the closing side. Each node adds the side after it and then its own arc, which is the backward
  // order.
  for (int i = static_cast<int>(nodes.size()) - 1; i >= 0; --i) {
    const NoxVswpProfileVertex& node = *nodes[i];
    const NoxVswpProfileVertex& next = *nodes[(i + 1) % nodes.size()];
    if (node.End().DistanceTo(next.Start()) > b) {
      VekPCurve& line = *factory.CreatePLine(plane, {node.End().x, node.End().y}, {next.Start().x, next.Start().y});
      spans.push_back(VekSpanOf<VekPCurve>(line, -1));
    }
    if (!node.IsRound()) continue;
    const double from = std::atan2(node.start.y - node.point.y, node.start.x - node.point.x);
    const double to = std::atan2(node.end.y - node.point.y, node.end.x - node.point.x);
    double low = node.clockwise ? to : from;
    const double high = node.clockwise ? from : to;
    // The angles come from atan2 and may lie on both sides of the jump at 180 degrees. A
    // counterclockwise arc from 170 to -170 becomes -190 to -170, a span of 20. An excess of a or
    // less counts as rounding noise, and the next line closes it to an empty span instead of a
    // full turn.
    if (low > high + a) low -= 2 * VekPI;
    if (low > high) low = high;
    VekPCurve& arc = *factory.CreatePCircle(plane, {node.point.x, node.point.y}, node.radius, low, high);
    // The circle runs counterclockwise as its angle grows. A clockwise arc walked backwards does
    // the same and keeps orientation 1; a counterclockwise one is reversed.
    spans.push_back(VekSpanOf<VekPCurve>(arc, node.clockwise ? 1 : -1));
  }
  if (spans.empty()) Refuse("VekKVXVolSwpIncorrectPoints_ERR_1100", "The tool profile has no sides.");
  VekBody* result = nullptr;
  if (wire) {
    std::vector<VekCurveSpan> curves;
    curves.reserve(spans.size());
    for (const VekPCurveSpan& span : spans) curves.push_back({span.curve, span.start, span.end, span.orientation});
    result = &VekCreateTopWire(factory, top_data, std::move(curves))->RunForResult();
  } else {
    result = &VekCreateTopSkin(factory, top_data, plane, std::move(spans))->RunForResult();
  }
  return scope.Keep(result);
}

// Uses one tolerance for both purposes and builds the skin.
VekBody* VolumetricSweepCreateAxiSymProfile(VekGeoFactory& factory, const VekTopData& top_data,
                                            const VswpRotSurfDef& definition, bool region_of_interest,
                                            double tolerance) {
  return VolumetricSweepCreateAxiSymProfile(factory, top_data, definition, region_of_interest, tolerance, tolerance,
                                            false);
}

// Returns null when any step throws, so callers must test the result. The caller's journal is
// written only after the body exists.
VekBody* VolumetricSweepCreateAxiSym(VekGeoFactory& factory, const VekTopData& top_data,
                                     const VswpRotSurfDef& definition, bool region_of_interest, double a, double b,
                                     bool profile_only) {
  VekBody* body = nullptr;
  const VekRef<VekError> failed = VekCatch([&] {
    VekFactoryScope scope(factory);
    // The inner steps must not report to the caller's journal: the profile is only an intermediate
    // body and is removed again.
    const VekTopData quiet = top_data.WithoutJournal();
    VekBody* profile =
        VolumetricSweepCreateAxiSymProfile(factory, quiet, definition, region_of_interest, a, b, profile_only);
    if (profile_only) {
      body = scope.Keep(profile);
      return;
    }
    const VswpAxisOfRotation& axis = definition.GetAxis();
    const VekMathAxis frame(axis.GetOrigin(), axis.GetProfileDirection(), axis.GetNormalDirection(),
                            axis.GetAxisDirection());
    VekBody& turned = VekCreateTopRevol(factory, quiet, *profile, frame, 0, 360)->RunForResult();
    // The profile is the input of the revolution, so it can go only after that has run.
    factory.Remove(profile);
    body = scope.Keep(&turned);
  });
  if (failed || !body) return nullptr;
  if (VekNoxJournalList* journal = top_data.GetJournal()) {
    // Entries are numbered from 1 in the order in which the body lists its edges or faces, so the
    // numbers depend on that order.
    VekNoxJournalList created;
    int number = 0;
    if (profile_only) {
      for (VekEdge* edge : body->GetEdges()) created.ReportCreation({}, edge, VekNoxJournalInfo(++number));
    } else {
      for (VekFace* face : body->GetFaces()) created.ReportCreation({}, face, VekNoxJournalInfo(++number));
    }
    journal->InsertJournal(created);
  }
  return body;
}

VekBody* VolumetricSweepCreateAxiSym(VekGeoFactory& factory, const VekTopData& top_data,
                                     const VswpRotSurfDef& definition, bool region_of_interest, double tolerance) {
  return VolumetricSweepCreateAxiSym(factory, top_data, definition, region_of_interest, tolerance, tolerance, false);
}
