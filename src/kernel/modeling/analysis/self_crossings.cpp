// Faces that pass through each other, or overlap.
//
// Each face is covered by a grid over its parameters, fine enough that its rows turn little from one cell to the next,
// and each cell by a box that holds its patch of the surface, grown by how far the patch strays from its corners. A
// tree of the faces' boxes pairs the faces that may meet and a tree of the cells' boxes their cells. Cells whose boxes
// meet are split until they are flat within the tolerance or apart, and only the flat patches that still meet seed a
// search on the exact surfaces. The search lands on a point that both surfaces pass through; it counts when it lies
// inside both faces and clear of the cells they share, and when the surfaces cross there, or lie on each other around
// it.

#include <vek/geometry/curves/pcurve.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/distance.h>
#include <vek/geometry/surfaces/nurbs_surface.h>
#include <vek/geometry/surfaces/surface.h>
#include <vek/mesh/box_tree.h>
#include <vek/modeling/analysis/body_checker.h>
#include <vek/topology/tools/face_classifier.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <unordered_map>
#include <vector>

#include "geometry/occt/guard.h"
#include "geometry/operators/fitting/spline_basis.h"
#include "modeling/analysis/fault_list.h"
#include "occt/failure.h"

namespace {

using vek::modeling::FaultList;

// A row of the grid turns by at most this from one point to the next.
constexpr double kStepAngle = std::numbers::pi / 6;
constexpr int kLeastSteps = 4;
constexpr int kMostSteps = 1024;
// Where fewer cells than this reach into a trimmed face, its grid is made finer.
constexpr int kLeastCellsInside = 16;
// Patches are split at most this many times, and a pair of faces is searched at most this many times.
constexpr int kMostSplits = 6;
constexpr int kSearchesPerPair = 1 << 16;
// A patch that strays from its corners by at most this share of the tolerance is flat enough for the search.
constexpr double kFlatShare = 1;
// The search takes the surfaces to cross where their normals part by more than this; below, it looks around.
constexpr double kTransversalSine = 1e-2;
// Patches whose normals part by less than this may lie on each other.
constexpr double kParallelSine = 0.2;

struct GridFace {
  const VekFace* face = nullptr;
  const VekSurface* surface = nullptr;
  VekSurLimits box;
  std::optional<VekFaceClassifier> classifier;  // none for a face that fills the box of its parameters
  int shell = -1;
  VekOrientation outward = 1;  // the sign that turns the surface's normal out of the shell
  int nu = 0, nv = 0;
  std::vector<VekMathPoint> points;
  int first_cell = 0, end_cell = 0;    // its cells' positions
  std::optional<VekPolyBoxTree> tree;  // of its cells, made when first needed

  int At(int i, int j) const { return i * (nv + 1) + j; }
  VekSurParam ParamAt(int i, int j) const { return box.At(double(i) / nu, double(j) / nv); }
  bool IsInside(const VekSurParam& uv, double tolerance) const {
    if (!classifier) {
      // The border of the box is that of the face.
      const VekSurEvalResult at = surface->Eval(uv);
      const double margin_u = tolerance / std::max(at.du.Norm(), 1e-300);
      const double margin_v = tolerance / std::max(at.dv.Norm(), 1e-300);
      return uv.u > box.u.low + margin_u && uv.u < box.u.high - margin_u && uv.v > box.v.low + margin_v &&
             uv.v < box.v.high - margin_v;
    }
    return classifier->Locate(uv, tolerance).position == VekFacePosition::kInside;
  }
};

struct Shared {
  const VekCell* cell;
  double margin;
};

// A cell of a face's grid, as a patch of its surface.
struct Cell {
  int face;
  int i, j;
  bool on_border;  // at the border of the grid or of the face
};

// The poles and knots of a polynomial spline surface on clamped knots, read once for all the grids of a face.
struct SplineForm {
  VekNurbsSurfaceData data;
  std::vector<double> u_sequence, v_sequence;
};

std::optional<SplineForm> ReadSplineForm(const VekSurface& surface) {
  const auto* spline = surface.As<VekNurbsSurface>();
  if (!spline || spline->IsRational()) return std::nullopt;
  VekNurbsSurfaceData data = spline->GetData();
  if (data.u_knots.periodic || data.v_knots.periodic) return std::nullopt;
  std::vector<double> u_sequence = data.u_knots.GetSequence(), v_sequence = data.v_knots.GetSequence();
  return SplineForm{std::move(data), std::move(u_sequence), std::move(v_sequence)};
}

// The points of a surface at the nodes of a grid of parameters. A spline form is summed from its poles, with the basis
// functions of each u and each v taken once, on the same spans as the surface's own evaluation takes: through the
// poles of its iso-curves at each v, or at each u, or straight from the poles, whichever is the least work for the
// grid. Without one, the surface is evaluated node by node.
class GridPoints {
 public:
  GridPoints(const VekSurface& surface, const SplineForm* form, std::vector<double> us, std::vector<double> vs)
      : surface_(surface), form_(form), us_(std::move(us)), vs_(std::move(vs)) {
    if (!form_) return;
    const VekNurbsSurfaceData& data = form_->data;
    p_ = data.u_knots.degree;
    q_ = data.v_knots.degree;
    v_count_ = data.v_knots.GetControlPointCount();
    const int p = p_, q = q_;
    const auto nodes = static_cast<double>(us_.size() * vs_.size());
    const double by_v =
        static_cast<double>(vs_.size()) * data.u_knots.GetControlPointCount() * (q + 1) + nodes * (p + 1);
    const double by_u =
        static_cast<double>(us_.size()) * data.v_knots.GetControlPointCount() * (p + 1) + nodes * (q + 1);
    const double direct = nodes * (p + 1) * (q + 1);
    u_rows_.reserve(us_.size());
    v_rows_.reserve(vs_.size());
    for (const double u : us_) u_rows_.push_back(vek::geometry::EvalBasis(form_->u_sequence, p, u));
    for (const double v : vs_) v_rows_.push_back(vek::geometry::EvalBasis(form_->v_sequence, q, v));
    if (direct <= std::min(by_u, by_v)) return;
    iso_by_v_ = by_v <= by_u;
    const std::vector<vek::geometry::BasisRow>& rows = iso_by_v_ ? v_rows_ : u_rows_;
    const int degree = iso_by_v_ ? q : p;
    iso_count_ = iso_by_v_ ? data.u_knots.GetControlPointCount() : data.v_knots.GetControlPointCount();
    isos_.resize(rows.size() * iso_count_);
    for (std::size_t k = 0; k < rows.size(); ++k) {
      for (int pole = 0; pole < iso_count_; ++pole) {
        VekMathVector iso;
        for (int b = 0; b <= degree; ++b) {
          iso += rows[k].values[b] * Pole(iso_by_v_ ? pole : rows[k].first + b, iso_by_v_ ? rows[k].first + b : pole);
        }
        isos_[k * iso_count_ + pole] = iso;
      }
    }
  }

