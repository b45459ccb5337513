/*
 * Computes flat contours of bodies for nesting on a print tray. A silhouette operator casts the
 * shadow of the bodies on the plane z = 0, VisitShadowLoops turns its loops into polygons, and
 * ComputePartContour grows the outlines by half the part spacing and unites them. Growth is tried
 * first on exact curves, through a boundary wire and its parallel, and falls back to an offset of
 * the polygon. Intermediate bodies are made in the shared factory and held by WorkingBody, which
 * removes them. Two process-wide switches choose how curved edges become points.
 */
#include "printing/contours/part_contours.h"

#include "nesting/level_flags.h"

#include <korvex/nesting/polygon_set_operations.h>
#include <korvex/silhouette/top_silhouette.h>
#include <vek/base/environment.h>
#include <vek/base/error.h>
#include <vek/base/levels.h>
#include <vek/base/output.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/curves/edge_curve.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/laws/point_laws.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/line2d.h>
#include <vek/math/plane.h>
#include <vek/modeling/analysis/body_distance.h>
#include <vek/modeling/builders/curve_spans.h>
#include <vek/modeling/builders/top_boundary.h>
#include <vek/modeling/builders/top_skin.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/modeling/parallel/parallel.h>
#include <vek/modeling/tessellation/tess_body.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace {

// Shoelace sum over the closed polygon, z left out: positive when the points turn
// counter-clockwise, 0 for no points. The square (0,0), (1,0), (1,1), (0,1) sums to 2 and gives 1.
double SignedArea(const std::vector<VekMathPoint>& points) {
  double area = 0;
  for (std::size_t i = 0, n = points.size(); i < n; ++i) {
    const VekMathPoint& a = points[i];
    const VekMathPoint& b = points[(i + 1) % n];
    area += a.x * b.y - a.y * b.x;
  }
  return area / 2;
}

bool IsStraight(const VekEdge& edge) {
  const VekCurve* curve = edge.GetRefSpan().curve;
  return VekCast<VekLine>(curve) || VekCast<VekPLine>(curve);
}

VekMathPoint2D Flat(const VekMathPoint& p) { return {p.x, p.y}; }
VekMathVector2D Flat(const VekMathVector& v) { return {v.x, v.y}; }

// Where two lines of the plane cross, at the height z; nothing when they are parallel.
std::optional<VekMathPoint> Cross(const VekMathLine2D& a, const VekMathLine2D& b, double z) {
  const std::optional<VekMathLineParams> params = a.Intersect(b);
  if (!params) return std::nullopt;
  const VekMathPoint2D p = a.EvalPoint(params->on_this);
  return VekMathPoint(p.x, p.y, z);
}

// The perpendicular bisector of a segment.
VekMathLine2D Bisector(const VekMathPoint& a, const VekMathPoint& b) {
  const VekMathVector2D d = Flat(b) - Flat(a);
  return VekMathLine2D(VekMathPoint2D((a.x + b.x) / 2, (a.y + b.y) / 2), VekMathVector2D(-d.y, d.x));
}

}  // namespace

// The points of an edge in the direction `sign`, with their parameters on the edge curve.
struct VekPartContours::EdgePoints {
  const VekEdge& edge;
  VekOrientation sign;
  // Matches `params` index by index; whoever reverses one must reverse the other, or tangents and
  // curvatures are taken at the wrong points.
  std::vector<VekMathPoint> points;
  std::vector<double> params;

  VekMathVector2D Tangent(std::size_t i) const { return Flat(edge.GetTangent(params[i], sign)); }
  VekMathLine2D TangentLine(std::size_t i) const { return VekMathLine2D(Flat(points[i]), Tangent(i)); }
  // Length of d1 x d2 over the cubed speed, which does not depend on the direction travelled, so
  // `sign` plays no part. A circle of radius 5 run by its angle gives 25 / 125 = 0.2.
  double Curvature(std::size_t i) const {
    const VekCrvEvalResult e = edge.GetSpan().curve->Eval(params[i], 2);
    const double speed = e.d1.Norm();
    return speed == 0 ? 0 : e.d1.Cross(e.d2).Norm() / (speed * speed * speed);
  }
};

