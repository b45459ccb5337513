#include <vek/base/error.h>
#include <vek/base/text.h>
#include <vek/freeform/fill/match_surface.h>
#include <vek/math/constants.h>

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

/// How far, in 1/length, a curvature-continuous border may miss the target's normal curvature across.
constexpr double kCurvatureTolerance = 1e-4;

/// The B-spline basis functions that do not vanish at t, and their derivatives up to `order` (The NURBS Book, A2.3).
struct Basis {
  int first = 0;                          ///< index of the first non-zero function
  std::vector<std::vector<double>> ders;  ///< ders[k][i]: k-th derivative of function first + i
};

Basis EvalBasis(const std::vector<double>& knots, int degree, double t, int order) {
  const int n = static_cast<int>(knots.size()) - degree - 1;
  t = std::clamp(t, knots[degree], knots[n]);
  int span = degree;
  while (span < n - 1 && t >= knots[span + 1]) ++span;
  std::vector<std::vector<double>> ndu(degree + 1, std::vector<double>(degree + 1));
  std::vector<double> left(degree + 1), right(degree + 1);
  ndu[0][0] = 1;
  for (int j = 1; j <= degree; ++j) {
    left[j] = t - knots[span + 1 - j];
    right[j] = knots[span + j] - t;
    double saved = 0;
    for (int r = 0; r < j; ++r) {
      ndu[j][r] = right[r + 1] + left[j - r];
      const double temp = ndu[r][j - 1] / ndu[j][r];
      ndu[r][j] = saved + right[r + 1] * temp;
      saved = left[j - r] * temp;
    }
    ndu[j][j] = saved;
  }
  Basis basis;
  basis.first = span - degree;
  basis.ders.assign(order + 1, std::vector<double>(degree + 1, 0.0));
  for (int j = 0; j <= degree; ++j) basis.ders[0][j] = ndu[j][degree];
  std::vector<std::vector<double>> a(2, std::vector<double>(degree + 1));
  for (int r = 0; r <= degree; ++r) {
    int s1 = 0, s2 = 1;
    a[0][0] = 1;
    for (int k = 1; k <= order && k <= degree; ++k) {
      double d = 0;
      const int rk = r - k, pk = degree - k;
      if (r >= k) {
        a[s2][0] = a[s1][0] / ndu[pk + 1][rk];
        d = a[s2][0] * ndu[rk][pk];
      }
      const int j1 = rk >= -1 ? 1 : -rk;
      const int j2 = r - 1 <= pk ? k - 1 : degree - r;
      for (int j = j1; j <= j2; ++j) {
        a[s2][j] = (a[s1][j] - a[s1][j - 1]) / ndu[pk + 1][rk + j];
        d += a[s2][j] * ndu[rk + j][pk];
      }
      if (r <= pk) {
        a[s2][k] = -a[s1][k - 1] / ndu[pk + 1][r];
        d += a[s2][k] * ndu[r][pk];
      }
      basis.ders[k][r] = d;
      std::swap(s1, s2);
    }
  }
  double factor = degree;
  for (int k = 1; k <= order && k <= degree; ++k) {
    for (double& value : basis.ders[k]) value *= factor;
    factor *= degree - k;
  }
  return basis;
}

/// The patch as poles on a grid, with the row and column views that the match works in. A rational patch keeps its
/// weights: the match moves its poles only, so that every row it fits is linear in them (in homogeneous coordinates,
/// w P, the patch is a polynomial one whose derivatives give those of the patch by the quotient rule). A periodic
/// patch is written on clamped knots over its first period.
struct Grid {
  int degree[2];
  std::vector<double> knots[2];
  int count[2];
  std::vector<VekMathPoint> poles;  ///< (i along u, j along v) at i * count[1] + j
  std::vector<double> weights;      ///< one per pole, as the poles; empty for a polynomial patch

  explicit Grid(const VekNurbsSurfaceData& patch) {
    const VekNurbsSurfaceData data = VekWithoutPeriods(patch);
    degree[0] = data.u_knots.degree, degree[1] = data.v_knots.degree;
    knots[0] = data.u_knots.GetSequence(), knots[1] = data.v_knots.GetSequence();
    count[0] = data.u_knots.GetControlPointCount(), count[1] = data.v_knots.GetControlPointCount();
    poles = data.points;
    weights = data.weights;
  }

