/*
 * Flattens a face into a polygon in (u, v). Each trim loop is walked trim by trim: the edge is
 * tessellated in space, its parameters are carried over to the trim's curve, and intervals are
 * halved until their chords follow the surface closely enough. The points of the trims are then
 * joined into one ring per loop, and the rings become the loops of a single polygon face.
 */
#include "hatching/face_polygon.h"

#include <vek/base/error.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/modeling/tessellation/tess_body.h>
#include <vek/topology/topology.h>

#include <algorithm>

namespace korvex::hatching {
namespace {

using Points = std::vector<VekMathPoint2D>;

class TrimSampler {
 public:
  TrimSampler(const VekFace& face, const VekTrim& trim, double sag) : face_(face), trim_(trim), sag_(sag) {}

  /// From the start of the trim to its end.
  Points Sample() {
    const VekNoxTessBody tessellation(*VekBody::Create(*trim_.edge), {.sag = sag_});
    const VekTessPolyline* polyline = tessellation.GetPolyline(*trim_.edge);
    if (!polyline) VekThrow<VekTopOpIntError>("TopOpIntEmptyResult", "an edge of the face cannot be tessellated");
    std::vector<VekCrvParam> params;
    for (const double param : polyline->params)
      params.push_back(trim_.edge->GetCurve()->ToMember(*trim_.span.curve, param));
    if (trim_.side < 0) std::ranges::reverse(params);
    // Each interval adds only its end, so the first point goes in here and no point shared by two
    // intervals appears twice.
    points_ = {At(params.front())};
    for (std::size_t i = 1; i < params.size(); ++i) AddUpTo(params[i - 1], params[i], 0);
    return std::move(points_);
  }

 private:
  static constexpr int kDeepest = 12;

  VekMathPoint2D At(VekCrvParam param) const {
    const VekSurParam uv = trim_.GetUV(param);
    return {uv.u, uv.v};
  }

  // An edge that is straight in space can bend in (u, v).
  bool Strays(VekCrvParam from, VekCrvParam to) const {
    const VekMathPoint2D start = At(from);
    const VekMathVector2D chord = At(to) - start;
    // Testing at both thirds also catches an S-shaped curve that crosses its chord in the middle,
    // where a midpoint test would see no gap.
    return std::ranges::any_of(std::array{1.0 / 3, 2.0 / 3}, [&](double fraction) {
      const VekMathPoint2D on_curve = At(std::lerp(from, to, fraction));
      const double along =
          chord.SquareNorm() > 0 ? std::clamp((on_curve - start).Dot(chord) / chord.SquareNorm(), 0.0, 1.0) : 0;
      const VekMathPoint2D on_chord = start + along * chord;
      return face_.GetPoint({on_curve.x, on_curve.y}).DistanceTo(face_.GetPoint({on_chord.x, on_chord.y})) > sag_;
    });
  }

  void AddUpTo(VekCrvParam from, VekCrvParam to, int depth) {
    // At depth 12 the end is taken untested, which limits one interval to 2^12 = 4096 bars.
    if (depth == kDeepest || !Strays(from, to)) return points_.push_back(At(to));
    AddUpTo(from, (from + to) / 2, depth + 1);
    AddUpTo((from + to) / 2, to, depth + 1);
  }

  const VekFace& face_;
  const VekTrim& trim_;
  double sag_;
  Points points_;
};

// The ends of two trims become one point unless they are apart in (u, v), as they are at a pole.
Points WalkLoop(const VekFace& face, const VekTrimLoop& loop, double sag, double merge_distance) {
  Points ring;
  // The midpoint replaces both ends: with u = 1.000 and 1.004 and a merge distance of 0.01, one
  // point at 1.002 stays.
  const auto merge_last_into = [&](VekMathPoint2D& point) {
    if (ring.back().DistanceTo(point) > merge_distance) return;
    point = point.Midpoint(ring.back());
    ring.pop_back();
  };
  for (const VekTrim& trim : loop) {
    Points points = TrimSampler(face, trim, sag).Sample();
    if (!ring.empty()) merge_last_into(points.front());
    ring.insert(ring.end(), points.begin(), points.end());
  }
  // Closes the ring without repeating its start; a lone point would merge with itself and leave
  // the ring empty.
  if (ring.size() > 1) merge_last_into(ring.front());
  return ring;
}

}  // namespace

VekPolyPolygon2D BuildPolygonFace(VekFace& face, double sag, const VekTolerance& tolerance) {
  using Orientation = VekPolyPolygon2D::Orientation;
  const VekFactoryScope scratch(*face.GetContainer());
  VekPolyPolygon2D polygon;
  polygon.SetOrientation(face.GetSense() > 0 ? Orientation::kCounterClockwise : Orientation::kClockwise);
  for (const VekTrimLoop& trims : face.GetTrimLoops()) {
    const int loop = polygon.AddLoop(WalkLoop(face, trims, sag, 10 * tolerance.Resolution()));
    // The first loop, number 1, opens the face, and the others are added to it.
    if (loop == 1) {
      polygon.AddFace(loop);
    } else {
      polygon.FaceAddLoop(1, loop);
    }
  }
  if (polygon.IsEmpty()) VekThrow<VekTopOpInError>("TopOpInEmptyBody", "the face has no border");
  return polygon;
}

}  // namespace korvex::hatching