// Builds a polyline on the right-hand side of the curve, the outside of a counter-clockwise loop.
// Where the curve turns left its chords would cut inside, so crossings of successive tangents
// stand in for the points; where it turns right the chords already lie outside and the points are
// kept. The curve's last point is left for the next edge to give. At least one point is needed.
std::vector<VekMathPoint> VekPartContours::GetExternalContourOfCurve(const EdgePoints& curve) {
  const std::vector<VekMathPoint>& p = curve.points;
  const std::size_t n = p.size();
  std::vector<VekMathPoint> result{p.front()};
  if (n < 2) return result;
  auto turn_of = [&](std::size_t a, std::size_t c, std::size_t b) {
    return (Flat(p[c]) - Flat(p[a])).Cross(Flat(p[b]) - Flat(p[c]));
  };
  // With a single chord the end tangents decide alone. An arc of radius 1 from 0 to 45 degrees
  // gets the corner (1, 0.41); a right turn, or a corner of a quarter turn or more, gives only the
  // start point.
  if (n == 2) {
    const std::optional<VekMathPoint> x = Cross(curve.TangentLine(0), curve.TangentLine(1), p[0].z);
    if (x) {
      const VekMathVector2D in = Flat(*x) - Flat(p[0]), out = Flat(p[1]) - Flat(*x);
      if (in.Cross(out) > 0 && std::abs(in.GetAngleTo(out)) < VekPI / 2) result.push_back(*x);
    }
    return result;
  }
  // The tangent line and the bisector of the previous chord of the convex run under way, if any.
  std::optional<VekMathLine2D> tangent, bisector;
  double previous = 0;
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const std::size_t a = i - 1, c = i, b = i + 1;
    const double turn = turn_of(a, c, b);
    // Curvature falls to 0 at an inflection, so the flattest of the three points marks where the
    // change of direction lies. Ties go to the earlier point.
    auto sharpest = [&] {
      const double ka = curve.Curvature(a), kc = curve.Curvature(c), kb = curve.Curvature(b);
      // The point of least curvature among the three: 0 for a, 1 for c, 2 for b.
      if (kc < ka && kc <= kb) return 1;
      if (ka <= kc && ka <= kb) return 0;
      return 2;
    };
    // Back from a right turn to a left one: no tangent is held here, so the run starts at a later
    // triple.
    if (turn >= 0 && previous < 0) {
      if (sharpest() == 1) result.push_back(p[c]);
    } else if (turn >= 0) {
      if (!tangent) {
        tangent = curve.TangentLine(a);
        bisector = Bisector(p[a], p[c]);
      }
      const VekMathLine2D next_bisector = Bisector(p[c], p[b]);
      // The bisectors of two successive chords cross at the centre of the circle through a, c and
      // b, and the tangent at c is square to the radius there. Points in line have no centre and
      // add no corner.
      const std::optional<VekMathPoint> centre = Cross(*bisector, next_bisector, p[c].z);
      if (centre) {
        const VekMathVector2D radius = Flat(*centre) - Flat(p[c]);
        const VekMathLine2D tc(Flat(p[c]), VekMathVector2D(-radius.y, radius.x));
        if (const std::optional<VekMathPoint> x = Cross(*tangent, tc, p[c].z)) result.push_back(*x);
        tangent = tc;
        // The last triple also closes on the curve's tangent at its end. Points at 0, 45 and 90
        // degrees on a unit circle give (1, 0), (1, 0.41) and (0.41, 1), with (0, 1) left to the
        // next edge.
        if (i + 2 == n) {
          if (const std::optional<VekMathPoint> x = Cross(tc, curve.TangentLine(b), p[c].z)) result.push_back(*x);
        }
      }
      bisector = next_bisector;
    } else {
      // A left turn changes to a right one: the tangent run has to be closed, near the flattest
      // point, before plain points resume.
      if (previous > 0) {
        const int least = sharpest();
        if (least == 0 && a >= 1) {
          if (const std::optional<VekMathPoint> x = Cross(curve.TangentLine(a - 1), curve.TangentLine(a), p[a].z)) {
            if (result.size() > 1) result.pop_back();
            result.push_back(*x);
            result.push_back(p[a]);
          }
        } else if (least == 1 && tangent) {
          if (const std::optional<VekMathPoint> x = Cross(*tangent, curve.TangentLine(c), p[c].z)) result.push_back(*x);
        } else if (least == 2) {
          VekNoxOutput::GetOut()
              << " VekPrintSetupCx2::GetExternalContourOfCurve Error : Tessellation direction change "
                 "error "
              << "\n";
        }
      }
      result.push_back(p[c]);
      // The next left run must start from its own tangent, not from one taken before the right
      // turn.
      tangent.reset();
      bisector.reset();
    }
    previous = turn;
  }
  return result;
}

