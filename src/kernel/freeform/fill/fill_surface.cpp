#include <vek/base/error.h>
#include <vek/base/text.h>
#include <vek/freeform/fill/fill_surface.h>
#include <vek/geometry/curves/pnurbs.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/fitting.h>
#include <vek/geometry/surfaces/elementary_surfaces.h>
#include <vek/geometry/surfaces/nurbs_surface.h>
#include <vek/math/constants.h>
#include <vek/math/plane.h>
#include <vek/modeling/builders/curve_spans.h>
#include <vek/modeling/builders/top_skin.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace {

constexpr int kSamplesPerArc = 24;

/// The loop as one chain, by its length coordinate s in [0, L).
class Loop {
 public:
  struct Piece {
    const VekFillBoundary* boundary;
    VekFrFLengthMap map;
    double start;
    double length;
  };
  struct Corner {
    double s;
    double angle;  ///< radians between the tangents that meet there
  };

  explicit Loop(const std::vector<VekFillBoundary>& loop) {
    double s = 0;
    for (const VekFillBoundary& boundary : loop) {
      VekFrFLengthMap map(*boundary.curve);
      const double length = map.GetLength();
      pieces_.push_back({&boundary, std::move(map), s, length});
      s += length;
    }
    total_ = s;
  }

  double GetLength() const { return total_; }
  const std::vector<Piece>& GetPieces() const { return pieces_; }

  /// The piece at s, and the share w on it. At a junction, `from_left` takes the piece that ends there.
  const Piece& Find(double s, bool from_left, double& w) const {
    s = Wrap(s);
    std::size_t index = 0;
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
      const Piece& piece = pieces_[i];
      const bool inside = from_left ? (s > piece.start && s <= piece.start + piece.length)
                                    : (s >= piece.start && s < piece.start + piece.length);
      if (inside) {
        index = i;
        break;
      }
      if (from_left && s == 0.0) index = pieces_.size() - 1;
    }
    const Piece& piece = pieces_[index];
    double local = s - piece.start;
    if (from_left && s == 0.0) local = piece.length;
    w = std::clamp(local / piece.length, 0.0, 1.0);
    return piece;
  }

  VekMathPoint Point(double s) const {
    double w = 0;
    const Piece& piece = Find(s, false, w);
    return piece.map.EvalPoint(w);
  }

  /// d point / d s; inner junctions of a boundary are nudged to the requested side.
  VekMathVector Derivative(double s, bool from_left) const {
    double w = 0;
    const Piece& piece = Find(s, from_left, w);
    const double nudge = 1e-9;
    w = from_left ? std::max(0.0, w - nudge) : std::min(1.0, w + nudge);
    return piece.map.EvalDerivative(w) / piece.length;
  }

  std::vector<Corner> Corners() const {
    std::vector<Corner> corners;
    for (const Piece& piece : pieces_) {
      std::vector<double> shares = piece.map.GetJunctions();
      shares.insert(shares.begin(), 0.0);
      for (double w : shares) {
        const double s = piece.start + w * piece.length;
        const VekMathVector before = Derivative(s, true), after = Derivative(s, false);
        corners.push_back({s, before.GetAngleTo(after)});
      }
    }
    return corners;
  }

  double Wrap(double s) const {
    s = std::fmod(s, total_);
    return s < 0 ? s + total_ : s;
  }

 private:
  std::vector<Piece> pieces_;
  double total_ = 0;
};

