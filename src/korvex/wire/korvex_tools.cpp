/*
 * Answers geometric questions about wires and shells: whether two bodies meet, whether a wire
 * follows a shell's boundary, how far to extend, and which way a wire runs along a border. The
 * functions keep no state between calls. Several rest on comparing edges through a shared curve,
 * where 1 means the same way, -1 the opposite way and 0 no common curve. Null input is reported
 * through VekNoxnull and answered with a fallback value that differs between the functions.
 */
#include <korvex/wire/korvex_tools.h>

#include <vek/base/levels.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/distance.h>
#include <vek/geometry/surfaces.h>
#include <vek/modeling/boolean/intersect.h>
#include <vek/topology/topology.h>

#include <algorithm>

#include "wire/level_flags.h"

namespace {

constexpr double kReachPerPlaneDistance = 60;
constexpr int kCoincidenceSteps = 8;

// Measures to the nearer end of the wire, and a distance equal to the resolution already counts as
// away. Only the first domain is looked at; an empty body, or a first domain that is not a wire
// with edges, gives false.
bool IsAwayFromEnds(const VekMathPoint& point, const VekBody& body) {
  const VekWire* wire = body.IsEmpty() ? nullptr : body.GetDomain(1)->As<VekWire>();
  if (!wire || wire->GetNbEdges() == 0) return false;
  const double distance = std::min(point.DistanceTo(wire->GetStartVertex()->GetPosition()),
                                   point.DistanceTo(wire->GetEndVertex()->GetPosition()));
  return distance >= body.GetFactory().GetResolution();
}

VekCurveFoot FindFoot(const VekMathPoint& point, const VekEdge& edge) {
  return VekCreateDistanceMin(point, *edge.GetCurve(), edge.GetLimits());
}

// Multiplies the relative direction of the curves by the sense of both edges: opposed curves with
// senses 1 and -1 give 1. The result is 0 when no curve is shared, so it also serves as a test.
int CompareBySharedCurve(const VekEdge& first, const VekEdge& second) {
  VekCurve* common = nullptr;
  return VekKorvexTools::FindCommonCurve(first.GetCurve(), second.GetCurve(), common) * first.GetSense() *
         second.GetSense();
}

// Samples nine points, at 0, 1/8 and so on up to 1, so both ends are included. A single point
// farther from the border than the resolution is enough to reject the edge.
bool RunsAlong(const VekEdge& edge, const VekEdge& border) {
  const double resolution = edge.GetFactory().GetResolution();
  for (int step = 0; step <= kCoincidenceSteps; ++step) {
    const VekMathPoint point = edge.GetPoint(edge.GetLimits().At(static_cast<double>(step) / kCoincidenceSteps));
    if (FindFoot(point, border).distance > resolution) return false;
  }
  return true;
}

/// +1 when an edge runs the way of the edge that it lies on.
int CompareWithCarrier(const VekEdge& edge, const VekEdge& carrier, const korvex::wire::LevelFlags& levels) {
  if (!levels.orients_lying_edges) return 1;
  if (!levels.orients_lying_edges_by_tangent) {
    const VekMathPoint start = edge.GetStartVertex()->GetPosition();
    // The comparison is strict, so a start equally far from both ends of the carrier counts as
    // running the same way.
    const bool starts_at_end = start.DistanceTo(carrier.GetStartVertex()->GetPosition()) >
                               start.DistanceTo(carrier.GetEndVertex()->GetPosition());
    return starts_at_end ? -1 : 1;
  }
  // A shared curve settles the direction exactly. Only without one are the tangents compared, at
  // the middle of the edge and at its foot on the carrier; perpendicular tangents count as the
  // same way.
  if (const int sign = CompareBySharedCurve(edge, carrier)) return sign;
  const VekCrvParam middle = edge.GetLimits().Middle();
  return edge.GetTangent(middle).Dot(carrier.GetTangent(FindFoot(edge.GetPoint(middle), carrier).param)) < 0 ? -1 : 1;
}

/// The edge of the shell that carries an edge, signed to run the same way; null when there is none.
VekOrientedEdge FindCarrier(VekEdge& edge, const VekBody& shell, const korvex::wire::LevelFlags& levels) {
  // An edge that belongs to the shell is its own carrier and trivially runs its own way.
  if (shell.Contains(edge)) return {&edge, 1};
  const std::vector<VekCell*> supports = edge.GetSupports(shell);
  // Without a support in the shell, the edge may still share a curve with a border of the first
  // domain; the first such border is taken.
  if (supports.empty()) {
    for (VekCell* cell : shell.GetDomain(1)->GetBorderCells(1)) {
      VekEdge* border = cell->As<VekEdge>();
      if (const int sign = CompareBySharedCurve(edge, *border)) return {border, static_cast<VekOrientation>(sign)};
    }
  }
  // Several supports leave the carrier ambiguous, so they count as no carrier.
  VekEdge* carrier = supports.size() == 1 ? supports.front()->As<VekEdge>() : nullptr;
  if (!carrier) return {};
  return {carrier, static_cast<VekOrientation>(CompareWithCarrier(edge, *carrier, levels))};
}

}  // namespace