// Joins the points of the chain's edges, in order, into one closed polygon. `tessellation` must be
// that of the body that holds the chain, as polylines are looked up by edge. An edge without a
// polyline of two points is passed over, so the polygon can come out with fewer than three points.
VekNestingPolygon VekPartContours::TessellateChain(const VekEdgeChain& chain,
                                                   const VekNoxTessBody& tessellation) const {
  // Each edge gives its points up to, not including, its end in the chain's direction; the polygon closes on the
  // first. A straight edge gives its start alone.
  std::vector<VekMathPoint> points;
  for (const auto [edge, sign] : chain.GetOrientedEdges()) {
    const VekTessPolyline* polyline = tessellation.GetPolyline(*edge);
    if (!polyline || polyline->points.size() < 2) continue;
    EdgePoints along{*edge, sign, polyline->points, polyline->params};
    if (sign < 0) {
      std::reverse(along.points.begin(), along.points.end());
      std::reverse(along.params.begin(), along.params.end());
    }
    if (switches_.external && !IsStraight(*edge)) {
      // A polyline round the curve rather than its chords.
      const std::vector<VekMathPoint> outside = GetExternalContourOfCurve(along);
      points.insert(points.end(), outside.begin(), outside.end());
    } else {
      points.insert(points.end(), along.points.begin(), along.points.end() - 1);
    }
  }
  for (VekMathPoint& point : points) point.z = 0;
  return VekNestingPolygon(std::move(points));
}

// Read once, at the first call, and kept for the life of the process. Only the presence of a
// variable counts, not its value.
VekPartContours::Switches VekPartContours::ProcessSwitches() {
  static const Switches switches{VekGetEnv("TessellationParallel").has_value(),
                                 VekGetEnv("TessellationExtern").has_value()};
  return switches;
}

namespace {

// Keeps the first point first: 0, 1, 2, 3 becomes 0, 3, 2, 1. An empty list is set apart because
// begin() + 1 would not be valid.
VekNestingPolygon Reversed(const VekNestingPolygon& polygon) {
  std::vector<VekMathPoint> reversed = polygon.GetPoints();
  if (!reversed.empty()) std::reverse(reversed.begin() + 1, reversed.end());
  return VekNestingPolygon(std::move(reversed));
}

// Removes a working body, and what only it uses, from its factory when it goes out of scope.
class WorkingBody {
 public:
  // Takes over a body that may be null, so that the result of a failed operator can be wrapped as
  // it is; Get() then returns null.
  WorkingBody(VekGeoFactory& factory, VekBody* body) : factory_(factory), body_(body) {}
  WorkingBody(const WorkingBody&) = delete;
  WorkingBody& operator=(const WorkingBody&) = delete;
  ~WorkingBody() {
    if (body_) factory_.Remove(body_, VekRemoveMode::kWithDependants);
  }
  VekBody* Get() const { return body_; }

 private:
  VekGeoFactory& factory_;
  VekBody* body_;
};

}  // namespace

// Shared by all tessellations here. TessellateWithParallel shifts curves by this same sag to make
// up for the depth of the chords, so the two values have to change together.
VekNoxTessellateParam VekPartContours::TessellationParam() const {
  VekNoxTessellateParam param;
  param.sag = sag_;
  param.angle = VekPI / 4;
  return param;
}

