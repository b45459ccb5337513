#include "modeling/hidden_line/zero_set_tracer.h"

#include <Geom2dAPI_Interpolate.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <GeomAPI_Interpolate.hxx>
#include <GeomAdaptor_Surface.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TColStd_HArray1OfReal.hxx>
#include <TColgp_HArray1OfPnt.hxx>
#include <TColgp_HArray1OfPnt2d.hxx>
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>

#include "modeling/hidden_line/span_cached_surface.h"

namespace vek::hidden_line {

namespace {

constexpr double kPi = std::numbers::pi;

// The zero set of n.w over the face's parameter box: marching squares, roots on the cell sides, then halving.
class ZeroSetTracer {
 public:
  ZeroSetTracer(const SpanCachedSurface& surface, const Bounds& bounds, const View& view, double resolution)
      : surface_(surface),
        bounds_(bounds),
        view_(view),
        resolution_(resolution),
        reach_(Reach()),
        cells_u_(CellsAcross(true)),
        cells_v_(CellsAcross(false)),
        cell_(1.0 / std::min(cells_u_, cells_v_)) {}

  std::vector<CurvePiece> Trace() {
    Sample();
    std::vector<CurvePiece> curves;
    for (std::vector<gp_Pnt2d>& chain : Chains()) {
      for (int round = 0; round < 2; ++round) chain = Densified(chain);
      chain = Refined(chain);
      std::vector<std::vector<gp_Pnt2d>> pieces;
      for (std::vector<gp_Pnt2d>& piece : SplitAtCriticalPoints(chain)) {
        for (std::vector<gp_Pnt2d>& part : WithoutRunsAlongSides(piece)) pieces.push_back(std::move(part));
      }
      const bool whole = pieces.size() == 1 && pieces.front().size() == chain.size();
      for (const std::vector<gp_Pnt2d>& piece : pieces) {
        if (std::optional<CurvePiece> curve = Fit(piece, whole)) curves.push_back(*curve);
      }
    }
    return curves;
  }

 private:
  // The grid has at least this many cells each way, and as many more as it takes to cut every span of a B-spline
  // surface into `kCellsPerSpan`: a cell across several spans, each bending the zero set its own way, holds branches
  // that marching squares cannot tell apart, and its chains jump between them. Beyond `kMostCells` each way a span
  // gets fewer.
  static constexpr int kCells = 64;
  static constexpr int kCellsPerSpan = 8;
  static constexpr int kMostCells = 1024;
  static constexpr double kRounding = 1e-14;  // of the cosine between n and w

  // The function in the unit square of the face's parameter box.
  double UnitValue(const gp_XY& x) const {
    return Value(bounds_.u0 + (bounds_.u1 - bounds_.u0) * x.X(), bounds_.v0 + (bounds_.v1 - bounds_.v0) * x.Y());
  }
  gp_XY ToUnit(const gp_Pnt2d& uv) const {
    return {(uv.X() - bounds_.u0) / (bounds_.u1 - bounds_.u0), (uv.Y() - bounds_.v0) / (bounds_.v1 - bounds_.v0)};
  }
  gp_Pnt2d FromUnit(const gp_XY& x) const {
    return {bounds_.u0 + (bounds_.u1 - bounds_.u0) * x.X(), bounds_.v0 + (bounds_.v1 - bounds_.v0) * x.Y()};
  }
  gp_XY UnitGradient(const gp_XY& x) const {
    constexpr double h = 1e-6;
    return {(UnitValue(x + gp_XY(h, 0)) - UnitValue(x - gp_XY(h, 0))) / (2 * h),
            (UnitValue(x + gp_XY(0, h)) - UnitValue(x - gp_XY(0, h))) / (2 * h)};
  }