  VekNurbsSurfaceData ToData() const {
    return {VekKnotVector::FromSequence(degree[0], knots[0]), VekKnotVector::FromSequence(degree[1], knots[1]), poles,
            weights};
  }

  bool IsRational() const { return !weights.empty(); }
  VekMathPoint& At(int i, int j) { return poles[i * count[1] + j]; }
  const VekMathPoint& At(int i, int j) const { return poles[i * count[1] + j]; }
  double WeightAt(int i, int j) const { return weights.empty() ? 1.0 : weights[i * count[1] + j]; }

  /// Rewrites every line of poles along `direction` by `change`, a map of splines on the same knots whose poles are
  /// the homogeneous ones (w P, and w when the patch is rational).
  template <class Change>
  void Transform(int direction, const Change& change) {
    const int other = 1 - direction;
    const int dimension = IsRational() ? 4 : 3;
    std::vector<VekSpline> lines;
    for (int k = 0; k < count[other]; ++k) {
      std::vector<double> coefficients;
      for (int i = 0; i < count[direction]; ++i) {
        const VekMathPoint& p = direction == 0 ? At(i, k) : At(k, i);
        const double w = direction == 0 ? WeightAt(i, k) : WeightAt(k, i);
        coefficients.insert(coefficients.end(), {w * p.x, w * p.y, w * p.z});
        if (IsRational()) coefficients.push_back(w);
      }
      lines.push_back(change(VekSpline(degree[direction], dimension, knots[direction], coefficients)));
    }
    const int new_count = lines.front().GetPoleCount();
    degree[direction] = lines.front().GetDegree();
    knots[direction] = lines.front().GetKnots();
    const int old_count_other = count[other];
    count[direction] = new_count;
    poles.assign(static_cast<std::size_t>(count[0]) * count[1], {});
    if (IsRational()) weights.assign(poles.size(), 1.0);
    for (int k = 0; k < old_count_other; ++k) {
      for (int i = 0; i < new_count; ++i) {
        const std::span<const double> pole = lines[k].GetPole(i);
        const double w = IsRational() ? pole[3] : 1.0;
        const int index = direction == 0 ? i * count[1] + k : k * count[1] + i;
        poles[index] = VekMathPoint(pole[0] / w, pole[1] / w, pole[2] / w);
        if (IsRational()) weights[index] = w;
      }
    }
  }

  void Refine(int direction) {
    std::vector<double> distinct;
    for (double t : knots[direction]) {
      if (distinct.empty() || t > distinct.back()) distinct.push_back(t);
    }
    std::vector<double> added;
    for (std::size_t i = 0; i + 1 < distinct.size(); ++i) added.push_back(0.5 * (distinct[i] + distinct[i + 1]));
    Transform(direction, [&](const VekSpline& line) { return line.WithKnots(added); });
  }

  void Elevate(int direction, int by) {
    Transform(direction, [&](const VekSpline& line) { return line.WithDegree(line.GetDegree() + by); });
  }

  /// The point and the first and second derivatives by u and by v; and those of the weight function (1 and 0 for a
  /// polynomial patch).
  struct Jet {
    VekMathVector p, su, sv, suu, suv, svv;
    double w = 1, wu = 0, wv = 0, wuu = 0, wuv = 0, wvv = 0;
  };
  Jet Eval(double u, double v) const {
    const Basis bu = EvalBasis(knots[0], degree[0], u, 2), bv = EvalBasis(knots[1], degree[1], v, 2);
    // The homogeneous sums first, then the quotient rule.
    VekMathVector a, au, av, auu, auv, avv;
    Jet jet;
    jet.w = 0;
    for (int i = 0; i <= degree[0]; ++i) {
      for (int j = 0; j <= degree[1]; ++j) {
        const VekMathPoint& q = At(bu.first + i, bv.first + j);
        const double weight = WeightAt(bu.first + i, bv.first + j);
        const VekMathVector pole(weight * q.x, weight * q.y, weight * q.z);
        const double n = bu.ders[0][i] * bv.ders[0][j], nu = bu.ders[1][i] * bv.ders[0][j];
        const double nv = bu.ders[0][i] * bv.ders[1][j], nuu = bu.ders[2][i] * bv.ders[0][j];
        const double nuv = bu.ders[1][i] * bv.ders[1][j], nvv = bu.ders[0][i] * bv.ders[2][j];
        a += n * pole, au += nu * pole, av += nv * pole, auu += nuu * pole, auv += nuv * pole, avv += nvv * pole;
        jet.w += n * weight, jet.wu += nu * weight, jet.wv += nv * weight;
        jet.wuu += nuu * weight, jet.wuv += nuv * weight, jet.wvv += nvv * weight;
      }
    }
    const double w = jet.w;
    jet.p = a / w;
    jet.su = (au - jet.wu * jet.p) / w;
    jet.sv = (av - jet.wv * jet.p) / w;
    jet.suu = (auu - 2 * jet.wu * jet.su - jet.wuu * jet.p) / w;
    jet.suv = (auv - jet.wu * jet.sv - jet.wv * jet.su - jet.wuv * jet.p) / w;
    jet.svv = (avv - 2 * jet.wv * jet.sv - jet.wvv * jet.p) / w;
    return jet;
  }

