/*
 * Takes small bodies apart into the geometry an operator works with: a point or curve, a plane, or
 * a parameter and direction on a surface, each with an orientation. The VekDecodeTopo overloads
 * pass a body to a helper that returns a fault name, or null on success, and ErrorOf turns that
 * name into the error handed back. VekDecodeurTopo::Run works the other way: it throws, and
 * collects the oriented cells of a body whose domains must be of the kind asked for.
 */
#include <korvex/wire/body_decoding.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/points.h>
#include <vek/geometry/surfaces.h>
#include <vek/topology/topology.h>

namespace {

/// The name of what is wrong with a body, or null.
using Fault = const char*;

// A null fault gives a null error, so a helper's result can be wrapped without testing it first.
VekRef<VekKorvexInputError> ErrorOf(Fault fault) {
  if (!fault) return nullptr;
  return VekMakeRef<VekKorvexInputError>(VekKorvexInputError::kWrongTopology, std::vector<std::string>{fault});
}

// If VekNoxnull() returns, a null body gives false, and the callers then return no error and leave
// the outputs as they had reset them.
bool IsGiven(const VekGeometry* body) {
  if (!body) VekNoxnull();
  return body != nullptr;
}

/// Finds the only cell of a body of one vertex or, if that is allowed, of one edge.
Fault FindOnlyCell(const VekGeometry& object, bool allow_edge, VekOrientedCell& only) {
  const auto* body = object.As<VekBody>();
  if (!body) return "InvalidReference";
  if (body->GetNbDomains() != 1) return "NbDomain_In_Body";
  const VekDomain& domain = *body->GetDomain(1);
  // The kind of domain is tested before the number of cells, so a shell is "RefIsNotGoodDomain"
  // while a wire of two edges is "NbCell_In_Ref".
  if (!domain.As<VekVertexDomain>() && !(allow_edge && domain.As<VekWire>())) return "RefIsNotGoodDomain";
  if (domain.GetNbCells() != 1) return "NbCell_In_Ref";
  only = domain.GetOrientedCells().front();
  return nullptr;
}

// On entry `orientation` is that of the edge in its wire; on success it is that of the wire along
// the returned curve.
Fault DecodeEdge(const VekEdge& edge, VekGeometry*& geometry, VekOrientation& orientation) {
  if (!edge.GetCurve()) return "CurveIsNotAEdgeCrv";
  // Just the first curve that the iterator yields is looked at, even when the edge curve gathers
  // several.
  VekCurve& curve = *VekEdgeCurveIterator(*edge.GetCurve()).Next();
  // The signs multiply: an edge used backwards (-1) with sense -1, on a curve oriented +1 in the
  // edge curve, gives +1.
  orientation *= edge.GetSense() * edge.GetCurve()->GetOrientation(curve);
  if (!curve.As<VekPCurve>() && !curve.As<VekLine>() && !curve.As<VekCircle>()) return "CurveIsNotAcceptedType";
  // Set last, so a refused curve leaves `geometry` null, though `orientation` has changed by then.
  geometry = &curve;
  return nullptr;
}

Fault DecodePointOrCurve(const VekGeometry& body, VekGeometry*& geometry, VekOrientation& orientation) {
  VekOrientedCell only;
  if (const Fault fault = FindOnlyCell(body, true, only)) return fault;
  orientation = only.orientation;
  if (const auto* edge = only->As<VekEdge>()) return DecodeEdge(*edge, geometry, orientation);
  const auto points = only->As<VekVertex>()->GetMacroPoint().GetPoints();
  // A vertex without points is no fault here: `geometry` keeps the null it was given, so a caller
  // has to test it even when no error comes back.
  if (!points.empty()) geometry = points.front();
  return nullptr;
}

/// The plane that a surface is, though it is of another class; new and claimed.
VekSurface* UnderlyingPlane(const VekSurface& surface) {
  const auto* offset = surface.As<VekOffsetSurface>();
  // An offset of a plane is itself a plane, parallel to the basis at the same offset, so it can
  // stand in for the surface. Any other class gives null.
  if (!offset || !offset->GetBasisSurface().As<VekPlane>()) return nullptr;
  return surface.GetFactory().CreateParallelSurface(offset->GetBasisSurface(), offset->GetOffset());
}

// Succeeds in two ways. A face on a plane gives its own surface, the face and its 2D limits; a
// face on an offset of a plane gives a new surface, with `face` null and `limits` empty.
Fault DecodePlane(const VekGeometry& object, VekSurface*& surface, VekFace*& face, VekOrientation& orientation,
                  std::optional<VekSurLimits>& limits) {
  const auto* body = object.As<VekBody>();
  if (!body) return "InvalidSupport";
  if (body->GetNbDomains() != 1) return "NbDomain_On_Support";
  const VekShell* shell = body->GetSingleShell();
  if (!shell) return "SupportIsNotAShell";
  if (shell->GetNbFaces() != 1) return "NbCell_On_Support";
  VekFace& only = *shell->GetFace(1);
  orientation = shell->GetOrientation(1) * only.GetSense();
  if (only.GetSurface()->As<VekPlane>()) {
    surface = only.GetSurface();
    face = &only;
    limits = only.Get2DBoundingBox();
    return nullptr;
  }
  surface = UnderlyingPlane(*only.GetSurface());
  return surface ? nullptr : "SupportIsNotAPlane";
}

// `param` is a parameter of the edge curve, not of one of its p-curves, and must go through
// ToMember before a p-curve is evaluated.
struct PlaceOnEdgeCurve {
  const VekEdgeCurve* curve;
  VekCrvParam param;
};

/// The points on edge curves that the vertex was given, then the ends of the edges that it bounds.
std::vector<PlaceOnEdgeCurve> PlacesOf(const VekVertex& vertex) {
  std::vector<PlaceOnEdgeCurve> places;
  for (const VekPoint* point : vertex.GetMacroPoint().GetPoints()) {
    if (const auto* on = point->As<VekPointOnEdgeCurve>()) places.push_back({&on->GetEdgeCurve(), on->GetParam()});
  }
  std::vector<VekEdge*> edges(vertex.GetIncidentEdges().begin(), vertex.GetIncidentEdges().end());
  // Sorted by tag so that the order of the places, and with it the one DecodePlaceOn picks, does
  // not hang on how the incident edges are stored.
  std::ranges::sort(edges, VekByTag());
  for (const VekEdge* edge : edges) {
    if (edge->GetCurve()) places.push_back({edge->GetCurve(), edge->GetParamAt(vertex)});
  }
  return places;
}

// The first place whose edge curve has a p-curve on `surface` decides; points given to the vertex
// come before edge ends. A vertex without places and one without a fitting p-curve get different
// faults.
Fault DecodePlaceOn(const VekGeometry& body, const VekSurface& surface, VekSurParam& param,
                    VekMathDirection2D& direction, VekOrientation& orientation) {
  VekOrientedCell only;
  if (const Fault fault = FindOnlyCell(body, false, only)) return fault;
  const std::vector<PlaceOnEdgeCurve> places = PlacesOf(*only->As<VekVertex>());
  if (places.empty()) return "CellIsNotAGoodVertex1";
  for (const auto& [curve, place] : places) {
    const VekPCurve* pcurve = curve->GetPCurve(surface);
    if (!pcurve) continue;
    // The parameter is converted from the edge curve to the p-curve, and the first derivative is
    // asked for because it supplies the direction.
    const VekPCrvEvalResult there = pcurve->EvalUV(curve->ToMember(*pcurve, place), 1);
    param = there.point;
    direction = VekMathDirection2D(there.d1.u, there.d1.v);
    orientation = curve->GetOrientation(*pcurve);
    return nullptr;
  }
  return "NoPCurve in This";
}

}  // namespace

