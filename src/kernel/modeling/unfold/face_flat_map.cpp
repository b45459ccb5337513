/*
 * Maps points and curves between a folded face and its flat image, by joining a development, which
 * lays the surface out in 2D, with a frame that places this layout in space. The constructors
 * differ in where the frame comes from: it is given, fitted to the outline of a flat face, or
 * fitted to a plane transformation sampled over a grid. Both fits pair up 2D points and refuse a
 * residual above the tolerance. The conversions then only read the development and the frame. The
 * folded face is held by address, so it must outlive the map.
 */
#include <vek/base/error.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces.h>
#include <vek/modeling/unfold/face_flat_map.h>
#include <vek/topology/topology.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

/// The vertices of the outer loop and the middles of its trims, in the loop's order, in the surface's parameters.
std::vector<VekSurParam> OutlineParams(const VekFace& face) {
  // Two entries go in per trim, so four edges give eight, vertices at even places and middles at
  // odd ones. Only the first loop counts; holes have no say in the fit.
  std::vector<VekSurParam> params;
  const std::vector<VekTrimLoop> loops = face.GetTrimLoops();
  if (loops.empty()) VekThrow<VekTopOpIntError>("TopOpIntInvalidInput", "a face has no loop");
  // The middle of each trim by length, which an isometry keeps wherever the parameters of the two sides run.
  const VekSurface& surface = *face.GetSurface();
  constexpr int kSamples = 64;
  for (const VekTrim& trim : loops.front()) {
    params.push_back(trim.GetStartUV());
    std::vector<double> lengths(kSamples + 1, 0);
    VekMathPoint last = surface.EvalPoint(trim.GetStartUV());
    for (int i = 1; i <= kSamples; ++i) {
      const VekMathPoint next = surface.EvalPoint(trim.GetUV(trim.span.At(static_cast<double>(i) / kSamples)));
      lengths[i] = lengths[i - 1] + next.DistanceTo(last);
      last = next;
    }
    const double half = lengths.back() / 2;
    int i = 1;
    while (i < kSamples && lengths[i] < half) ++i;
    // The half length falls in piece i and is interpolated there: with half = 5, lengths[20] = 4.8
    // and lengths[21] = 5.2, the fraction is (20 + 0.2 / 0.4) / 64, about 0.32. A trim of no
    // length has piece = 0 and yields its start instead of a division by zero.
    const double piece = lengths[i] - lengths[i - 1];
    const double fraction = (i - 1 + (piece > 0 ? (half - lengths[i - 1]) / piece : 0)) / kSamples;
    params.push_back(trim.GetUV(trim.span.At(fraction)));
  }
  return params;
}

struct Fit {
  // Infinite until a fit is made, so the first candidate beats it, and an outline that gives no
  // candidate is refused by the tolerance test.
  double residual = std::numeric_limits<double>::infinity();
  VekMathVector2D first, second, origin;
};

/// The rigid motion, mirrored when `mirror` is set, that takes `from` nearest to `to`, pair by pair.
Fit FitMotion(const std::vector<VekMathVector2D>& from, const std::vector<VekMathVector2D>& to, bool mirror) {
  const std::size_t n = from.size();
  VekMathVector2D a, b;
  std::vector<VekMathVector2D> p(n);
  for (std::size_t i = 0; i < n; ++i) {
    // The mirrored case flips y first and then looks for a pure rotation; `second` is negated
    // below to make up for it, so that the result applies to the unflipped points.
    p[i] = mirror ? VekMathVector2D(from[i].x, -from[i].y) : from[i];
    a = a + p[i];
    b = b + to[i];
  }
  a = a / static_cast<double>(n);
  b = b / static_cast<double>(n);
  double dot = 0, cross = 0;
  for (std::size_t i = 0; i < n; ++i) {
    dot += (p[i] - a).Dot(to[i] - b);
    cross += (p[i] - a).Cross(to[i] - b);
  }
  // The least-squares rotation about the two centroids. For (1, 0), (-1, 0) going to (0, 1), (0,
  // -1), dot is 0 and cross is 2, which gives a quarter turn.
  const double angle = std::atan2(cross, dot);
  const VekMathVector2D c{std::cos(angle), std::sin(angle)}, s{-std::sin(angle), std::cos(angle)};
  Fit fit;
  fit.origin = b - (a.x * c + a.y * s);
  fit.first = c;
  fit.second = mirror ? -1.0 * s : s;
  fit.residual = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const VekMathVector2D image = fit.origin + from[i].x * fit.first + from[i].y * fit.second;
    // The residual is the largest distance of a pair, not the mean, so one misplaced corner is
    // enough to fail the fit.
    fit.residual = std::max(fit.residual, (image - to[i]).Norm());
  }
  return fit;
}