// Makes the screen on which parallels are computed, a skin on the plane z = 0 facing +Z. The
// caller has to remove it; null, after a message, when the operator fails.
VekBody* VekPartContours::ProjectionOnXYPlan() const {
  VekTopData top_data(const_cast<VekSoftwareConfiguration*>(configuration_));
  VekPlane* plane = factory_.CreatePlane(VekMathPlane({0, 0, 0}, {0, 0, 1}));
  const std::unique_ptr<VekTopSkin> skin = VekCreateTopSkin(factory_, top_data, *plane);
  VekBody* screen = nullptr;
  if (const VekRef<VekError> error = VekCatch([&] { screen = &skin->RunForResult(); })) {
    VekNoxOutput::GetOut() << " VekPrintSetupCx2::ProjectionOnXYPlan Error : VekTopSkin operateur failed "
                           << "\n";
  }
  factory_.Remove(plane);  // the skin holds it
  return screen;
}

// Offsets the wire on the screen by a constant distance. `outwards` in fact picks the right-hand
// side of the wire, which is the outside only when it turns counter-clockwise, so callers derive
// it from the turn. The caller removes the result, which is null on failure. `journal`, when
// given, lets the caller find the images of an edge.
VekBody* VekPartContours::ParallelWireBody(VekBody& wire, const VekBody& screen, double distance, bool outwards,
                                           VekNoxJournalList* journal) const {
  VekTopData top_data(const_cast<VekSoftwareConfiguration*>(configuration_), journal);
  // The screen faces +Z, so the left of a counter-clockwise wire, side +1, is the region it bounds.
  const VekOrientation side = outwards ? kVekNegative : kVekPositive;
  VekConstantLaw* law = factory_.CreateConstantLaw(-VekMathInfinite, VekMathInfinite, distance);
  const std::unique_ptr<VekTopParallel> parallel = VekCreateTopParallel(
      CreateExtrapolParallelTool(factory_, top_data, VekCreateTopEuclidianDistanceTool(side, *law), screen), wire);
  parallel->TwistedAuthorized(1);
  VekBody* result = nullptr;
  if (VekCatch([&] { result = &parallel->RunForResult(); })) {
    VekNoxOutput::GetOut() << "VekPrintSetupCx2::ParallelWireBody Error : VekTopParallel operateur error"
                           << "\n";
  }
  factory_.Remove(law);
  return result;
}

// Gives the points of the wire with the largest box in X and Y, or none, after a message, when no
// box has an area. With the parallel switch on, the chords of a single wire give its turn and
// serve as the fallback.
VekNestingPolygon VekPartContours::GetContourPointsFromWireBody(VekBody& wire) const {
  const VekWire* largest = nullptr;
  double best = 0;
  for (const VekWire* candidate : wire.GetWires()) {
    VekMathBox box;
    for (const VekVertex* vertex : candidate->GetVertices()) box.AddInside(vertex->GetPosition());
    // Vertices alone can miss the extent: a circle in two half arcs has both on one diameter, and
    // only the midpoints give the box a height.
    for (const VekEdge* edge : candidate->GetEdges()) box.AddInside(edge->GetMidPoint());
    const VekMathVector size = box.IsEmpty() ? VekMathVector() : box.GetSize();
    if (size.x * size.y > best) {
      best = size.x * size.y;
      largest = candidate;
    }
  }
  if (!largest) {
    VekNoxOutput::GetOut() << " VekPrintSetupCx2::GetContourPointsFromWireBody Error : iWireBody is not wire body "
                           << "\n";
    return {};
  }
  VekNestingPolygon polygon = TessellateChain(*largest, VekNoxCreateTessBody(wire, TessellationParam()));
  if (switches_.parallel && wire.GetWires().size() == 1 && polygon.GetNbPoints() >= 3) {
    // Outwards of the region that the wire bounds.
    const WorkingBody screen(factory_, ProjectionOnXYPlan());
    if (screen.Get()) {
      VekNestingPolygon enclosing = TessellateWithParallel(wire, *screen.Get(), polygon.IsCounterClockwise());
      if (enclosing.GetNbPoints() >= 3) return enclosing;
    }
  }
  return polygon;
}