VekRef<VekKorvexInputError> VekDecodeTopo(const VekGeometry* body, VekGeometry*& geometry,
                                          VekOrientation& orientation) {
  geometry = nullptr;
  return IsGiven(body) ? ErrorOf(DecodePointOrCurve(*body, geometry, orientation)) : nullptr;
}

VekRef<VekKorvexInputError> VekDecodeTopo(const VekGeometry* body, VekSurface*& surface, VekFace*& face,
                                          VekOrientation& orientation, std::optional<VekSurLimits>& limits,
                                          bool* is_plane) {
  surface = nullptr;
  face = nullptr;
  limits.reset();
  const Fault fault = IsGiven(body) ? DecodePlane(*body, surface, face, orientation, limits) : nullptr;
  // A caller that passes `is_plane` is asking a question: a body that is not a plane is answered
  // with false, and its fault is dropped.
  if (!is_plane) return ErrorOf(fault);
  *is_plane = surface != nullptr;
  return nullptr;
}

VekRef<VekKorvexInputError> VekDecodeTopo(const VekGeometry* body, VekSurface*& surface, VekOrientation& orientation,
                                          std::optional<VekSurLimits>& limits) {
  VekFace* face = nullptr;
  return VekDecodeTopo(body, surface, face, orientation, limits);
}

VekRef<VekKorvexInputError> VekDecodeTopo(const VekGeometry* body, const VekSurface& surface, VekSurParam& param,
                                          VekMathDirection2D& direction, VekOrientation& orientation) {
  return IsGiven(body) ? ErrorOf(DecodePlaceOn(*body, surface, param, direction, orientation)) : nullptr;
}

void VekDecodeurTopo::Run() {
  cells_.clear();
  if (!body_) VekThrowInput(VekKorvexInputError::kNullInput, {"Run", "VekBody"});
  const auto* body = body_->As<VekBody>();
  if (!body) ErrorOf("IsNotABody")->Throw();
  if (body->GetNbDomains() > max_domains_) ErrorOf("NbDomain_In_Body")->Throw();
  // For other types the number of domains is still checked, but no cells are collected.
  if (type_ != BodyTypique::kVertices && type_ != BodyTypique::kWire) return;

  // Gathered aside and moved in at the end, so a domain of the wrong kind, met halfway, throws
  // with `cells_` still empty.
  std::vector<VekOrientedCell> cells;
  for (const VekDomain* domain : body->GetDomains()) {
    if (type_ == BodyTypique::kVertices && !domain->As<VekVertexDomain>()) ErrorOf("NotAVertex")->Throw();
    if (type_ == BodyTypique::kWire && !domain->As<VekWire>()) ErrorOf("NotAWire")->Throw();
    for (const VekOrientedCell cell : domain->GetOrientedCells()) cells.push_back(cell);
  }
  cells_ = std::move(cells);
}
