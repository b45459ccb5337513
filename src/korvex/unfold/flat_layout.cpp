#include "unfold/flat_layout.h"

#include <vek/base/error.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces.h>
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
  VekMathVector2D first{1, 0};
  VekMathVector2D second{0, 1};
  VekMathVector2D origin{0, 0};

  VekMathVector2D Apply(const VekMathPoint2D& p) const { return origin + p.x * first + p.y * second; }
  bool IsMirrored() const { return first.Cross(second) < 0; }
};

VekMathPoint ToSpace(const VekMathAxis& frame, const VekMathVector2D& p) {
  return frame.GetOrigin() + p.x * frame.GetFirstDirection() + p.y * frame.GetSecondDirection();
}

[[noreturn]] void ThrowLayout(const char* why) { VekThrow<VekTopOpIntError>("TopOpIntEmptyResult", why); }

}  // namespace

struct FlatLayout::Piece {
  VekFace* face = nullptr;
  VekEdge* link = nullptr;
  int parent = -1;
  std::unique_ptr<VekRuledSurfaceDevelopment> development;
  Placement2D placement;
  VekMathAxis frame;
  std::map<const VekEdge*, VekCurve*> curves;  // the image of each edge of the face
  std::vector<const VekEdge*> edges;           // the same edges, in the order of the face's loops
  std::size_t body = 0;                        // its flat body among those assembled
};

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
  const VekMathVector x = ((point.du * jv.y - point.dv * ju.y) / det).Normalized();
  VekMathVector y = (point.dv * ju.x - point.du * jv.x) / det;
  y = (y - y.Dot(x) * x).Normalized();
  return {point.point - image.x * x - image.y * y, x, y, x.Cross(y)};
}

VekMathAxis FlatLayout::FrameIn(const VekRuledSurfaceDevelopment& development, const VekSurParam& at,
                                const VekMathPlane& plane, const VekMathPoint& point) {
  const VekMathPoint2D image = development.Develop(at);
  const VekMathVector x = plane.GetFirstDirection(), y = plane.GetSecondDirection();
  return {plane.Project(point) - image.x * x - image.y * y, x, y, x.Cross(y)};
}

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
  if (const auto strip = strip_widths_.find(&link); strip != strip_widths_.end()) {
    const VekMathVector2D away = AwayFrom(parent, link);
    for (VekMathVector2D& p : there) p = p + strip->second * away;
  }
  // Faces whose normals the shell turns differently develop as mirror images of each other.
  const VekOrientation own_sign = piece.face->GetSense() * piece.face->GetOrientationIn(body_);
  const VekOrientation parent_sign = parent.face->GetSense() * parent.face->GetOrientationIn(body_);
  const bool mirror = (own_sign == parent_sign) == parent.placement.IsMirrored();
  if (mirror) {
    for (VekMathVector2D& p : here) p.y = -p.y;
  }
  const VekMathVector2D from = here[1] - here[0], to = there[1] - there[0];
  const double angle = std::atan2(from.Cross(to), from.Dot(to));
  const VekMathVector2D c{std::cos(angle), std::sin(angle)}, s{-std::sin(angle), std::cos(angle)};
  piece.placement.first = c;
  piece.placement.second = mirror ? -1.0 * s : s;
  piece.placement.origin = there[0] - (here[0].x * c + here[0].y * s);
}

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
      if (normal.Dot(in - on) > 0) normal = -1.0 * normal;
      return normal;
    }
  }
  ThrowLayout("a bend edge is missing a trim");
}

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
    for (std::size_t p = 0; p < k; ++p) {
      if (pieces[p].face == steps[k].parent) piece.parent = static_cast<int>(p);
    }
    if (k > 0 && piece.parent < 0) ThrowLayout("a face hangs on a face not laid before it");
    piece.development = std::make_unique<VekRuledSurfaceDevelopment>(
        *piece.face->GetSurface(), piece.face->Get2DBoundingBox(), tolerance, steps[k].stretch);
  }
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
      Place(piece, parent);
      const auto strip = strip_widths_.find(piece.link);
      if (strip != strip_widths_.end() && strip->second > 0) {
        strip_bodies.emplace_back(piece.link, bodies.size());
        bodies.push_back(&BuildStrip(parent, *piece.link, strip->second));
      }
    }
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

void FlatLayout::Link(const VekCell* folded, VekCell* image) {
  if (!images_.contains(folded)) linked_.push_back(folded);
  std::vector<VekCell*>& forward = images_[folded];
  if (std::ranges::find(forward, image) == forward.end()) forward.push_back(image);
  std::vector<VekCell*>& backward = origins_[image];
  if (std::ranges::find(backward, folded) == backward.end()) backward.push_back(const_cast<VekCell*>(folded));
}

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
        if (candidate->GetSpanOn(*curve) || candidate->GetMidPoint().DistanceTo(middle) <= resolution) {
          image = candidate;
          break;
        }
      }
      if (!image) ThrowLayout("an edge has no flat image");
      Link(edge, image);
      for (VekVertex* vertex : edge->GetVertices()) {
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
    for (const VekFace* face : edge->GetFaces(body_)) {
      const auto stretched = stretches_.find(face);
      if (stretched == stretches_.end()) continue;
      low = std::min(low, stretched->second);
      high = std::max(high, stretched->second);
    }
    const double length = edge->GetLength();
    for (const VekCell* image : flat) {
      const double laid = image->As<VekEdge>()->GetLength();
      if (laid < low * length - resolution || laid > high * length + resolution) {
        VekThrow<VekTopOpIntError>("TopOpIntInvalidResult", "an edge changed its length when laid flat");
      }
    }
  }
}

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