// Extracts a loop as a wire body, which the parallel needs as its input. The caller removes it.
VekBody* VekPartContours::BoundaryWire(const VekBody& shadow, const VekFace& face, const VekLoop& loop) const {
  VekTopData top_data(const_cast<VekSoftwareConfiguration*>(configuration_));
  const std::unique_ptr<VekTopBoundary> boundary =
      VekCreateTopBoundary(factory_, top_data, shadow, face.GetShell(VekTopContext(shadow)), loop.GetEdge(1),
                           VekBoundaryPropagation::kPoint);
  VekBody* wire = nullptr;
  VekCatch([&] { wire = &boundary->RunForResult(); });  // a loop without a wire is left out
  return wire;
}

// Joins the points by lines, the last back to the first, so four points give four edges. The
// caller removes the wire; null for fewer than two points or a failed operator.
VekBody* VekPartContours::CreateWireFromPoints(const std::vector<VekMathPoint>& points) const {
  if (points.size() < 2) return nullptr;
  std::vector<VekCurveSpan> spans;
  std::vector<VekRef<VekCurve>> lines;  // the wire holds them once made
  for (std::size_t i = 0; i < points.size(); ++i) {
    VekCurve* line = factory_.CreateLine(points[i], points[(i + 1) % points.size()]);
    // The reference must be taken before the factory lets go of the line, which has to last until
    // the wire has run.
    lines.emplace_back(line);
    factory_.Remove(line);
    spans.push_back(VekSpanOf(*line));
  }
  const VekTopData top_data(const_cast<VekSoftwareConfiguration*>(configuration_));
  const std::unique_ptr<VekTopWire> wire = VekCreateTopWire(factory_, top_data, std::move(spans));
  wire->CloseWire();
  VekBody* result = nullptr;
  VekCatch([&] { result = &wire->RunForResult(); });
  return result;
}

// 0 stands both for outlines that touch and for a measure that failed.
double VekPartContours::ComputeWireDistance(const VekBody& a, const VekBody& b) {
  double distance = 0;
  VekCatch([&] { distance = VekCreateDistanceMinTopo(a, b).distance; });
  return distance;
}

// Grows an outer loop along exact curves: its wire, the wire's turn, the parallel, then points. An
// empty polygon tells ComputePartContour to offset the loop's polygon instead.
VekNestingPolygon VekPartContours::GrowLoopExactly(const VekBody& shadow, const VekFace& face, const VekLoop& loop,
                                                   const VekBody& screen, double distance) const {
  const WorkingBody wire(factory_, BoundaryWire(shadow, face, loop));
  if (!wire.Get()) return {};
  const VekNestingPolygon original = GetContourPointsFromWireBody(*wire.Get());
  if (original.GetNbPoints() < 3) return {};
  const WorkingBody grown(factory_, ParallelWireBody(*wire.Get(), screen, distance, original.IsCounterClockwise()));
  if (!grown.Get() || grown.Get()->GetWires().size() != 1) return {};
  VekNestingPolygon polygon = GetContourPointsFromWireBody(*grown.Get());
  if (polygon.GetNbPoints() < 3) return {};
  if (!polygon.IsCounterClockwise()) polygon = Reversed(polygon);
  // A parallel that does not enclose the loop is no growth of it.
  if (polygon.GetArea() <= std::abs(original.GetArea())) return {};
  return polygon;
}

VekNestingPolygon VekPartContours::TessellateAwayFromFace(const VekBody& shadow, const VekFace& face,
                                                          const VekLoop& loop, const VekBody& screen) const {
  const WorkingBody wire(factory_, BoundaryWire(shadow, face, loop));
  if (!wire.Get() || wire.Get()->GetWires().size() != 1) return {};
  const VekNoxTessBody tessellation = VekNoxCreateTessBody(*wire.Get(), TessellationParam());
  // The side away from the face: outside an outer loop, inside a hole, whichever way the wire turns.
  const bool counter_clockwise =
      SignedArea(TessellateChain(*wire.Get()->GetWires().front(), tessellation).GetPoints()) > 0;
  const bool outer = face.GetLocationOf(loop) > 0;
  // The right of the wire is away from the face for a counter-clockwise outer loop and for a
  // clockwise hole, the left in the two other cases; the equality is true for just the first two.
  return TessellateWithParallel(*wire.Get(), screen, outer == counter_clockwise);
}