  // A point of the zero set where the gradient vanishes too, found by Newton's method on the gradient from a point of
  // the chain within two cells of it; nothing when there is none. Off the zero set (`on_zero_set` false), any point of
  // the box where the gradient vanishes.
  std::optional<gp_XY> CriticalPointNear(const gp_XY& start, double gradient_scale, bool on_zero_set = true) const {
    constexpr double H = 1e-4;
    const double reach = 2 * cell_;
    gp_XY x = start;
    for (int iteration = 0; iteration < 30; ++iteration) {
      const gp_XY gradient = UnitGradient(x);
      if (gradient.Modulus() <= 1e-9 * gradient_scale) break;
      const double f = UnitValue(x);
      const double fuu = (UnitValue(x + gp_XY(H, 0)) - 2 * f + UnitValue(x - gp_XY(H, 0))) / (H * H);
      const double fvv = (UnitValue(x + gp_XY(0, H)) - 2 * f + UnitValue(x - gp_XY(0, H))) / (H * H);
      const double fuv = (UnitValue(x + gp_XY(H, H)) - UnitValue(x + gp_XY(H, -H)) - UnitValue(x + gp_XY(-H, H)) +
                          UnitValue(x + gp_XY(-H, -H))) /
                         (4 * H * H);
      const double determinant = fuu * fvv - fuv * fuv;
      if (!(std::abs(determinant) > 1e-9 * (fuu * fuu + fvv * fvv + fuv * fuv))) return std::nullopt;
      const gp_XY step(-(fvv * gradient.X() - fuv * gradient.Y()) / determinant,
                       -(fuu * gradient.Y() - fuv * gradient.X()) / determinant);
      x += step;
      x.SetX(std::clamp(x.X(), 0.0, 1.0));
      x.SetY(std::clamp(x.Y(), 0.0, 1.0));
      if ((x - start).Modulus() > reach) return std::nullopt;
      if (step.Modulus() <= 1e-13) break;
    }
    if (UnitGradient(x).Modulus() > 1e-6 * gradient_scale || (on_zero_set && std::abs(UnitValue(x)) > 1e-9))
      return std::nullopt;
    return x;
  }

  // Where two branches of the zero set cross, or one ends, the gradient of n.w vanishes, and a chain that runs into
  // such a point cuts the corner or stops short of it. The chain is cut there into pieces that end on the point
  // itself; the points of the chain close to it give way to it.
  std::vector<std::vector<gp_Pnt2d>> SplitAtCriticalPoints(const std::vector<gp_Pnt2d>& chain) const {
    const int n = static_cast<int>(chain.size());
    if (n < 2) return {chain};
    std::vector<gp_XY> unit(n);
    std::vector<double> slope(n);
    double scale = 0;
    for (int k = 0; k < n; ++k) {
      unit[k] = ToUnit(chain[k]);
      slope[k] = UnitGradient(unit[k]).Modulus();
      scale = std::max(scale, slope[k]);
    }
    if (!(scale > 0)) return {chain};
    // Candidates: the ends, sharp turns, and the chain's lowest slopes.
    std::vector<gp_XY> critical;
    for (int k = 0; k < n; ++k) {
      bool candidate = k == 0 || k == n - 1;
      if (!candidate) {
        const gp_XY in = unit[k] - unit[k - 1], out = unit[k + 1] - unit[k];
        const double lengths = in.Modulus() * out.Modulus();
        candidate = lengths > 0 && in.Dot(out) < std::cos(kPi / 6) * lengths;
        candidate = candidate || (slope[k] < 0.25 * scale && slope[k] <= slope[k - 1] && slope[k] <= slope[k + 1]);
      }
      if (!candidate) continue;
      const std::optional<gp_XY> point = CriticalPointNear(unit[k], scale);
      if (!point) continue;
      const bool known = std::any_of(critical.begin(), critical.end(),
                                     [&](const gp_XY& other) { return (other - *point).Modulus() <= 1e-6; });
      if (!known) critical.push_back(*point);
    }
    if (critical.empty()) return {chain};
    // The points within a cell of a critical point give way to it.
    const double radius = cell_;
    std::vector<int> near(n, -1);
    for (int k = 0; k < n; ++k) {
      for (int c = 0; c < static_cast<int>(critical.size()) && near[k] < 0; ++c) {
        if ((unit[k] - critical[c]).Modulus() <= radius) near[k] = c;
      }
    }
    std::vector<std::vector<gp_Pnt2d>> pieces;
    std::vector<gp_Pnt2d> current;
    int last = -1;
    for (int k = 0; k < n; ++k) {
      if (near[k] < 0) {
        if (current.empty() && last >= 0) current.push_back(FromUnit(critical[last]));
        current.push_back(chain[k]);
        continue;
      }
      if (!current.empty()) {
        current.push_back(FromUnit(critical[near[k]]));
        pieces.push_back(std::move(current));
        current.clear();
      }
      last = near[k];
    }
    if (!current.empty()) pieces.push_back(std::move(current));
    // A closed chain whose start lies away from every critical point runs on from its last piece into its first.
    const bool closed = chain.front().Distance(chain.back()) < 1e-12 * (1 + std::abs(bounds_.u1 - bounds_.u0));
    // An end on the border of the box that gave way to a critical point still bounds the stretch of the zero set
    // between the two: without it a face that the border and the zero set cut off there would keep both signs.
    const auto on_border = [](const gp_XY& x) {
      constexpr double kNear = 1e-9;
      return x.X() <= kNear || x.X() >= 1 - kNear || x.Y() <= kNear || x.Y() >= 1 - kNear;
    };
    for (const int end : {0, n - 1}) {
      if (closed || near[end] < 0 || !on_border(unit[end])) continue;
      const gp_XY& point = critical[near[end]];
      if ((unit[end] - point).Modulus() <= 1e-9) continue;
      std::vector<gp_Pnt2d> stretch = {FromUnit(point), chain[end]};
      if (end == 0) std::swap(stretch.front(), stretch.back());
      for (int round = 0; round < 3; ++round) stretch = Densified(stretch);
      pieces.push_back(std::move(stretch));
    }
    if (closed && pieces.size() > 1 && near.front() < 0 && near.back() < 0) {
      std::vector<gp_Pnt2d>& tail = pieces.back();
      tail.insert(tail.end(), pieces.front().begin() + 1, pieces.front().end());
      pieces.erase(pieces.begin());
    }
    std::erase_if(pieces, [](const std::vector<gp_Pnt2d>& piece) { return piece.size() < 2; });
    return pieces;
  }

