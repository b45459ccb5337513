#include "modeling/hidden_line/border_polygons.h"

#include <BRepAdaptor_Surface.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Tool.hxx>
#include <Geom2dConvert.hxx>
#include <Geom2dConvert_BSplineCurveToBezierCurve.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_BezierCurve.hxx>
#include <Geom2d_Circle.hxx>
#include <Geom2d_Ellipse.hxx>
#include <Geom2d_Hyperbola.hxx>
#include <Geom2d_Line.hxx>
#include <Geom2d_Parabola.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Wire.hxx>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace vek::hidden_line {

namespace {

// How close to its chord an arc is made, relative to the diagonal of the face's parameter box; and how close the finer
// sides are made where a point comes near.
constexpr double kFlatness = 2e-5;
constexpr double kFineFlatness = 1e-9;
// How far apart, relative to that diagonal, the ends of two edges of a loop may lie.
constexpr double kLargestGap = 1e-2;
// Rounding allowance on every side's reach, relative to that diagonal.
constexpr double kSlack = 1e-9;
constexpr int kMostHalvings = 40;
// On a periodic surface, the share of the box at each end where the polygons do not decide.
constexpr double kPeriodMargin = 1e-3;
constexpr int kMostCells = 128;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// How many periods away a point of a periodic surface may lie for the polygons to bring it into their box.
constexpr double kMostPeriods = 1e6;
// Beyond the box of a periodic surface, the reach within which a point is left to the caller's classifier: at least
// this many times as far as a confusion of points in space, in the parameters.
constexpr double kNearTheBox = 100;
constexpr double kConfusion = 1e-7;

using Arc = BorderPolygons::Arc;

double DistanceToSegment(double pu, double pv, double au, double av, double bu, double bv) {
  const double du = bu - au, dv = bv - av, span = du * du + dv * dv;
  double t = span > 0 ? ((pu - au) * du + (pv - av) * dv) / span : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(pu - (au + t * du), pv - (av + t * dv));
}

// How far the arc's control points lie from its chord: the arc lies in their hull, so no farther.
double Spread(const Arc& arc) {
  const std::array<double, 3>& a = arc.front();
  const std::array<double, 3>& b = arc.back();
  double spread = 0;
  for (std::size_t k = 1; k + 1 < arc.size(); ++k) {
    spread = std::max(spread, DistanceToSegment(arc[k][0] / arc[k][2], arc[k][1] / arc[k][2], a[0] / a[2], a[1] / a[2],
                                                b[0] / b[2], b[1] / b[2]));
  }
  return spread;
}

// Cuts the arc into pieces whose control points lie within `flatness` of their chords; the sides are appended, each
// with its spread, and with its piece when `arcs` is given. False when that takes too many halvings.
bool Flatten(const Arc& arc, double flatness, int depth, std::vector<BorderPolygons::Side>& sides,
             std::vector<Arc>* arcs) {
  const double spread = Spread(arc);
  if (spread <= flatness) {
    const std::array<double, 3>& a = arc.front();
    const std::array<double, 3>& b = arc.back();
    sides.push_back({a[0] / a[2], a[1] / a[2], b[0] / b[2], b[1] / b[2], spread});
    if (arcs) {
      sides.back().arc = static_cast<int>(arcs->size());
      arcs->push_back(arc);
    }
    return true;
  }
  if (depth >= kMostHalvings) return false;
  // De Casteljau at the middle: the left half's control points are the first of each level, the right half's the last.
  const std::size_t n = arc.size();
  Arc work = arc, left(n), right(n);
  for (std::size_t level = 0; level < n; ++level) {
    left[level] = work.front();
    right[n - 1 - level] = work[n - 1 - level];
    for (std::size_t k = 0; k + 1 < n - level; ++k) {
      for (int c = 0; c < 3; ++c) work[k][c] = (work[k][c] + work[k + 1][c]) / 2;
    }
  }
  return Flatten(left, flatness, depth + 1, sides, arcs) && Flatten(right, flatness, depth + 1, sides, arcs);
}

// The sides of one p-curve between two of its parameters, in the order of the parameter. False when the curve is
// not one whose arcs can be bounded.
bool SidesOf(const Handle(Geom2d_Curve) & pcurve, double first, double last, double flatness,
             std::vector<BorderPolygons::Side>& sides, std::vector<Arc>& arcs) {
  Handle(Geom2d_Curve) basis = pcurve;
  while (const auto* trimmed = dynamic_cast<const Geom2d_TrimmedCurve*>(basis.get())) basis = trimmed->BasisCurve();
  if (basis->IsKind(STANDARD_TYPE(Geom2d_Line))) {
    const gp_Pnt2d a = pcurve->Value(first), b = pcurve->Value(last);
    sides.push_back({a.X(), a.Y(), b.X(), b.Y(), 0, -1, true});
    return true;
  }
  // A hyperbola's or a parabola's arc is a rational quadratic Bezier arc: its middle control point is where the
  // tangents at its ends meet.
  const auto* hyperbola = dynamic_cast<const Geom2d_Hyperbola*>(basis.get());
  if (hyperbola || basis->IsKind(STANDARD_TYPE(Geom2d_Parabola))) {
    if (!(last > first)) return false;
    constexpr double kWidest = 0.5;  // in the parameter, for each arc
    const int count = static_cast<int>(std::ceil((last - first) / kWidest));
    if (count > 100000) return false;
    for (int k = 0; k < count; ++k) {
      const double t0 = first + (last - first) * k / count,
                   t1 = k + 1 == count ? last : first + (last - first) * (k + 1) / count;
      const gp_Pnt2d a = basis->Value(t0), b = basis->Value(t1), middle = basis->Value((t0 + t1) / 2);
      gp_XY pole;
      double weight = 1;
      if (hyperbola) {
        // (a cosh t, b sinh t) about the centre: the tangents at t0 and t1 meet at the middle point's radius over
        // cosh((t1 - t0) / 2), which is the weight.
        weight = std::cosh((t1 - t0) / 2);
        const gp_XY centre = hyperbola->Location().XY();
        pole = centre + (middle.XY() - centre) / weight;
      } else {
        pole = 2 * middle.XY() - (a.XY() + b.XY()) / 2;  // a quadratic polynomial
      }
      const Arc arc{{a.X(), a.Y(), 1}, {weight * pole.X(), weight * pole.Y(), weight}, {b.X(), b.Y(), 1}};
      if (!Flatten(arc, flatness, 0, sides, &arcs)) return false;
    }
    return true;
  }
  if (!basis->IsKind(STANDARD_TYPE(Geom2d_Circle)) && !basis->IsKind(STANDARD_TYPE(Geom2d_Ellipse)) &&
      !basis->IsKind(STANDARD_TYPE(Geom2d_BSplineCurve)) && !basis->IsKind(STANDARD_TYPE(Geom2d_BezierCurve)))
    return false;
  if (!(last > first)) return false;
  const Handle(Geom2d_BSplineCurve) spline =
      Geom2dConvert::CurveToBSplineCurve(new Geom2d_TrimmedCurve(basis, first, last));
  if (spline.IsNull()) return false;
  Geom2dConvert_BSplineCurveToBezierCurve bezier(spline);
  for (int i = 1; i <= bezier.NbArcs(); ++i) {
    const Handle(Geom2d_BezierCurve) piece = bezier.Arc(i);
    Arc arc(piece->NbPoles());
    for (int k = 1; k <= piece->NbPoles(); ++k) {
      const double w = piece->Weight(k);
      if (!(w > 0)) return false;  // the hull holds the arc only for positive weights
      const gp_Pnt2d& pole = piece->Pole(k);
      arc[k - 1] = {w * pole.X(), w * pole.Y(), w};
    }
    if (!Flatten(arc, flatness, 0, sides, &arcs)) return false;
  }
  return true;
}

// Twice the signed area of a closed loop of sides.
double SignedArea(const std::vector<BorderPolygons::Side>& sides, std::size_t begin, std::size_t end) {
  double area = 0;
  for (std::size_t k = begin; k < end; ++k) area += sides[k].u0 * sides[k].v1 - sides[k].u1 * sides[k].v0;
  return area;
}

}  // namespace

