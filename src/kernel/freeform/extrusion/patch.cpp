#include "freeform/extrusion/patch.h"

#include <vek/geometry/clone_manager.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces/nurbs_surface.h>
#include <vek/geometry/surfaces/surface.h>
#include <vek/modeling/builders/curve_spans.h>

#include <algorithm>
#include <optional>

#include <TColgp_Array2OfPnt.hxx>
#include <gp_Pnt.hxx>

#include "geometry/nurbs/splines.h"
#include "geometry/operators/fitting/spline_basis.h"
#include "modeling/builders/edge_geometry.h"
#include "modeling/builders/outline.h"

namespace vek::freeform {
namespace {

using Borders = std::array<VekExtruder::Border, 2>;

/// The two sides of a rectangle along which `running` varies; the first is at the low limit of the edge across them.
Borders MakeIsoBorders(VekSurface& surface, const VekSurLimits& limits, VekSurDirection running, int running_sign,
                       int crossing_sign) {
  const VekSurDirection constant = VekOtherDirection(running);
  Borders borders;
  for (const int end : {0, 1}) {
    VekSurParam origin;
    VekSurParam velocity;
    origin[constant] = limits[constant].At(crossing_sign > 0 ? end : 1 - end);
    velocity[running] = 1;
    borders[end] = {surface.GetFactory().CreatePLine(surface, origin, velocity, limits[running]),
                    static_cast<VekOrientation>(running_sign)};
  }
  return borders;
}

VekPCurveSpan ToSpan(const VekExtruder::Border& border, VekOrientation travel) {
  if (!border.curve) return {};
  const double resolution = border.curve->GetFactory().GetResolution();
  if (modeling::IsPointLike(*border.curve, border.curve->GetLimits(), resolution)) return {};
  return VekSpanOf<VekPCurve>(*border.curve, border.orientation * travel);
}

VekMathPoint PointOf(const VekPCurveSpan& span, int end) { return span.curve->EvalPoint(span.At(end)); }

/// Points of a loop in the parameter plane, close enough to measure its area.
std::vector<VekSurParam> SampleLoop(const std::vector<VekPCurveSpan>& loop) {
  std::vector<VekSurParam> points;
  for (const VekPCurveSpan& span : loop) {
    const int steps = span.curve->As<VekPLine>()
                          ? 1
                          : 32 + 2 * static_cast<int>(span.curve->GetInnerUVKnots(span.GetLimits()).size());
    for (int i = 0; i <= steps; ++i) points.push_back(span.curve->EvalUV(span.At(static_cast<double>(i) / steps)));
  }
  return points;
}

/// Positive for a counter-clockwise loop.
double TwiceSignedArea(const std::vector<VekSurParam>& points) {
  double twice_area = 0;
  for (std::size_t i = 2; i < points.size(); ++i)
    twice_area += (points[i - 1] - points[0]).Cross(points[i] - points[0]);
  return twice_area;
}

/// The closed polygon through a loop, as the line at one v crosses it: a point of that line lies inside the polygon
/// when an odd number of the crossings lie beyond it in u. The crossings of a line serve every point of it.
class RowCrossings {
 public:
  RowCrossings(const std::vector<VekSurParam>& loop, double v) {
    for (std::size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++) {
      const VekSurParam& a = loop[i];
      const VekSurParam& b = loop[j];
      if ((a.v > v) != (b.v > v)) crossings_.push_back(a.u + (v - a.v) / (b.v - a.v) * (b.u - a.u));
    }
  }

  bool Encloses(double u) const {
    return std::ranges::count_if(crossings_, [&](double crossing) { return u < crossing; }) % 2 == 1;
  }