  // The sides of the box (bits 1 to 8: u0, u1, v0, v1) whose lines through the point lie within the resolution of
  // it in space.
  int SidesWithin(const gp_Pnt2d& uv) const {
    const gp_Pnt point = surface_.Value(uv.X(), uv.Y());
    const std::array<gp_Pnt2d, 4> feet = {gp_Pnt2d(bounds_.u0, uv.Y()), gp_Pnt2d(bounds_.u1, uv.Y()),
                                          gp_Pnt2d(uv.X(), bounds_.v0), gp_Pnt2d(uv.X(), bounds_.v1)};
    int sides = 0;
    for (int s = 0; s < 4; ++s) {
      if (point.Distance(surface_.Value(feet[s].X(), feet[s].Y())) <= resolution_) sides |= 1 << s;
    }
    return sides;
  }

  // Where a face's border is tangent to a surface swept by the lines of sight (a fillet against a wall seen edge-on)
  // the side of the box is a line of the zero set too, and a model that leans the face a little off the view turns
  // the crossing of that line with another branch into two branches that bend round each other: one of them runs
  // into the side and on along it, within the resolution. Fitted whole, it would cut the corner between the two. The
  // stretch along the side is the border's edge, which takes the outline there: it is left out, and the chain is cut
  // where the two branches come closest, at the saddle of n.w on the side, or where it comes within the resolution
  // of the side when there is none. A chain that merely ends on a side, crossing it, keeps its end.
  std::vector<std::vector<gp_Pnt2d>> WithoutRunsAlongSides(const std::vector<gp_Pnt2d>& chain) const {
    constexpr double kAlong = 100;  // resolutions along a side, beyond which a stretch runs along it
    const int n = static_cast<int>(chain.size());
    if (!(resolution_ > 0) || n < 3) return {chain};
    std::vector<int> sides(n);
    for (int k = 0; k < n; ++k) sides[k] = SidesWithin(chain[k]);
    // The largest slope along the chain, which scales the search of a saddle: found only when a chain is cut.
    double scale = -1;
    const auto slope_scale = [&] {
      if (scale < 0) {
        scale = 0;
        for (const gp_Pnt2d& point : chain) scale = std::max(scale, UnitGradient(ToUnit(point)).Modulus());
      }
      return scale;
    };
    // The last point of the longest run from k within the resolution of one side, and that side.
    const auto run_end = [&](int k) {
      std::pair<int, int> longest{k, 0};
      for (int bit = 1; bit <= 8; bit <<= 1) {
        int end = k;
        while ((sides[k] & bit) && end + 1 < n && (sides[end + 1] & bit)) ++end;
        if (end > longest.first) longest = {end, bit};
      }
      return longest;
    };
    const auto position = [&](int k) { return surface_.Value(chain[k].X(), chain[k].Y()); };
    // Where a piece ends that comes to the run along `side` from the point `from` of the chain.
    const auto end_on = [&](int from, int at, int side) {
      if (slope_scale() > 0) {
        const std::optional<gp_XY> saddle = CriticalPointNear(ToUnit(chain[from]), slope_scale(), false);
        if (saddle && (SidesWithin(FromUnit(*saddle)) & side)) return FromUnit(*saddle);
      }
      return chain[at];
    };
    // The points within a cell of a piece's new end give way to it, as to a critical point.
    const auto near = [&](const gp_Pnt2d& a, const gp_Pnt2d& b) { return (ToUnit(a) - ToUnit(b)).Modulus() <= cell_; };
    std::vector<std::vector<gp_Pnt2d>> pieces;
    std::vector<gp_Pnt2d> current;
    bool leaving = false;  // the points near the start of the current piece are still skipped
    for (int k = 0; k < n;) {
      const auto [end, side] = run_end(k);
      if (end > k && position(k).Distance(position(end)) > kAlong * resolution_) {
        const gp_Pnt2d last = end_on(std::max(k - 1, 0), k, side);
        while (current.size() > 1 && near(current.back(), last)) current.pop_back();
        current.push_back(last);
        pieces.push_back(std::move(current));
        current = {end_on(std::min(end + 1, n - 1), end, side)};
        leaving = true;
      } else {
        for (int j = k; j <= end; ++j) {
          leaving = leaving && near(chain[j], current.front());
          if (!leaving) current.push_back(chain[j]);
        }
      }
      k = end + 1;
    }
    pieces.push_back(std::move(current));
    std::erase_if(pieces, [](const std::vector<gp_Pnt2d>& piece) { return piece.size() < 2; });
    return pieces;
  }

