#include "modeling/hidden_line/spline_rays.h"

#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <GeomConvert.hxx>
#include <GeomConvert_BSplineSurfaceToBezierSurface.hxx>
#include <Geom_BezierSurface.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Precision.hxx>
#include <TColGeom_Array2OfBezierSurface.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>

namespace vek::hidden_line {

namespace {

// The pieces kept are at most this part of the diagonal of the face's box.
constexpr double kLeafPart = 1.0 / 32;
constexpr int kMaxBuildDepth = 8;  // halvings of one Bezier patch while preparing
constexpr int kMaxDepth = 48;      // further halvings for one line
constexpr int kNewtonSteps = 30;
// The pieces looked at for one line before the search gives up: a line that runs along the surface, within the
// tolerance of it, passes through every piece on its way.
constexpr int kBudget = 256;
// Below this cosine between the line and the surface's normal, a point found does not show that it is the only one
// of its piece: the line may meet the piece again close by.
constexpr double kGrazing = 0.1;

using Box = std::array<double, 6>;  // low x, y, z, high x, y, z

constexpr int kMaxPoles = 32;  // in either direction of a Bezier patch

/// The Bernstein polynomials of n - 1 at x, and their derivatives.
void Basis(int n, double x, std::array<double, kMaxPoles>& values, std::array<double, kMaxPoles>& derivatives) {
  values[0] = 1;
  for (int degree = 1; degree < n; ++degree) {
    if (degree == n - 1) {
      for (int i = 0; i < degree; ++i) derivatives[i] = values[i];  // of degree n - 2
    }
    double before = 0;
    for (int i = 0; i < degree; ++i) {
      const double b = values[i];
      values[i] = before + (1 - x) * b;
      before = x * b;
    }
    values[degree] = before;
  }
  if (n == 1) {
    derivatives[0] = 0;
    return;
  }
  // d/dx B(i, n - 1) = (n - 1) (B(i - 1, n - 2) - B(i, n - 2))
  double before = 0;
  for (int i = 0; i < n; ++i) {
    const double b = i < n - 1 ? derivatives[i] : 0;
    derivatives[i] = (n - 1) * (before - b);
    before = b;
  }
}

double Diagonal(const Box& box) { return std::hypot(box[3] - box[0], box[4] - box[1], box[5] - box[2]); }

Box Union(const Box& a, const Box& b) {
  return {std::min(a[0], b[0]), std::min(a[1], b[1]), std::min(a[2], b[2]),
          std::max(a[3], b[3]), std::max(a[4], b[4]), std::max(a[5], b[5])};
}

}  // namespace

/// A piece of the surface as a rational Bezier patch over [u0, u1] x [v0, v1]: its control points in homogeneous
/// coordinates (x w, y w, z w, w), row by row in u.
struct SplineRays::Piece {
  int nu = 0, nv = 0;
  std::vector<double> poles;
  double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
  bool mixed = false;  // with weights that are not a weight along u times one along v
  Box box{};
  // The box of the control points in the piece's own frame: two directions along the piece and its normal, where a
  // piece that bends little is thin.
  gp_XYZ frame[3];
  double low[3] = {}, high[3] = {};

  gp_XYZ Point(int i, int j) const {
    const double* pole = Pole(i, j);
    return gp_XYZ(pole[0], pole[1], pole[2]) / pole[3];
  }
  double Thickness() const { return high[2] - low[2]; }
  double Extent() const { return std::min(high[0] - low[0], high[1] - low[1]); }

  double* Pole(int i, int j) { return &poles[4 * (static_cast<std::size_t>(i) * nv + j)]; }
  const double* Pole(int i, int j) const { return &poles[4 * (static_cast<std::size_t>(i) * nv + j)]; }