BorderPolygons::~BorderPolygons() = default;

std::unique_ptr<BorderPolygons> BorderPolygons::Of(const TopoDS_Face& face, double tolerance) {
  const TopoDS_Face forward = TopoDS::Face(face.Oriented(TopAbs_FORWARD));
  std::unique_ptr<BorderPolygons> polygons(new BorderPolygons);
  std::vector<Side>& sides = polygons->sides_;
  try {
    const BRepAdaptor_Surface surface(forward, false);
    double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
    bool any = false;
    // The box of the p-curves' ends, to measure the face by.
    for (TopExp_Explorer edges(forward, TopAbs_EDGE); edges.More(); edges.Next()) {
      double first = 0, last = 0;
      const Handle(Geom2d_Curve) pcurve =
          BRep_Tool::CurveOnSurface(TopoDS::Edge(edges.Current()), forward, first, last);
      if (pcurve.IsNull()) return nullptr;
      for (const double t : {first, (first + last) / 2, last}) {
        const gp_Pnt2d p = pcurve->Value(t);
        if (!any) u0 = u1 = p.X(), v0 = v1 = p.Y();
        u0 = std::min(u0, p.X()), u1 = std::max(u1, p.X()), v0 = std::min(v0, p.Y()), v1 = std::max(v1, p.Y());
        any = true;
      }
    }
    if (!any) return nullptr;
    const double diagonal = std::max(std::hypot(u1 - u0, v1 - v0), 1e-300);
    // The classifiers call a point on the border within about their tolerance of it, and at most twice that.
    const double flatness = kFlatness * diagonal, slack = kSlack * diagonal + 4 * tolerance;
    polygons->fine_flatness_ = kFineFlatness * diagonal;
    polygons->slack_ = slack;
    polygons->on_border_ = tolerance / 2;
    // The loops, each with its signed area.
    std::vector<double> areas;
    for (TopExp_Explorer wires(forward, TopAbs_WIRE); wires.More(); wires.Next()) {
      const std::size_t begin = sides.size();
      std::optional<gp_Pnt2d> start, end;
      for (BRepTools_WireExplorer edges(TopoDS::Wire(wires.Current()), forward); edges.More(); edges.Next()) {
        const TopoDS_Edge& edge = edges.Current();
        if (edge.Orientation() != TopAbs_FORWARD && edge.Orientation() != TopAbs_REVERSED) return nullptr;
        double first = 0, last = 0;
        const Handle(Geom2d_Curve) pcurve = BRep_Tool::CurveOnSurface(edge, forward, first, last);
        if (pcurve.IsNull()) return nullptr;
        const std::size_t from = sides.size();
        if (!SidesOf(pcurve, first, last, flatness, sides, polygons->arcs_)) return nullptr;
        if (edge.Orientation() == TopAbs_REVERSED) {
          std::reverse(sides.begin() + static_cast<std::ptrdiff_t>(from), sides.end());
          for (std::size_t k = from; k < sides.size(); ++k) {
            std::swap(sides[k].u0, sides[k].u1);
            std::swap(sides[k].v0, sides[k].v1);
            if (sides[k].arc >= 0) {
              Arc& arc = polygons->arcs_[sides[k].arc];
              std::reverse(arc.begin(), arc.end());
            }
          }
        }
        const gp_Pnt2d head(sides[from].u0, sides[from].v0), tail(sides.back().u1, sides.back().v1);
        // A gap between two edges is closed by a side as far from the border as it is long.
        if (end && end->Distance(head) > 0) {
          const double gap = end->Distance(head);
          if (gap > kLargestGap * diagonal) return nullptr;
          sides.insert(sides.begin() + static_cast<std::ptrdiff_t>(from),
                       Side{end->X(), end->Y(), head.X(), head.Y(), gap});
        }
        if (!start) start = head;
        end = tail;
      }
      if (!start) continue;
      if (end->Distance(*start) > 0) {
        const double gap = end->Distance(*start);
        if (gap > kLargestGap * diagonal) return nullptr;
        sides.push_back({end->X(), end->Y(), start->X(), start->Y(), gap});
      }
      for (std::size_t k = begin; k < sides.size(); ++k) sides[k].reach += slack;
      areas.push_back(SignedArea(sides, begin, sides.size()));
    }
    if (areas.empty()) return nullptr;
    // One outer loop, turning counter-clockwise, round holes turning the other way.
    const std::size_t outer = static_cast<std::size_t>(
        std::max_element(areas.begin(), areas.end(), [](double a, double b) { return std::abs(a) < std::abs(b); }) -
        areas.begin());
    for (std::size_t k = 0; k < areas.size(); ++k) {
      if (k == outer ? !(areas[k] > 0) : !(areas[k] < 0)) return nullptr;
    }
    if (surface.IsUPeriodic()) polygons->u_margin_ = 0, polygons->u_period_ = surface.UPeriod();
    if (surface.IsVPeriodic()) polygons->v_margin_ = 0, polygons->v_period_ = surface.VPeriod();
    if (!(polygons->u_period_ >= 0) || !(polygons->v_period_ >= 0)) return nullptr;
    // The caller's classifier calls points that lie a little beyond the border on it, farther than its tolerance: as
    // far as a confusion of points in space reaches in the parameters.
    if (polygons->u_margin_ >= 0 || polygons->v_margin_ >= 0) {
      polygons->u_near_ = kNearTheBox * surface.UResolution(kConfusion);
      polygons->v_near_ = kNearTheBox * surface.VResolution(kConfusion);
      if (!(polygons->u_near_ >= 0)) polygons->u_near_ = kInfinity;  // every point then goes to the classifier
      if (!(polygons->v_near_ >= 0)) polygons->v_near_ = kInfinity;
    }
  } catch (const Standard_Failure&) {
    return nullptr;
  }
  polygons->fine_.resize(sides.size());
  polygons->refined_.assign(sides.size(), 0);
  polygons->BuildGrid();
  return polygons;
}