  VekMathPoint At(std::size_t i, std::size_t j) const {
    if (!form_) return surface_.EvalPoint({us_[i], vs_[j]});
    const vek::geometry::BasisRow &u = u_rows_[i], &v = v_rows_[j];
    const int p = p_, q = q_;
    VekMathVector point;
    if (isos_.empty()) {
      for (int a = 0; a <= p; ++a) {
        VekMathVector iso;
        for (int b = 0; b <= q; ++b) iso += v.values[b] * Pole(u.first + a, v.first + b);
        point += u.values[a] * iso;
      }
    } else if (iso_by_v_) {
      for (int a = 0; a <= p; ++a) point += u.values[a] * isos_[j * iso_count_ + u.first + a];
    } else {
      for (int b = 0; b <= q; ++b) point += v.values[b] * isos_[i * iso_count_ + v.first + b];
    }
    return VekMathPoint(point);
  }

 private:
  VekMathVector Pole(int i, int j) const { return form_->data.points[i * v_count_ + j].AsVector(); }

  const VekSurface& surface_;
  const SplineForm* form_;
  std::vector<double> us_, vs_;
  int p_ = 0, q_ = 0;  // the degrees in u and v
  int v_count_ = 0;
  std::vector<vek::geometry::BasisRow> u_rows_, v_rows_;
  bool iso_by_v_ = true;
  int iso_count_ = 0;
  std::vector<VekMathVector> isos_;  // by node of the grid in one direction, then by pole in the other
};

// A swept face is most often a patch bounded by four iso-curves, which fills the box of its parameters: no point of
// its grid then needs to be located in it.
bool IsIsoPatch(const VekFace& face, const VekSurLimits& box) {
  const std::vector<VekEdge*> edges = face.GetEdges();
  if (face.GetNbLoops() != 1 || edges.size() != 4) return false;
  const double tolerance = 1e-9 * std::max(box.u.Span(), box.v.Span());
  return std::ranges::all_of(edges, [&](const VekEdge* edge) {
    const std::optional<VekPCurveSpan> span = edge->GetPCurveOn(face);
    if (!span) return false;
    const VekSurParam start = span->curve->EvalUV(span->start), middle = span->curve->EvalUV(span->At(0.5)),
                      end = span->curve->EvalUV(span->end);
    const auto same = [&](double a, double b, double c) {
      return std::abs(a - b) <= tolerance && std::abs(a - c) <= tolerance;
    };
    return same(start.u, middle.u, end.u) || same(start.v, middle.v, end.v);
  });
}

// The number of steps along one direction, from the most that a row running in it turns. The rows are probed more
// densely until no probe turns by more than a step from the one before, so that a row that winds many times is not
// taken for a straight one. Points closer than the tolerance to the last are passed over.
int CountSteps(const VekSurface& surface, const SplineForm* form, const VekSurLimits& box, VekSurDirection along,
               double tolerance) {
  constexpr int kMostProbes = 4096;
  double turning = 0;
  const VekCrvLimits& rows = box[VekOtherDirection(along)];
  const std::vector<double> acrosses{rows.At(0), rows.At(0.5), rows.At(1)};
  for (int probes = 32;; probes *= 4) {
    double sharpest = 0;
    turning = 0;
    std::vector<double> alongs(probes + 1);
    for (int k = 0; k <= probes; ++k) alongs[k] = box[along].At(double(k) / probes);
    const bool along_u = along == VekSurDirection::kU;
    const GridPoints grid(surface, form, along_u ? alongs : acrosses, along_u ? acrosses : alongs);
    for (std::size_t row = 0; row < acrosses.size(); ++row) {
      VekMathVector before{};
      double turned = 0;
      VekMathPoint last{};
      for (int k = 0; k <= probes; ++k) {
        const VekMathPoint point = along_u ? grid.At(k, row) : grid.At(row, k);
        // Steps within the tolerance turn at random.
        if (k > 0 && k < probes && point.DistanceTo(last) <= tolerance) continue;
        if (k > 0) {
          const VekMathVector after = point - last;
          if (before.SquareNorm() > 0 && after.SquareNorm() > 0) {
            const double turn = std::acos(std::clamp(before.Normalized().Dot(after.Normalized()), -1.0, 1.0));
            turned += turn;
            sharpest = std::max(sharpest, turn);
          }
          if (after.SquareNorm() > 0) before = after;
        }
        last = point;
      }
      turning = std::max(turning, turned);
    }
    if (sharpest <= kStepAngle || probes >= kMostProbes) break;
  }
  return std::clamp(static_cast<int>(std::ceil(turning / kStepAngle)), kLeastSteps, kMostSteps);
}

// Gauss-Newton, damped, on S1(u1, v1) = S2(u2, v2), taking the shortest step each time.
struct Meeting {
  VekSurParam uv1, uv2;
  VekMathPoint point;
  double gap;
};

Meeting Meet(const GridFace& f1, VekSurParam uv1, const GridFace& f2, VekSurParam uv2, double tolerance) {
  const auto clamp = [](const GridFace& f, const VekSurParam& uv) {
    const double du = 0.05 * f.box.u.Span(), dv = 0.05 * f.box.v.Span();
    return VekSurParam{std::clamp(uv.u, f.box.u.low - du, f.box.u.high + du),
                       std::clamp(uv.v, f.box.v.low - dv, f.box.v.high + dv)};
  };
  VekSurEvalResult e1 = f1.surface->Eval(uv1), e2 = f2.surface->Eval(uv2);
  for (int iteration = 0; iteration < 30; ++iteration) {
    const VekMathVector r = e1.point - e2.point;
    if (r.Norm() <= 1e-4 * tolerance) break;
    const std::array<VekMathVector, 4> columns = {e1.du, e1.dv, -e2.du, -e2.dv};
    // (J J^T + damping) y = -r, then the step is J^T y.
    std::array<std::array<double, 3>, 3> m{};
    double trace = 0;
    for (const VekMathVector& c : columns) {
      for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b) m[a][b] += c[a] * c[b];
      }
      trace += c.SquareNorm();
    }
    if (!(trace > 0)) break;
    for (int a = 0; a < 3; ++a) m[a][a] += 1e-10 * trace;
    const auto det3 = [](const std::array<std::array<double, 3>, 3>& x) {
      return x[0][0] * (x[1][1] * x[2][2] - x[1][2] * x[2][1]) - x[0][1] * (x[1][0] * x[2][2] - x[1][2] * x[2][0]) +
             x[0][2] * (x[1][0] * x[2][1] - x[1][1] * x[2][0]);
    };
    const double det = det3(m);
    if (!(std::abs(det) > 0)) break;
    VekMathVector y{};
    for (int k = 0; k < 3; ++k) {
      std::array<std::array<double, 3>, 3> mk = m;
      for (int a = 0; a < 3; ++a) mk[a][k] = -r[a];
      y[k] = det3(mk) / det;
    }
    uv1 = clamp(f1, {uv1.u + columns[0].Dot(y), uv1.v + columns[1].Dot(y)});
    uv2 = clamp(f2, {uv2.u + columns[2].Dot(y), uv2.v + columns[3].Dot(y)});
    e1 = f1.surface->Eval(uv1);
    e2 = f2.surface->Eval(uv2);
  }
  return {uv1, uv2, e1.point.Midpoint(e2.point), e1.point.DistanceTo(e2.point)};
}