  double Value(double u, double v) const {
    gp_Pnt point;
    gp_Vec du, dv;
    surface_.D1(u, v, point, du, dv);
    gp_Vec normal = du.Crossed(dv);
    const double speed = std::max(du.Magnitude(), dv.Magnitude());
    if (normal.Magnitude() <= 1e-9 * speed * speed) {
      // At a pole: the normal is the limit from inside the box, the same from every side. The view vector is taken
      // at the same point inside: an eye's ray or a motion's velocity changes across the pole's neighbourhood, and
      // n.w must keep the sign that it has next to the pole on the side of the box.
      // Only across the row of the pole: along it the point would leave a line of the zero set that runs through
      // the pole.
      const bool still_in_u = du.Magnitude() <= 1e-6 * speed, still_in_v = dv.Magnitude() <= 1e-6 * speed;
      const double nudge_u = still_in_u && !still_in_v ? 0 : 1e-6 * (bounds_.u1 - bounds_.u0);
      const double nudge_v = still_in_v && !still_in_u ? 0 : 1e-6 * (bounds_.v1 - bounds_.v0);
      gp_Pnt near;
      surface_.D1(u < (bounds_.u0 + bounds_.u1) / 2 ? u + nudge_u : u - nudge_u,
                  v < (bounds_.v0 + bounds_.v1) / 2 ? v + nudge_v : v - nudge_v, near, du, dv);
      normal = du.Crossed(dv);
      point = near;
    }
    // The view vector is measured against one length for the whole box, not made unit at each point: where it
    // vanishes, at a still point of a motion, n.w stays smooth, and lines of its zero set that cross there are found.
    const gp_Vec w = view_.At(point);
    const double scale = normal.Magnitude() * reach_;
    // n.w within rounding of zero, against the lengths of n and w at the point, is zero: where the zero set runs
    // along a row of nodes, as along a line of a surface's symmetry, rounding would give those nodes either sign at
    // random, and the chains would zigzag about the line in pieces, some of them twice.
    const double dot = normal.Dot(w);
    if (std::abs(dot) <= kRounding * normal.Magnitude() * w.Magnitude()) return 0;
    return scale > 0 ? dot / scale : 0;
  }