void BorderPolygons::BuildGrid() {
  u0_ = v0_ = 1e300, u1_ = v1_ = -1e300;
  for (const Side& side : sides_) {
    u0_ = std::min({u0_, side.u0 - side.reach, side.u1 - side.reach});
    u1_ = std::max({u1_, side.u0 + side.reach, side.u1 + side.reach});
    v0_ = std::min({v0_, side.v0 - side.reach, side.v1 - side.reach});
    v1_ = std::max({v1_, side.v0 + side.reach, side.v1 + side.reach});
  }
  // The classifier that brings a point into the face's period measures the face by its own samples of the border.
  if (u_margin_ >= 0) u_margin_ = kPeriodMargin * (u1_ - u0_);
  if (v_margin_ >= 0) v_margin_ = kPeriodMargin * (v1_ - v0_);
  // On a periodic surface, points this near the box are left to the caller's classifier.
  u_near_ = std::max(u_near_, kPeriodMargin * (u1_ - u0_));
  v_near_ = std::max(v_near_, kPeriodMargin * (v1_ - v0_));
  const int count =
      std::clamp(static_cast<int>(std::ceil(std::sqrt(static_cast<double>(sides_.size())))), 1, kMostCells);
  columns_ = rows_ = count;
  cell_u_ = std::max((u1_ - u0_) / columns_, 1e-300);
  cell_v_ = std::max((v1_ - v0_) / rows_, 1e-300);
  cells_.assign(static_cast<std::size_t>(columns_) * rows_, {});
  rows_of_.assign(rows_, {});
  const auto column = [&](double u) { return std::clamp(static_cast<int>((u - u0_) / cell_u_), 0, columns_ - 1); };
  const auto row = [&](double v) { return std::clamp(static_cast<int>((v - v0_) / cell_v_), 0, rows_ - 1); };
  for (std::size_t k = 0; k < sides_.size(); ++k) {
    const Side& side = sides_[k];
    const int number = static_cast<int>(k);
    const double low_v = std::min(side.v0, side.v1), high_v = std::max(side.v0, side.v1);
    for (int r = row(low_v); r <= row(high_v); ++r) rows_of_[r].push_back(number);
    const int c0 = column(std::min(side.u0, side.u1) - side.reach),
              c1 = column(std::max(side.u0, side.u1) + side.reach);
    for (int r = row(low_v - side.reach); r <= row(high_v + side.reach); ++r) {
      for (int c = c0; c <= c1; ++c) cells_[static_cast<std::size_t>(r) * columns_ + c].push_back(number);
    }
  }
}