// The foot of `point` on a surface, near `seed`.
VekSurParam FootNear(const GridFace& f, const VekMathPoint& point, VekSurParam uv) {
  for (int iteration = 0; iteration < 8; ++iteration) {
    const VekSurEvalResult e = f.surface->Eval(uv);
    const VekMathVector r = point - e.point;
    const double a = e.du.SquareNorm(), b = e.du.Dot(e.dv), c = e.dv.SquareNorm();
    const double det = a * c - b * b;
    if (!(det > 0)) break;
    const double pu = e.du.Dot(r), pv = e.dv.Dot(r);
    const double step_u = (c * pu - b * pv) / det, step_v = (a * pv - b * pu) / det;
    uv = {uv.u + step_u, uv.v + step_v};
    if (std::abs(step_u) * std::sqrt(a) + std::abs(step_v) * std::sqrt(c) <= 1e-12 * (1 + r.Norm())) break;
  }
  return uv;
}

class CrossingFinder {
 public:
  CrossingFinder(const VekBody& body, std::optional<double> tolerance)
      : body_(body), tolerance_(tolerance.value_or(body.GetFactory().GetResolution())) {}

  std::vector<VekBodyFault> Run() && {
    Prepare();
    if (faces_.empty()) return {};
    std::vector<VekMathBox> face_boxes;
    for (const GridFace& f : faces_) {
      VekMathBox box;
      for (int c = f.first_cell; c < f.end_cell; ++c) box.AddInside(bounds_[c].Box(tolerance_));
      face_boxes.push_back(f.first_cell < f.end_cell ? box : f.face->GetBoundingBox());
    }
    const VekPolyBoxTree face_tree(face_boxes);
    for (int a = 0; a < std::ssize(faces_); ++a) {
      for (const int b : face_tree.FindMeeting(face_boxes[a])) {
        if (b >= a) ExaminePair(a, b);
      }
    }
    return std::move(faults_).Take();
  }