/// The four places where the loop is cut into sides: the sharpest corner first, then near each quarter of the length
/// from it the sharpest corner within an eighth, or else the quarter itself.
std::array<double, 4> ChooseSplits(const Loop& loop) {
  const std::vector<Loop::Corner> corners = loop.Corners();
  const double total = loop.GetLength();
  if (loop.GetPieces().size() == 4) {
    std::array<double, 4> splits{};
    for (int k = 0; k < 4; ++k) splits[k] = loop.GetPieces()[k].start;
    return splits;
  }
  const auto sharpest = std::ranges::max_element(corners, {}, &Loop::Corner::angle);
  std::array<double, 4> splits{sharpest->s, 0, 0, 0};
  for (int k = 1; k < 4; ++k) {
    const double target = splits[0] + k * total / 4;
    double best = loop.Wrap(target), best_angle = -1;
    for (const Loop::Corner& corner : corners) {
      double offset = std::abs(loop.Wrap(corner.s - target + total / 2) - total / 2);
      if (offset <= total / 8 && corner.angle > best_angle + 1e-9) {
        best = corner.s;
        best_angle = corner.angle;
      }
    }
    splits[k] = best;
  }
  return splits;
}

/// A side of the patch, by sigma in [0, 1] from its start corner to its end corner.
struct Side {
  const Loop* loop;
  double start;
  double length;

  double ToS(double sigma) const { return start + sigma * length; }
  VekMathPoint Point(double sigma) const { return loop->Point(ToS(sigma)); }
  VekMathVector Derivative(double sigma) const { return length * loop->Derivative(ToS(sigma), sigma >= 1.0); }
};

/// The cross-boundary derivative along a side, by sigma, pointing into the patch. It meets the neighbouring sides'
/// tangents at the corners, so that the patch has compatible corner data.
class CrossField {
 public:
  CrossField(const Side& side, const VekMathVector& at_start, const VekMathVector& at_end)
      : side_(side), start_(at_start), end_(at_end) {
    start_frame_ = Frame(0.0);
    end_frame_ = Frame(1.0);
  }

  VekMathVector Eval(double sigma) const {
    // The tension swells the cross derivative towards the middle of the side and leaves it at the corners.
    double w = 0;
    const double tension = side_.loop->Find(side_.ToS(sigma), sigma >= 1.0, w).boundary->tension;
    const double swell = 1 + (tension - 1) * 4 * sigma * (1 - sigma);
    const std::optional<std::array<VekMathVector, 3>> frame = Frame(sigma);
    if (!frame || !start_frame_ || !end_frame_) return swell * ((1 - sigma) * start_ + sigma * end_);
    // The same mix of tangent, tooth and normal as at the corners, in the frame of this place: with no normal part
    // it stays in the tangent plane that the comb gives.
    const std::array<double, 3> a = Components(start_, *start_frame_), b = Components(end_, *end_frame_);
    VekMathVector cross;
    for (int k = 0; k < 3; ++k) cross += ((1 - sigma) * a[k] + sigma * b[k]) * (k == 1 ? swell : 1.0) * (*frame)[k];
    return cross;
  }

  /// d Eval / d sigma at an end, by one-sided differences.
  VekMathVector Slope(double sigma) const {
    const double h = 1e-4;
    if (sigma <= 0.5) return (-3.0 * Eval(0) + 4.0 * Eval(h) - 1.0 * Eval(2 * h)) / (2 * h);
    return (3.0 * Eval(1) - 4.0 * Eval(1 - h) + 1.0 * Eval(1 - 2 * h)) / (2 * h);
  }

  /// The unit tangent, the unit tooth square to it, and the normal of their plane, where the comb rules.
  std::optional<std::array<VekMathVector, 3>> Frame(double sigma) const {
    double w = 0;
    const Loop::Piece& piece = side_.loop->Find(side_.ToS(sigma), sigma >= 1.0, w);
    if (piece.boundary->continuity < 1 || !piece.boundary->comb) return std::nullopt;
    const VekMathVector tangent = side_.Derivative(sigma).Normalized();
    const VekMathVector tooth = piece.boundary->comb->Eval(w).cross.Rejection(tangent).Normalized();
    return std::array<VekMathVector, 3>{tangent, tooth, tangent.Cross(tooth).Normalized()};
  }

 private:
  static std::array<double, 3> Components(const VekMathVector& vector, const std::array<VekMathVector, 3>& frame) {
    return {vector.Dot(frame[0]), vector.Dot(frame[1]), vector.Dot(frame[2])};
  }

  Side side_;
  VekMathVector start_, end_;
  std::optional<std::array<VekMathVector, 3>> start_frame_, end_frame_;
};