const std::vector<BorderPolygons::Side>& BorderPolygons::Fine(int k) const {
  if (!refined_[k]) {
    refined_[k] = 1;
    std::vector<Side>& fine = fine_[k];
    if (Flatten(arcs_[sides_[k].arc], fine_flatness_, 0, fine, nullptr)) {
      for (Side& piece : fine) piece.reach += slack_;
    } else {
      fine.clear();
    }
  }
  return fine_[k];
}

std::optional<TopAbs_State> BorderPolygons::Classify(const gp_Pnt2d& uv) const {
  const double u = uv.X(), v = uv.Y();
  const bool periodic = u_margin_ >= 0 || v_margin_ >= 0;
  if (!(std::isfinite(u) && std::isfinite(v))) return periodic ? std::nullopt : std::optional(TopAbs_OUT);
  const double u_near = periodic ? u_near_ : 0, v_near = periodic ? v_near_ : 0;
  // The values whole periods away from one coordinate that fall in [low - near, high + near], or the value itself
  // where the surface is not periodic that way. NaN where that cannot be told so: for a box wider than a few periods,
  // which is no face's, or a value so many periods away that the shifts are rounded.
  const auto shifts = [](double value, double low, double high, double near, double period) {
    low -= near, high += near;
    std::vector<double> values;
    if (!(period > 0)) {
      if (value >= low && value <= high) values.push_back(value);
      return values;
    }
    const double first = std::ceil((low - value) / period);
    if (!(std::abs(first) <= kMostPeriods)) return std::vector<double>{kNaN};
    for (int k = 0; value + (first + k) * period <= high; ++k) {
      if (k == 3) return std::vector<double>{kNaN};
      if (value + (first + k) * period >= low) values.push_back(value + (first + k) * period);
    }
    return values;
  };
  const std::vector<double> us = shifts(u, u0_, u1_, u_near, u_period_), vs = shifts(v, v0_, v1_, v_near, v_period_);
  if (us.empty() || vs.empty()) return TopAbs_OUT;
  // The caller's classifier brings a point into the face's period by its own samples of the border: within the margins
  // at the ends of the box the two may bring it to different points.
  const auto decided = [](double value, double low, double high, double margin) {
    return value >= low + std::max(margin, 0.0) && value <= high - std::max(margin, 0.0);
  };
  std::optional<TopAbs_State> state = TopAbs_OUT;  // while the shifts looked at are out
  for (const double shifted_u : us) {
    if (!decided(shifted_u, u0_, u1_, u_margin_)) return std::nullopt;
    for (const double shifted_v : vs) {
      if (!decided(shifted_v, v0_, v1_, v_margin_)) return std::nullopt;
      const std::optional<TopAbs_State> here = ClassifyInBox(shifted_u, shifted_v);
      if (!here) return std::nullopt;
      if (*here == TopAbs_OUT) continue;
      // The peer answers by the first of them in its own order that is not out.
      if (*state != TopAbs_OUT && *state != *here) return std::nullopt;
      state = here;
    }
  }
  return state;
}

