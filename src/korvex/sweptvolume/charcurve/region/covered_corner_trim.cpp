#include "sweptvolume/charcurve/region/covered_corner_trim.h"

#include <vek/base/error.h>
#include <vek/base/text.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/distance.h>
#include <vek/geometry/operators/fitting.h>
#include <vek/geometry/surfaces.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/modeling/split/disconnect_shell.h>
#include <vek/topology/tools/face_classifier.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "sweptvolume/charcurve/region/region_failure.h"

namespace korvex::sweptvolume {

namespace {

[[noreturn]] void Fail(const VswpCoveredCorner& corner, const std::string& what) {
  VekNoxnull();
  VekThrow<VekTopOpIntError>(kVswpEnvelopeRegionFailed,
                             VekText("envelope region: the covered corner at (", corner.point.x, ", ", corner.point.y,
                                     ", ", corner.point.z, ") cannot be trimmed: ", what));
}

// The envelope's height over points of the zone face, along the zone's outward normal.
class HeightOverZone {
 public:
  HeightOverZone(const VekBody& zone, const VekFace& zone_face, const VekFace& envelope_face)
      : zone_(zone), zone_face_(zone_face), feet_(*envelope_face.GetSurface()), inside_(envelope_face) {}

  std::optional<double> At(const VekSurParam& uv) const {
    const VekMathPoint p = zone_face_.GetPoint(uv);
    const VekSurfaceFoot foot = feet_.Nearest(p);
    if (!foot.is_orthogonal || !inside_.Contains(foot.param)) return std::nullopt;
    const VekMathVector normal = zone_face_.GetOutwardNormal(uv, VekTopContext(zone_));
    return normal.Dot(foot.point - p) >= 0 ? foot.distance : -foot.distance;
  }

