/*
 * Lays the faces of a folded shell flat in one plane, joined along the edges they hang on. Build
 * takes the faces parents first: each is developed into 2D, placed by its link against its
 * parent's image and built as a planar face, with a strip between where a bend has a width. Torus
 * faces wait for their parent, whose image shapes their band. The bodies are assembled into one
 * shell, MapImages ties folded cells to flat ones, and Check compares lengths. Report reads the
 * maps of the last Build, so it comes after it.
 */
#include "unfold/flat_layout.h"

#include <vek/base/error.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces.h>
#include <vek/geometry/surfaces/elementary_surfaces.h>
#include <vek/math/plane.h>
#include <vek/modeling/builders/planar_skin.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/modeling/sewing/assemble.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "unfold/transfer_pieces.h"

namespace korvex::unfold {
namespace {

/// A rigid motion of the plane, mirrored when its two directions turn clockwise: p -> origin + x first + y second.
struct Placement2D {
  // The two directions stay unit and square to each other, so Apply keeps lengths. With first (1,
  // 0) and second (0, -1) the cross product is -1 and the motion mirrors.
  VekMathVector2D first{1, 0};
  VekMathVector2D second{0, 1};
  VekMathVector2D origin{0, 0};

  VekMathVector2D Apply(const VekMathPoint2D& p) const { return origin + p.x * first + p.y * second; }
  bool IsMirrored() const { return first.Cross(second) < 0; }
};

VekMathPoint ToSpace(const VekMathAxis& frame, const VekMathVector2D& p) {
  return frame.GetOrigin() + p.x * frame.GetFirstDirection() + p.y * frame.GetSecondDirection();
}

// Raised where the steps or the result do not hold together; ThrowBand is for a torus face that
// cannot be laid flat as a band, or a neighbour that does not fit it.
[[noreturn]] void ThrowLayout(const char* why) { VekThrow<VekTopOpIntError>("TopOpIntEmptyResult", why); }
[[noreturn]] void ThrowBand(const char* why) {
  VekThrow<VekTopOpInError>("TopOpInSurfaceUnfoldImpossible_ERR_7664", why);
}

/// The (u, v) of a trim at a fraction of its span.
VekSurParam TrimAt(const VekTrim& trim, double fraction) { return trim.GetUV(trim.span.At(fraction)); }

/// The trim of an edge on a face, copied: the face's loops are built anew at each call.
std::optional<VekTrim> TrimOf(const VekFace& face, const VekEdge& edge) {
  for (const VekTrimLoop& loop : face.GetTrimLoops()) {
    for (const VekTrim& trim : loop) {
      if (trim.edge == &edge) return trim;
    }
  }
  return std::nullopt;
}

}  // namespace

// A face being laid. Its development gives 2D points, its placement moves them within the plane,
// and its frame is that placement carried into space: ToSpace with the frame and a developed point
// gives the flat point.
struct FlatLayout::Piece {
  VekFace* face = nullptr;
  VekEdge* link = nullptr;
  // Index among the pieces, lower than the piece's own, or -1 for the first.
  int parent = -1;
  // Null for a torus face until its parent is placed, since Band reads the parent's image.
  std::unique_ptr<VekRuledSurfaceDevelopment> development;
  Placement2D placement;
  VekMathAxis frame;
  std::map<const VekEdge*, VekCurve*> curves;  // the image of each edge of the face
  std::vector<const VekEdge*> edges;           // the same edges, in the order of the face's loops
  std::size_t body = 0;                        // its flat body among those assembled
};

// Gives the frame in which the flat image touches the face at this point, with the image of the
// point on the point itself. The Jacobian of the development is taken by central differences at a
// ten-thousandth of each span, which step a little outside the limits when the point lies on one.
VekMathAxis FlatLayout::TouchingFrame(const VekFace& face, const VekRuledSurfaceDevelopment& development,
                                      const VekSurParam& at) {
  const VekSurLimits& box = development.GetLimits();
  const VekMathPoint2D image = development.Develop(at);
  const VekSurEvalResult point = face.GetSurface()->Eval(at, 1);
  const double du = 1e-4 * box.u.Span(), dv = 1e-4 * box.v.Span();
  const VekMathVector2D ju =
      (development.Develop({at.u + du, at.v}).AsVector() - development.Develop({at.u - du, at.v}).AsVector()) /
      (2 * du);
  const VekMathVector2D jv =
      (development.Develop({at.u, at.v + dv}).AsVector() - development.Develop({at.u, at.v - dv}).AsVector()) /
      (2 * dv);
  // [X Y] J = [Su Sv], J's columns being the images of the two parameter directions.
  const double det = ju.Cross(jv);
  // Solved by the inverse of J: for images (2, 0) and (0, 3) of the two directions det is 6, x is
  // du * 3 / 6 = du / 2 and y is dv / 3. Normalizing, and taking the part along x out of y,
  // removes the error of the differences.
  const VekMathVector x = ((point.du * jv.y - point.dv * ju.y) / det).Normalized();
  VekMathVector y = (point.dv * ju.x - point.du * jv.x) / det;
  y = (y - y.Dot(x) * x).Normalized();
  return {point.point - image.x * x - image.y * y, x, y, x.Cross(y)};
}

// Puts the image of the parameters on the point as TouchingFrame does, but with the directions of
// the given plane; a point off the plane is projected first.
VekMathAxis FlatLayout::FrameIn(const VekRuledSurfaceDevelopment& development, const VekSurParam& at,
                                const VekMathPlane& plane, const VekMathPoint& point) {
  const VekMathPoint2D image = development.Develop(at);
  const VekMathVector x = plane.GetFirstDirection(), y = plane.GetSecondDirection();
  return {plane.Project(point) - image.x * x - image.y * y, x, y, x.Cross(y)};
}

// Compares just the ends of the edge's trims, so the point must be an end of the edge. Empty when
// the edge does not bound the face; of equally near ends the first stays.
std::optional<VekSurParam> FlatLayout::ParamAt(const VekFace& face, const VekEdge& edge,
                                               const VekMathPoint& point) const {
  // From the face's trims, which see an edge on a closed surface in the period of the face.
  std::optional<VekSurParam> best;
  double nearest = 0;
  for (const VekTrimLoop& loop : face.GetTrimLoops()) {
    for (const VekTrim& trim : loop) {
      if (trim.edge != &edge) continue;
      for (const VekSurParam& uv : {trim.GetStartUV(), trim.GetEndUV()}) {
        const double distance = face.GetSurface()->EvalPoint(uv).DistanceTo(point);
        if (!best || distance < nearest) {
          best = uv;
          nearest = distance;
        }
      }
    }
  }
  return best;
}

// Finds the motion that takes the link's image on the piece onto its image on the parent. The
// parent must be placed already, and a torus piece must have its band.
void FlatLayout::Place(Piece& piece, const Piece& parent) const {
  // The two ends of the link seen in both developments. A closed link would need a third point: it is refused.
  VekEdge& link = *piece.link;
  if (link.GetStartPoint().DistanceTo(link.GetEndPoint()) <= factory_.GetResolution()) {
    VekThrow<VekTopOpInError>("TopOpInTearingLeadsToNonConnexResult_ERR_7660", "a face hangs on a closed edge");
  }
  std::array<VekMathVector2D, 2> there, here;
  const std::array<VekMathPoint, 2> ends = {link.GetStartPoint(), link.GetEndPoint()};
  for (int k = 0; k < 2; ++k) {
    const std::optional<VekSurParam> on_parent = ParamAt(*parent.face, link, ends[k]);
    const std::optional<VekSurParam> on_piece = ParamAt(*piece.face, link, ends[k]);
    if (!on_parent || !on_piece) ThrowLayout("a shared edge is missing a trim");
    there[k] = parent.placement.Apply(parent.development->Develop(*on_parent));
    here[k] = piece.development->Develop(*on_piece).AsVector();
  }
  // A bend with a strip leaves a gap of its width between the two faces: the targets move off the
  // parent by it, and BuildStrip fills the gap.
  if (const auto strip = strip_widths_.find(&link); strip != strip_widths_.end()) {
    const VekMathVector2D away = AwayFrom(parent, link);
    for (VekMathVector2D& p : there) p = p + strip->second * away;
  }
  // Faces whose normals the shell turns differently develop as mirror images of each other.
  const VekOrientation own_sign = piece.face->GetSense() * piece.face->GetOrientationIn(body_);
  const VekOrientation parent_sign = parent.face->GetSense() * parent.face->GetOrientationIn(body_);
  // Equal signs keep the parent's handedness and different signs turn it over: beside a mirrored
  // parent, a piece of the same sign is mirrored and one of the other sign is not.
  const bool mirror = (own_sign == parent_sign) == parent.placement.IsMirrored();
  if (mirror) {
    for (VekMathVector2D& p : here) p.y = -p.y;
  }
  const VekMathVector2D from = here[1] - here[0], to = there[1] - there[0];
  // Direction alone counts: from (1, 0) to (0, 2) the cross product is 2 and the dot product 0, a
  // quarter turn, so c is (0, 1) and s is (-1, 0). The first end then meets its target, and the
  // second as far as the lengths agree.
  const double angle = std::atan2(from.Cross(to), from.Dot(to));
  const VekMathVector2D c{std::cos(angle), std::sin(angle)}, s{-std::sin(angle), std::cos(angle)};
  piece.placement.first = c;
  // The points in here already have their y turned over; the minus sign makes Apply do the same to
  // points as they come from the development.
  piece.placement.second = mirror ? -1.0 * s : s;
  piece.placement.origin = there[0] - (here[0].x * c + here[0].y * s);

  // A band follows its link's image, and a face beyond it must fit the band: the far end and the middle meet.
  if (!piece.development->GetBand() && !parent.development->GetBand()) return;
  const std::optional<VekTrim> on_parent = TrimOf(*parent.face, link);
  const std::optional<VekTrim> on_piece = TrimOf(*piece.face, link);
  if (!on_parent || !on_piece) ThrowLayout("a shared edge is missing a trim");
  // Ends that meet do not prove a fit: over a chord of 10, a line and an arc of radius 13 share
  // both ends, but their middles lie 1 apart.
  VekMathVector2D middle_there = parent.placement.Apply(parent.development->Develop(TrimAt(*on_parent, 0.5)));
  if (const auto strip = strip_widths_.find(&link); strip != strip_widths_.end()) {
    middle_there = middle_there + strip->second * AwayFrom(parent, link);
  }
  VekMathVector2D middle_here = piece.development->Develop(TrimAt(*on_piece, 0.5)).AsVector();
  if (mirror) middle_here.y = -middle_here.y;
  const VekMathVector2D far_end = there[0] + (here[1].x - here[0].x) * c + (here[1].y - here[0].y) * s;
  const VekMathVector2D placed_middle = there[0] + (middle_here.x - here[0].x) * c + (middle_here.y - here[0].y) * s;
  const double resolution = factory_.GetResolution();
  if ((far_end - there[1]).Norm() > resolution || (placed_middle - middle_there).Norm() > resolution) {
    // A band was shaped by this very image, so a miss is a failure of the result; for a face
    // beyond a band it is the input that does not fit.
    if (piece.development->GetBand()) {
      VekThrow<VekTopOpIntError>("TopOpIntInvalidResult", "a torus bend does not follow the edge it is laid along");
    }
    ThrowBand(
        "the face beyond a torus bend does not fit the band laid flat: their common edge differs in length or "
        "shape");
  }
}

// Describes a torus bend as a flat band: which direction runs along it, which end is laid, its
// width and the curvature of the laid edge. The face must be bordered by its own limits in (u, v)
// and have a neighbour opposite the link; otherwise it is refused.
std::unique_ptr<VekRuledSurfaceDevelopment> FlatLayout::Band(const Piece& piece, const Piece& parent,
                                                             double stretch) const {
  const VekFace& face = *piece.face;
  const VekEdge& link = *piece.link;
  const VekSurface& surface = *face.GetSurface();
  const VekSurLimits box = face.Get2DBoundingBox();
  for (const VekSurDirection direction : {VekSurDirection::kU, VekSurDirection::kV}) {
    const std::optional<double> period = surface.GetPeriod(direction);
    if (period && box[direction].Span() >= *period * (1 - 1e-9)) {
      ThrowBand("a torus face that closes into a ring is no bend between two faces");
    }
  }
  // Every border is an iso-curve at a limit of the face: the side of a trim is the parameter it keeps and which end.
  const double flat = 1e-7 * std::max(box.u.Span(), box.v.Span());
  struct Side {
    VekSurDirection kept;
    bool high;
  };
  // Samples the start, middle and end of the trim. One from (0, 1) to (6, 1), on a face with v
  // from 0 to 1, keeps v and lies at its high end.
  const auto side_of = [&](const VekTrim& trim) -> Side {
    for (const VekSurDirection kept : {VekSurDirection::kV, VekSurDirection::kU}) {
      const double a = TrimAt(trim, 0)[kept], m = TrimAt(trim, 0.5)[kept], b = TrimAt(trim, 1)[kept];
      if (std::max({a, m, b}) - std::min({a, m, b}) > flat) continue;
      if (std::abs(m - box[kept].low) <= flat) return {kept, false};
      if (std::abs(m - box[kept].high) <= flat) return {kept, true};
    }
    ThrowBand("a torus bend is laid flat when every edge of it is an iso-curve at a limit of the face");
  };
  std::vector<VekTrimLoop> loops = face.GetTrimLoops();
  if (outer_only_) loops.resize(1);
  // Points into loops, which must not change from here on.
  const VekTrim* laid = nullptr;
  for (const VekTrimLoop& loop : loops) {
    for (const VekTrim& trim : loop) {
      side_of(trim);
      if (trim.edge == &link) laid = &trim;
    }
  }
  if (!laid) ThrowLayout("a shared edge is missing a trim");
  const Side edge_side = side_of(*laid);
  bool bridges = false;
  for (const VekTrimLoop& loop : loops) {
    for (const VekTrim& trim : loop) {
      const Side side = side_of(trim);
      // Opposite means the same kept parameter at its other end, and the edge must belong to two
      // faces of the body.
      if (side.kept == edge_side.kept && side.high != edge_side.high && trim.edge->GetFaces(body_).size() == 2) {
        bridges = true;
      }
    }
  }
  if (!bridges)
    ThrowBand("a torus face is a bend between two faces: none borders it opposite the edge it is laid along");

  VekTorusBand band;
  band.along = VekOtherDirection(edge_side.kept);
  band.laid_at_high = edge_side.high;
  // The width is the arc across the bend at the middle of the laid edge: along the neutral fibre of a sheet modelled
  // by its middle surface, times the stretch that a tool gives.
  VekSurParam middle{box.u.Middle(), box.v.Middle()};
  const VekSurEvalResult eval = surface.Eval(middle, 1);
  const double speed = (edge_side.kept == VekSurDirection::kU ? eval.du : eval.dv).Norm();
  // At a speed of 5 over a span of 1.571, a stretch of 1 gives a width of 7.85.
  band.width = speed * box[edge_side.kept].Span() * stretch;

  // The laid edge's image on the parent: a line, or an arc whose centre lies on the band's side or the parent's.
  const std::optional<VekTrim> on_parent = TrimOf(*parent.face, link);
  if (!on_parent) ThrowLayout("a shared edge is missing a trim");
  // Even, so that the station halfway along is the middle of the edge.
  constexpr int kStations = 16;
  std::array<VekMathVector2D, kStations + 1> points;
  for (int k = 0; k <= kStations; ++k) {
    points[k] = parent.placement.Apply(parent.development->Develop(TrimAt(*on_parent, double(k) / kStations)));
  }
  const double resolution = factory_.GetResolution();
  const VekMathVector2D a = points.front(), m = points[kStations / 2], b = points.back();
  const VekMathVector2D chord = (b - a).Normalized();
  // Signed distance of the middle from the chord. Past a tenth of the resolution the image counts
  // as an arc, which also keeps d away from zero below.
  const double sag = (m - a).Cross(chord);
  if (std::abs(sag) > resolution / 10) {
    // The centre of the circle through the ends and the middle.
    const VekMathVector2D ab = b - a, am = m - a;
    // With ab = (8, 0) and am = (4, 2), d is 32 and the centre lies at (4, -3) from a, for a
    // radius of 5.
    const double d = 2 * ab.Cross(am);
    const VekMathVector2D centre = a + VekMathVector2D(am.y * ab.SquareNorm() - ab.y * am.SquareNorm(),
                                                       ab.x * am.SquareNorm() - am.x * ab.SquareNorm()) /
                                           d;
    const double radius = (centre - a).Norm();
    for (const VekMathVector2D& p : points) {
      if (std::abs((centre - p).Norm() - radius) > resolution) {
        ThrowBand("the edge a torus bend is laid along lies flat as neither a line nor an arc");
      }
    }
    // Positive curvature puts the centre on the side where the band will lie, negative on the
    // parent's.
    const bool towards_band = (centre - m).Dot(AwayFrom(parent, link)) > 0;
    band.curvature = towards_band ? 1 / radius : -1 / radius;
  } else {
    for (const VekMathVector2D& p : points) {
      if (std::abs((p - a).Cross(chord)) > resolution) {
        ThrowBand("the edge a torus bend is laid along lies flat as neither a line nor an arc");
      }
    }
  }
  return std::make_unique<VekRuledSurfaceDevelopment>(surface, box, band);
}

// Returns the unit normal of the link's image at its middle, in the layout plane and pointing out
// of the parent, which must be placed already.
VekMathVector2D FlatLayout::AwayFrom(const Piece& parent, const VekEdge& link) const {
  // The face lies left of its loops in (u, v) when its sense is +1: a step to that side from the middle of the link
  // enters the face, and the strip goes the other way.
  for (const VekTrimLoop& loop : parent.face->GetTrimLoops()) {
    for (const VekTrim& trim : loop) {
      if (trim.edge != &link) continue;
      const VekSurParam a = trim.GetUV(trim.span.At(0.5)), b = trim.GetUV(trim.span.At(0.5 + 1e-3));
      VekSurParam inward{-(b.v - a.v), b.u - a.u};
      inward = inward * (parent.face->GetSense() / std::hypot(inward.u, inward.v));
      const VekMathVector2D on = parent.placement.Apply(parent.development->Develop(a));
      const double reach =
          1e-3 * std::max(parent.development->GetLimits().u.Span(), parent.development->GetLimits().v.Span());
      const VekMathVector2D in = parent.placement.Apply(parent.development->Develop(a + reach * inward));
      const VekMathVector2D along = parent.placement.Apply(parent.development->Develop(b)) - on;
      VekMathVector2D normal = along.Orthogonal().Normalized();
      // The developed step settles the sign and nothing else, so it need not come out square to
      // the link.
      if (normal.Dot(in - on) > 0) normal = -1.0 * normal;
      return normal;
    }
  }
  ThrowLayout("a bend edge is missing a trim");
}

// Makes one wire per trim loop from curves in space. An edge found in shared takes the neighbour's
// curve, so that both flat faces end on the same one; the others are developed from the face's
// p-curve.
VekBody& FlatLayout::BuildFace(Piece& piece, const std::map<const VekEdge*, VekCurve*>& shared) {
  std::vector<const VekBody*> wires;
  std::vector<VekTrimLoop> loops = piece.face->GetTrimLoops();
  if (outer_only_) loops.resize(1);
  for (const VekTrimLoop& loop : loops) {
    std::vector<VekCurveSpan> spans;
    for (const VekTrim& trim : loop) {
      const VekEdge& edge = *trim.edge;
      const VekPCurveSpan& span = trim.span;
      VekCurve* curve = nullptr;
      if (const auto found = shared.find(&edge); found != shared.end()) curve = found->second;
      if (!curve) {
        curve = VekDevelopPCurve(factory_, *piece.development, *span.curve->As<VekPCurve>(), span.GetLimits(),
                                 piece.frame, trim.shift);
      }
      if (piece.curves.emplace(&edge, curve).second) piece.edges.push_back(&edge);
      // The image may have been made from the p-curve on the face across the edge: the ends tell its sense here.
      const VekMathPoint start = ToSpace(piece.frame, piece.development->Develop(trim.GetStartUV()).AsVector());
      const VekCrvLimits limits = curve->GetLimits();
      const bool forward =
          curve->EvalPoint(limits.low).DistanceTo(start) <= curve->EvalPoint(limits.high).DistanceTo(start);
      spans.push_back(forward ? VekCurveSpan{curve, limits.low, limits.high, 1}
                              : VekCurveSpan{curve, limits.high, limits.low, -1});
    }
    wires.push_back(VekCreateWire(factory_, VekTopData(), spans));
  }
  return VekCreateTopPlanarSkin(factory_, VekTopData(), wires)->RunForResult();
}

// Builds the flat rectangle that stands for a bend of zero radius, from the parent's image of the
// edge outwards. It reads the parent's curves, so BuildFace has to have run on the parent.
VekBody& FlatLayout::BuildStrip(const Piece& parent, const VekEdge& edge, double width) {
  const VekCurve* on_parent = parent.curves.at(&edge);
  const VekMathPoint a = on_parent->GetStartPoint(), b = on_parent->GetEndPoint();
  if (!on_parent->As<VekLine>()) {
    VekThrow<VekTopOpInError>("TopOpInInvalidGeometry", "a bend of zero radius must be a straight edge");
  }
  const VekMathVector2D away = AwayFrom(parent, edge);
  const VekMathVector offset =
      width * (away.x * plane_frame_.GetFirstDirection() + away.y * plane_frame_.GetSecondDirection());
  std::vector<VekCurveSpan> sides;
  sides.reserve(4);
  const std::array<VekMathPoint, 4> corners = {a, b, b + offset, a + offset};
  for (int k = 0; k < 4; ++k) sides.push_back(VekSpanOf(*factory_.CreateLine(corners[k], corners[(k + 1) % 4])));
  const VekBody* outline = VekCreateWire(factory_, VekTopData(), sides);
  return VekCreateTopPlanarSkin(factory_, VekTopData(), {outline})->RunForResult();
}

VekBody& FlatLayout::Build(const std::vector<LayoutStep>& steps, const VekMathAxis& frame) {
  if (steps.empty()) ThrowLayout("there is no face to lay flat");
  const double tolerance = factory_.GetResolution() / 10;
  std::vector<Piece> pieces(steps.size());
  for (std::size_t k = 0; k < steps.size(); ++k) {
    Piece& piece = pieces[k];
    piece.face = steps[k].face;
    piece.link = steps[k].link;
    // Looks among the earlier steps only, which makes their order a rule: a parent comes before
    // its children.
    for (std::size_t p = 0; p < k; ++p) {
      if (pieces[p].face == steps[k].parent) piece.parent = static_cast<int>(p);
    }
    if (k > 0 && piece.parent < 0) ThrowLayout("a face hangs on a face not laid before it");
    if (piece.face->GetSurface()->As<VekTorus>()) {
      // A bend: its band follows the image of its link, which is known once its parent is laid.
      if (k == 0) ThrowBand("a torus face is a bend between two faces, and is not laid first");
      continue;
    }
    piece.development = std::make_unique<VekRuledSurfaceDevelopment>(
        *piece.face->GetSurface(), piece.face->Get2DBoundingBox(), tolerance, steps[k].stretch);
  }
  band_lengths_.clear();
  stretches_.clear();
  for (const LayoutStep& step : steps) {
    if (step.stretch != 1) stretches_[step.face] = step.stretch;
  }
  std::map<const VekEdge*, VekCurve*> shared;
  std::vector<const VekBody*> bodies;
  std::vector<std::pair<const VekEdge*, std::size_t>> strip_bodies;
  const auto to_space = [&](const VekMathVector2D& v) {
    return v.x * frame.GetFirstDirection() + v.y * frame.GetSecondDirection();
  };
  frames_.clear();
  plane_frame_ = frame;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    Piece& piece = pieces[k];
    if (piece.parent >= 0) {
      const Piece& parent = pieces[piece.parent];
      if (!piece.development) {
        piece.development = Band(piece, parent, steps[k].stretch);
        for (const VekTrimLoop& loop : piece.face->GetTrimLoops()) {
          for (const VekTrim& trim : loop) {
            // A band does not keep the lengths of all its edges, so Check compares them with the
            // length computed here and not with the folded one.
            band_lengths_[trim.edge] = piece.development->BandLength(trim.GetStartUV(), trim.GetEndUV());
          }
        }
      }
      Place(piece, parent);
      const auto strip = strip_widths_.find(piece.link);
      // A width of 0 makes no strip, yet the faces on the two sides still draw their own curves,
      // as the edge is left out of shared below.
      if (strip != strip_widths_.end() && strip->second > 0) {
        strip_bodies.emplace_back(piece.link, bodies.size());
        bodies.push_back(&BuildStrip(parent, *piece.link, strip->second));
      }
    }
    // The placement carried into space. BuildFace draws in this frame, and MapImages finds the
    // flat vertices by it.
    const Placement2D& m = piece.placement;
    const VekMathVector first = to_space(m.first), second = to_space(m.second);
    piece.frame = VekMathAxis(frame.GetOrigin() + to_space(m.origin), first, second, first.Cross(second));
    frames_.push_back(piece.frame);
    piece.body = bodies.size();
    bodies.push_back(&BuildFace(piece, shared));
    // A link stays joined: the face on its other side reuses its image. Across a bend the strip joins them.
    for (const auto& [edge, curve] : piece.curves) {
      const bool links = std::ranges::any_of(steps, [&](const LayoutStep& step) { return step.link == edge; });
      if (links && !strip_widths_.contains(edge)) shared[edge] = curve;
    }
  }
  VekBody* result = nullptr;
  if (bodies.size() == 1) {
    result = const_cast<VekBody*>(bodies.front());
  } else {
    result = &VekCreateNewTopAssemble(factory_, VekTopData(), bodies)->RunForResult();
  }
  if (result->GetShells().size() != 1) ThrowLayout("the flat faces do not make one shell");
  const std::vector<VekFace*> flat = result->GetShells().front()->GetFaces();
  // Faces are looked up by the index of their body, so the assembled shell has to hold one face
  // per body, in the order the bodies were given.
  if (flat.size() != bodies.size()) ThrowLayout("a flat face is missing");
  flat_faces_.clear();
  for (Piece& piece : pieces) flat_faces_.push_back(flat[piece.body]);
  strips_.clear();
  strip_order_.clear();
  images_.clear();
  origins_.clear();
  linked_.clear();
  for (const auto& [edge, index] : strip_bodies) {
    strips_[edge] = flat[index];
    strip_order_.emplace_back(edge, flat[index]);
  }
  MapImages(pieces, *result);
  Check(*result, frame);
  return *result;
}