std::optional<TopAbs_State> BorderPolygons::ClassifyInBox(double u, double v) const {
  const int c = std::clamp(static_cast<int>((u - u0_) / cell_u_), 0, columns_ - 1);
  const int r = std::clamp(static_cast<int>((v - v0_) / cell_v_), 0, rows_ - 1);
  // The winding number, by the sides that a ray from the point along +u crosses. Where the point comes within a
  // side's reach, the finer sides of its arc, which run between the same ends, stand for it.
  const auto crossing = [&](const Side& side) {
    if ((side.v0 <= v) == (side.v1 <= v) || std::max(side.u0, side.u1) < u) return 0;
    const double at = side.u0 + (v - side.v0) * (side.u1 - side.u0) / (side.v1 - side.v0);
    return at > u ? (side.v1 > side.v0 ? 1 : -1) : 0;
  };
  int winding = 0;
  for (const int k : cells_[static_cast<std::size_t>(r) * columns_ + c]) {
    const Side& side = sides_[k];
    const double distance = DistanceToSegment(u, v, side.u0, side.v0, side.u1, side.v1);
    if (distance > side.reach) continue;
    if (side.arc < 0) {
      // A side of a straight p-curve is its edge, which the caller's classifier, sampling it, follows as closely; one
      // that closes a gap between two edges is not. Beside a curved p-curve that classifier's samples may stray from
      // it by more than its tolerance, so that it may call such a point in or out.
      if (side.straight && distance <= on_border_) return TopAbs_ON;
      return std::nullopt;
    }
    const std::vector<Side>& fine = Fine(k);
    if (fine.empty()) return std::nullopt;
    for (const Side& piece : fine) {
      if (DistanceToSegment(u, v, piece.u0, piece.v0, piece.u1, piece.v1) <= piece.reach) return std::nullopt;
      winding += crossing(piece);
    }
    winding -= crossing(side);
  }
  for (const int k : rows_of_[r]) winding += crossing(sides_[k]);
  if (winding == 1) return TopAbs_IN;
  if (winding == 0) return TopAbs_OUT;
  return std::nullopt;
}

}  // namespace vek::hidden_line