  double Low(int direction) const { return knots[direction][degree[direction]]; }
  double High(int direction) const { return knots[direction][count[direction]]; }
};

/// The direction along border b (0 for u, 1 for v), and whether it lies at the high end across.
int AlongOf(int border) { return border == 0 || border == 2 ? 0 : 1; }
bool AtHigh(int border) { return border >= 2; }

/// Pole r rows in from border b, at index j along it.
VekMathPoint& RowPole(Grid& grid, int border, int r, int j) {
  const int across = 1 - AlongOf(border);
  const int row = AtHigh(border) ? grid.count[across] - 1 - r : r;
  return AlongOf(border) == 0 ? grid.At(j, row) : grid.At(row, j);
}

/// The weight of that pole.
double RowWeight(const Grid& grid, int border, int r, int j) {
  const int across = 1 - AlongOf(border);
  const int row = AtHigh(border) ? grid.count[across] - 1 - r : r;
  return AlongOf(border) == 0 ? grid.WeightAt(j, row) : grid.WeightAt(row, j);
}

/// A place on border b at share f of its length in parameter, with the unit inward cross derivative's sign.
struct BorderPlace {
  double u, v;
};
BorderPlace OnBorder(const Grid& grid, int border, double f) {
  const int along = AlongOf(border), across = 1 - along;
  const double t = grid.Low(along) + f * (grid.High(along) - grid.Low(along));
  const double s = AtHigh(border) ? grid.High(across) : grid.Low(across);
  return along == 0 ? BorderPlace{t, s} : BorderPlace{s, t};
}

/// The derivative across at the border, pointing into the patch, and the tangent along.
std::pair<VekMathVector, VekMathVector> CrossAndTangent(const Grid::Jet& jet, int border) {
  const VekMathVector along = AlongOf(border) == 0 ? jet.su : jet.sv;
  VekMathVector across = AlongOf(border) == 0 ? jet.sv : jet.su;
  if (AtHigh(border)) across = -1.0 * across;
  return {across, along};
}

/// The least-squares poles of one line along border b for the function `target` of f in [0, 1].
std::vector<VekMathVector> FitLine(const Grid& grid, int border, const std::function<VekMathVector(double)>& target) {
  const int along = AlongOf(border);
  const int n = grid.count[along];
  const int samples = std::max(8 * n, 64);
  Eigen::MatrixXd a = Eigen::MatrixXd::Zero(samples + 1, n);
  Eigen::MatrixXd b(samples + 1, 3);
  for (int s = 0; s <= samples; ++s) {
    const double f = static_cast<double>(s) / samples;
    const double t = grid.Low(along) + f * (grid.High(along) - grid.Low(along));
    const Basis basis = EvalBasis(grid.knots[along], grid.degree[along], t, 0);
    for (int k = 0; k <= grid.degree[along]; ++k) a(s, basis.first + k) = basis.ders[0][k];
    const VekMathVector value = target(f);
    b(s, 0) = value.x, b(s, 1) = value.y, b(s, 2) = value.z;
  }
  const Eigen::MatrixXd x = a.colPivHouseholderQr().solve(b);
  std::vector<VekMathVector> result;
  result.reserve(n);
  for (int i = 0; i < n; ++i) result.emplace_back(x(i, 0), x(i, 1), x(i, 2));
  return result;
}