// Ties the two both ways, once each however often a pair comes up. linked_ keeps the order of
// first linking, in which Check and Report walk.
void FlatLayout::Link(const VekCell* folded, VekCell* image) {
  if (!images_.contains(folded)) linked_.push_back(folded);
  std::vector<VekCell*>& forward = images_[folded];
  if (std::ranges::find(forward, image) == forward.end()) forward.push_back(image);
  std::vector<VekCell*>& backward = origins_[image];
  if (std::ranges::find(backward, folded) == backward.end()) backward.push_back(const_cast<VekCell*>(folded));
}

// A link that stayed joined finds the same flat edge from both its faces and gets one image; a
// torn edge, or one with a strip across, gets one from each face.
void FlatLayout::MapImages(std::vector<Piece>& pieces, const VekBody&) {
  const double resolution = factory_.GetResolution();
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    Piece& piece = pieces[k];
    VekFace* image_face = flat_faces_[k];
    Link(piece.face, image_face);
    for (const VekEdge* edge : piece.edges) {
      const VekCurve* curve = piece.curves.at(edge);
      const VekMathPoint middle = curve->EvalPoint(curve->GetLimits().Middle());
      VekEdge* image = nullptr;
      for (VekEdge* candidate : image_face->GetEdges()) {
        // The flat edge may lie on another curve than the one drawn for this face; its middle then
        // identifies it.
        if (candidate->GetSpanOn(*curve) || candidate->GetMidPoint().DistanceTo(middle) <= resolution) {
          image = candidate;
          break;
        }
      }
      if (!image) ThrowLayout("an edge has no flat image");
      Link(edge, image);
      for (VekVertex* vertex : edge->GetVertices()) {
        // The vertex is developed through this edge and this face, as it may land elsewhere in the
        // image of another face.
        const std::optional<VekSurParam> uv = ParamAt(*piece.face, *edge, vertex->GetPosition());
        const VekMathPoint at = ToSpace(piece.frame, piece.development->Develop(*uv).AsVector());
        VekVertex* nearest = nullptr;
        for (VekVertex* end : image->GetVertices()) {
          if (!nearest || end->GetPosition().DistanceTo(at) < nearest->GetPosition().DistanceTo(at)) nearest = end;
        }
        Link(vertex, nearest);
      }
    }
  }
}