double H0(double t) { return (2 * t - 3) * t * t + 1; }
double H1(double t) { return (3 - 2 * t) * t * t; }
double G0(double t) { return ((t - 2) * t + 1) * t; }
double G1(double t) { return (t - 1) * t * t; }

/// The bicubically blended Coons patch of four sides and their cross derivatives, with Gregory's twists.
class CoonsPatch {
 public:
  explicit CoonsPatch(const std::array<Side, 4>& sides) : sides_(sides) {
    for (int k = 0; k < 4; ++k) {
      const VekMathVector at_start = -1.0 * sides[(k + 3) % 4].Derivative(1.0);
      const VekMathVector at_end = sides[(k + 1) % 4].Derivative(0.0);
      fields_.emplace_back(sides[k], at_start, at_end);
    }
    // Corner data: P, S_u, S_v, and the two twists that the sides meeting there ask for.
    p_ = {{{Cb(0), Ct(0)}, {Cb(1), Ct(1)}}};
    // The corner derivatives are the ones the cross fields end on, so that each side's Hermite terms cancel along
    // it and the patch runs exactly on its boundary, also where a curve's tangent at its end is not where its last
    // points head (a short hook or a jump in speed within the last span).
    su_ = {{{sides[0].Derivative(0.0), -1.0 * sides[2].Derivative(1.0)},
            {sides[0].Derivative(1.0), -1.0 * sides[2].Derivative(0.0)}}};
    sv_ = {{{-1.0 * sides[3].Derivative(1.0), -1.0 * sides[3].Derivative(0.0)},
            {sides[1].Derivative(0.0), sides[1].Derivative(1.0)}}};
    xb_slope_ = {fields_[0].Slope(0), fields_[0].Slope(1)};
    xt_slope_ = {fields_[2].Slope(1), fields_[2].Slope(0)};  // d/du of -X2(1 - u) is X2'(1 - u)
    xr_slope_ = {-1.0 * fields_[1].Slope(0), -1.0 * fields_[1].Slope(1)};
    xl_slope_ = {-1.0 * fields_[3].Slope(1), -1.0 * fields_[3].Slope(0)};
  }

  VekMathPoint Eval(double u, double v) const {
    const VekMathVector lv = H0(v) * Vec(Cb(u)) + H1(v) * Vec(Ct(u)) + G0(v) * Xb(u) + G1(v) * Xt(u);
    const VekMathVector lu = H0(u) * Vec(Cl(v)) + H1(u) * Vec(Cr(v)) + G0(u) * Xl(v) + G1(u) * Xr(v);
    const std::array<double, 2> hu{H0(u), H1(u)}, hv{H0(v), H1(v)}, gu{G0(u), G1(u)}, gv{G0(v), G1(v)};
    VekMathVector t;
    for (int i = 0; i < 2; ++i) {
      for (int j = 0; j < 2; ++j) {
        t += hu[i] * hv[j] * Vec(p_[i][j]) + gu[i] * hv[j] * su_[i][j] + hu[i] * gv[j] * sv_[i][j] +
             gu[i] * gv[j] * Twist(i, j, u, v);
      }
    }
    const VekMathVector s = lu + lv - t;
    return {s.x, s.y, s.z};
  }

  /// Where the point at s of the loop lies on the patch.
  static VekSurParam ToPatch(int side, double sigma) {
    switch (side) {
      case 0:
        return {sigma, 0};
      case 1:
        return {1, sigma};
      case 2:
        return {1 - sigma, 1};
      default:
        return {0, 1 - sigma};
    }
  }

  const CrossField& GetField(int side) const { return fields_[side]; }

 private:
  static VekMathVector Vec(const VekMathPoint& p) { return {p.x, p.y, p.z}; }