 private:
  const VekBody& zone_;
  const VekFace& zone_face_;
  VekDistanceMinPtSur feet_;
  VekFaceClassifier inside_;
};

// The parameter at the corner's end of an edge, and the one at its other end.
std::array<VekCrvParam, 2> EndsFromCorner(const VekEdge& edge, const VekMathPoint& corner) {
  const VekCrvParam start = edge.GetStartParam(), end = edge.GetEndParam();
  if (edge.GetPoint(start).DistanceTo(corner) <= edge.GetPoint(end).DistanceTo(corner)) return {start, end};
  return {end, start};
}

struct EdgeFromCorner {
  VekSurParam direction;  // unit, in the zone face's parameters
  double reach = 0;       // the chord to the edge's other end, in those parameters
};

EdgeFromCorner LeaveAlong(const VekFace& face, const VekEdge& edge, const VekMathPoint& corner,
                          const VekSurParam& at_corner) {
  const auto [near, far] = EndsFromCorner(edge, corner);
  const VekSurParam step = face.GetParamOn(edge, near + 1e-3 * (far - near)) - at_corner;
  const double length = step.Norm();
  if (!(length > 0)) return {};
  return {step * (1 / length), face.GetParamOn(edge, far).DistanceTo(at_corner)};
}

VekSurParam Turned(const VekSurParam& direction, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  return {c * direction.u - s * direction.v, s * direction.u + c * direction.v};
}

// The first place along a ray from the corner where the height turns from negative to positive, bisected to
// `precision`; empty where the ray leaves the faces first, or the height is positive before it is negative.
std::optional<double> Crossing(const VswpZoneField& height, const VekFaceClassifier& zone_inside,
                               const VekSurParam& origin, const VekSurParam& direction, double reach,
                               double precision) {
  constexpr int kSamples = 64;
  // Heights this small near the corner, where the envelope is tangent to the zone, carry no sign.
  constexpr double kSignless = 1e-12;
  std::optional<double> below;
  for (int k = 1; k <= kSamples; ++k) {
    const double r = reach * k / kSamples;
    const VekSurParam uv = origin + direction * r;
    if (!zone_inside.Contains(uv)) return std::nullopt;
    const std::optional<double> h = height(uv);
    if (!h) return std::nullopt;
    if (*h < -kSignless) {
      below = r;
    } else if (*h > kSignless) {
      if (!below) return std::nullopt;
      double low = *below, high = r;
      while (high - low > precision) {
        const double middle = (low + high) / 2;
        const std::optional<double> m = height(origin + direction * middle);
        if (!m) return std::nullopt;
        (*m < 0 ? low : high) = middle;
      }
      return (low + high) / 2;
    }
  }
  return std::nullopt;
}

// The value at 0 of the quadratic through three (fraction, point) pairs.
VekSurParam ExtrapolateToZero(const std::array<double, 3>& f, const std::array<VekSurParam, 3>& p) {
  VekSurParam sum;
  for (int i = 0; i < 3; ++i) {
    double weight = 1;
    for (int j = 0; j < 3; ++j) {
      if (j != i) weight *= f[j] / (f[j] - f[i]);
    }
    sum = sum + p[i] * weight;
  }
  return sum;
}

// The point of the edge nearest to that of the face at uv, in the face's parameters.
VekSurParam OntoEdge(const VekFace& face, const VekEdge& edge, const VekSurParam& uv) {
  const VekCurveFoot foot = VekCreateDistanceMin(face.GetPoint(uv), *edge.GetCurve(), edge.GetLimits());
  return face.GetParamOn(edge, foot.param);
}

bool HasVertexAt(const VekFace& face, const VekMathPoint& point, double tolerance) {
  const std::vector<VekVertex*> vertices = face.GetVertices();
  return std::any_of(vertices.begin(), vertices.end(),
                     [&](const VekVertex* v) { return v->GetPosition().DistanceTo(point) <= tolerance; });
}

// The faces of the split body that the original did not have: the pieces of the face that was cut.
std::vector<VekFace*> NewFaces(const VekBody& original, const VekBody& split) {
  const std::vector<VekFace*> old = original.GetFaces();
  std::vector<VekFace*> pieces;
  for (VekFace* face : split.GetFaces()) {
    if (std::find(old.begin(), old.end(), face) == old.end()) pieces.push_back(face);
  }
  return pieces;
}

VekBody* SplitAlong(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& body, const VekBody& wire,
                    const VekFace& face) {
  const std::unique_ptr<VekHybDisconnect> disconnect = VekCreateTopDisconnectShell(factory, top_data, body, wire);
  if (!disconnect) return nullptr;
  disconnect->SetFacesOfWireEdges({&face});
  return disconnect->Run() == 0 ? disconnect->GetResult() : nullptr;
}

}  // namespace

VekPNurbs* NoxVswpTraceCornerCut(VekGeoFactory& factory, const VekBody& zone, const VswpCoveredCorner& corner,
                                 const VekBody& envelope, const VekFace& envelope_face, int rays) {
  if (!corner.face) Fail(corner, "its zone face is missing");
  if (!VekTopContext(envelope).Contains(envelope_face)) Fail(corner, "the envelope face is not the envelope body's");
  const HeightOverZone height(zone, *corner.face, envelope_face);
  return NoxVswpTraceZoneCut(
      factory, corner, [&](const VekSurParam& uv) { return height.At(uv); }, rays,
      "the envelope's height over the zone changes sign on no ray from it");
}

VekPNurbs* NoxVswpTraceCoveredCut(VekGeoFactory& factory, const VswpCoveredCorner& corner,
                                  const SweptToolDistance& tool, int rays) {
  if (!corner.face) Fail(corner, "its zone face is missing");
  // The zone lies on the tool's boundary at its own time: a point is covered where some other placement of the tool
  // holds it deeper than a thousandth of the resolution.
  const double depth = 1e-3 * factory.GetResolution();
  const VekFace& face = *corner.face;
  return NoxVswpTraceZoneCut(
      factory, corner,
      [&](const VekSurParam& uv) -> std::optional<double> { return tool.Deepest(face.GetPoint(uv)).distance + depth; },
      rays, "no ray from it leaves the set that the tool covers");
}

VekPNurbs* NoxVswpTraceZoneCut(VekGeoFactory& factory, const VswpCoveredCorner& corner, const VswpZoneField& field,
                               int rays, const char* none) {
  if (!corner.face || !corner.meridian || !corner.rim || rays < 4) Fail(corner, "its zone face or edges are missing");
  const VekFace& face = *corner.face;
  const double resolution = factory.GetResolution();
  const VekSurParam origin = face.GetParamOn(*corner.rim, EndsFromCorner(*corner.rim, corner.point)[0]);
  const EdgeFromCorner rim = LeaveAlong(face, *corner.rim, corner.point, origin);
  const EdgeFromCorner meridian = LeaveAlong(face, *corner.meridian, corner.point, origin);
  const double opening = std::atan2(rim.direction.Cross(meridian.direction), rim.direction.Dot(meridian.direction));
  if (!(rim.reach > resolution && meridian.reach > resolution)) Fail(corner, "an edge at it has no length");
  const double reach = std::max(rim.reach, meridian.reach);

  const VekFaceClassifier zone_inside(face);
  // The rays crowd towards both edges, along which the field may vanish (an envelope tangent to the zone there): the
  // cut's ends are extrapolated from the nearest ones.
  std::vector<double> fractions;
  std::vector<VekSurParam> crossings;
  for (int k = 1; k <= rays; ++k) {
    const double fraction = (1 - std::cos(std::numbers::pi * k / (rays + 1))) / 2;
    const VekSurParam direction = Turned(rim.direction, fraction * opening);
    const std::optional<double> r = Crossing(field, zone_inside, origin, direction, reach, 1e-3 * resolution);
    if (!r) Fail(corner, none);
    fractions.push_back(fraction);
    crossings.push_back(origin + direction * *r);
  }
  const VekSurParam on_rim = OntoEdge(
      face, *corner.rim,
      ExtrapolateToZero({fractions[0], fractions[1], fractions[2]}, {crossings[0], crossings[1], crossings[2]}));
  const std::size_t n = crossings.size();
  const VekSurParam on_meridian =
      OntoEdge(face, *corner.meridian,
               ExtrapolateToZero({1 - fractions[n - 1], 1 - fractions[n - 2], 1 - fractions[n - 3]},
                                 {crossings[n - 1], crossings[n - 2], crossings[n - 3]}));
  std::vector<VekSurParam> points{on_rim};
  points.insert(points.end(), crossings.begin(), crossings.end());
  points.push_back(on_meridian);
  return VekInterpolatePCurve(factory, *face.GetSurface(), points);
}

VswpTrimmedCorner NoxVswpTrimCoveredCorner(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& zone,
                                           const VswpCoveredCorner& corner, const VekBody& envelope,
                                           const VekFace& envelope_face, VekPNurbs& cut) {
  if (!corner.face) Fail(corner, "its zone face is missing");
  const double resolution = factory.GetResolution();
  // Everything made here goes unless both trimmed bodies are made.
  VekFactoryScope scope(factory);
  VekBody* wire = VekCreateWire(factory, top_data, {VekSpanOf<VekCurve>(cut)});

  VekBody* zone_split = SplitAlong(factory, top_data, zone, *wire, *corner.face);
  if (!zone_split) Fail(corner, "the cut does not split the zone face");
  const std::vector<VekFace*> zone_pieces = NewFaces(zone, *zone_split);
  std::vector<VekFace*> at_corner;
  for (VekFace* piece : zone_pieces) {
    if (HasVertexAt(*piece, corner.point, resolution)) at_corner.push_back(piece);
  }
  if (zone_pieces.size() != 2 || at_corner.size() != 1) Fail(corner, "the cut does not halve the zone face");

  VekBody* envelope_split = SplitAlong(factory, top_data, envelope, *wire, envelope_face);
  if (!envelope_split) Fail(corner, "the cut does not split the envelope face");
  const std::vector<VekFace*> envelope_pieces = NewFaces(envelope, *envelope_split);
  // The pocket is the piece under the zone: its points lie on the inner side of the zone's surface.
  const VekTopContext zone_context(zone);
  std::vector<VekFace*> pockets;
  for (VekFace* piece : envelope_pieces) {
    const VekMathPoint q = piece->GetPoint(VekFaceClassifier(*piece).FindInnerPoint());
    const VekSurfaceFoot foot = VekCreateDistanceMin(q, *corner.face->GetSurface());
    if (corner.face->GetOutwardNormal(foot.param, zone_context).Dot(q - foot.point) < 0) pockets.push_back(piece);
  }
  if (envelope_pieces.size() != 2 || pockets.size() != 1) {
    Fail(corner, "the cut does not part the envelope's pocket from the rest");
  }
  VekBody* trimmed_zone = VolumetricSweepRemoveFaces(factory, top_data, *zone_split, at_corner);
  VekBody* trimmed_envelope = VolumetricSweepRemoveFaces(factory, top_data, *envelope_split, pockets);
  return {scope.Keep(trimmed_zone), scope.Keep(trimmed_envelope)};
}

}  // namespace korvex::sweptvolume