 private:
  void Prepare() {
    std::unordered_map<const VekFace*, std::pair<int, VekOrientation>> in_shell;
    for (int number = 0; const VekShell* shell : body_.GetShells()) {
      for (const auto [face, sign] : shell->GetOrientedFaces()) in_shell.try_emplace(face, number, sign);
      ++number;
    }
    const std::vector<VekFace*> faces = body_.GetFaces();
    faces_.reserve(faces.size());
    for (VekFace* face : faces) {
      GridFace& f = faces_.emplace_back();
      f.face = face;
      f.surface = face->GetSurface();
      f.box = face->Get2DBoundingBox();
      if (const auto found = in_shell.find(face); found != in_shell.end()) {
        f.shell = found->second.first;
        f.outward = static_cast<VekOrientation>(face->GetSense() * found->second.second);
      } else {
        f.outward = face->GetSense();
      }
      if (!IsIsoPatch(*face, f.box)) f.classifier.emplace(*face);
      MakeGrid(f);
    }
  }

  void MakeGrid(GridFace& f) {
    const std::optional<SplineForm> read = ReadSplineForm(*f.surface);
    const SplineForm* form = read ? &*read : nullptr;
    f.nu = CountSteps(*f.surface, form, f.box, VekSurDirection::kU, tolerance_);
    f.nv = CountSteps(*f.surface, form, f.box, VekSurDirection::kV, tolerance_);
    // The points of the grid, and those halfway between them, which the bounds of its cells take.
    const auto half_grid = [&] {
      const auto halves = [](const VekCrvLimits& range, int steps) {
        std::vector<double> params(2 * steps + 1);
        for (int k = 0; k <= 2 * steps; ++k) params[k] = range.At(0.5 * k / steps);
        return params;
      };
      return GridPoints(*f.surface, form, halves(f.box.u, f.nu), halves(f.box.v, f.nv));
    };
    std::optional<GridPoints> halves;
    for (int attempt = 0;; ++attempt) {
      f.points.clear();
      inside_.clear();
      halves.emplace(half_grid());
      for (int i = 0; i <= f.nu; ++i) {
        for (int j = 0; j <= f.nv; ++j) {
          f.points.push_back(halves->At(2 * i, 2 * j));
          inside_.push_back(!f.classifier || f.classifier->Contains(f.ParamAt(i, j)));
        }
      }
      int reaching = 0;
      for (int i = 0; i < f.nu; ++i) {
        for (int j = 0; j < f.nv; ++j) reaching += IsReached(f, i, j);
      }
      if (reaching >= kLeastCellsInside || attempt == 3 || f.nu * f.nv * 4 > kMostSteps * kMostSteps) break;
      f.nu *= 2;
      f.nv *= 2;
    }
    const int face_index = static_cast<int>(&f - faces_.data());
    f.first_cell = static_cast<int>(cells_.size());
    for (int i = 0; i < f.nu; ++i) {
      for (int j = 0; j < f.nv; ++j) {
        if (!IsReached(f, i, j)) continue;
        const std::array<int, 4> corners{f.At(i, j), f.At(i + 1, j), f.At(i + 1, j + 1), f.At(i, j + 1)};
        const bool on_border = i == 0 || j == 0 || i == f.nu - 1 || j == f.nv - 1 ||
                               !std::ranges::all_of(corners, [&](int k) { return bool(inside_[k]); });
        std::array<VekMathPoint, 9> points;
        for (int row = 0; row < 3; ++row) {
          for (int column = 0; column < 3; ++column) points[3 * row + column] = halves->At(2 * i + row, 2 * j + column);
        }
        cells_.push_back({face_index, i, j, on_border});
        bounds_.push_back(BoundFrom(points));
      }
    }
    f.end_cell = static_cast<int>(cells_.size());
  }