VekMathVector ToVector(const VekMathPoint& p) { return {p.x, p.y, p.z}; }
VekMathPoint ToPoint(const VekMathVector& v) { return {v.x, v.y, v.z}; }

/// The unit normal of the plane that the target's tangent and its tooth span, pointing as the patch's does.
VekMathVector TargetNormal(const VekCombTooth& tooth) {
  return tooth.tangent.Normalized().Cross(tooth.cross.Rejection(tooth.tangent.Normalized()).Normalized());
}

}  // namespace

VekMatchFrFBipar::VekMatchFrFBipar(VekNurbsSurfaceData patch, double resolution, double angular_resolution)
    : patch_(std::move(patch)), resolution_(resolution), angular_(angular_resolution) {}

void VekMatchFrFBipar::SetBorder(int border, VekMatchBorder target) {
  if (target.continuity < 0 || target.continuity > 2) {
    VekThrow<VekTopOpInError>("TopOpInInvalidValue",
                              VekText("a continuity of ", target.continuity, " is not 0, 1 or 2"));
  }
  targets_.at(border) = std::move(target);
}

void VekMatchFrFBipar::SetHeldContinuity(int border, int continuity) { held_.at(border) = std::max(0, continuity); }

void VekMatchFrFBipar::SetDiffusion(int rows) {
  if (rows < 0) VekThrow<VekTopOpInError>("TopOpInInvalidValue", VekText("a diffusion of ", rows, " rows is negative"));
  diffusion_ = rows;
}

void VekMatchFrFBipar::RequestDegree(int direction, int degree) { degrees_.at(direction) = degree; }