VekMathPoint ToSpace(const VekMathAxis& frame, const VekMathPoint2D& image) {
  return frame.GetOrigin() + image.x * frame.GetFirstDirection() + image.y * frame.GetSecondDirection();
}

}  // namespace

VekFaceFlatMap::VekFaceFlatMap(const VekFace& folded, const VekMathAxis& frame, double tolerance, double stretch)
    : folded_(&folded),
      development_(std::make_unique<VekRuledSurfaceDevelopment>(*folded.GetSurface(), folded.Get2DBoundingBox(),
                                                                tolerance, stretch)),
      frame_(frame) {}

VekFaceFlatMap::VekFaceFlatMap(const VekFace& folded, const VekFace& flat, double tolerance)
    : folded_(&folded),
      development_(std::make_unique<VekRuledSurfaceDevelopment>(*folded.GetSurface(), folded.Get2DBoundingBox(),
                                                                tolerance / 10)) {
  const VekPlane* plane = flat.GetSurface()->As<VekPlane>();
  if (!plane) VekThrow<VekTopOpIntError>("TopOpIntInvalidInput", "the flat image of a face is not planar");
  const VekMathAxis flat_axis(plane->GetMathPlane());
  std::vector<VekMathVector2D> from, to;
  for (const VekSurParam& uv : OutlineParams(folded)) from.push_back(development_->Develop(uv).AsVector());
  for (const VekSurParam& uv : OutlineParams(flat)) {
    const VekMathVector offset = flat.GetSurface()->EvalPoint(uv) - flat_axis.GetOrigin();
    // Projected on the plane's axes rather than taken from its (u, v), so that both point sets are
    // measured in lengths.
    to.emplace_back(offset.Dot(flat_axis.GetFirstDirection()), offset.Dot(flat_axis.GetSecondDirection()));
  }
  // The points are paired by index, so an edge split on one side only is refused here even when
  // the shapes agree.
  if (from.size() != to.size()) {
    VekThrow<VekTopOpIntError>("TopOpIntInvalidInput", "a flat face has not as many edges as its folded face");
  }
  // Any start, either sense: the flat outline may have been rebuilt counter-clockwise.
  const std::size_t n = to.size();
  Fit best;
  std::vector<VekMathVector2D> ordered(n);
  for (const bool reversed : {false, true}) {
    for (std::size_t shift = 0; shift < n; ++shift) {
      // With n = 8 and shift = 2 the reversed order reads 2, 1, 0, 7, 6 and so on; adding n keeps
      // the index from going below zero.
      for (std::size_t i = 0; i < n; ++i) ordered[i] = to[reversed ? (shift + n - i) % n : (shift + i) % n];
      for (const bool mirror : {false, true}) {
        // A symmetric outline fits several ways alike: the first way, same start and same sense, wins such ties.
        const Fit fit = FitMotion(from, ordered, mirror);
        // A later candidate must win by more than a tenth of the tolerance, so rounding noise
        // cannot choose between equal fits. The order of the three loops therefore decides ties:
        // same sense first, then the smallest shift, then unmirrored.
        if (fit.residual < best.residual - tolerance / 10) best = fit;
      }
    }
  }
  if (best.residual > tolerance) {
    VekThrow<VekTopOpIntError>("TopOpIntInvalidInput",
                               VekText("the flat face is no image of its folded face: they differ by ", best.residual));
  }
  const auto to_space = [&](const VekMathVector2D& v) {
    return v.x * flat_axis.GetFirstDirection() + v.y * flat_axis.GetSecondDirection();
  };
  const VekMathVector first = to_space(best.first), second = to_space(best.second);
  // Only the origin gets the plane's own origin added, the directions being free vectors. The
  // third direction is a cross product, so a mirrored fit still gives a right-handed frame, whose
  // normal is then opposite to the plane's.
  frame_ = VekMathAxis(flat_axis.GetOrigin() + to_space(best.origin), first, second, first.Cross(second));
}