  // The longest view vector at the corners and the middles of the box's sides and at its centre.
  double Reach() const {
    double reach = 0;
    for (const double fu : {0.0, 0.5, 1.0}) {
      for (const double fv : {0.0, 0.5, 1.0}) {
        const gp_Pnt point =
            surface_.Value(bounds_.u0 + (bounds_.u1 - bounds_.u0) * fu, bounds_.v0 + (bounds_.v1 - bounds_.v0) * fv);
        reach = std::max(reach, view_.At(point).Magnitude());
      }
    }
    return reach;
  }

  // The cells of the grid along u, or along v.
  int CellsAcross(bool along_u) const {
    const GeomAdaptor_Surface& geometry = surface_.Adaptor().Surface();
    if (geometry.GetType() != GeomAbs_BSplineSurface) return kCells;
    const Handle(Geom_BSplineSurface) spline = geometry.BSpline();
    const TColStd_Array1OfReal& knots = along_u ? spline->UKnots() : spline->VKnots();
    const double low = along_u ? bounds_.u0 : bounds_.v0, high = along_u ? bounds_.u1 : bounds_.v1;
    int spans = 1;
    for (const double knot : knots) spans += knot > low && knot < high ? 1 : 0;
    return std::clamp(kCellsPerSpan * spans, kCells, kMostCells);
  }

  gp_Pnt2d Node(int i, int j) const {
    return {bounds_.u0 + (bounds_.u1 - bounds_.u0) * i / cells_u_,
            bounds_.v0 + (bounds_.v1 - bounds_.v0) * j / cells_v_};
  }
  int NodeIndex(int i, int j) const { return i * (cells_v_ + 1) + j; }

  void Sample() {
    values_.assign(static_cast<std::size_t>(cells_u_ + 1) * (cells_v_ + 1), 0);
    for (int i = 0; i <= cells_u_; ++i) {
      for (int j = 0; j <= cells_v_; ++j) values_[NodeIndex(i, j)] = Value(Node(i, j).X(), Node(i, j).Y());
    }
  }
  bool Positive(int i, int j) const { return values_[NodeIndex(i, j)] >= 0; }

  gp_Pnt2d Root(gp_Pnt2d a, gp_Pnt2d b) const {
    double fa = Value(a.X(), a.Y());
    for (int k = 0; k < 50; ++k) {
      const gp_Pnt2d m((a.XY() + b.XY()) / 2);
      const double fm = Value(m.X(), m.Y());
      if ((fm >= 0) == (fa >= 0)) {
        a = m;
        fa = fm;
      } else {
        b = m;
      }
    }
    return gp_Pnt2d((a.XY() + b.XY()) / 2);
  }

  // Sides are numbered: horizontal (i,j)-(i+1,j) as 2 * index, vertical (i,j)-(i,j+1) as 2 * index + 1.
  int Side(int i, int j, bool vertical) const { return 2 * NodeIndex(i, j) + (vertical ? 1 : 0); }
  gp_Pnt2d SideRoot(int side) {
    auto found = roots_.find(side);
    if (found != roots_.end()) return found->second;
    const int index = side / 2, i = index / (cells_v_ + 1), j = index % (cells_v_ + 1);
    const gp_Pnt2d root = side % 2 ? Root(Node(i, j), Node(i, j + 1)) : Root(Node(i, j), Node(i + 1, j));
    return roots_.emplace(side, root).first->second;
  }