  // What holds a patch of a surface: its corners, the middles of its sides and its middle, with how the middles stray
  // from the means of the corners they lie between and the most they do, and its normal at the middle.
  struct Bound {
    std::array<VekMathPoint, 9> points;
    std::array<VekMathVector, 6> strays;
    double sag = 0;
    VekMathVector normal;

    // The most that the middles stray along a unit vector.
    double SagAlong(const VekMathVector& axis) const {
      double most = 0;
      for (const VekMathVector& stray : strays) most = std::max(most, std::abs(stray.Dot(axis)));
      return most;
    }

    // The box round the points, grown by the sag and by `margin`. Between the points, half a side apart, the patch
    // strays about a quarter of the sag from them.
    VekMathBox Box(double margin) const {
      VekMathBox box;
      for (const VekMathPoint& point : points) box.AddInside(point);
      return box.Inflated(sag + margin);
    }
    // Whether the patches are farther than `margin` apart along the normal of either, or across a side of either in
    // its tangent plane. A long thin patch askew to the axes has a box that takes in patches beside it on the same
    // sheet: only the direction across its long side tells them apart. Across a side a patch strays by as much as its
    // middles do that way, which on a bent sheet is far less than its sag.
    bool IsApart(const Bound& other, double margin) const {
      const auto apart = [&](const VekMathVector& axis, bool in_plane) {
        if (!(axis.SquareNorm() > 0)) return false;
        const auto extent = [&](const Bound& bound) {
          double low = std::numeric_limits<double>::infinity(), high = -low;
          for (const VekMathPoint& point : bound.points) {
            const double along = point.AsVector().Dot(axis);
            low = std::min(low, along);
            high = std::max(high, along);
          }
          const double sag = in_plane ? bound.SagAlong(axis) : bound.sag;
          return std::pair{low - sag, high + sag};
        };
        const auto [low, high] = extent(*this);
        const auto [other_low, other_high] = extent(other);
        return other_low > high + margin || low > other_high + margin;
      };
      if (apart(normal, false) || apart(other.normal, false)) return true;
      return std::ranges::any_of(std::array{this, &other}, [&](const Bound* bound) {
        const std::array<VekMathPoint, 9>& p = bound->points;
        const auto across = [&](const VekMathVector& side) {
          const VekMathVector axis = bound->normal.Cross(side);
          return axis.SquareNorm() > 0 ? axis.Normalized() : axis;
        };
        return apart(across((p[6] - p[0]) + (p[8] - p[2])), true) || apart(across((p[2] - p[0]) + (p[8] - p[6])), true);
      });
    }
  };

  static Bound BoundOf(const GridFace& f, const VekSurLimits& patch) {
    std::array<VekMathPoint, 9> points;
    for (int row = 0; row < 3; ++row) {
      for (int column = 0; column < 3; ++column) {
        points[3 * row + column] = f.surface->EvalPoint(patch.At(0.5 * row, 0.5 * column));
      }
    }
    return BoundFrom(points);
  }

  // From the corners of a patch, the middles of its sides and its middle, by rows of u.
  static Bound BoundFrom(const std::array<VekMathPoint, 9>& points) {
    Bound bound;
    bound.points = points;
    constexpr std::array<std::array<int, 3>, 6> kMiddles = {
        {{4, 0, 8}, {4, 2, 6}, {1, 0, 2}, {7, 6, 8}, {3, 0, 6}, {5, 2, 8}}};
    for (int k = 0; k < 6; ++k) {
      const auto [middle, one, other] = kMiddles[k];
      bound.strays[k] = bound.points[middle] - bound.points[one].Midpoint(bound.points[other]);
      bound.sag = std::max(bound.sag, bound.strays[k].Norm());
    }
    const VekMathVector normal = (bound.points[8] - bound.points[0]).Cross(bound.points[6] - bound.points[2]);
    if (normal.SquareNorm() > 0) bound.normal = normal.Normalized();
    return bound;
  }

  // Whether a cell of the grid reaches into the face.
  bool IsReached(const GridFace& f, int i, int j) const {
    return inside_[f.At(i, j)] || inside_[f.At(i + 1, j)] || inside_[f.At(i + 1, j + 1)] || inside_[f.At(i, j + 1)];
  }

  const VekPolyBoxTree& TreeOf(int face) {
    GridFace& f = faces_[face];
    if (!f.tree) {
      std::vector<VekMathBox> boxes;
      for (int c = f.first_cell; c < f.end_cell; ++c) boxes.push_back(bounds_[c].Box(tolerance_ / 2));
      f.tree.emplace(boxes);
    }
    return *f.tree;
  }

  bool AreNeighbours(int a, int b) const {
    return std::ranges::any_of(faces_[a].face->GetVertices(), [&](const VekVertex* vertex) {
      return std::ranges::count(faces_[b].face->GetVertices(), vertex) > 0;
    });
  }