 private:
  std::vector<double> crossings_;
};

/// Whether the knots end with a full multiplicity at both ends, so that the end poles are the ends of the surface.
bool IsClamped(const VekKnotVector& knots) {
  return std::min(knots.multiplicities.front(), knots.multiplicities.back()) > knots.degree;
}

/// Su x Sv, or null where the surface has no normal.
VekMathVector NormalAt(const VekSurface& surface, const VekSurParam& param) {
  const VekSurEvalResult at = surface.Eval(param, 1);
  const VekMathVector normal = at.du.Cross(at.dv);
  return normal.Norm() > 1e-10 * at.du.Norm() * at.dv.Norm() ? normal : VekMathVector();
}

/// The normals of a polynomial spline surface, as NormalAt gives them, at the nodes of a grid of parameters. At each v
/// of the grid the poles of the iso-curve in u and of its derivative in v are summed once; each normal then takes the
/// basis functions at its u and their derivatives.
class SplineGridNormals {
 public:
  /// Nothing for a surface that is not a polynomial spline on clamped knots.
  static std::optional<SplineGridNormals> Make(const VekSurface& surface, std::span<const double> us,
                                               std::span<const double> vs) {
    const auto* spline = surface.As<VekNurbsSurface>();
    if (!spline || spline->IsRational()) return std::nullopt;
    const VekKnotVector& u_knots = spline->GetKnotVector(VekSurDirection::kU);
    const VekKnotVector& v_knots = spline->GetKnotVector(VekSurDirection::kV);
    if (u_knots.periodic || v_knots.periodic) return std::nullopt;
    // The poles are read where the surface keeps them; the knots of a surface that is not clamped are those of its
    // clamped copy.
    if (IsClamped(u_knots) && IsClamped(v_knots)) {
      const TColgp_Array2OfPnt& poles = spline->GetSpline().GetHandle()->Poles();
      const auto row = [&](int u) { return &poles(poles.LowerRow() + u, poles.LowerCol()); };
      return SplineGridNormals(u_knots, v_knots, row, us, vs);
    }
    const VekNurbsSurfaceData data = spline->GetData();
    const int v_count = data.v_knots.GetControlPointCount();
    const auto row = [&](int u) { return &data.points[u * v_count]; };
    return SplineGridNormals(data.u_knots, data.v_knots, row, us, vs);
  }

  VekMathVector At(int i, int j) const {
    const Rows& u = us_[i];
    const std::size_t first = j * u_count_ + u.first;
    VekMathVector du, dv;
    for (int a = 0; a <= u_degree_; ++a) {
      du += u.derivatives[a] * isos_[first + a];
      dv += u.values[a] * slopes_[first + a];
    }
    const VekMathVector normal = du.Cross(dv);
    return normal.Norm() > 1e-10 * du.Norm() * dv.Norm() ? normal : VekMathVector();
  }

 private:
  /// The basis functions that are not zero at a parameter, and their derivatives.
  struct Rows {
    int first;
    std::array<double, VekSpline::kMaxDegree + 1> values;
    std::array<double, VekSpline::kMaxDegree + 1> derivatives;
  };

  static std::vector<Rows> EvalRows(const VekKnotVector& knots, std::span<const double> params) {
    const std::vector<double> sequence = knots.GetSequence();
    std::vector<Rows> rows;
    rows.reserve(params.size());
    for (const double t : params) {
      std::array<geometry::BasisRow, 2> basis;
      geometry::EvalBasisRows(sequence, knots.degree, t, basis);
      rows.push_back({basis[0].first, basis[0].values, basis[1].values});
    }
    return rows;
  }

  static VekMathVector AsVector(const gp_Pnt& point) { return {point.X(), point.Y(), point.Z()}; }
  static VekMathVector AsVector(const VekMathPoint& point) { return point.AsVector(); }

  /// `row(u)` points to the poles of that number along u, from 0, in their order along v.
  template <class Row>
  SplineGridNormals(const VekKnotVector& u_knots, const VekKnotVector& v_knots, const Row& row,
                    std::span<const double> us, std::span<const double> vs)
      : u_degree_(u_knots.degree), u_count_(u_knots.GetControlPointCount()), us_(EvalRows(u_knots, us)) {
    isos_.resize(vs.size() * u_count_);
    slopes_.resize(vs.size() * u_count_);
    const std::vector<Rows> rows = EvalRows(v_knots, vs);
    for (std::size_t j = 0; j < rows.size(); ++j) {
      for (int along_u = 0; along_u < u_count_; ++along_u) {
        const auto* poles = row(along_u) + rows[j].first;
        VekMathVector iso, slope;
        for (int b = 0; b <= v_knots.degree; ++b) {
          const VekMathVector point = AsVector(poles[b]);
          iso += rows[j].values[b] * point;
          slope += rows[j].derivatives[b] * point;
        }
        isos_[j * u_count_ + along_u] = iso;
        slopes_[j * u_count_ + along_u] = slope;
      }
    }
  }