  VekMathPoint Cb(double u) const { return sides_[0].Point(u); }
  VekMathPoint Cr(double v) const { return sides_[1].Point(v); }
  VekMathPoint Ct(double u) const { return sides_[2].Point(1 - u); }
  VekMathPoint Cl(double v) const { return sides_[3].Point(1 - v); }
  VekMathVector Xb(double u) const { return fields_[0].Eval(u); }
  VekMathVector Xr(double v) const { return -1.0 * fields_[1].Eval(v); }
  VekMathVector Xt(double u) const { return -1.0 * fields_[2].Eval(1 - u); }
  VekMathVector Xl(double v) const { return fields_[3].Eval(1 - v); }

  /// Gregory's twist at corner (i, j): along each side through the corner, the one that side's neighbour asks for.
  VekMathVector Twist(int i, int j, double u, double v) const {
    const double du = i == 0 ? u : 1 - u, dv = j == 0 ? v : 1 - v;
    const VekMathVector along_u = j == 0 ? xb_slope_[i] : xt_slope_[i];  // what the u-side's cross field turns by
    const VekMathVector along_v = i == 0 ? xl_slope_[j] : xr_slope_[j];
    if (du + dv <= 0) return 0.5 * (along_u + along_v);
    return (du * along_v + dv * along_u) / (du + dv);
  }

  std::array<Side, 4> sides_;
  std::vector<CrossField> fields_;
  std::array<std::array<VekMathPoint, 2>, 2> p_;
  std::array<std::array<VekMathVector, 2>, 2> su_, sv_;
  std::array<VekMathVector, 2> xb_slope_, xt_slope_, xr_slope_, xl_slope_;
};

void RequireClosed(const std::vector<VekFillBoundary>& loop, double gap) {
  for (std::size_t i = 0; i < loop.size(); ++i) {
    const VekMathPoint end = loop[i].curve->GetEndPoint();
    const VekMathPoint next = loop[(i + 1) % loop.size()].curve->GetStartPoint();
    if (end.DistanceTo(next) > gap) {
      VekThrow<VekTopOpInError>("TopOpInFillOpenLoop",
                                VekText("boundary ", i + 1, " ends ", end.DistanceTo(next),
                                        " away from the start of the next one, more than the gap tolerance ", gap));
    }
  }
}

/// The plane of the loop, by Newell's normal, when every sample lies on it and every tangent side is tangent to it.
std::optional<VekMathPlane> FindLoopPlane(const std::vector<VekFillBoundary>& loop, double resolution, double angular) {
  std::vector<VekMathPoint> samples;
  for (const VekFillBoundary& boundary : loop) {
    const VekFrFLengthMap map(*boundary.curve);
    const int count = kSamplesPerArc * boundary.curve->GetNbCurves();
    for (int i = 0; i < count; ++i) samples.push_back(map.EvalPoint(static_cast<double>(i) / count));
  }
  VekMathVector normal;
  VekMathVector centre;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const VekMathPoint& a = samples[i];
    const VekMathPoint& b = samples[(i + 1) % samples.size()];
    normal += VekMathVector((a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y));
    centre += VekMathVector(a.x, a.y, a.z);
  }
  if (normal.Norm() <= 0) return std::nullopt;
  centre = centre / static_cast<double>(samples.size());
  const VekMathPlane plane({centre.x, centre.y, centre.z}, normal.Normalized());
  for (const VekMathPoint& sample : samples) {
    if (plane.DistanceTo(sample) > resolution) return std::nullopt;
  }
  for (const VekFillBoundary& boundary : loop) {
    if (boundary.continuity < 1 || !boundary.comb) continue;
    for (int i = 0; i <= kSamplesPerArc; ++i) {
      const VekMathVector tooth = boundary.comb->Eval(static_cast<double>(i) / kSamplesPerArc).cross;
      if (std::abs(tooth.Normalized().Dot(plane.GetNormal())) > std::sin(angular)) return std::nullopt;
    }
  }
  return plane;
}