  void Bound() {
    box = {1e300, 1e300, 1e300, -1e300, -1e300, -1e300};
    for (std::size_t k = 0; k < poles.size(); k += 4) {
      for (int c = 0; c < 3; ++c) {
        const double x = poles[k + c] / poles[k + 3];
        box[c] = std::min(box[c], x);
        box[c + 3] = std::max(box[c + 3], x);
      }
    }
    const gp_XYZ along_u = Point(nu - 1, 0) - Point(0, 0) + Point(nu - 1, nv - 1) - Point(0, nv - 1);
    const gp_XYZ along_v = Point(0, nv - 1) - Point(0, 0) + Point(nu - 1, nv - 1) - Point(nu - 1, 0);
    const gp_XYZ normal = along_u ^ along_v;
    if (normal.Modulus() > 1e-12 * along_u.Modulus() * along_v.Modulus()) {
      frame[0] = along_u.Normalized();
      frame[2] = normal.Normalized();
      frame[1] = frame[2] ^ frame[0];
    } else {
      frame[0] = gp_XYZ(1, 0, 0), frame[1] = gp_XYZ(0, 1, 0), frame[2] = gp_XYZ(0, 0, 1);
    }
    for (int c = 0; c < 3; ++c) low[c] = 1e300, high[c] = -1e300;
    for (int i = 0; i < nu; ++i) {
      for (int j = 0; j < nv; ++j) {
        const gp_XYZ point = Point(i, j);
        for (int c = 0; c < 3; ++c) {
          const double x = point.Dot(frame[c]);
          low[c] = std::min(low[c], x);
          high[c] = std::max(high[c], x);
        }
      }
    }
  }

  /// The point and its derivatives at (s, t) of the piece's own parameters, in [0, 1] each.
  void Evaluate(double s, double t, gp_XYZ& point, gp_XYZ& ds, gp_XYZ& dt) const {
    std::array<double, kMaxPoles> bu{}, du{}, bv{}, dv{};
    Basis(nu, s, bu, du);
    Basis(nv, t, bv, dv);
    double h[4] = {}, hs[4] = {}, ht[4] = {};
    for (int i = 0; i < nu; ++i) {
      double row[4] = {}, row_t[4] = {};
      for (int j = 0; j < nv; ++j) {
        const double* pole = Pole(i, j);
        for (int c = 0; c < 4; ++c) row[c] += bv[j] * pole[c], row_t[c] += dv[j] * pole[c];
      }
      for (int c = 0; c < 4; ++c) h[c] += bu[i] * row[c], hs[c] += du[i] * row[c], ht[c] += bu[i] * row_t[c];
    }
    point = gp_XYZ(h[0], h[1], h[2]) / h[3];
    ds = (gp_XYZ(hs[0], hs[1], hs[2]) - hs[3] * point) / h[3];
    dt = (gp_XYZ(ht[0], ht[1], ht[2]) - ht[3] * point) / h[3];
  }

  /// How long the control net runs along u, against along v.
  bool LongerAlongU() const {
    double along_u = 0, along_v = 0;
    for (int i = 0; i < nu; ++i) {
      for (int j = 0; j < nv; ++j) {
        if (i + 1 < nu) along_u += (Point(i + 1, j) - Point(i, j)).Modulus();
        if (j + 1 < nv) along_v += (Point(i, j + 1) - Point(i, j)).Modulus();
      }
    }
    return along_u / nv >= along_v / nu;
  }