  bool ShareACorner(const Bound& one, const Bound& other) const {
    constexpr std::array kCorners = {0, 2, 6, 8};
    return std::ranges::any_of(kCorners, [&](int k) {
      return std::ranges::any_of(kCorners,
                                 [&](int l) { return one.points[k].DistanceTo(other.points[l]) <= tolerance_; });
    });
  }

  static VekSurLimits PatchOf(const GridFace& f, const Cell& cell) {
    return {{f.box.u.At(double(cell.i) / f.nu), f.box.u.At(double(cell.i + 1) / f.nu)},
            {f.box.v.At(double(cell.j) / f.nv), f.box.v.At(double(cell.j + 1) / f.nv)}};
  }

  void ExaminePair(int a, int b) {
    const GridFace &fa = faces_[a], &fb = faces_[b];
    if (fa.first_cell == fa.end_cell || fb.first_cell == fb.end_cell) return;
    const bool neighbours = a != b && AreNeighbours(a, b);
    shared_ = a != b ? SharedCells(a, b) : std::vector<Shared>{};
    budget_ = kSearchesPerPair;
    const VekPolyBoxTree& tree = TreeOf(b);
    for (int s = fa.first_cell; s < fa.end_cell; ++s) {
      const Cell& ca = cells_[s];
      const bool found = tree.AnyMeeting(bounds_[s].Box(tolerance_ / 2), [&](int k) {
        const int other = fb.first_cell + k;
        const Cell& cb = cells_[other];
        if (a == b) {
          if (other <= s) return false;
          // A face folds through itself only far from where it starts to turn back.
          if (std::abs(ca.i - cb.i) <= 2 && std::abs(ca.j - cb.j) <= 2) return false;
          // Cells that meet at a pole are neighbours too.
          if (ShareACorner(bounds_[s], bounds_[other])) return false;
        } else if (neighbours && (ca.on_border || cb.on_border)) {
          // Next to the edges they share, neighbours meet anyway.
          return false;
        }
        return RefineCells(s, other);
      });
      if (found) return;
    }
  }

  struct Patch {
    VekSurLimits limits;
    Bound bound;
  };

  // The four quarters of a patch, or the patch itself when it is flat.
  std::vector<Patch> SplitOf(const GridFace& f, const Patch& patch) const {
    if (patch.bound.sag <= kFlatShare * tolerance_) return {patch};
    const VekSurLimits& p = patch.limits;
    const double u = p.u.At(0.5), v = p.v.At(0.5);
    std::vector<Patch> quarters;
    for (const VekSurLimits& quarter :
         {VekSurLimits{{p.u.low, u}, {p.v.low, v}}, VekSurLimits{{u, p.u.high}, {p.v.low, v}},
          VekSurLimits{{p.u.low, u}, {v, p.v.high}}, VekSurLimits{{u, p.u.high}, {v, p.v.high}}})
      quarters.push_back({quarter, BoundOf(f, quarter)});
    return quarters;
  }

  // Whether two patches that face the same way, or opposite ways, lie on each other within the tolerance: one search
  // then tells for the whole of them whether they overlap or only touch. The middle of the second must lie over the
  // first: two patches side by side on one sheet, such as two cells of one face, both lie on its surface.
  bool LieOnEachOther(const GridFace& fa, const Patch& pa, const Patch& pb) const {
    if (pa.bound.normal.Cross(pb.bound.normal).Norm() > kParallelSine) return false;
    const VekSurParam middle = pa.limits.At(0.5, 0.5);
    if (!pa.limits.Contains(FootNear(fa, pb.bound.points[4], middle))) return false;
    return std::ranges::all_of(pb.bound.points, [&](const VekMathPoint& point) {
      return fa.surface->EvalPoint(FootNear(fa, point, middle)).DistanceTo(point) <= tolerance_;
    });
  }

  // The first split of two cells, whose quarters each cell keeps for the other cells that it meets.
  bool RefineCells(int s, int other) {
    const int a = cells_[s].face, b = cells_[other].face;
    const Patch pa{PatchOf(faces_[a], cells_[s]), bounds_[s]}, pb{PatchOf(faces_[b], cells_[other]), bounds_[other]};
    if (!Near(pa, pb)) return false;
    if (a == b && ShareACorner(pa.bound, pb.bound)) return false;
    if (IsLeaf(faces_[a], pa, pb)) return Search(a, pa, b, pb);
    const std::vector<Patch>&parts_a = QuartersOf(s), &parts_b = QuartersOf(other);
    for (const Patch& qa : parts_a) {
      for (const Patch& qb : parts_b) {
        if (Refine(a, qa, b, qb, 1)) return true;
      }
    }
    return false;
  }

  const std::vector<Patch>& QuartersOf(int cell) {
    auto [entry, is_new] = quarters_.try_emplace(cell);
    if (is_new) {
      const GridFace& f = faces_[cells_[cell].face];
      entry->second = SplitOf(f, {PatchOf(f, cells_[cell]), bounds_[cell]});
    }
    return entry->second;
  }