// Straight edges keep their own ends, since a chord does not leave them, while curved edges take
// the points of their images in a parallel at the sag. With a sag of 0.1, a circle of radius 10 is
// run at 10.1, whose chords come no nearer than 10. Both the wire and its parallel must be in one
// piece, else nothing is returned.
VekNestingPolygon VekPartContours::TessellateWithParallel(VekBody& wire, const VekBody& screen, bool outwards) const {
  if (wire.GetWires().size() != 1) return {};
  const VekWire& chain = *wire.GetWires().front();
  VekNoxJournalList journal;
  const WorkingBody offset(factory_, ParallelWireBody(wire, screen, sag_, outwards, &journal));
  if (!offset.Get() || offset.Get()->GetWires().size() != 1) return {};
  const VekWire& offset_chain = *offset.Get()->GetWires().front();
  const VekNoxTessBody offset_tessellation = VekNoxCreateTessBody(*offset.Get(), TessellationParam());
  const double r = factory_.GetResolution();
  std::vector<VekMathPoint> points;
  std::optional<VekMathPoint> straight_end;  // the end of the straight edge just before
  for (const auto [edge, sign] : chain.GetOrientedEdges()) {
    if (IsStraight(*edge)) {
      points.push_back(edge->GetStartPoint(sign));
      straight_end = edge->GetEndPoint(sign);
      continue;
    }
    // Two straight edges in a row share this point, so it is added only before a curved one, whose
    // parallel starts beside the vertex.
    if (straight_end) points.push_back(*straight_end);
    straight_end.reset();
    const std::vector<VekEdge*> images = journal.FindLasts<VekEdge>(*edge);
    // Goes through the parallel's wire rather than the journal's list, so that several images of
    // one edge come in the order and sense of that wire.
    for (const auto [image, image_sign] : offset_chain.GetOrientedEdges()) {
      if (std::find(images.begin(), images.end(), image) == images.end()) continue;
      const VekTessPolyline* polyline = offset_tessellation.GetPolyline(*image);
      if (!polyline) continue;
      std::vector<VekMathPoint> along = polyline->points;
      if (image_sign < 0) std::reverse(along.begin(), along.end());
      for (std::size_t i = 0; i < along.size(); ++i) {
        if (i == 0 && !points.empty() && points.back().DistanceTo(along[i]) < r) continue;
        points.push_back(along[i]);
      }
    }
    if (points.size() > 1 && points.front().DistanceTo(points.back()) < r) points.pop_back();
  }
  for (VekMathPoint& point : points) point.z = 0;
  return VekNestingPolygon(std::move(points));
}