  // Where the signs alternate round a cell, the zero set passes it twice, and which corners its two lines cut off
  // depends on the sign of n.w at the saddle between them: the corners of that sign are joined through the cell. The
  // saddle can lie anywhere in the cell, and where the two lines pass it closely (a surface seen a little off a line
  // along which it is straight) the value at the cell's centre has the sign of whichever pair of corners the centre
  // lies toward. The saddle is looked for where the gradient vanishes; without one in the cell, the saddle of the
  // bilinear interpolant of the corners decides.
  bool SaddlePositive(int i, int j) const {
    const double f00 = values_[NodeIndex(i, j)], f10 = values_[NodeIndex(i + 1, j)],
                 f11 = values_[NodeIndex(i + 1, j + 1)], f01 = values_[NodeIndex(i, j + 1)];
    const double scale =
        std::max(cells_u_, cells_v_) * std::max({std::abs(f00 - f10), std::abs(f10 - f11), std::abs(f11 - f01),
                                                 std::abs(f01 - f00), std::abs(f00 - f11), std::abs(f10 - f01)});
    const gp_XY centre((i + 0.5) / cells_u_, (j + 0.5) / cells_v_);
    if (const std::optional<gp_XY> saddle = CriticalPointNear(centre, scale, false)) {
      constexpr double kMargin = 1e-9;
      const gp_XY offset((saddle->X() - centre.X()) * cells_u_, (saddle->Y() - centre.Y()) * cells_v_);
      if (std::abs(offset.X()) <= 0.5 + kMargin && std::abs(offset.Y()) <= 0.5 + kMargin)
        return UnitValue(*saddle) >= 0;
    }
    const double bend = f00 + f11 - f10 - f01;
    if (bend != 0) return (f00 * f11 - f10 * f01) / bend >= 0;
    return UnitValue(centre) >= 0;
  }

  std::vector<std::vector<gp_Pnt2d>> Chains() {
    std::vector<std::array<int, 2>> segments;
    for (int i = 0; i < cells_u_; ++i) {
      for (int j = 0; j < cells_v_; ++j) {
        const bool s00 = Positive(i, j), s10 = Positive(i + 1, j), s11 = Positive(i + 1, j + 1),
                   s01 = Positive(i, j + 1);
        const int bottom = Side(i, j, false), right = Side(i + 1, j, true), top = Side(i, j + 1, false),
                  left = Side(i, j, true);
        std::vector<int> crossed;
        if (s00 != s10) crossed.push_back(bottom);
        if (s10 != s11) crossed.push_back(right);
        if (s11 != s01) crossed.push_back(top);
        if (s01 != s00) crossed.push_back(left);
        if (crossed.size() == 2) {
          segments.push_back({crossed[0], crossed[1]});
        } else if (crossed.size() == 4) {
          if (SaddlePositive(i, j) == s00) {
            segments.push_back({bottom, right});
            segments.push_back({top, left});
          } else {
            segments.push_back({left, bottom});
            segments.push_back({right, top});
          }
        }
      }
    }
    std::map<int, std::vector<int>> at_side;
    for (int s = 0; s < static_cast<int>(segments.size()); ++s) {
      for (int end : segments[s]) at_side[end].push_back(s);
    }
    std::vector<bool> used(segments.size(), false);
    std::vector<std::vector<gp_Pnt2d>> chains;
    auto walk = [&](int segment, int from_side, std::vector<int>& sides) {
      while (segment >= 0 && !used[segment]) {
        used[segment] = true;
        const int next_side = segments[segment][0] == from_side ? segments[segment][1] : segments[segment][0];
        sides.push_back(next_side);
        int next = -1;
        for (int other : at_side[next_side]) {
          if (!used[other]) next = other;
        }
        segment = next;
        from_side = next_side;
      }
    };
    // Open chains start at a side with one segment; what is left is closed.
    for (int pass = 0; pass < 2; ++pass) {
      for (int s = 0; s < static_cast<int>(segments.size()); ++s) {
        if (used[s]) continue;
        const int start = segments[s][0];
        if (pass == 0 && at_side[start].size() != 1 && at_side[segments[s][1]].size() != 1) continue;
        const int from = pass == 0 && at_side[start].size() != 1 ? segments[s][1] : start;
        std::vector<int> sides = {from};
        walk(s, from, sides);
        std::vector<gp_Pnt2d> chain;
        for (int side : sides) chain.push_back(SideRoot(side));
        chains.push_back(std::move(chain));
      }
    }
    return chains;
  }

