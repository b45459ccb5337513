#include "modeling/thick/fold_bound.h"

#include <GeomConvert_BSplineSurfaceToBezierSurface.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_BezierSurface.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Standard_Failure.hxx>
#include <TColGeom_Array2OfBezierSurface.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <algorithm>
#include <cmath>
#include <limits>

namespace vek::thick {
namespace {

constexpr double kInfinite = std::numeric_limits<double>::infinity();

/// How often a patch is halved both ways, at most, looking for the parts its net proves clear of a fold.
constexpr int kHalvings = 3;

/// The poles of a patch, `net[i][j]` along u and v.
using Net = std::vector<std::vector<gp_XYZ>>;

Net NetOf(const TColgp_Array2OfPnt& poles) {
  Net net(poles.ColLength(), std::vector<gp_XYZ>(poles.RowLength()));
  for (int i = 0; i < poles.ColLength(); ++i) {
    for (int j = 0; j < poles.RowLength(); ++j) net[i][j] = poles(poles.LowerRow() + i, poles.LowerCol() + j).XYZ();
  }
  return net;
}

double Binomial(int n, int k) {
  double value = 1;
  for (int i = 1; i <= k; ++i) value = value * (n - k + i) / i;
  return value;
}

double BoundOf(const Net& net) {
  const int p = static_cast<int>(net.size()) - 1, q = static_cast<int>(net[0].size()) - 1;
  if (p < 1 || q < 1) return kInfinite;
  // The first derivatives' Bernstein coefficients, and the largest size of each derivative: a polynomial patch
  // lies in the hull of its coefficients.
  Net su(p, std::vector<gp_XYZ>(q + 1)), sv(p + 1, std::vector<gp_XYZ>(q));
  double max_u = 0, max_v = 0, max_uu = 0, max_vv = 0, max_uv = 0;
  for (int i = 0; i <= p; ++i) {
    for (int j = 0; j <= q; ++j) {
      if (i < p) max_u = std::max(max_u, (su[i][j] = p * (net[i + 1][j] - net[i][j])).Modulus());
      if (j < q) max_v = std::max(max_v, (sv[i][j] = q * (net[i][j + 1] - net[i][j])).Modulus());
      if (i + 1 < p) {
        max_uu = std::max(max_uu, (p * (p - 1) * (net[i + 2][j] - 2 * net[i + 1][j] + net[i][j])).Modulus());
      }
      if (j + 1 < q) {
        max_vv = std::max(max_vv, (q * (q - 1) * (net[i][j + 2] - 2 * net[i][j + 1] + net[i][j])).Modulus());
      }
      if (i < p && j < q) {
        max_uv = std::max(max_uv, (p * q * (net[i + 1][j + 1] - net[i + 1][j] - net[i][j + 1] + net[i][j])).Modulus());
      }
    }
  }
  // Su x Sv in Bernstein form, of degrees 2p - 1 and 2q - 1: the product of two Bernstein sums.
  const int du = 2 * p - 1, dv = 2 * q - 1;
  Net cross(du + 1, std::vector<gp_XYZ>(dv + 1, gp_XYZ(0, 0, 0)));
  for (int i = 0; i < p; ++i) {
    for (int j = 0; j <= q; ++j) {
      for (int k = 0; k <= p; ++k) {
        for (int l = 0; l < q; ++l) {
          const double weight = Binomial(p - 1, i) * Binomial(p, k) / Binomial(du, i + k) * Binomial(q, j) *
                                Binomial(q - 1, l) / Binomial(dv, j + l);
          cross[i + k][j + l] += weight * (su[i][j] ^ sv[k][l]);
        }
      }
    }
  }
  gp_XYZ mean(0, 0, 0);
  for (const auto& row : cross) {
    for (const gp_XYZ& c : row) mean += c;
  }
  if (mean.Modulus() <= 0) return kInfinite;
  const gp_XYZ direction = mean / mean.Modulus();
  double least = kInfinite;
  for (const auto& row : cross) {
    for (const gp_XYZ& c : row) least = std::min(least, c.Dot(direction));
  }
  if (!(least > 0)) return kInfinite;
  // |II(w)| <= [|a| |b|] [[max_uu max_uv] [max_uv max_vv]] [|a| |b|]^T, and the first form's least eigenvalue is at
  // least det / trace = |Su x Sv|^2 / (|Su|^2 + |Sv|^2).
  const double second = 0.5 * (max_uu + max_vv) + std::hypot(0.5 * (max_uu - max_vv), max_uv);
  return second * (max_u * max_u + max_v * max_v) / (least * least);
}

/// The two halves of a net at the middle of u (`along_u`) or of v, by de Casteljau's construction.
std::pair<Net, Net> Halves(const Net& net, bool along_u) {
  const int n = static_cast<int>(along_u ? net.size() : net[0].size());
  const int m = static_cast<int>(along_u ? net[0].size() : net.size());
  Net low = net, high = net;
  for (int r = 0; r < m; ++r) {
    std::vector<gp_XYZ> row(n);
    for (int i = 0; i < n; ++i) row[i] = along_u ? net[i][r] : net[r][i];
    for (int level = 0; level < n; ++level) {
      (along_u ? low[level][r] : low[r][level]) = row[0];
      (along_u ? high[n - 1 - level][r] : high[r][n - 1 - level]) = row[n - 1 - level];
      for (int i = 0; i + 1 < n - level; ++i) row[i] = 0.5 * (row[i] + row[i + 1]);
    }
  }
  return {std::move(low), std::move(high)};
}

void Collect(const Net& net, const ParamBox& box, double limit, int halvings, FoldProof& proof) {
  if (BoundOf(net) < limit) {
    proof.clear.push_back(box);
    return;
  }
  if (halvings == 0) {
    proof.unproven.push_back(box);
    return;
  }
  const double um = 0.5 * (box.u0 + box.u1), vm = 0.5 * (box.v0 + box.v1);
  auto [left, right] = Halves(net, true);
  const std::pair<Net, Net> quarters[] = {Halves(left, false), Halves(right, false)};
  Collect(quarters[0].first, {box.u0, um, box.v0, vm}, limit, halvings - 1, proof);
  Collect(quarters[0].second, {box.u0, um, vm, box.v1}, limit, halvings - 1, proof);
  Collect(quarters[1].first, {um, box.u1, box.v0, vm}, limit, halvings - 1, proof);
  Collect(quarters[1].second, {um, box.u1, vm, box.v1}, limit, halvings - 1, proof);
}

}  // namespace

double CurvatureBound(const TColgp_Array2OfPnt& poles) { return BoundOf(NetOf(poles)); }

bool FoldProof::Proves(double u, double v) const {
  const auto holds = [u, v](const ParamBox& box) { return box.Holds(u, v); };
  return std::ranges::any_of(clear, holds) && std::ranges::none_of(unproven, holds);
}

FoldProof ProveClearOfFold(const Handle(Geom_Surface) & surface, const ParamBox& range, double distance) {
  FoldProof proof;
  if (distance == 0 || !std::isfinite(distance)) return proof;
  // An offset by d stays short of the centres of curvature where |k| |d| < 1; the margin keeps rounding out of it.
  const double limit = (1 - 1e-9) / std::abs(distance);
  Handle(Geom_Surface) basis = surface;
  while (const auto trimmed = Handle(Geom_RectangularTrimmedSurface)::DownCast(basis)) basis = trimmed->BasisSurface();
  if (const auto bezier = Handle(Geom_BezierSurface)::DownCast(basis)) {
    if (!bezier->IsURational() && !bezier->IsVRational())
      Collect(NetOf(bezier->Poles()), {0, 1, 0, 1}, limit, kHalvings, proof);
    return proof;
  }
  const auto spline = Handle(Geom_BSplineSurface)::DownCast(basis);
  if (spline.IsNull() || spline->IsURational() || spline->IsVRational()) return proof;
  if (!(range.u0 < range.u1 && range.v0 < range.v1)) return proof;
  try {
    GeomConvert_BSplineSurfaceToBezierSurface patches(spline, range.u0, range.u1, range.v0, range.v1, 1e-12);
    TColGeom_Array2OfBezierSurface parts(1, patches.NbUPatches(), 1, patches.NbVPatches());
    patches.Patches(parts);
    TColStd_Array1OfReal us(1, patches.NbUPatches() + 1), vs(1, patches.NbVPatches() + 1);
    patches.UKnots(us);
    patches.VKnots(vs);
    for (int i = 1; i <= patches.NbUPatches(); ++i) {
      for (int j = 1; j <= patches.NbVPatches(); ++j) {
        Collect(NetOf(parts(i, j)->Poles()), {us(i), us(i + 1), vs(j), vs(j + 1)}, limit, kHalvings, proof);
      }
    }
  } catch (const Standard_Failure&) {
    // A range the conversion refuses proves nothing: the caller samples all of it.
    proof = FoldProof();
  }
  return proof;
}

}  // namespace vek::thick