// Returns -1 when the intersection fails, 1 when the bodies share a stretch or meet at a point
// away from the ends of at least one, and 0 otherwise. An end touching the middle of the other
// wire gives 1, and two ends touching give 0.
int VekKorvexTools::BlendCheckInput(VekGeoFactory* factory, const VekTopData* top_data, int,
                                    const VekBody* const* bodies) {
  if (!factory || !bodies || !bodies[0] || !bodies[1]) {
    VekNoxnull();
    return 0;
  }
  const VekFactoryScope scope(*factory);
  const auto intersection =
      VekCreateTopIntersect(*factory, top_data ? top_data->WithoutJournal() : VekTopData(), *bodies[0], *bodies[1]);
  if (VekCatch([&] { intersection->Run(); })) return -1;
  const VekBody* common = intersection->GetResult();
  if (!common) return 0;
  if (common->GetDimension() >= 1) return 1;
  return std::ranges::any_of(common->GetVertices(), [&](const VekVertex* vertex) {
    return IsAwayFromEnds(vertex->GetPosition(), *bodies[0]) || IsAwayFromEnds(vertex->GetPosition(), *bodies[1]);
  });
}

int VekKorvexTools::CheckIfWireIsOnShellBoundary(const VekTopData*, const VekBody* wire, const VekBody* shell) {
  if (!wire || !shell) {
    VekNoxnull();
    return 0;
  }
  const std::vector<VekEdge*> borders = shell->GetFreeEdges();
  // Each edge may pass by a different test and against a different border: its support is a free
  // edge, it shares a curve with one, or its sampled points lie on one. A wire without edges
  // passes.
  return std::ranges::all_of(wire->GetEdges(), [&](const VekEdge* edge) {
    const VekCell* support = edge->GetSupport(*shell);
    const auto is_on_curve = [&](const VekEdge* border) { return CompareBySharedCurve(*edge, *border) != 0; };
    const auto is_along = [&](const VekEdge* border) { return RunsAlong(*edge, *border); };
    return std::ranges::find(borders, support) != borders.end() || std::ranges::any_of(borders, is_on_curve) ||
           std::ranges::any_of(borders, is_along);
  });
}

double VekKorvexTools::ComputeUntilRadius(const VekBody* first, const VekBody* second, VekMathPoint* centers) {
  if (!first || !second) {
    VekNoxnull();
    return 0;
  }
  const VekMathBox first_box = first->GetBoundingBox();
  VekMathBox box = second->GetBoundingBox();
  // The centers must be taken before the box of the second body is widened to hold the first. The
  // array needs room for two points.
  if (centers) {
    centers[0] = first_box.GetCenter();
    centers[1] = box.GetCenter();
  }
  box.AddInside(first_box);
  const VekShell* shell = second->GetSingleShell();
  // Only a second body made of a single planar face gets the shorter reach below; otherwise the
  // diagonal of the joint box is used.
  const VekPlane* plane = shell && shell->GetNbFaces() == 1 ? shell->GetFace(1)->GetSurface()->As<VekPlane>() : nullptr;
  if (!plane) return box.Diagonal();
  double farthest = 0;
  for (const VekMathPoint& corner : first_box.GetCorners()) {
    farthest = std::max(farthest, plane->GetMathPlane().DistanceTo(corner));
  }
  // The diagonal caps the reach. With a diagonal of 500, a farthest corner at 2 gives 120, while
  // one at 10 gives 500 and not 600.
  return std::min(kReachPerPlaneDistance * farthest, box.Diagonal());
}

int VekKorvexTools::FindCommonCurve(VekEdgeCurve* first, VekEdgeCurve* second, VekCurve*& common) {
  if (!first || !second) {
    VekNoxnull();
    return 0;
  }
  if (first == second) {
    common = first;
    return 1;
  }
  // The first curve of the second edge curve that the first also contains decides. Orientations 1
  // and -1 give -1. When nothing is shared, the result is 0 and the output is left untouched.
  for (VekCurve* curve : VekEdgeCurveIterator(*second)) {
    if (!first->Contains(*curve)) continue;
    common = curve;
    return first->GetOrientation(*curve) * second->GetOrientation(*curve);
  }
  return 0;
}

// Only the first edge of the wire's first domain is examined, and it decides for the whole wire.
// Unusable input gives 1, whereas 0 means that no carrier, or no face next to it, was found.
int VekKorvexTools::OrientWireLyingOnBoundaryOfAShell(const VekTopData* top_data, const VekBody* wire,
                                                      const VekBody* shell) {
  const VekWire* chain = wire && !wire->IsEmpty() ? wire->GetDomain(1)->As<VekWire>() : nullptr;
  if (!top_data || !chain || chain->GetNbEdges() == 0 || !shell || shell->IsEmpty()) {
    VekNoxnull();
    return 1;
  }
  const korvex::wire::LevelFlags levels{GetNoxLevel(top_data->GetSoftwareConfiguration(), "SkinExtrapolation")};
  const VekOrientedEdge carrier = FindCarrier(*chain->GetEdge(1), *shell, levels);
  if (!carrier.cell) return 0;
  const std::vector<VekFace*> faces = carrier->GetFaces(*shell->GetDomain(1));
  if (faces.empty()) return 0;
  const VekOrientation side = faces.front()->GetSideOf(*carrier.cell);
  // An unknown side has no sign to put into the product below, so it is thrown as bad input.
  if (side == kVekUnknownOrientation)
    VekThrowInput(VekKorvexInputError::kBadInput, {"VekSkinExtrapolation", "VekBody"});
  // Each factor reverses the direction when it is -1: a side of 1, a face of -1, a wire edge of 1
  // and a carrier of -1 give 1.
  return side * faces.front()->GetOrientationIn(*shell) * chain->GetOrientation(1) * carrier.orientation;
}