VekFillReport FillPlanar(VekGeoFactory& factory, const VekTopData& top_data, const std::vector<VekFillBoundary>& loop,
                         const VekMathPlane& plane) {
  VekFactoryScope scope(factory);
  VekPlane& surface = *factory.CreatePlane(plane);
  std::vector<VekPCurveSpan> spans;
  double gap = 0;
  const double tolerance = 0.05 * factory.GetResolution();
  for (const VekFillBoundary& boundary : loop) {
    for (const VekFrFArc& arc : boundary.curve->GetArcs()) {
      auto on_plane = [&](double t) {
        const VekMathPoint2D uv = plane.GetCoordinates(arc.EvalPoint(t));
        return VekSurParam{uv.x, uv.y};
      };
      VekSplineApproximation options;
      options.tolerance = tolerance;
      options.degree = 5;
      const VekFitted<VekPNurbs> fitted = VekApproximatePCurve(factory, surface, on_plane, arc.limits, options);
      for (int i = 0; i <= kSamplesPerArc; ++i) {
        const double t = arc.limits.low + (arc.limits.high - arc.limits.low) * i / kSamplesPerArc;
        gap = std::max(gap, fitted.geometry->EvalPoint(t).DistanceTo(arc.EvalPoint(t)));
      }
      spans.push_back(VekSpanOf<VekPCurve>(*fitted.geometry, arc.limits, arc.orientation));
    }
  }
  std::unique_ptr<VekTopSkin> skin = VekCreateTopSkin(factory, top_data, surface, std::move(spans));
  VekBody& shell = skin->RunForResult();
  scope.Keep(&shell);
  VekFillReport report{&shell, true, gap, 0.0, {}};
  int position = 0;
  for (const VekFillBoundary& boundary : loop) {
    std::vector<std::vector<int>>& arcs = report.edges_of_arcs.emplace_back();
    for (int i = 0; i < boundary.curve->GetNbCurves(); ++i) arcs.push_back({position++});
  }
  return report;
}

