/*
 * Copies a p-curve onto another surface through an affine map of (u, v), trims the copy to the
 * given limits and verifies it. Input is checked before anything is created; once the copy exists,
 * a failure of the trimming or of the check removes it before throwing. The caller gets a curve
 * with the source's parametrisation.
 */
#include <vek/base/error.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces.h>
#include <vek/modeling/unfold/pcurve_move.h>

#include <algorithm>

VekPCurve* VekCloneAndMovePCurve(VekGeoFactory& factory, const VekPCurve& curve, const VekCrvLimits& limits,
                                 VekSurface& surface, const VekMathTransformation2D* transformation, double tolerance) {
  const VekMathTransformation2D map = transformation ? *transformation : VekMathTransformation2D();
  if (map.GetMatrix().Determinant() == 0)
    VekThrow<VekTopOpIntError>("TopOpIntInvalidInput", "the plane transformation of a p-curve is singular");
  const VekCrvLimits reach = curve.GetMaxLimits();
  // The slack grows with the parameters: a reach of 0 to 100 allows about 1e-7 beyond either end.
  const double slack = 1e-9 * (1 + std::max(std::abs(reach.low), std::abs(reach.high)));
  if (limits.Span() <= 0 || !reach.Contains(limits.low, slack) || !reach.Contains(limits.high, slack))
    VekThrow<VekTopOpIntError>("TopOpIntInvalidInput", "the limits of a p-curve to move lie outside it");

  const VekMath2x2Matrix& matrix = map.GetMatrix();
  // The translation, then the images of the u and v directions, which are the matrix's columns,
  // not its rows.
  const VekSurParamMap moved{{map.GetVector().x, map.GetVector().y},
                             {matrix.GetColumn(0).x, matrix.GetColumn(0).y},
                             {matrix.GetColumn(1).x, matrix.GetColumn(1).y}};
  VekPCurve* copy = curve.CopyOnto(surface, moved);
  if (!copy) VekThrow<VekTopOpIntError>("TopOpIntInternalError", "the p-curve could not be copied");
  // The factory would keep the rejected copy if the throw came first.
  const auto discard = [&](const char* key, const char* why) {
    factory.Remove(copy, VekRemoveMode::kWithDependants);
    VekThrow<VekTopOpIntError>(key, why);
  };
  if (VekRef<VekError> failure = VekCatch([&] { copy->SetLimits(limits); }))
    discard("TopOpIntInvalidInput", "the limits of a p-curve to move lie outside it");

  // The copy against the points it must pass: the surface at the mapped (u, v) of the source.
  const double allowed = std::max(tolerance, factory.GetResolution());
  constexpr int kSamples = 32;
  for (int k = 0; k <= kSamples; ++k) {
    const double param = limits.At(static_cast<double>(k) / kSamples);
    const VekSurParam uv = moved.Map(curve.EvalUV(param));
    // Both sides are taken at the same parameter, so a copy of the right shape that runs at
    // another pace fails too.
    if (copy->EvalPoint(param).DistanceTo(surface.EvalPoint(uv)) > allowed)
      discard("TopOpIntInvalidResult", "the moved p-curve leaves its image on the surface");
  }
  return copy;
}