  /// The two halves, by de Casteljau's construction at the middle of u or of v.
  std::pair<Piece, Piece> Halves() const {
    const bool in_u = LongerAlongU();
    Piece low = *this, high = *this;
    const int count = in_u ? nu : nv, others = in_u ? nv : nu;
    std::vector<double> work(4 * static_cast<std::size_t>(count));
    for (int o = 0; o < others; ++o) {
      for (int k = 0; k < count; ++k) {
        const double* pole = in_u ? Pole(k, o) : Pole(o, k);
        std::copy(pole, pole + 4, &work[4 * static_cast<std::size_t>(k)]);
      }
      for (int level = 0; level < count; ++level) {
        double* first = in_u ? low.Pole(level, o) : low.Pole(o, level);
        double* last = in_u ? high.Pole(count - 1 - level, o) : high.Pole(o, count - 1 - level);
        const double* stage = work.data();
        std::copy(stage, stage + 4, first);
        std::copy(stage + 4 * (count - 1 - level), stage + 4 * (count - level), last);
        for (int k = 0; k + 1 < count - level; ++k) {
          for (int c = 0; c < 4; ++c) work[4 * k + c] = 0.5 * (work[4 * k + c] + work[4 * (k + 1) + c]);
        }
      }
    }
    if (in_u) {
      low.u1 = high.u0 = 0.5 * (u0 + u1);
    } else {
      low.v1 = high.v0 = 0.5 * (v0 + v1);
    }
    low.Bound();
    high.Bound();
    return {std::move(low), std::move(high)};
  }
};

struct SplineRays::Node {
  Box box{};
  int low = -1, high = -1;  // the halves
  int piece = -1;           // a piece kept, for a node without halves
  int depth = 0;            // of the piece, in halvings of its Bezier patch
  bool settled = false;     // the piece was looked at and is kept whole
};

/// One line and what is asked of it.
struct SplineRays::Query {
  gp_XYZ origin, direction, across[2];
  double low, high;
  const Accept& accept;
  mutable std::vector<Meeting> offered{};
  mutable int budget = kBudget;

  /// Does the line pass through the piece's box and its own box within the tolerance, in [low, high]?
  bool Through(const Piece& piece, double tolerance) const {
    if (!Through(piece.box, tolerance)) return false;
    double first = low - tolerance, last = high + tolerance;
    for (int c = 0; c < 3; ++c) {
      if (!Slab(origin.Dot(piece.frame[c]), direction.Dot(piece.frame[c]), piece.low[c] - tolerance,
                piece.high[c] + tolerance, first, last))
        return false;
    }
    return true;
  }

  /// Does the line pass through the box within the tolerance, in [low, high]?
  bool Through(const Box& box, double tolerance) const {
    double first = low - tolerance, last = high + tolerance;
    for (int c = 0; c < 3; ++c) {
      if (!Slab(origin.Coord(c + 1), direction.Coord(c + 1), box[c] - tolerance, box[c + 3] + tolerance, first, last))
        return false;
    }
    return true;
  }