  bool Near(const Patch& pa, const Patch& pb) const {
    return pa.bound.Box(tolerance_ / 2).IsIntersecting(pb.bound.Box(tolerance_ / 2)) &&
           !pa.bound.IsApart(pb.bound, tolerance_);
  }

  bool IsLeaf(const GridFace& fa, const Patch& pa, const Patch& pb) const {
    const bool flat = pa.bound.sag <= kFlatShare * tolerance_ && pb.bound.sag <= kFlatShare * tolerance_;
    return flat || LieOnEachOther(fa, pa, pb);
  }

  bool Search(int a, const Patch& pa, int b, const Patch& pb) {
    if (--budget_ < 0) {
      vek::occt::FailAlgorithm(VekText("Too many places where ", vek::modeling::NameOf(*faces_[a].face), " and ",
                                       vek::modeling::NameOf(*faces_[b].face),
                                       " come within the tolerance to search them all"));
    }
    return Confirm(a, pa.limits.At(0.5, 0.5), b, pb.limits.At(0.5, 0.5));
  }

  // Splits two patches that come within the tolerance of each other until they are flat within it, or apart, then
  // searches the surfaces from the middles of the flat ones.
  bool Refine(int a, const Patch& pa, int b, const Patch& pb, int depth) {
    if (!Near(pa, pb)) return false;
    // Cells that meet at a pole are neighbours, and so are their parts.
    if (a == b && ShareACorner(pa.bound, pb.bound)) return false;
    if (depth == kMostSplits || IsLeaf(faces_[a], pa, pb)) return Search(a, pa, b, pb);
    const std::vector<Patch> parts_a = SplitOf(faces_[a], pa), parts_b = SplitOf(faces_[b], pb);
    for (const Patch& qa : parts_a) {
      for (const Patch& qb : parts_b) {
        if (Refine(a, qa, b, qb, depth + 1)) return true;
      }
    }
    return false;
  }

  // The edges and vertices that two faces share, each with how far from it the faces may meet: the resolution, and
  // the gap between the edge and the faces that it only approximately lies on.
  std::vector<Shared> SharedCells(int a, int b) const {
    constexpr int kSamples = 8;
    std::vector<Shared> shared;
    double widest = tolerance_;
    const std::vector<VekEdge*> other = faces_[b].face->GetEdges();
    for (const VekEdge* edge : faces_[a].face->GetEdges()) {
      if (std::ranges::count(other, edge) == 0) continue;
      double gap = 0;
      const VekCurveSpan span = edge->GetRefSpan();
      for (const int f : {a, b}) {
        const std::optional<VekPCurveSpan> on = edge->GetPCurveOn(*faces_[f].face);
        if (!on) continue;
        for (int k = 0; k <= kSamples; ++k) {
          const VekMathPoint point = span.curve->EvalPoint(span.At(double(k) / kSamples));
          const VekMathPoint there = faces_[f].surface->EvalPoint(on->curve->EvalUV(on->At(double(k) / kSamples)));
          gap = std::max(gap, point.DistanceTo(there));
        }
      }
      shared.push_back({edge, tolerance_ + 2 * gap});
      widest = std::max(widest, tolerance_ + 2 * gap);
    }
    const std::vector<VekVertex*> corners = faces_[b].face->GetVertices();
    for (const VekVertex* vertex : faces_[a].face->GetVertices()) {
      if (std::ranges::count(corners, vertex) > 0) shared.push_back({vertex, widest});
    }
    return shared;
  }

  bool IsNearShared(const VekMathPoint& point) {
    for (const auto& [cell, margin] : shared_) {
      if (const VekVertex* vertex = cell->As<VekVertex>()) {
        if (vertex->GetPosition().DistanceTo(point) <= margin) return true;
        continue;
      }
      const VekEdge& edge = *cell->As<VekEdge>();
      if (edge.GetBoundingBox().DistanceTo(point) > margin) continue;
      auto [entry, is_new] = edge_feet_.try_emplace(&edge);
      if (is_new) {
        const VekCurveSpan span = edge.GetRefSpan();
        entry->second.emplace(*span.curve, span.GetLimits());
      }
      if (entry->second->Nearest(point).distance <= margin) return true;
    }
    return false;
  }

