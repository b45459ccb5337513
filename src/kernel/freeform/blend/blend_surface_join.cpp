/*
 * Joins a row of surfaces, given in order along u, into one polynomial NURBS surface. Each input
 * is reduced to NURBS data and viewed as a spline in v whose poles are whole rows of points, so
 * that degree raising and knot insertion bring all of them to one v basis. The nets are then
 * regrouped as splines in u and appended one after another, with a check that neighbouring borders
 * meet. Input that cannot be joined this way is refused by throwing, and no surface is reversed or
 * reordered to make it fit.
 */
#include <vek/freeform/blend/blend_surface_join.h>

#include <vek/base/error.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/nurbs_data.h>
#include <vek/geometry/operators/fitting.h>
#include <vek/geometry/operators/spline.h>
#include <vek/geometry/surfaces.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

[[noreturn]] void Refuse(const char* why) {
  VekThrowInput(VekKorvexInputError::kWrongTopology, {"VekJoinBlendSurfaces", why});
}

/// The surface as a spline across (v), each pole of which holds a whole row along u.
VekSpline Across(const VekNurbsSurfaceData& data) {
  // Points are stored with v running fastest, so point (i, j) sits at i * nv + j. A net of nu = 4
  // and nv = 3 becomes 3 poles of 12 numbers each. Weights have no place here, which is why
  // rational surfaces are refused beforehand.
  const int nu = data.u_knots.GetControlPointCount(), nv = data.v_knots.GetControlPointCount();
  std::vector<double> coefficients;
  for (int j = 0; j < nv; ++j) {
    for (int i = 0; i < nu; ++i) {
      const VekMathPoint& p = data.points[i * nv + j];
      coefficients.insert(coefficients.end(), {p.x, p.y, p.z});
    }
  }
  return VekSpline(data.v_knots.degree, 3 * nu, data.v_knots.GetSequence(), std::move(coefficients));
}

/// The same surface as a spline along u, each pole of which holds a whole column across.
VekSpline Along(const VekSpline& across, const VekKnotVector& u_knots) {
  // nv comes from the spline and not from the surface data, because knot insertion may have added
  // poles across. Column i takes the numbers 3i to 3i + 2 out of each row.
  const int nu = u_knots.GetControlPointCount(), nv = across.GetPoleCount();
  std::vector<double> coefficients;
  for (int i = 0; i < nu; ++i) {
    for (int j = 0; j < nv; ++j) {
      const std::span<const double> pole = across.GetPole(j);
      coefficients.insert(coefficients.end(), pole.begin() + 3 * i, pole.begin() + 3 * i + 3);
    }
  }
  return VekSpline(u_knots.degree, 3 * nv, u_knots.GetSequence(), std::move(coefficients));
}

// Returns the knots of the sequence that the spline lacks, counting multiplicity: each match is
// erased, so one knot cannot answer for two. If the spline has 0.5 once and the sequence has it
// twice, one 0.5 is returned. Knots closer than 1e-12 count as equal.
std::vector<double> Missing(const VekSpline& from, const std::vector<double>& sequence) {
  std::vector<double> missing;
  std::vector<double> have = from.GetKnots();
  for (const double knot : sequence) {
    const auto found = std::ranges::find_if(have, [&](double k) { return std::abs(k - knot) < 1e-12; });
    if (found != have.end()) {
      have.erase(found);
    } else {
      missing.push_back(knot);
    }
  }
  return missing;
}

}  // namespace