VekFaceFlatMap::VekFaceFlatMap(const VekFace& folded, const VekFace& flat,
                               const VekMathTransformation2D& transformation, double tolerance)
    : folded_(&folded),
      development_(std::make_unique<VekRuledSurfaceDevelopment>(*folded.GetSurface(), folded.Get2DBoundingBox(),
                                                                tolerance / 10)) {
  const VekPlane* plane = flat.GetSurface()->As<VekPlane>();
  if (!plane) VekThrow<VekTopOpIntError>("TopOpIntInvalidInput", "the flat image of a face is not planar");
  const VekMathAxis flat_axis(plane->GetMathPlane());
  const VekSurLimits& box = development_->GetLimits();
  // A grid of the face's box: three points fix the motion, the others test that the map is the development's.
  constexpr int kSamples = 4;
  std::vector<VekMathVector2D> from, to;
  for (int i = 0; i <= kSamples; ++i) {
    for (int j = 0; j <= kSamples; ++j) {
      // Multiplying before dividing keeps this in floating point; i / kSamples alone would be an
      // integer division. A box from 0 to 2 is sampled at 0, 0.5, 1, 1.5 and 2.
      const VekSurParam uv{box.u.low + (box.u.high - box.u.low) * i / kSamples,
                           box.v.low + (box.v.high - box.v.low) * j / kSamples};
      from.push_back(development_->Develop(uv).AsVector());
      const VekMathPoint2D image = transformation * VekMathPoint2D(uv.u, uv.v);
      // The transformation leads to the flat surface's parameters, which need not be lengths,
      // hence the way through a point in space.
      const VekMathVector offset = flat.GetSurface()->EvalPoint({image.x, image.y}) - flat_axis.GetOrigin();
      to.emplace_back(offset.Dot(flat_axis.GetFirstDirection()), offset.Dot(flat_axis.GetSecondDirection()));
    }
  }
  // Grid points correspond by construction, so no start or sense has to be searched, only the
  // mirroring.
  const Fit straight = FitMotion(from, to, false), mirrored = FitMotion(from, to, true);
  const Fit& best = straight.residual <= mirrored.residual ? straight : mirrored;
  if (!(best.residual <= tolerance)) {
    VekThrow<VekTopOpIntError>(
        "TopOpIntInvalidInput",
        VekText("the plane transformation is no placed development of its face: it is off by ", best.residual));
  }
  const auto to_space = [&](const VekMathVector2D& v) {
    return v.x * flat_axis.GetFirstDirection() + v.y * flat_axis.GetSecondDirection();
  };
  const VekMathVector first = to_space(best.first), second = to_space(best.second);
  frame_ = VekMathAxis(flat_axis.GetOrigin() + to_space(best.origin), first, second, first.Cross(second));
}

VekMathPoint VekFaceFlatMap::ToFlat(const VekSurParam& param) const {
  return ToSpace(frame_, development_->Develop(param));
}

// The point's height over the flat plane is dropped, not checked. The result is empty when the
// development finds no parameters for the image, or only ones too far outside the face's box.
std::optional<VekSurParam> VekFaceFlatMap::ToFolded(const VekMathPoint& point) const {
  const VekMathVector offset = point - frame_.GetOrigin();
  return development_->Wrap({offset.Dot(frame_.GetFirstDirection()), offset.Dot(frame_.GetSecondDirection())});
}

VekCurve* VekFaceFlatMap::CurveToFlat(VekGeoFactory& factory, const VekPCurve& curve,
                                      const VekCrvLimits& limits) const {
  const VekSurLimits& box = development_->GetLimits();
  const VekSurParam middle = curve.EvalUV(limits.Middle());
  const VekSurParam centre{box.u.Middle(), box.v.Middle()};
  // On a periodic surface the p-curve may run a period away from the face's box: with a period of
  // 6.28, a middle at u = 0.3 and a box centred at 6.5, the shift is 6.28. One shift, taken at the
  // middle, serves the whole curve, so it is not torn at the seam.
  const VekSurParam shift = folded_->GetSurface()->NearestPeriodic(middle, centre) - middle;
  return VekDevelopPCurve(factory, *development_, curve, limits, frame_, shift);
}

VekPCurve* VekFaceFlatMap::CurveToFolded(VekGeoFactory& factory, const VekCurve& curve,
                                         const VekCrvLimits& limits) const {
  // Unlike ToFolded, this throws when a sampled point lies off the flat plane or has no place on
  // the folded face.
  return VekWrapCurve(factory, *development_, *folded_->GetSurface(), curve, limits, frame_);
}