  // Whether the exact surfaces cross or overlap near the seed, inside both faces and clear of what they share.
  bool Confirm(int a, const VekSurParam& seed_a, int b, const VekSurParam& seed_b) {
    const GridFace &fa = faces_[a], &fb = faces_[b];
    const Meeting meeting = Meet(fa, seed_a, fb, seed_b, tolerance_);
    if (!(meeting.gap <= tolerance_)) return false;
    const double inside_tolerance = 0.1 * tolerance_;
    if (!fa.IsInside(meeting.uv1, inside_tolerance) || !fb.IsInside(meeting.uv2, inside_tolerance)) return false;
    if (a == b) {
      // The search may just find one point twice: the two must lie apart on the surface.
      const VekMathPoint middle =
          fa.surface->EvalPoint({(meeting.uv1.u + meeting.uv2.u) / 2, (meeting.uv1.v + meeting.uv2.v) / 2});
      if (middle.DistanceTo(meeting.point) <= 10 * tolerance_) return false;
    } else if (IsNearShared(meeting.point)) {
      return false;
    }
    const VekMathVector na = fa.surface->EvalNormal(meeting.uv1), nb = fb.surface->EvalNormal(meeting.uv2);
    const bool crosses = meeting.gap <= 1e-3 * tolerance_ && na.Cross(nb).Norm() > kTransversalSine
                             ? true
                             : CrossesOrOverlapsAround(a, meeting, b);
    if (!crosses) return false;
    Report(a, b, meeting.point);
    return true;
  }

  // Where the surfaces meet with one normal, the signed distances from face a of points of face b, on growing circles
  // round the meeting, tell: both signs beyond the tolerance make a crossing that the surfaces are tangent along, and
  // distances that stay within the tolerance, and level, as far as both faces reach make an overlap, unless two
  // shells touch there back to back. Surfaces that part to one side only touch.
  bool CrossesOrOverlapsAround(int a, const Meeting& meeting, int b) {
    constexpr int kAround = 16;
    const GridFace &fa = faces_[a], &fb = faces_[b];
    const VekSurEvalResult at_b = fb.surface->Eval(meeting.uv2);
    const double speed_u = at_b.du.Norm(), speed_v = at_b.dv.Norm();
    if (!(speed_u > 0 && speed_v > 0)) return false;
    const VekMathVector normal_a = fa.surface->EvalNormal(meeting.uv1);
    double low = std::numeric_limits<double>::infinity(), high = -std::numeric_limits<double>::infinity();
    bool covered = true;
    double radius = 4 * tolerance_;
    for (int ring = 1; ring <= 7; ++ring, radius *= 4) {
      int both = 0;
      for (int step = 0; step < kAround; ++step) {
        const double angle = 2 * std::numbers::pi * step / kAround;
        const VekSurParam uv_b{meeting.uv2.u + radius * std::cos(angle) / speed_u,
                               meeting.uv2.v + radius * std::sin(angle) / speed_v};
        if (!fb.IsInside(uv_b, 0.1 * tolerance_)) continue;
        const VekMathPoint point = fb.surface->EvalPoint(uv_b);
        const VekSurParam uv_a = FootNear(fa, point, meeting.uv1);
        if (!fa.IsInside(uv_a, 0.1 * tolerance_)) continue;
        if (a != b && IsNearShared(point)) continue;
        const VekMathPoint foot = fa.surface->EvalPoint(uv_a);
        const double side = (point - foot).Dot(fa.surface->EvalNormal(uv_a));
        low = std::min(low, side);
        high = std::max(high, side);
        ++both;
      }
      if (low < -tolerance_ && high > tolerance_) return true;
      if (ring <= 2 && 2 * both < kAround) covered = false;
      if (both == 0) break;
    }
    if (!covered || high - low > 0.25 * tolerance_ || std::max(-low, high) > tolerance_) return false;
    // Two shells that lie against each other with their outsides touching only touch.
    const VekMathVector normal_b = fb.surface->EvalNormal(meeting.uv2);
    const bool back_to_back = normal_a.Dot(normal_b) * fa.outward * fb.outward < 0;
    return !(back_to_back && fa.shell != fb.shell);
  }

  void Report(int a, int b, const VekMathPoint& at) {
    const VekFace& first = *faces_[a].face;
    if (a == b) {
      faults_.Add(VekBodyFaultKind::kSelfCrossing, first, "passes through itself near (", at.x, ", ", at.y, ", ", at.z,
                  ")");
    } else {
      faults_.Add(VekBodyFaultKind::kSelfCrossing, first, "crosses ", vek::modeling::NameOf(*faces_[b].face), " near (",
                  at.x, ", ", at.y, ", ", at.z, ")");
    }
  }

  const VekBody& body_;
  double tolerance_;
  std::vector<GridFace> faces_;
  std::vector<Cell> cells_;
  std::vector<Bound> bounds_;                             // of the cells
  std::unordered_map<int, std::vector<Patch>> quarters_;  // of the cells that have been split
  int budget_ = 0;                                        // searches left for the pair of faces being examined
  std::vector<char> inside_;                              // of the grid being made
  std::vector<Shared> shared_;                            // by the pair of faces being examined
  std::unordered_map<const VekEdge*, std::optional<VekDistanceMinPtCrv>> edge_feet_;
  FaultList faults_;
};

}  // namespace

std::vector<VekBodyFault> VekFindSelfCrossings(const VekBody& body, std::optional<double> tolerance) {
  return vek::geometry::Guarded("look for faces that cross each other",
                                [&] { return CrossingFinder(body, tolerance).Run(); });
}