VekNurbsSurfaceData VekMatchFrFBipar::Run() {
  Grid original(patch_);
  // Rows a border fixes: continuity + 1, matched or held.
  auto fixed_rows = [&](int border) { return (targets_[border] ? targets_[border]->continuity : held_[border]) + 1; };
  for (int direction = 0; direction < 2; ++direction) {
    if (degrees_[direction] > original.degree[direction]) {
      original.Elevate(direction, degrees_[direction] - original.degree[direction]);
    }
    // Across u runs from border 1 to border 3, across v from border 0 to border 2; at least one row must be free
    // between the rows that the two ends fix.
    const int low = direction == 0 ? 1 : 0, high = low + 2;
    if (!targets_[low] && !targets_[high]) continue;
    const int wanted =
        std::max(targets_[low] ? targets_[low]->continuity : 0, targets_[high] ? targets_[high]->continuity : 0);
    if (original.degree[direction] < wanted + 1) original.Elevate(direction, wanted + 1 - original.degree[direction]);
    const int needed = fixed_rows(low) + fixed_rows(high) + 1;
    while (original.count[direction] < needed) original.Elevate(direction, 1);
  }

  for (int attempt = 0; attempt < 8; ++attempt) {
    Grid grid = original;
    for (int border = 0; border < 4; ++border) {
      if (!targets_[border]) continue;
      const VekMatchBorder& target = *targets_[border];
      const int along = AlongOf(border), across = 1 - along;
      const int n = grid.count[along];
      const int c = target.continuity;
      const int hold_from = grid.count[across] - fixed_rows(border + (border < 2 ? 2 : -2));
      // The weight function and its derivatives across, into the patch, on the border: the rows below are fitted in
      // homogeneous coordinates, where the patch's point is w S, its derivative across w S' + w' S and its second
      // derivative across w S'' + 2 w' S' + w'' S. The weights stay: a polynomial patch has w = 1 and nothing else.
      struct Weight {
        double w, across, across2;
      };
      const auto weight_at = [&](double f) {
        const BorderPlace at = OnBorder(original, border, f);
        const Grid::Jet jet = original.Eval(at.u, at.v);
        const double sense = AtHigh(border) ? -1.0 : 1.0;
        return along == 0 ? Weight{jet.w, sense * jet.wv, jet.wvv} : Weight{jet.w, sense * jet.wu, jet.wuu};
      };
      // The new border row and, for tangency, the row after it, whose step across gives the cross derivative.
      std::vector<std::vector<VekMathVector>> rows;
      rows.push_back(
          FitLine(grid, border, [&](double f) { return weight_at(f).w * ToVector(target.comb.Eval(f).point); }));
      if (c >= 1) {
        // The knot spans across at this border, read from the border inwards (reversed at a high border).
        const std::vector<double> k = [&] {
          std::vector<double> knots = grid.knots[across];
          if (!AtHigh(border)) return knots;
          std::reverse(knots.begin(), knots.end());
          for (double& t : knots) t = -t;
          return knots;
        }();
        const int q = grid.degree[across];
        // The cross derivative wanted: the patch's own length across, in the target's tangent plane.
        auto cross_at = [&](double f) {
          const BorderPlace at = OnBorder(original, border, f);
          const auto [old_cross, old_tangent] = CrossAndTangent(original.Eval(at.u, at.v), border);
          const VekCombTooth tooth = target.comb.Eval(f);
          const VekMathVector tangent = tooth.tangent.Normalized();
          const VekMathVector inward = tooth.cross.Rejection(tangent).Normalized();
          const double a = old_cross.Dot(tangent);
          const double b = (old_cross - a * tangent).Norm();
          return a * tangent + b * inward;
        };
        const std::vector<VekMathVector> cross = FitLine(grid, border, [&](double f) {
          const Weight weight = weight_at(f);
          return weight.w * cross_at(f) + weight.across * ToVector(target.comb.Eval(f).point);
        });
        std::vector<VekMathVector> second;
        second.reserve(n);
        for (int j = 0; j < n; ++j) second.push_back(rows[0][j] + (k[q + 1] - k[1]) / q * cross[j]);
        rows.push_back(second);
        if (c >= 2) {
          // The second derivative across: the patch's own part in the tangent plane, and along the normal what gives
          // the target's normal curvature across for that cross derivative.
          const std::vector<VekMathVector> bend = FitLine(grid, border, [&](double f) {
            const BorderPlace at = OnBorder(original, border, f);
            const Grid::Jet jet = original.Eval(at.u, at.v);
            const VekMathVector own = AlongOf(border) == 0 ? jet.svv : jet.suu;
            const VekCombTooth tooth = target.comb.Eval(f);
            const VekMathVector normal = TargetNormal(tooth);
            const VekMathVector cross_here = cross_at(f);
            const VekMathVector wanted = own - own.Dot(normal) * normal + cross_here.SquareNorm() * tooth.curvature;
            const Weight weight = weight_at(f);
            return weight.w * wanted + 2 * weight.across * cross_here + weight.across2 * ToVector(tooth.point);
          });
          std::vector<VekMathVector> third;
          for (int j = 0; j < n; ++j) {
            const VekMathVector first_step = q * (rows[1][j] - rows[0][j]) / (k[q + 1] - k[1]);
            const VekMathVector next_step = first_step + (k[q + 1] - k[2]) / (q - 1) * bend[j];
            third.push_back(rows[1][j] + (k[q + 2] - k[2]) / q * next_step);
          }
          rows.push_back(third);
        }
      }
      // The fitted rows are homogeneous: each pole is its row's value over its own weight.
      std::vector<VekMathVector> last_shift(n);
      for (int r = 0; r <= c; ++r) {
        for (int j = 0; j < n; ++j) {
          VekMathPoint& pole = RowPole(grid, border, r, j);
          const VekMathVector moved = rows[r][j] / RowWeight(grid, border, r, j);
          last_shift[j] = moved - ToVector(pole);
          pole = ToPoint(moved);
        }
      }
      // The free rows follow the last fitted row, fading to nothing at the first row held at the other end, or at
      // the row after the diffusion's.
      const int spread = diffusion_ > 0 ? std::min(hold_from, c + 1 + diffusion_) : hold_from;
      for (int r = c + 1; r < spread; ++r) {
        const double weight = static_cast<double>(spread - r) / (spread - c);
        for (int j = 0; j < n; ++j) {
          VekMathPoint& pole = RowPole(grid, border, r, j);
          pole = ToPoint(ToVector(pole) + weight * last_shift[j]);
        }
      }
    }

    // Measure; refine along the borders that miss.
    gap_ = 0, angle_ = 0, curvature_gap_ = 0;
    std::array<bool, 2> refine{false, false};
    for (int border = 0; border < 4; ++border) {
      if (!targets_[border]) continue;
      const VekTransitionDeviation deviation =
          VekCheckBorderTransition(grid.ToData(), border, targets_[border]->comb, targets_[border]->continuity);
      gap_ = std::max(gap_, deviation.values[0]);
      if (targets_[border]->continuity >= 1) angle_ = std::max(angle_, deviation.values[1]);
      const int c = targets_[border]->continuity;
      if (c >= 2) curvature_gap_ = std::max(curvature_gap_, deviation.values[3]);
      if (deviation.values[0] > 0.5 * resolution_ ||
          (c >= 1 && deviation.values[1] > 0.5 * VekRadiansToDegrees(angular_)) ||
          (c >= 2 && deviation.values[3] > kCurvatureTolerance)) {
        refine[AlongOf(border)] = true;
      }
    }
    if (!refine[0] && !refine[1]) return grid.ToData();
    for (int direction = 0; direction < 2; ++direction) {
      if (refine[direction]) original.Refine(direction);
    }
  }
  VekThrow<VekTopOpIntError>("TopOpIntMatchOutOfTolerance",
                             VekText("the matched borders stay ", gap_, " from their targets and ", angle_,
                                     " degrees from their tangency, beyond the resolution"));
}