  int u_degree_;
  int u_count_;
  std::vector<Rows> us_;
  /// By v of the grid, then by pole along u: the poles of the iso-curve at that v, and of its derivative in v.
  std::vector<VekMathVector> isos_;
  std::vector<VekMathVector> slopes_;
};

/// Whether the normal turns over between two parameters, however finely the way between them is split: then the
/// surface folds there. A normal that merely turns a lot between them stops turning over once the way is halved.
bool TurnsOver(const VekSurface& surface, const VekSurParam& from, const VekSurParam& to, const VekMathVector& at_from,
               const VekMathVector& at_to, int depth) {
  if (at_from.Dot(at_to) >= 0) return false;
  if (depth == 0) return true;
  const VekSurParam middle = (from + to) / 2;
  const VekMathVector at_middle = NormalAt(surface, middle);
  if (at_middle.Norm() == 0) return true;
  return TurnsOver(surface, from, middle, at_from, at_middle, depth - 1) ||
         TurnsOver(surface, middle, to, at_middle, at_to, depth - 1);
}

/// Whether the surface inside the loop through `points` folds flat back onto itself: neighbouring samples have
/// opposite normals, and the normal turns over between them however finely the way is split.
bool FoldsWithin(const VekSurface& surface, const std::vector<VekSurParam>& points) {
  constexpr double kOpposite = -0.999;
  constexpr int kSteps = 16;
  constexpr int kDepth = 10;
  VekSurParam low = points.front();
  VekSurParam high = points.front();
  for (const VekSurParam& point : points) {
    low = {std::min(low.u, point.u), std::min(low.v, point.v)};
    high = {std::max(high.u, point.u), std::max(high.v, point.v)};
  }
  const auto param = [&](int i, int j) {
    return VekSurParam{low.u + (high.u - low.u) * (i + 0.5) / kSteps, low.v + (high.v - low.v) * (j + 0.5) / kSteps};
  };
  std::array<double, kSteps> us, vs;
  for (int k = 0; k < kSteps; ++k) us[k] = param(k, 0).u, vs[k] = param(0, k).v;
  const std::optional<SplineGridNormals> grid = SplineGridNormals::Make(surface, us, vs);
  std::vector<RowCrossings> rows;
  rows.reserve(kSteps);
  for (int j = 0; j < kSteps; ++j) rows.emplace_back(points, vs[j]);
  // Each normal with its direction, which the comparisons with both neighbours read.
  std::vector<VekMathVector> normals(kSteps * kSteps), units(kSteps * kSteps);
  for (int i = 0; i < kSteps; ++i) {
    for (int j = 0; j < kSteps; ++j) {
      if (!rows[j].Encloses(us[i])) continue;
      const VekMathVector normal = grid ? grid->At(i, j) : NormalAt(surface, param(i, j));
      normals[i * kSteps + j] = normal;
      if (normal.Norm() != 0) units[i * kSteps + j] = normal.Normalized();
    }
  }
  for (int i = 0; i < kSteps; ++i) {
    for (int j = 0; j < kSteps; ++j) {
      const VekMathVector& here = normals[i * kSteps + j];
      if (here.Norm() == 0) continue;
      const auto folds_to = [&](int k, int l) {
        const VekMathVector& there = normals[k * kSteps + l];
        return there.Norm() != 0 && units[i * kSteps + j].Dot(units[k * kSteps + l]) < kOpposite &&
               TurnsOver(surface, param(i, j), param(k, l), here, there, kDepth);
      };
      if ((i + 1 < kSteps && folds_to(i + 1, j)) || (j + 1 < kSteps && folds_to(i, j + 1))) return true;
    }
  }
  return false;
}

}  // namespace

std::array<VekMathPoint, 2> Patch::GetEnds(Side side) const {
  if (HasBorder(side)) return {PointOf(borders[side], 0), PointOf(borders[side], 1)};
  const int first_across = side < kStartRail ? kStartRail : kStartSection;
  const VekPCurveSpan& across = borders[borders[first_across].curve ? first_across : first_across + 1];
  const VekMathPoint point = PointOf(across, side % 2);
  return {point, point};
}

std::vector<std::vector<VekPCurveSpan>> Patch::GetLoops() const {
  if (!loops.empty()) return loops;
  std::vector<VekPCurveSpan> loop = {borders[kStartSection], borders[kEndRail], borders[kEndSection].Oriented(-1),
                                     borders[kStartRail].Oriented(-1)};
  std::erase_if(loop, [](const VekPCurveSpan& span) { return !span.curve; });
  return {loop};
}

bool Patch::BordersCross() const {
  for (const std::vector<VekPCurveSpan>& loop : GetLoops()) {
    if (LoopCrosses(loop)) return true;
  }
  return false;
}

bool Patch::LoopCrosses(const std::vector<VekPCurveSpan>& loop) const {
  const auto is_iso_line = [](const VekPCurveSpan& span) {
    const auto* line = span.curve->As<VekPLine>();
    return line && line->GetConstantDirection();
  };
  const std::vector<VekSurParam> points = SampleLoop(loop);
  if (!std::ranges::all_of(loop, is_iso_line)) {
    const VekTolerance& tolerance = surface->GetFactory().GetTolerance();
    const double slack = tolerance.CoarseLength();
    // A loop that bounds next to nothing, although its borders are apart, runs back over itself: the surface folds.
    // "Next to nothing" is narrower than the resolution: a sound face may be a strip only a little wider than that.
    double length = 0;
    for (std::size_t i = 1; i < points.size(); ++i) length += points[i].DistanceTo(points[i - 1]);
    if (std::abs(TwiceSignedArea(points)) <= tolerance.Resolution() * length) return true;
    modeling::Outline outline;
    for (const VekPCurveSpan& span : loop) outline.Append(span);
    if (modeling::Outline::AnyCross({outline}, slack)) return true;
  }
  // A face whose loop is sound can still lie on a surface that doubles back inside it, as where a section slides
  // within its own plane: the halves of the fold cover one another.
  return FoldsWithin(*surface, points);
}

VekOrientation Patch::FindSense() const {
  return TwiceSignedArea(SampleLoop(GetLoops().front())) >= 0 ? kVekPositive : kVekNegative;
}

void Patch::Detach() {
  surface = VekCloneManager(surface->GetFactory(), VekCloneManager::Depth::kShareGeometry).ComputeImage(surface);
  for (VekPCurveSpan& border : borders) {
    if (border.curve) border.curve = border.curve->CopyOnto(*surface);
  }
}

Patch FetchPatch(VekExtruder& extruder, const Course::Stretch& across, const Course::Stretch& along) {
  const VekParallelSurface& cell = extruder.GetResult(across.position, along.position);
  if (!cell.surface) return {};
  Borders sections;
  Borders rails;
  if (const auto& linear = cell.linear) {
    const VekSurDirection with_profile = linear->swap ? VekSurDirection::kV : VekSurDirection::kU;
    sections = MakeIsoBorders(*cell.surface, linear->limits, with_profile, linear->profile_sign, linear->center_sign);
    rails = MakeIsoBorders(*cell.surface, linear->limits, VekOtherDirection(with_profile), linear->center_sign,
                           linear->profile_sign);
  } else {
    sections = extruder.CreateMeridianPCurves(across.position, along.position);
    rails = extruder.CreateParallelPCurves(across.position, along.position);
  }
  if (along.travel < 0) std::swap(sections[0], sections[1]);
  if (across.travel < 0) std::swap(rails[0], rails[1]);
  const Patch patch{cell.surface,
                    {ToSpan(sections[0], across.travel), ToSpan(sections[1], across.travel),
                     ToSpan(rails[0], along.travel), ToSpan(rails[1], along.travel)},
                    {}};
  const auto has_curve = [](const VekPCurveSpan& span) { return span.curve != nullptr; };
  return std::ranges::count_if(patch.borders, has_curve) >= 2 ? patch : Patch{};
}

}  // namespace vek::freeform