  // Halves each step, and pulls the new point onto the zero set along the gradient.
  std::vector<gp_Pnt2d> Densified(const std::vector<gp_Pnt2d>& chain) const {
    std::vector<gp_Pnt2d> dense;
    for (std::size_t k = 0; k + 1 < chain.size(); ++k) {
      dense.push_back(chain[k]);
      dense.emplace_back(OntoZeroSet(chain[k], chain[k + 1]));
    }
    if (!chain.empty()) dense.push_back(chain.back());
    return dense;
  }

  // The point of the zero set near the middle of the chord from a to b, by Newton's steps along the gradient. Steps
  // that leave the box, or run farther from the middle than the chord is long, have found no point of this stretch of
  // the zero set (clamped back onto a side they would put a spike off it into the chain): the plain middle is taken.
  gp_XY OntoZeroSet(const gp_Pnt2d& a, const gp_Pnt2d& b) const {
    const gp_XY middle = (a.XY() + b.XY()) / 2;
    const gp_XY on = NewtonSteps(middle);
    const gp_XY unit = ToUnit(gp_Pnt2d(on));
    const double chord = (ToUnit(b) - ToUnit(a)).Modulus();
    const bool in_box = unit.X() >= 0 && unit.X() <= 1 && unit.Y() >= 0 && unit.Y() <= 1;
    if (!in_box || !((unit - ToUnit(gp_Pnt2d(middle))).Modulus() <= chord)) return middle;
    return on;
  }

  // Newton's steps along the gradient from a point towards the zero set, wherever they lead.
  gp_XY NewtonSteps(gp_XY m) const {
    const double hu = 1e-7 * (bounds_.u1 - bounds_.u0), hv = 1e-7 * (bounds_.v1 - bounds_.v0);
    for (int step = 0; step < 4; ++step) {
      const double f = Value(m.X(), m.Y());
      const gp_XY gradient((Value(m.X() + hu, m.Y()) - Value(m.X() - hu, m.Y())) / (2 * hu),
                           (Value(m.X(), m.Y() + hv) - Value(m.X(), m.Y() - hv)) / (2 * hv));
      const double square = gradient.SquareModulus();
      if (!(square > 0)) break;
      m -= (f / square) * gradient;
    }
    return m;
  }

  // Where the zero set turns sharply between two points of a chain (near a point where two of its branches almost
  // cross, the bend of a branch can be far narrower than a cell), the curve through the points would cut across the
  // bend and leave the zero set by a good part of a cell. Each chord whose middle lies farther than a small share of
  // the box from the zero set is halved at the zero set, until none does. Only a point that the steps bring onto the
  // zero set inside the box, no farther from the middle than the chord is long, halves a chord: steps that leave the
  // box (clamped back, they would put a point off the zero set on its side), stop short of the zero set where its
  // gradient nearly vanishes, or run to another branch find no point of the bend, and that chord is left as it is.
  std::vector<gp_Pnt2d> Refined(const std::vector<gp_Pnt2d>& chain) const {
    constexpr double kBend = 1e-5;  // of the unit box: how far a chord's middle may lie from the zero set
    constexpr double kOnIt = 1e-8;  // of the unit box: how far a point of the bend may lie from the zero set
    constexpr int kHalvings = 16;
    std::vector<gp_Pnt2d> refined;
    if (chain.empty()) return refined;
    // The point of the bend found from the middle of a chord, if any.
    const auto bend_point = [&](const gp_XY& middle, double chord) -> std::optional<gp_XY> {
      const gp_XY on = NewtonSteps(middle);
      const gp_XY unit = ToUnit(gp_Pnt2d(on));
      if (!(unit.X() >= 0 && unit.X() <= 1 && unit.Y() >= 0 && unit.Y() <= 1)) return std::nullopt;
      const double off = (unit - ToUnit(gp_Pnt2d(middle))).Modulus();
      if (!(off > kBend && off <= chord)) return std::nullopt;
      if (!(std::abs(UnitValue(unit)) <= kOnIt * UnitGradient(unit).Modulus())) return std::nullopt;
      return on;
    };
    // Points still to be joined to the last refined one, the nearest last, each with the halvings left to it.
    std::vector<std::pair<gp_Pnt2d, int>> pending;
    refined.push_back(chain.front());
    for (std::size_t k = 1; k < chain.size(); ++k) {
      pending.emplace_back(chain[k], kHalvings);
      while (!pending.empty()) {
        const auto [next, left] = pending.back();
        const gp_XY from = refined.back().XY(), to = next.XY();
        const double chord = (ToUnit(gp_Pnt2d(to)) - ToUnit(gp_Pnt2d(from))).Modulus();
        if (left > 0) {
          if (const std::optional<gp_XY> on = bend_point((from + to) / 2, chord)) {
            pending.back().second = left - 1;
            pending.emplace_back(gp_Pnt2d(*on), left - 1);
            continue;
          }
        }
        refined.push_back(next);
        pending.pop_back();
      }
    }
    return refined;
  }