// Casts the shadow of the bodies and hands its loops to `visit` with their polygons. The shadow,
// face and loop may be used only during the call, as the shadow is removed on return; what must
// last has to be copied or moved out. Nothing is visited for no bodies or a failed silhouette.
template <class Visit>
void VekPartContours::VisitShadowLoops(const std::vector<const VekBody*>& bodies, bool outer_only, Visit visit) const {
  if (bodies.empty()) return;
  VekTopData top_data(const_cast<VekSoftwareConfiguration*>(configuration_));
  std::unique_ptr<VekTopSilhouette> silhouette(VekCreateTopSilhouette(&factory_, &top_data, bodies));
  silhouette->SetProjectionScreenForShadows(VekMathPlane({0, 0, 0}, {0, 0, 1}), 0, outer_only ? 1 : 0);
  VekBody* shadow_body = nullptr;
  try {
    silhouette->Run();
    shadow_body = silhouette->GetResult();
  } catch (const VekException&) {
    VekNoxOutput::GetOut() << " VekPrintSetupCx2::ProjectionOnXYPlan Error : VekTopSilhouette operateur failed "
                           << "\n";
    return;
  }
  if (!shadow_body) return;
  const WorkingBody shadow(factory_, shadow_body);
  const VekNoxTessBody tessellation = VekNoxCreateTessBody(*shadow.Get(), TessellationParam());
  // With the parallel tessellation, curved edges give the chords of their parallel at the sag, which enclose them.
  const std::unique_ptr<WorkingBody> screen =
      switches_.parallel ? std::make_unique<WorkingBody>(factory_, ProjectionOnXYPlan()) : nullptr;
  for (const VekFace* face : shadow.Get()->GetFaces()) {
    for (const VekLoop* loop : face->GetLoops()) {
      const bool outer = face->GetLocationOf(*loop) > 0;
      if (outer_only && !outer) continue;
      VekNestingPolygon polygon;
      if (screen && screen->Get()) polygon = TessellateAwayFromFace(*shadow.Get(), *face, *loop, *screen->Get());
      if (polygon.GetNbPoints() < 3) polygon = TessellateChain(*loop, tessellation);
      if (polygon.GetNbPoints() < 3) continue;
      // Outer loops turn counter-clockwise and holes clockwise, whatever the face's sense.
      const double area = SignedArea(polygon.GetPoints());
      if (area == 0) continue;
      // An outer loop of area -12 is turned to +12, a hole of +3 to -3.
      if ((area > 0) != outer) polygon = Reversed(polygon);
      visit(*shadow.Get(), *face, *loop, Loop{std::move(polygon), outer});
    }
  }
}

// Keeps the polygons, which outlive the shadow, and not its cells.
std::vector<VekPartContours::Loop> VekPartContours::ComputeShadowLoops(const std::vector<const VekBody*>& bodies,
                                                                       bool outer_only) const {
  std::vector<Loop> loops;
  VisitShadowLoops(bodies, outer_only, [&](const VekBody&, const VekFace&, const VekLoop&, Loop loop) {
    loops.push_back(std::move(loop));
  });
  return loops;
}

// Merges the outlines one at a time into `current`, then grows the result by d. Each merge goes
// from wires to polygons and back, so a merged wire is made of lines only.
VekNestingPolygonSet VekPartContours::ComputeMergedContour(const std::vector<const VekBody*>& bodies, double d) const {
  // `current` points at a wire of this list, so a wire replaced by a merge is not removed at once
  // but on return.
  std::vector<std::unique_ptr<WorkingBody>> made;  // every wire made here, removed on the way out
  auto hold = [&](VekBody* body) {
    if (body) made.push_back(std::make_unique<WorkingBody>(factory_, body));
    return body;
  };
  const bool tolerant = VekNestingLevelFlags::Of(context_.GetConfiguration()).tolerant_booleans;
  VekBody* current = nullptr;
  VisitShadowLoops(bodies, true, [&](const VekBody& shadow, const VekFace& face, const VekLoop& loop, Loop) {
    VekBody* wire = hold(BoundaryWire(shadow, face, loop));
    if (!wire) return;
    if (!current) {
      current = wire;
      return;
    }
    // The union closes gaps narrower than twice the distance of the two outlines, so that they become one.
    const double gap = ComputeWireDistance(*current, *wire) + (tolerant ? 1.0 : 0.0);
    const VekNestingPolygonSet united =
        UnitePolygonSets(context_, MakePolygonSetFromPoints(GetContourPointsFromWireBody(*current).GetPoints()),
                         MakePolygonSetFromPoints(GetContourPointsFromWireBody(*wire).GetPoints()), gap != 0, gap);
    if (united.IsEmpty()) return;
    if (VekBody* merged = hold(CreateWireFromPoints(united.GetMembers().front().polygon.GetPoints()))) current = merged;
  });
  if (!current) return {};
  VekNestingPolygon polygon = GetContourPointsFromWireBody(*current);
  if (polygon.GetNbPoints() < 3) return {};
  // Noted before the polygon is reversed: the parallel below starts from the wire, whose turn the
  // reversal leaves as it is.
  const bool counter_clockwise = polygon.IsCounterClockwise();
  if (!counter_clockwise) polygon = Reversed(polygon);
  VekNestingPolygonSet contour;
  if (d > 0) {
    const WorkingBody screen(factory_, ProjectionOnXYPlan());
    VekBody* grown = screen.Get() ? hold(ParallelWireBody(*current, *screen.Get(), d, counter_clockwise)) : nullptr;
    VekNestingPolygon exact = grown ? GetContourPointsFromWireBody(*grown) : VekNestingPolygon();
    if (exact.GetNbPoints() >= 3 && std::abs(exact.GetArea()) > std::abs(polygon.GetArea())) {
      contour.AddPolygon(VekNestingPolygonSetMember::kOuter, true,
                         exact.IsCounterClockwise() ? std::move(exact) : Reversed(exact));
      return contour;
    }
    // Without an exact parallel the polygon is grown, so that the spacing is kept.
    contour.AddPolygon(VekNestingPolygonSetMember::kOuter, true, std::move(polygon));
    return OffsetPolygonSet(context_, contour, d);
  }
  contour.AddPolygon(VekNestingPolygonSetMember::kOuter, true, std::move(polygon));
  return contour;
}