VekFillReport FillPatch(VekGeoFactory& factory, const VekTopData& top_data, const std::vector<VekFillBoundary>& loop,
                        const std::optional<VekMathPoint>& centre) {
  const Loop chain(loop);
  const std::array<double, 4> splits = ChooseSplits(chain);
  std::array<Side, 4> sides;
  for (int k = 0; k < 4; ++k) {
    double length = chain.Wrap(splits[(k + 1) % 4] - splits[k]);
    if (length <= 0) length += chain.GetLength();
    sides[k] = {&chain, splits[k], length};
  }
  const CoonsPatch patch(sides);

  // Where curves meet inside a side the patch may have a corner, or a jump in its speed: its spline breaks there.
  const double angular = factory.GetResolution(VekResolutionKind::kAngle);
  std::vector<double> u_breaks, v_breaks;
  for (const Loop::Corner& corner : chain.Corners()) {
    for (int k = 0; k < 4; ++k) {
      const double sigma = chain.Wrap(corner.s - sides[k].start) / sides[k].length;
      if (sigma <= 1e-9 || sigma >= 1 - 1e-9) continue;
      const VekSurParam at = CoonsPatch::ToPatch(k, sigma);
      (k % 2 == 0 ? u_breaks : v_breaks).push_back(k % 2 == 0 ? at.u : at.v);
    }
  }
  VekFactoryScope scope(factory);
  const double resolution = factory.GetResolution();
  VekSplineDirection u{0, 1, u_breaks, {}, 5}, v{0, 1, v_breaks, {}, 5};
  // A centre point moves the blend by a bump that is 1 in the middle and flat on the sides.
  const VekMathVector offset = centre ? *centre - patch.Eval(0.5, 0.5) : VekMathVector();
  const auto eval = [&](const VekSurParam& at) {
    const double b = 16 * at.u * (1 - at.u) * at.v * (1 - at.v);
    return patch.Eval(at.u, at.v) + (b * b) * offset;
  };
  const VekFitted<VekNurbsSurface> fitted = VekApproximateSurface(factory, eval, u, v, 0.05 * resolution);
  VekNurbsSurface& surface = *fitted.geometry;
  if (centre && surface.EvalPoint({0.5, 0.5}).DistanceTo(*centre) > resolution) {
    VekThrow<VekTopOpIntError>("TopOpIntFillOutOfTolerance", "the filling surface misses its centre point");
  }

  // Measured on the result: each boundary's samples against the patch at the same place, and the normals of the
  // tangent boundaries against the patch's.
  double gap = 0, angle = 0;
  const int samples = 64;
  for (int k = 0; k < 4; ++k) {
    for (int i = 0; i <= samples; ++i) {
      const double sigma = static_cast<double>(i) / samples;
      const VekSurParam at = CoonsPatch::ToPatch(k, sigma);
      gap = std::max(gap, surface.EvalPoint(at).DistanceTo(sides[k].Point(sigma)));
      const std::optional<std::array<VekMathVector, 3>> frame = patch.GetField(k).Frame(sigma);
      if (!frame) continue;
      const VekMathVector normal = surface.EvalNormal(at);
      angle = std::max(angle, VekRadiansToDegrees(std::asin(std::min(1.0, normal.Cross((*frame)[2]).Norm()))));
    }
  }
  if (gap > resolution || angle > VekRadiansToDegrees(angular)) {
    VekThrow<VekTopOpIntError>("TopOpIntFillOutOfTolerance",
                               VekText("the filling surface misses its boundaries by ", gap, " and their tangency by ",
                                       angle, " degrees, beyond the resolution"));
  }
  std::unique_ptr<VekTopSkin> skin = VekCreateTopSkin(factory, top_data, surface, VekSurLimits{{0, 1}, {0, 1}});
  VekBody& shell = skin->RunForResult();
  scope.Keep(&shell);
  // The skin's edges run low v, high u, high v, low u: sides 0 to 3. An arc runs along every side it overlaps.
  VekFillReport report{&shell, false, gap, angle, {}};
  for (const Loop::Piece& piece : chain.GetPieces()) {
    std::vector<std::vector<int>>& arcs = report.edges_of_arcs.emplace_back();
    std::vector<double> ends = piece.map.GetJunctions();
    ends.insert(ends.begin(), 0.0);
    ends.push_back(1.0);
    for (std::size_t a = 0; a + 1 < ends.size(); ++a) {
      std::vector<int>& sides_of_arc = arcs.emplace_back();
      for (int k = 0; k < 4; ++k) {
        for (int i = 1; i < 8; ++i) {
          const double s = piece.start + piece.length * (ends[a] + (ends[a + 1] - ends[a]) * i / 8);
          if (chain.Wrap(s - sides[k].start) < sides[k].length) {
            sides_of_arc.push_back(k);
            break;
          }
        }
      }
    }
  }
  return report;
}

}  // namespace

VekFillReport VekFillLoop(VekGeoFactory& factory, const VekTopData& top_data, const std::vector<VekFillBoundary>& loop,
                          double gap, const std::optional<VekMathPoint>& centre) {
  if (loop.empty()) VekThrow<VekTopOpInError>("TopOpInFillOpenLoop", "there is no boundary to fill");
  RequireClosed(loop, gap);
  for (const VekFillBoundary& boundary : loop) {
    if (!(boundary.tension > 0 && boundary.tension <= VekMathInfinite)) {
      VekThrow<VekTopOpInError>("TopOpInInvalidValue", VekText("a tension of ", boundary.tension, " is not positive"));
    }
    if (boundary.continuity >= 1 && !boundary.comb)
      VekThrow<VekTopOpIntError>("TopOpIntBadGeometry", "a tangent boundary has no comb");
    if (boundary.continuity > 1) {
      VekThrow<VekTopOpIntError>("TopOpIntFillCurvatureNotAvailable",
                                 "the fill does not offer curvature continuity with a support yet");
    }
  }
  const double resolution = factory.GetResolution();
  if (!centre) {
    if (const std::optional<VekMathPlane> plane =
            FindLoopPlane(loop, resolution, factory.GetResolution(VekResolutionKind::kAngle))) {
      return FillPlanar(factory, top_data, loop, *plane);
    }
  }
  return FillPatch(factory, top_data, loop, centre);
}
