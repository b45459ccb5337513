/*
 * Projects a wire onto the faces of a support and builds the images as new wires. The constructor
 * does all the work: each source edge is imaged, cut to the faces, and its pieces are sorted along
 * the wire and turned into edges that share end vertices through GetVertex. Along the way pieces_
 * and junctions_ record where the edges and vertices came from, and the public queries read these
 * records. The queries dereference what they look up, so a wire passed to them must be one of
 * GetImages.
 */
#include "modeling/projection/wire_projector.h"

#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/math/solvers.h>
#include <vek/modeling/builders/domains.h>

#include <algorithm>

#include "modeling/builders/edge_geometry.h"
#include "modeling/laydown/laid_cells.h"

namespace vek::modeling {

// The parameter belongs to the image curve; GetOrigin translates it to the parameter of the source
// edge.
Ray WireProjector::Piece::GetRay(VekCrvParam param) const {
  return {source->GetPoint(image.GetOrigin(param)), image.curve->EvalPoint(param)};
}

// Here the parameter belongs to the source, so the mapping is inverted by solving GetOrigin(param)
// = origin within the limits. Several roots can turn up, and the shortest ray wins; without a root
// there is no ray.
std::optional<Ray> WireProjector::Piece::FindRay(VekCrvParam origin) const {
  const auto offset = [&](VekCrvParam param) { return image.GetOrigin(param) - origin; };
  const VekMathRoots found = SolveFunctionX(offset, {limits.low, limits.high}, {.steps = 8});
  std::optional<Ray> nearest;
  for (const VekCrvParam param : found.roots) {
    if (!nearest || GetRay(param).GetLength() < nearest->GetLength()) nearest = GetRay(param);
  }
  return nearest;
}

WireProjector::WireProjector(const VekWire& wire, const std::optional<VekMathDirection>& direction,
                             SupportLocator& locator)
    : locator_(locator), factory_(wire.GetFactory()) {
  std::vector<VekOrientedEdge> edges;
  for (const auto [edge, sign] : wire.GetOrientedEdges()) {
    const auto travel = static_cast<VekOrientation>(sign * edge->GetSense());
    std::vector<Piece> pieces = CutToFaces(*edge, FindEdgeImages(*edge, direction, locator));
    // Pieces follow the wire, not the curve: with travel -1, middles at 2 and 7 give the keys -2
    // and -7, so the piece at 7 comes first.
    std::ranges::stable_sort(pieces, {},
                             [&](const Piece& piece) { return travel * piece.image.GetOrigin(piece.limits.Middle()); });
    for (const Piece& piece : pieces) AddEdge(piece, travel, edges);
  }
  // Vertices are laid only now, because each AddEdge call can still add carriers to a junction.
  for (const auto& [vertex, junction] : junctions_)
    LayVertex(*vertex, vertex->GetPosition(), junction.carriers, locator);
  for (const auto& chain : VekChainEdges(edges)) wires_.push_back(VekWire::Create(factory_, chain));
}

std::vector<WireProjector::Piece> WireProjector::CutToFaces(const VekEdge& source,
                                                            const std::vector<EdgeImage>& images) {
  const double tolerance = locator_.GetTolerance();
  std::vector<Piece> pieces;
  for (const EdgeImage& image : images) {
    // One locator per face is kept for the whole wire, so that later images on the same face reuse
    // it.
    if (!face_locators_.contains(image.face))
      face_locators_.try_emplace(image.face, *VekBody::Create(*image.face), tolerance);
    const VekCrvLimits limits = image.curve->GetLimits();
    for (const Stretch& stretch :
         TraceEdge(*VekEdge::Create(*image.curve, limits.low, limits.high), face_locators_.at(image.face))) {
      if (!stretch.cell || IsPointLike(*image.curve, stretch.limits, tolerance)) continue;
      // An image that runs along an edge is found from both of its faces.
      const VekMathPoint middle = image.curve->EvalPoint(stretch.limits.Middle());
      // Only stretches on a border cell can be duplicates. The carrier must be the same and the
      // face another one, and the distance test keeps apart two separate images that lie on the
      // same edge.
      const bool is_known =
          stretch.cell != image.face && std::ranges::any_of(pieces, [&](const Piece& piece) {
            return piece.carrier == stretch.cell && piece.image.face != image.face &&
                   VekCreateDistanceMin(middle, *piece.image.curve, piece.limits).distance <= 2 * tolerance;
          });
      if (!is_known) pieces.push_back({&source, image, stretch.limits, stretch.cell});
    }
  }
  return pieces;
}

void WireProjector::AddEdge(const Piece& piece, VekOrientation travel, std::vector<VekOrientedEdge>& edges) {
  auto [start, end] = piece.limits;
  // The ends are ordered so that the source parameter grows along the travel. With origins 8 at
  // the start and 3 at the end and travel 1, the product is -5 and they swap.
  if ((piece.image.GetOrigin(end) - piece.image.GetOrigin(start)) * travel < 0) std::swap(start, end);
  VekVertex& first = GetVertex(piece, start);
  if (&first == &GetVertex(piece, end)) {
    // Both ends fell on one vertex. A tiny piece is dropped; a real loop is halved at its middle,
    // start half first to keep the order, and a half that still closes is halved again.
    if (IsPointLike(*piece.image.curve, piece.limits, 10 * locator_.GetTolerance())) return;
    // There are no closed edges.
    for (const VekCrvParam side : {start, end}) {
      Piece half = piece;
      half.limits = VekCrvLimits::Between(side, piece.limits.Middle());
      AddEdge(half, travel, edges);
    }
    return;
  }
  VekEdge* edge = LayStretch(*VekEdge::Create(*piece.image.curve, start, end), {piece.limits, piece.carrier}, locator_);
  if (!edge) return;
  for (const VekOrientation side : {1, -1}) {
    // Side 1 is the start of the laid edge and -1 its end. The lookup uses the parameters of the
    // laid edge, not those of the piece.
    VekVertex& vertex = GetVertex(piece, edge->GetStartParam(side));
    edge->SetVertex(side, vertex);
    junctions_[&vertex].carriers.push_back(piece.carrier);
  }
  pieces_[edge] = piece;
  edges.push_back({edge, 1});
}

/// Images are joined where they end together, across the gaps of the wire and of the support.
VekVertex& WireProjector::GetVertex(const Piece& piece, VekCrvParam param) {
  const Ray ray = piece.GetRay(param);
  const double tolerance = 3 * locator_.GetTolerance();
  const VekCell* source = piece.source;
  double wire_gap = 0;
  // An image end that comes from an end of the source edge is attributed to that vertex, otherwise
  // to the edge itself. The wire gap is the farthest that an edge meeting there stops from the
  // origin.
  for (const VekVertex* end : piece.source->GetVertices()) {
    if (piece.source->GetPointAt(*end).DistanceTo(ray.origin) > tolerance) continue;
    source = end;
    for (const VekEdge* edge : end->GetIncidentEdges()) {
      wire_gap = std::max(wire_gap, edge->GetPointAt(*end).DistanceTo(ray.origin));
    }
  }
  double reach = tolerance;
  for (const VekEdge* border : locator_.FindEdgesNear({ray.image, ray.image})) {
    reach = std::max(reach, tolerance + border->GetCurve()->GetGap());
  }
  for (const auto& [vertex, junction] : junctions_) {
    // With a tolerance of 0.01 the base reach is 0.03; a border gap of 0.05 makes it 0.08, and a
    // wire gap of 0.02 extends it to 0.12, but only for junctions of the same source.
    if (vertex->GetPosition().DistanceTo(ray.image) <= reach + (junction.source == source ? 2 * wire_gap : 0))
      return *vertex;
  }
  VekVertex& vertex = *VekVertex::Create(factory_, ray.image);
  junctions_[&vertex].source = source;
  return vertex;
}

Ray WireProjector::FindLongestRay(const VekWire& image) const {
  std::vector<Ray> rays;
  for (const VekEdge* edge : image.GetEdges()) {
    const Piece& piece = *pieces_.Find(edge);
    // The longest ray may lie inside a piece, so each piece is searched along its length. The
    // image needs at least one edge, as the maximum of an empty list is undefined.
    const VekMathExtrema peaks = VekMaximize([&](VekCrvParam param) { return piece.GetRay(param).GetLength(); },
                                             {piece.limits.low, piece.limits.high}, {locator_.GetTolerance() / 10, 16});
    rays.push_back(piece.GetRay(peaks.extrema.front().x));
  }
  return std::ranges::max(rays, {}, &Ray::GetLength);
}

bool WireProjector::IsBehindAnother(const VekWire& image) const {
  // Edges count from 1, so the third of five is taken and the second of four. Only this one place
  // is compared, against other images of the same source edge.
  const Piece& middle = *pieces_.Find(image.GetEdge((image.GetNbEdges() + 1) / 2));
  const double length = middle.GetRay(middle.limits.Middle()).GetLength();
  return std::ranges::any_of(pieces_, [&](const auto& entry) {
    const auto& [edge, piece] = entry;
    if (piece.source != middle.source || image.Contains(*edge)) return false;
    const std::optional<Ray> ray = piece.FindRay(middle.image.GetOrigin(middle.limits.Middle()));
    // The margin keeps two images at equal distance from each counting as behind the other.
    return ray && ray->GetLength() < length - locator_.GetTolerance();
  });
}

void WireProjector::Report(VekNoxJournalList& journal, const VekWire& image) const {
  for (const VekEdge* edge : image.GetEdges()) {
    journal.ReportCreation({pieces_.Find(edge)->source, pieces_.Find(edge)->carrier}, edge);
  }
  for (VekVertex* vertex : image.GetVertices()) {
    journal.ReportCreation({junctions_.Find(vertex)->source, vertex->GetSupport(locator_.GetSupport())}, vertex);
  }
}

}  // namespace vek::modeling