VekTransitionDeviation VekCheckBorderTransition(const VekNurbsSurfaceData& patch, int border,
                                                const VekFrFCombMF& target, int order, int samples) {
  const Grid grid(patch);
  VekTransitionDeviation deviation;
  // Every span of the border is sampled several times, however finely the border was refined.
  const VekKnotVector& along = AlongOf(border) == 0 ? patch.u_knots : patch.v_knots;
  samples = std::max(samples, 8 * along.GetControlPointCount());
  for (int s = 0; s <= samples; ++s) {
    const double f = static_cast<double>(s) / samples;
    const BorderPlace at = OnBorder(grid, border, f);
    const Grid::Jet jet = grid.Eval(at.u, at.v);
    const VekCombTooth tooth = target.Eval(f);
    // The distance to the target curve near the same share, by a few steps of Newton on w.
    double w = f;
    for (int k = 0; k < 8; ++k) {
      const VekCombTooth near = target.Eval(w);
      const double square = near.tangent.SquareNorm();
      if (square <= 0) break;
      w = std::clamp(w + (ToPoint(jet.p) - near.point).Dot(near.tangent) / square, 0.0, 1.0);
    }
    deviation.values[0] = std::max(deviation.values[0], ToPoint(jet.p).DistanceTo(target.Eval(w).point));
    if (order < 1) continue;
    const auto [cross, tangent] = CrossAndTangent(jet, border);
    const VekMathVector normal = tangent.Cross(cross).Normalized();
    const VekMathVector wanted = TargetNormal(tooth);
    deviation.values[1] =
        std::max(deviation.values[1], VekRadiansToDegrees(std::asin(std::min(1.0, normal.Cross(wanted).Norm()))));
    const VekMathVector own_across = cross.Rejection(tangent.Normalized()).Normalized();
    const VekMathVector inward = tooth.cross.Rejection(tooth.tangent.Normalized()).Normalized();
    deviation.values[2] = std::max(deviation.values[2], VekRadiansToDegrees(own_across.GetAngleTo(inward)));
    if (order < 2) continue;
    // The normal curvature across, of the patch in its own direction square to the border and of the target.
    const double e = jet.su.Dot(jet.su), fm = jet.su.Dot(jet.sv), g = jet.sv.Dot(jet.sv);
    const double p = own_across.Dot(jet.su), q = own_across.Dot(jet.sv), det = e * g - fm * fm;
    const double a = (p * g - q * fm) / det, b = (q * e - p * fm) / det;
    const double own = (a * a * jet.suu + 2 * a * b * jet.suv + b * b * jet.svv).Dot(normal);
    const double wanted_curvature = tooth.curvature.Dot(normal);
    deviation.values[3] = std::max(deviation.values[3], std::abs(own - wanted_curvature));
    const double small = 1e-9, larger = std::max(std::abs(own), std::abs(wanted_curvature));
    const double smaller = std::min(std::abs(own), std::abs(wanted_curvature));
    deviation.values[4] = std::max(deviation.values[4], (larger + small) / (smaller + small));
  }
  if (order >= 2 && deviation.values[4] == 0) deviation.values[4] = 1;
  return deviation;
}