void FlatLayout::Check(const VekBody& result, const VekMathAxis& frame) const {
  // What a layout promises: every cell in the plane, and every edge as long as its folded edge.
  const double resolution = factory_.GetResolution();
  const VekMathPlane plane = frame.GetPlane();
  for (const VekVertex* vertex : result.GetVertices()) {
    if (plane.DistanceTo(vertex->GetPosition()) > resolution) {
      VekThrow<VekTopOpIntError>("TopOpIntInvalidResult", "a vertex of the flat result is off its plane");
    }
  }
  for (const VekCell* folded : linked_) {
    const std::vector<VekCell*>& flat = images_.at(folded);
    const VekEdge* edge = folded->As<VekEdge>();
    if (!edge) continue;
    // On a face stretched by k across its rulings and not along them, a length changes by a factor between 1 and k.
    double low = 1, high = 1;
    // A stretch of 1.1 lets an edge of 100 measure from 100 to 110, one of 0.9 from 90 to 100,
    // each range widened by the resolution.
    for (const VekFace* face : edge->GetFaces(body_)) {
      const auto stretched = stretches_.find(face);
      if (stretched == stretches_.end()) continue;
      low = std::min(low, stretched->second);
      high = std::max(high, stretched->second);
    }
    double length = edge->GetLength();
    if (const auto band = band_lengths_.find(edge); band != band_lengths_.end()) {
      length = band->second;  // a torus band keeps lengths along the edge it is laid along only
      low = high = 1;
    }
    for (const VekCell* image : flat) {
      const double laid = image->As<VekEdge>()->GetLength();
      if (laid < low * length - resolution || laid > high * length + resolution) {
        VekThrow<VekTopOpIntError>("TopOpIntInvalidResult", "an edge changed its length when laid flat");
      }
    }
  }
}

// The result must be the shell of the last Build. A cell with one image is reported with the type
// asked for, a torn edge as a creation of each image.
void FlatLayout::Report(VekNoxJournalList& journal, const VekBody& result, const LayoutJournalOptions& options) const {
  for (const VekCell* folded : linked_) {
    const std::vector<VekCell*>& flat = images_.at(folded);
    const bool torn = flat.size() > 1 && folded->As<VekEdge>();
    for (VekCell* image : flat) {
      if (!torn) {
        journal.Report(options.type, folded, image);
        continue;
      }
      std::vector<const VekGeometry*> from = {folded};
      if (options.differentiates_torn_edges) {
        for (VekFace* face : image->As<VekEdge>()->GetFaces(result)) {
          // Naming the folded face beside the edge tells the images of a torn edge apart. A strip
          // has no origin and adds nothing.
          const auto side = origins_.find(face);
          if (side != origins_.end()) from.insert(from.end(), side->second.begin(), side->second.end());
        }
      }
      journal.Report(VekJournalItemType::kCreation, from, image);
    }
  }
  for (const auto& [edge, strip] : strip_order_) journal.ReportCreation(edge, strip);
}

}  // namespace korvex::unfold