// Gives each part half the spacing: for 10 between parts, outlines grow by 5 and two neighbours
// add up to 10. The union at the end joins the outlines of several bodies that overlap once grown.
VekNestingPolygonSet VekPartContours::ComputePartContour(const std::vector<const VekBody*>& bodies,
                                                         double distance_between_parts, bool fill_holes) const {
  const double d = distance_between_parts * 0.5;
  // Before polygon sets, the outlines were merged one by one into a single wire, and holes never counted.
  if (!VekNestingLevelFlags::Of(context_.GetConfiguration()).polygon_sets) return ComputeMergedContour(bodies, d);
  std::vector<VekNestingPolygonSet> sets;
  std::unique_ptr<WorkingBody> screen;
  if (d > 0) screen = std::make_unique<WorkingBody>(factory_, ProjectionOnXYPlan());
  VisitShadowLoops(bodies, !fill_holes,
                   [&](const VekBody& shadow, const VekFace& face, const VekLoop& loop_cell, Loop loop) {
                     if (loop.outer) {
                       VekNestingPolygonSet outer;
                       // `screen` is null when d is 0; the test on d comes first so that it is not
                       // read then.
                       if (d > 0 && screen->Get()) {
                         if (VekNestingPolygon grown = GrowLoopExactly(shadow, face, loop_cell, *screen->Get(), d);
                             grown.GetNbPoints() >= 3) {
                           outer.AddPolygon(VekNestingPolygonSetMember::kOuter, true, std::move(grown));
                           sets.push_back(std::move(outer));
                           return;
                         }
                       }
                       outer.AddPolygon(VekNestingPolygonSetMember::kOuter, true, loop.polygon);
                       // Without an exact parallel the polygon is grown; a loop that cannot be grown is left out rather
                       // than nested without its spacing.
                       if (d > 0) outer = OffsetPolygonSet(context_, outer, d);
                       if (!outer.IsEmpty()) sets.push_back(std::move(outer));
                       return;
                     }
                     // A hole belongs to the set of the last outer loop met before it.
                     if (sets.empty()) return;
                     VekNestingPolygonSet hole;
                     // Entered as an outer region so that the negative offset makes it smaller: a
                     // hole 30 wide with d = 5 becomes 20 wide, which keeps the spacing for a part
                     // nested in it.
                     hole.AddPolygon(VekNestingPolygonSetMember::kOuter, true, loop.polygon);
                     const VekNestingPolygonSet shrunk = OffsetPolygonSet(context_, hole, -d);
                     VekNestingPolygon polygon = shrunk.IsEmpty() ? loop.polygon : shrunk.GetMembers().front().polygon;
                     if (polygon.IsCounterClockwise()) polygon = Reversed(polygon);
                     sets.back().AddPolygon(VekNestingPolygonSetMember::kHole, false, std::move(polygon));
                   });
  if (sets.empty()) return {};
  return UnitePolygonSetList(context_, sets, true);
}