// Surfaces must come in joining order, the u end of one on the u start of the next. The tolerance
// serves both the conversion of elementary surfaces and the check of the borders.
VekNurbsSurface* VekJoinBlendSurfaces(VekGeoFactory& factory, std::span<VekSurface* const> surfaces, double tolerance) {
  if (surfaces.empty()) Refuse("no surface");
  std::vector<VekNurbsSurfaceData> datas;
  std::vector<VekRef<VekSurface>> converted;
  for (const VekSurface* surface : surfaces) {
    if (!surface) Refuse("a surface that is no polynomial NURBS");
    const auto* nurbs = surface->As<VekNurbsSurface>();
    if (!nurbs && surface->As<VekElementarySurface>()) {
      // A plane, cylinder or cone of the blend, as a polynomial NURBS on its parameters.
      VekNurbsSurface* made =
          VekCreateSurFittingToNurbsSur(factory, *surface, surface->GetLimits(), tolerance / 2).geometry;
      // This reference has to exist before the factory removes the surface, since nurbs goes on
      // pointing to it.
      converted.emplace_back(made);
      factory.Remove(made);
      nurbs = made;
    }
    if (!nurbs || nurbs->IsRational()) Refuse("a surface that is no polynomial NURBS");
    VekNurbsSurfaceData data = nurbs->GetData();
    const VekSurLimits limits = nurbs->GetLimits();
    const double span = data.u_knots.GetLimits().Span() + data.v_knots.GetLimits().Span();
    // The join uses the whole pole net, so a trimmed surface would come back with its hidden part.
    // The four deviations are summed and compared relative to size: ranges 0 to 10 and 0 to 1
    // allow 1.1e-8 in total.
    if (std::abs(limits.u.low - data.u_knots.GetLimits().low) +
            std::abs(limits.u.high - data.u_knots.GetLimits().high) +
            std::abs(limits.v.low - data.v_knots.GetLimits().low) +
            std::abs(limits.v.high - data.v_knots.GetLimits().high) >
        1e-9 * span) {
      Refuse("a surface trimmed inside its basis");
    }
    datas.push_back(std::move(data));
  }
  // One basis across: the first surface's range, the highest degree and every knot of each.
  std::vector<VekSpline> across;
  const VekCrvLimits v_range = datas.front().v_knots.GetLimits();
  int v_degree = 0;
  for (const VekNurbsSurfaceData& data : datas) {
    // Knots can be compared between surfaces once they lie on the same v range. The highest degree
    // is known after this pass, so raising the degrees needs a loop of its own.
    across.push_back(Across(data).Reparametrised(v_range.low, v_range.high));
    v_degree = std::max(v_degree, data.v_knots.degree);
  }
  for (VekSpline& spline : across) spline = spline.WithDegree(v_degree);
  std::vector<double> v_sequence = across.front().GetKnots();
  for (const VekSpline& spline : across) {
    // The spline built here is a carrier that hands v_sequence to Missing; its zero coefficients
    // are not used. Their number follows from knots - degree - 1, so 8 knots at degree 3 need 4.
    const std::vector<double> missing =
        Missing(VekSpline(spline.GetDegree(), 1, v_sequence, std::vector<double>(v_sequence.size() - v_degree - 1, 0)),
                spline.GetKnots());
    v_sequence.insert(v_sequence.end(), missing.begin(), missing.end());
    // New knots were added at the end, and the next pass builds a spline from this sequence, which
    // must be ascending.
    std::ranges::sort(v_sequence);
  }
  // Must wait until the union is complete, as an early surface may lack a knot that a later one
  // brought in. Afterwards all splines have the same number of poles across, so their columns
  // match in size.
  for (VekSpline& spline : across) spline = spline.WithKnots(Missing(spline, v_sequence));
  // Then one after the other along u.
  std::vector<VekSpline> along;
  int u_degree = 0;
  for (std::size_t k = 0; k < datas.size(); ++k) {
    along.push_back(Along(across[k], datas[k].u_knots));
    u_degree = std::max(u_degree, datas[k].u_knots.degree);
  }
  VekSpline joined = along.front().WithDegree(u_degree);
  for (std::size_t k = 1; k < along.size(); ++k) {
    VekSpline next = along[k].WithDegree(u_degree);
    // Moves the next piece to start where the joined one ends, keeping its own length. If joined
    // covers 0 to 2 and next covers 5 to 8, next becomes 2 to 5.
    next = next.Reparametrised(joined.GetHigh(), joined.GetHigh() + next.GetHigh() - next.GetLow());
    const std::span<const double> end = joined.GetPole(joined.GetPoleCount() - 1), start = next.GetPole(0);
    // Both borders share one v basis, so their poles pair up one to one, three numbers per point.
    // Pole gaps within the tolerance keep the border curves within it as well. The check comes
    // before Append, while both spans still view unchanged splines.
    for (std::size_t c = 0; c < end.size(); c += 3) {
      const double gap = std::hypot(end[c] - start[c], end[c + 1] - start[c + 1], end[c + 2] - start[c + 2]);
      if (gap > tolerance) Refuse("surfaces whose borders do not meet");
    }
    joined.Append(next);
  }
  VekNurbsSurfaceData result;
  result.u_knots = VekKnotVector::FromSequence(u_degree, joined.GetKnots());
  // After the common refinement the first spline's v knots stand for all the surfaces.
  result.v_knots = VekKnotVector::FromSequence(v_degree, across.front().GetKnots());
  const int nu = joined.GetPoleCount(), nv = across.front().GetPoleCount();
  // Writes the points with v running fastest, the same layout that Across reads.
  for (int i = 0; i < nu; ++i) {
    const std::span<const double> column = joined.GetPole(i);
    for (int j = 0; j < nv; ++j) result.points.emplace_back(column[3 * j], column[3 * j + 1], column[3 * j + 2]);
  }
  return factory.CreateNurbsSurface(result);
}