  /// Narrows [first, last] to where the line's coordinate o + t d lies in [a, b]; false when nothing is left.
  static bool Slab(double o, double d, double a, double b, double& first, double& last) {
    if (std::abs(d) < 1e-300) return !(o < a || o > b);
    double t0 = (a - o) / d, t1 = (b - o) / d;
    if (t0 > t1) std::swap(t0, t1);
    first = std::max(first, t0);
    last = std::min(last, t1);
    return first <= last;
  }
};

SplineRays::SplineRays() = default;
SplineRays::~SplineRays() = default;

std::unique_ptr<SplineRays> SplineRays::Of(const TopoDS_Face& face, double tolerance) {
  Handle(Geom_Surface) surface = BRep_Tool::Surface(face);  // placed as the face is
  while (!surface.IsNull() && surface->IsKind(STANDARD_TYPE(Geom_RectangularTrimmedSurface)))
    surface = Handle(Geom_RectangularTrimmedSurface)::DownCast(surface)->BasisSurface();
  if (surface.IsNull()) return nullptr;
  Handle(Geom_BSplineSurface) spline = Handle(Geom_BSplineSurface)::DownCast(surface);
  if (spline.IsNull() && surface->IsKind(STANDARD_TYPE(Geom_BezierSurface)))
    spline = GeomConvert::SurfaceToBSplineSurface(surface);
  if (spline.IsNull() || spline->IsUPeriodic() || spline->IsVPeriodic()) return nullptr;
  std::unique_ptr<SplineRays> rays(new SplineRays());
  rays->surface_ = spline;
  rays->tolerance_ = tolerance;
  spline->Bounds(rays->u0_, rays->u1_, rays->v0_, rays->v1_);
  double u0, u1, v0, v1;
  BRepTools::UVBounds(face, u0, u1, v0, v1);
  u0 = std::max(u0, rays->u0_), u1 = std::min(u1, rays->u1_);
  v0 = std::max(v0, rays->v0_), v1 = std::min(v1, rays->v1_);
  if (!(u1 - u0 > Precision::PConfusion() && v1 - v0 > Precision::PConfusion())) return nullptr;
  GeomConvert_BSplineSurfaceToBezierSurface split(spline, u0, u1, v0, v1, Precision::PConfusion());
  const int columns = split.NbUPatches(), rows = split.NbVPatches();
  TColGeom_Array2OfBezierSurface patches(1, columns, 1, rows);
  TColStd_Array1OfReal u_knots(1, columns + 1), v_knots(1, rows + 1);
  split.Patches(patches);
  split.UKnots(u_knots);
  split.VKnots(v_knots);
  std::vector<Piece> pieces;
  Box whole{1e300, 1e300, 1e300, -1e300, -1e300, -1e300};
  for (int i = 1; i <= columns; ++i) {
    for (int j = 1; j <= rows; ++j) {
      const Handle(Geom_BezierSurface)& patch = patches(i, j);
      Piece& piece = pieces.emplace_back();
      piece.nu = patch->NbUPoles(), piece.nv = patch->NbVPoles();
      if (piece.nu > kMaxPoles || piece.nv > kMaxPoles) return nullptr;
      piece.poles.resize(4 * static_cast<std::size_t>(piece.nu) * piece.nv);
      for (int a = 0; a < piece.nu; ++a) {
        for (int b = 0; b < piece.nv; ++b) {
          const gp_Pnt& p = patch->Pole(a + 1, b + 1);
          const double weight = patch->Weight(a + 1, b + 1);
          if (!(weight > 0)) return nullptr;  // the boxes would not hold the surface
          double* pole = piece.Pole(a, b);
          pole[0] = p.X() * weight, pole[1] = p.Y() * weight, pole[2] = p.Z() * weight, pole[3] = weight;
        }
      }
      for (int a = 0; a < piece.nu; ++a) {
        for (int b = 0; b < piece.nv; ++b) {
          const double product = piece.Pole(a, 0)[3] * piece.Pole(0, b)[3], weight = piece.Pole(a, b)[3];
          piece.mixed |= std::abs(weight * piece.Pole(0, 0)[3] - product) > 1e-12 * product;
        }
      }
      piece.u0 = u_knots(i), piece.u1 = u_knots(i + 1), piece.v0 = v_knots(j), piece.v1 = v_knots(j + 1);
      piece.Bound();
      whole = Union(whole, piece.box);
    }
  }
  const double diagonal = Diagonal(whole);
  rays->smallest_ = 10 * tolerance;
  rays->leaf_ = kLeafPart * diagonal;
  rays->root_ = rays->Build(pieces, rows, 0, columns, 0, rows);
  return rays;
}

int SplineRays::Build(std::vector<Piece>& patches, int rows, int i0, int i1, int j0, int j1) {
  if (i1 - i0 == 1 && j1 - j0 == 1) return Build(std::move(patches[static_cast<std::size_t>(i0) * rows + j0]), 0);
  int low, high;
  if (i1 - i0 >= j1 - j0) {
    const int middle = (i0 + i1) / 2;
    low = Build(patches, rows, i0, middle, j0, j1);
    high = Build(patches, rows, middle, i1, j0, j1);
  } else {
    const int middle = (j0 + j1) / 2;
    low = Build(patches, rows, i0, i1, j0, middle);
    high = Build(patches, rows, i0, i1, middle, j1);
  }
  Node node;
  node.box = Union(nodes_[low].box, nodes_[high].box);
  node.low = low, node.high = high;
  nodes_.push_back(node);
  return static_cast<int>(nodes_.size()) - 1;
}

int SplineRays::Build(Piece piece, int depth) {
  Node node;
  node.box = piece.box;
  node.depth = depth;
  node.piece = static_cast<int>(pieces_.size());
  pieces_.push_back(std::move(piece));
  nodes_.push_back(node);
  return static_cast<int>(nodes_.size()) - 1;
}

bool SplineRays::Expand(int index) {
  Node& node = nodes_[index];
  if (node.settled) return false;
  if (node.depth >= kMaxBuildDepth || !(Diagonal(pieces_[node.piece].box) > leaf_)) {
    node.settled = true;
    return false;
  }
  const int depth = node.depth + 1, piece = node.piece;
  auto [low, high] = pieces_[piece].Halves();
  pieces_[piece] = Piece();  // only its halves are looked at from now on
  // The halves' boxes lie in the piece's, as their control points are averages of its: a line that misses the
  // piece's box misses them, and the search finds what it would have found in the halves' boxes alone.
  const int first = Build(std::move(low), depth);
  const int second = Build(std::move(high), depth);
  Node& cut = nodes_[index];  // the nodes may have moved
  cut.low = first, cut.high = second, cut.piece = -1;
  return true;
}

std::optional<bool> SplineRays::Meet(const gp_Lin& line, double low, double high, const Accept& accept) {
  const gp_Dir& direction = line.Direction();
  // Two directions across the line.
  const gp_Dir first = std::abs(direction.X()) < 0.6 ? gp_Dir(direction.XYZ() ^ gp_XYZ(1, 0, 0))
                                                     : gp_Dir(direction.XYZ() ^ gp_XYZ(0, 1, 0));
  const Query query{
      line.Location().XYZ(), direction.XYZ(), {first.XYZ(), direction.XYZ() ^ first.XYZ()}, low, high, accept};
  const bool met = root_ >= 0 && Visit(query, root_);
  if (query.budget < 0) return std::nullopt;
  return met;
}

bool SplineRays::Visit(const Query& query, int index) {
  if (!query.Through(nodes_[index].box, tolerance_)) return false;
  if (nodes_[index].piece >= 0 && !Expand(index)) {
    const Piece& piece = pieces_[nodes_[index].piece];
    return query.Through(piece, tolerance_) && Solve(query, piece, 0);
  }
  const int low = nodes_[index].low, high = nodes_[index].high;  // the nodes may move while the first is visited
  return Visit(query, low) || Visit(query, high);
}

bool SplineRays::Solve(const Query& query, const Piece& piece, int depth) const {
  if (--query.budget < 0) return true;  // gives up: ends the search
  Meeting meeting;
  bool grazing = false;
  if (Newton(query, piece, meeting, grazing)) {
    if (meeting.w >= query.low && meeting.w <= query.high && Offer(query, meeting)) return true;
    if (Once(query, piece, grazing)) return false;
  }
  if (depth >= kMaxDepth || Diagonal(piece.box) <= smallest_) return false;
  const auto [low, high] = piece.Halves();
  return (query.Through(low, tolerance_) && Solve(query, low, depth + 1)) ||
         (query.Through(high, tolerance_) && Solve(query, high, depth + 1));
}

bool SplineRays::Once(const Query& query, const Piece& piece, bool grazing) const {
  if (!piece.mixed) {
    // The images on the screen of the differences of the control points along s, and along t, hold the images of
    // the derivatives along s, and along t: with weights that are a weight along s times one along t, the derivative
    // along s is a sum of the differences along s with weights of one sign, and so along t. Where the first turn by
    // less than a half turn and none of them is parallel to one of the second, the image of the piece on the screen
    // covers no point twice: the line meets the piece at most once.
    double range[2][2];  // the angles of the differences, from the first of each
    double first[2] = {0, 0};
    for (int along = 0; along < 2; ++along) {
      bool any = false;
      const int ni = along == 0 ? piece.nu - 1 : piece.nu, nj = along == 0 ? piece.nv : piece.nv - 1;
      for (int i = 0; i < ni; ++i) {
        for (int j = 0; j < nj; ++j) {
          const gp_XYZ difference =
              along == 0 ? piece.Point(i + 1, j) - piece.Point(i, j) : piece.Point(i, j + 1) - piece.Point(i, j);
          const double x = difference.Dot(query.across[0]), y = difference.Dot(query.across[1]);
          if (x == 0 && y == 0) continue;
          const double angle = std::atan2(y, x);
          if (!any) {
            first[along] = angle, range[along][0] = range[along][1] = 0;
            any = true;
            continue;
          }
          const double turn = std::remainder(angle - first[along], 2 * std::numbers::pi);
          range[along][0] = std::min(range[along][0], turn), range[along][1] = std::max(range[along][1], turn);
          if (range[along][1] - range[along][0] >= std::numbers::pi / 2) return false;
        }
      }
      if (!any) return false;
    }
    // The turns from a derivative along s to one along t, all on one side of a half turn.
    const double between = std::remainder(first[1] - first[0], 2 * std::numbers::pi);
    const double least = between + range[1][0] - range[0][1], most = between + range[1][1] - range[0][0];
    return (least > 0 && most < std::numbers::pi) || (least > -std::numbers::pi && most < 0);
  }
  // A line that crosses a piece more steeply than the piece's slopes meets it once. The slopes are bounded by the
  // thickness of the piece's own box over its extent, times the degree.
  if (grazing) return false;
  const double cosine = std::abs(query.direction.Dot(piece.frame[2]));
  const int degree = std::max(piece.nu, piece.nv) - 1;
  return 2 * degree * piece.Thickness() * std::sqrt(std::max(0.0, 1 - cosine * cosine)) < 0.5 * cosine * piece.Extent();
}

bool SplineRays::Offer(const Query& query, const Meeting& meeting) const {
  const double du = 1e-7 * (u1_ - u0_), dv = 1e-7 * (v1_ - v0_);
  for (const Meeting& before : query.offered) {
    if (std::abs(before.u - meeting.u) <= du && std::abs(before.v - meeting.v) <= dv) return false;
  }
  query.offered.push_back(meeting);
  return query.accept(meeting);
}

bool SplineRays::Newton(const Query& query, const Piece& piece, Meeting& meeting, bool& grazing) const {
  // On the piece's own parameters, (0, 0) to (1, 1). The steps may leave the piece by half its size: farther, the
  // point belongs to another piece.
  double s = 0.5, t = 0.5;
  gp_XYZ point, ds, dt;
  double f1 = 0, f2 = 0;
  for (int step = 0;; ++step) {
    piece.Evaluate(s, t, point, ds, dt);
    const gp_XYZ r = point - query.origin;
    f1 = r.Dot(query.across[0]), f2 = r.Dot(query.across[1]);
    if (std::abs(f1) + std::abs(f2) <= 1e-3 * tolerance_ || step == kNewtonSteps) break;
    const double a = ds.Dot(query.across[0]), b = dt.Dot(query.across[0]);
    const double c = ds.Dot(query.across[1]), d = dt.Dot(query.across[1]);
    const double det = a * d - b * c;
    if (!(std::abs(det) > 0)) break;
    const double es = (b * f2 - d * f1) / det, et = (c * f1 - a * f2) / det;
    if (!(std::abs(s + es - 0.5) <= 1 && std::abs(t + et - 0.5) <= 1)) return false;  // running off the piece
    if (s + es == s && t + et == t) break;
    s += es, t += et;
  }
  constexpr double kEdge = 1e-9;
  if (!(s >= -kEdge && s <= 1 + kEdge && t >= -kEdge && t <= 1 + kEdge)) return false;  // found from another piece
  // The point is kept where it lies on the line on the surface itself.
  meeting.u = std::clamp(piece.u0 + s * (piece.u1 - piece.u0), u0_, u1_);
  meeting.v = std::clamp(piece.v0 + t * (piece.v1 - piece.v0), v0_, v1_);
  const gp_XYZ exact = surface_->Value(meeting.u, meeting.v).XYZ() - query.origin;
  if (!(std::hypot(exact.Dot(query.across[0]), exact.Dot(query.across[1])) <= tolerance_)) return false;
  meeting.w = exact.Dot(query.direction);
  const gp_XYZ normal = ds ^ dt;
  const double length = normal.Modulus();
  grazing = !(length > 0) || std::abs(normal.Dot(query.direction)) < kGrazing * length;
  return true;
}

}  // namespace vek::hidden_line
