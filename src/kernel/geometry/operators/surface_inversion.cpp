/*
 * Builds a surface whose normal points the other way, together with the linear map that takes
 * parameters of the original to those of the substitute. VekInvertSurface picks a construction by
 * kind: analytic kinds are rebuilt on a reversed frame, direction or axis, and a NURBS surface has
 * its two parameters exchanged. Kinds with no case of their own are first fitted by a NURBS
 * surface over the given box. The original's limits then go through the map onto the substitute.
 */
#include <vek/geometry/operators/surface_inversion.h>

#include <vek/geometry/factory.h>
#include <vek/geometry/operators/fitting.h>
#include <vek/geometry/surfaces.h>

namespace {

VekSurParamMap Scaling(double u_factor, double v_factor) { return {{}, {u_factor, 0}, {0, v_factor}}; }

// Swapping the parameters turns du x dv into dv x du, which reverses the normal without moving a
// point. Points are stored with the v index running fastest, so they must be transposed together
// with the knots. With 2 points along u and 3 along v, the old indices are read in the order 0, 3,
// 1, 4, 2, 5.
VekSurfaceSubstitute ExchangeParameters(const VekNurbsSurface& surface) {
  const VekNurbsSurfaceData data = surface.GetData();
  const int u_count = data.u_knots.GetControlPointCount();
  const int v_count = data.v_knots.GetControlPointCount();
  VekNurbsSurfaceData exchanged{data.v_knots, data.u_knots, {}};
  for (int j = 0; j < v_count; ++j) {
    for (int i = 0; i < u_count; ++i) {
      exchanged.points.push_back(data.points[i * v_count + j]);
      if (!data.weights.empty()) exchanged.weights.push_back(data.weights[i * v_count + j]);
    }
  }
  return {surface.GetFactory().CreateNurbsSurface(exchanged), {{}, {0, 1}, {1, 0}}};
}

/// The same surface on a frame of the other hand, in which the natural u runs the other way; for a plane, the v.
VekElementarySurface* CreateOnOtherHand(const VekElementarySurface& surface) {
  VekGeoFactory& factory = surface.GetFactory();
  const VekMathAxis& own = surface.GetAxis();
  const VekMathAxis frame(own.GetOrigin(), own.GetFirstDirection(), -own.GetSecondDirection(), own.GetThirdDirection());
  // Natural lengths along v, handed on to the cylinder and the cone, whose v runs along the
  // surface rather than round it.
  const VekCrvLimits lengths{surface.ToNatural(surface.GetLimits().Low()).v,
                             surface.ToNatural(surface.GetLimits().High()).v};
  if (const auto* cylinder = surface.As<VekCylinder>())
    return factory.CreateCylinder(frame, cylinder->GetRadius(), lengths);
  if (const auto* cone = surface.As<VekCone>())
    return factory.CreateCone(frame, cone->GetRadius(), cone->GetHalfAngle(), lengths);
  if (const auto* sphere = surface.As<VekSphere>()) return factory.CreateSphere(frame, sphere->GetRadius());
  if (const auto* torus = surface.As<VekTorus>()) {
    return factory.CreateTorus(frame, torus->GetMajorRadius(), torus->GetMinorRadius());
  }
  // A plane must have a right-handed frame, so it is built from two directions alone; negating the
  // second also turns its normal round.
  return factory.CreatePlane(
      VekMathPlane::FromOrthonormal(own.GetOrigin(), own.GetFirstDirection(), -own.GetSecondDirection()));
}

VekSurfaceSubstitute InvertElementary(const VekElementarySurface& surface) {
  VekElementarySurface* inverse = CreateOnOtherHand(surface);
  // The inverse may have other parameter scales than the original. An original scale of 2 against
  // 1 on the inverse makes parameter 1 the natural 0.5, so the ratio is 0.5.
  const VekSurParam ratio = inverse->FromNatural(surface.ToNatural({1, 1}));
  return {inverse, surface.As<VekPlane>() ? Scaling(ratio.u, -ratio.v) : Scaling(-ratio.u, ratio.v)};
}

VekSurfaceSubstitute InvertTabulated(const VekTabulatedCylinder& surface) {
  // The new v is measured as a length against the old velocity: with a velocity of length 5, v = 2
  // goes to -10.
  const VekSurParamMap map = Scaling(1, -surface.GetVelocity().Norm());
  const VekCrvLimits lengths = map.MapLimits(surface.GetLimits()).v;
  return {surface.GetFactory().CreateTabulatedCylinder(surface.GetProfile(), -surface.GetVelocity(), lengths), map};
}

VekSurfaceSubstitute InvertRevolution(const VekRevolutionSurface& surface) {
  const VekCrvLimits turn = surface.GetLimits().v;
  // Turning about the reversed axis negates the angles, so the ends trade places: a turn from 30
  // to 90 degrees becomes one from -90 to -30.
  VekRevolutionSurface* inverse = surface.GetFactory().CreateRevolutionSurface(
      surface.GetProfile(), surface.GetAxisOrigin(), -surface.GetAxisDirection(),
      {-surface.GetAngle(turn.high), -surface.GetAngle(turn.low)});
  return {inverse, Scaling(1, -inverse->GetScale() / surface.GetScale())};
}

VekSurfaceSubstitute InvertOffset(const VekOffsetSurface& surface, const VekSurLimits& box) {
  // An offset surface shares the parameters of its basis, so the basis's map and deviation serve
  // here unchanged. The offset changes sign because it is now measured along the reversed normal.
  VekSurfaceSubstitute inverse = VekInvertSurface(surface.GetBasisSurface(), box);
  inverse.surface = surface.GetFactory().CreateOffsetSurface(*inverse.surface, -surface.GetOffset());
  return inverse;
}

VekSurfaceSubstitute InvertByKind(const VekSurface& surface, const VekSurLimits& box) {
  if (const auto* elementary = surface.As<VekElementarySurface>()) return InvertElementary(*elementary);
  if (const auto* nurbs = surface.As<VekNurbsSurface>()) return ExchangeParameters(*nurbs);
  if (const auto* tabulated = surface.As<VekTabulatedCylinder>()) return InvertTabulated(*tabulated);
  if (const auto* revolution = surface.As<VekRevolutionSurface>()) return InvertRevolution(*revolution);
  if (const auto* offset = surface.As<VekOffsetSurface>()) return InvertOffset(*offset, box);
  return VekInvertSurfaceAsNurbs(surface, box);
}

/// Gives the substitute the limits of the original, as far as it is defined there.
void CopyLimits(const VekSurface& original, const VekSurfaceSubstitute& substitute) {
  VekSurface& surface = *substitute.surface;
  VekSurLimits limits = substitute.map.MapLimits(original.GetLimits());
  for (const VekSurDirection direction : {VekSurDirection::kU, VekSurDirection::kV}) {
    // A substitute fitted over a box may cover less than the original, so its range is cut to what
    // exists. A periodic direction needs no cut. If nothing valid remains, the substitute keeps
    // the limits it was created with.
    if (!surface.GetPeriod(direction))
      limits[direction] = limits[direction].Intersection(surface.GetMaxLimits()[direction]);
  }
  if (limits.IsValid()) surface.SetLimits(limits);
}

}  // namespace

VekSurfaceSubstitute VekInvertSurface(VekSurface& surface, const VekSurLimits& box) {
  VekFactoryScope scope(surface.GetFactory());
  const VekSurfaceSubstitute inverse = InvertByKind(surface, box);
  CopyLimits(surface, inverse);
  // Keep comes after the limits are set, so an exception on the way leaves nothing marked to be
  // kept.
  scope.Keep(inverse.surface);
  return inverse;
}

VekSurfaceSubstitute VekInvertSurfaceAsNurbs(const VekSurface& surface, const VekSurLimits& box) {
  VekGeoFactory& factory = surface.GetFactory();
  VekFactoryScope scope(factory);
  const VekFitted<VekNurbsSurface> fit = VekCreateSurFittingToNurbsSur(factory, surface, box, factory.GetResolution());
  VekSurfaceSubstitute inverse = ExchangeParameters(*fit.geometry);
  // Exchanging parameters merely reorders the data, so the error of the fit is the whole
  // deviation.
  inverse.deviation = fit.deviation;
  scope.Keep(inverse.surface);
  return inverse;
}