  // Interpolates the points in space and in the surface's parameters alike, by chord length.
  // A chain whose ends meet is closed, unless it is a piece cut at a critical point (`may_close` false).
  std::optional<CurvePiece> Fit(const std::vector<gp_Pnt2d>& chain, bool may_close) const {
    std::vector<gp_Pnt> points;
    std::vector<gp_Pnt2d> uvs;
    for (const gp_Pnt2d& uv : chain) {
      const gp_Pnt point = surface_.Value(uv.X(), uv.Y());
      if (!points.empty() && point.Distance(points.back()) <= 1e-9) continue;
      points.push_back(point);
      uvs.push_back(uv);
    }
    const bool closed = may_close && points.size() > 3 && points.front().Distance(points.back()) < 1e-7;
    if (closed) {
      points.pop_back();
      uvs.pop_back();
    }
    if (points.size() < 2) return std::nullopt;
    const int count = static_cast<int>(points.size());
    Handle(TColgp_HArray1OfPnt) array = new TColgp_HArray1OfPnt(1, count);
    Handle(TColgp_HArray1OfPnt2d) array2d = new TColgp_HArray1OfPnt2d(1, count);
    Handle(TColStd_HArray1OfReal) parameters = new TColStd_HArray1OfReal(1, count + (closed ? 1 : 0));
    double length = 0;
    for (int k = 0; k < count; ++k) {
      if (k > 0) length += points[k].Distance(points[k - 1]);
      array->SetValue(k + 1, points[k]);
      array2d->SetValue(k + 1, uvs[k]);
      parameters->SetValue(k + 1, length);
    }
    if (closed) parameters->SetValue(count + 1, length + points.back().Distance(points.front()));
    GeomAPI_Interpolate interpolation(array, parameters, closed, 1e-10);
    interpolation.Perform();
    Geom2dAPI_Interpolate interpolation2d(array2d, parameters, closed, 1e-12);
    interpolation2d.Perform();
    if (!interpolation.IsDone() || !interpolation2d.IsDone()) return std::nullopt;
    Handle(Geom_Curve) curve = interpolation.Curve().get();  // through the pointer: the header left it incomplete
    Handle(Geom2d_Curve) on_surface = interpolation2d.Curve().get();
    return CurvePiece{curve, curve->FirstParameter(), curve->LastParameter(), on_surface};
  }

  const SpanCachedSurface& surface_;
  Bounds bounds_;
  const View& view_;
  double resolution_;
  double reach_;
  int cells_u_, cells_v_;
  double cell_;  // the longer side of a cell in the unit square
  std::vector<double> values_;
  std::map<int, gp_Pnt2d> roots_;
};

}  // namespace

std::vector<CurvePiece> TraceZeroSet(const BRepAdaptor_Surface& surface, const Bounds& bounds, const View& view,
                                     double resolution) {
  const SpanCachedSurface spans(surface);
  return ZeroSetTracer(spans, bounds, view, resolution).Trace();
}

}  // namespace vek::hidden_line
