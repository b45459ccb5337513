/*
 * Integrates geodesics in the (u, v) plane of a surface and interpolates between their nodes.
 * Advance repeats TryStep with shorter steps until the estimated error fits the tolerance.
 * MakeNode completes each new node with unit speed in space, which makes the parameter of the path
 * its length, and with the second derivative that the next step and the quintic of Hermite start
 * from.
 */
#include "modeling/geodesic/geodesic_step.h"

#include <vek/geometry/surfaces/surface.h>

#include <algorithm>
#include <array>

namespace vek::modeling {
namespace {

VekMathVector InSpace(const VekSurEvalResult& at, const VekSurParam& vector) {
  return at.du * vector.u + at.dv * vector.v;
}

/// The (u, v) components of the tangent part of a vector; null at a pole.
VekSurParam InChart(const VekSurEvalResult& at, const VekMathVector& vector) {
  // Dotting with the normal drops the part of the vector along it, and dividing by its square norm
  // solves for both components. At a pole the normal vanishes and there is no solution.
  const VekMathVector normal = at.du.Cross(at.dv);
  if (normal.SquareNorm() == 0) return {};
  return VekSurParam{vector.Cross(at.dv).Dot(normal), at.du.Cross(vector).Dot(normal)} / normal.SquareNorm();
}

/// A geodesic accelerates along the normal only.
VekSurParam Acceleration(const VekSurEvalResult& at, const VekSurParam& d1) {
  return -InChart(at, at.duu * (d1.u * d1.u) + at.duv * (2 * d1.u * d1.v) + at.dvv * (d1.v * d1.v));
}

VekGeodesicNode MakeNode(const VekSurEvalResult& at, const VekSurParam& uv, VekSurParam d1, double length) {
  // The speed must be set before the acceleration is computed, which grows with its square. A null
  // direction stays null.
  if (const double speed = InSpace(at, d1).Norm(); speed > 0) d1 = d1 / speed;
  return {length, uv, d1, Acceleration(at, d1), at.point, InSpace(at, d1)};
}

struct Jet {
  VekSurParam value;
  VekSurParam derivative;
};

// Matches position, first and second derivative at both nodes. Here a, b and c are what the terms
// up to c2 leave open at the far end: a = c3 + c4 + c5, b = 3 c3 + 4 c4 + 5 c5 and c = 6 c3 + 12
// c4 + 20 c5. Solving these gives the three lines for c3, c4 and c5.
Jet Hermite(const VekGeodesicNode& from, const VekGeodesicNode& to, double length) {
  const double h = to.length - from.length;
  if (h <= 0) return {from.uv, from.d1};
  const double x = (length - from.length) / h;
  const VekSurParam c1 = from.d1 * h;
  const VekSurParam c2 = from.d2 * (h * h / 2);
  const VekSurParam a = to.uv - from.uv - c1 - c2;
  const VekSurParam b = to.d1 * h - c1 - 2 * c2;
  const VekSurParam c = to.d2 * (h * h) - 2 * c2;
  const VekSurParam c3 = 10 * a - 4 * b + c / 2;
  const VekSurParam c4 = 7 * b - 15 * a - c;
  const VekSurParam c5 = 6 * a - 3 * b + c / 2;
  return {from.uv + x * (c1 + x * (c2 + x * (c3 + x * (c4 + x * c5)))),
          (c1 + x * (2 * c2 + x * (3 * c3 + x * (4 * c4 + x * 5 * c5)))) / h};
}

// The Dormand-Prince pair. The last stage is the end of the step.
constexpr int kStages = 7;
constexpr std::array<std::array<double, kStages - 1>, kStages - 1> kWeights = {{
    {1. / 5},
    {3. / 40, 9. / 40},
    {44. / 45, -56. / 15, 32. / 9},
    {19372. / 6561, -25360. / 2187, 64448. / 6561, -212. / 729},
    {9017. / 3168, -355. / 33, 46732. / 5247, 49. / 176, -5103. / 18656},
    {35. / 384, 0, 500. / 1113, 125. / 192, -2187. / 6784, 11. / 84},
}};
constexpr std::array<double, kStages> kErrorWeights = {71. / 57600,      0,         -71. / 16695, 71. / 1920,
                                                       -17253. / 339200, 22. / 525, -1. / 40};

struct Trial {
  VekGeodesicNode node;
  double error;
};

// Treats the geodesic as a first-order system of position and velocity. The first stage reuses the
// derivatives of the start node, so a step costs six evaluations of the surface.
Trial TryStep(const VekSurface& surface, const VekGeodesicNode& from, double h, double lever) {
  std::array<VekSurParam, kStages> velocity = {from.d1};
  std::array<VekSurParam, kStages> acceleration = {from.d2};
  VekSurParam uv;
  VekSurEvalResult at;
  for (int stage = 1; stage < kStages; ++stage) {
    uv = from.uv;
    velocity[stage] = from.d1;
    for (int i = 0; i < stage; ++i) {
      uv = uv + velocity[i] * (h * kWeights[stage - 1][i]);
      velocity[stage] = velocity[stage] + acceleration[i] * (h * kWeights[stage - 1][i]);
    }
    // An infinite error makes Advance try again with a tenth of the step.
    if (!uv.IsFinite()) return {from, VekMathInfinite};
    at = surface.Eval(uv, 2);
    acceleration[stage] = Acceleration(at, velocity[stage]);
  }
  // The differences between the two solutions of the pair, in position and in velocity. They are
  // measured in space, as (u, v) units vary over the surface.
  VekSurParam drift, turn;
  for (int i = 0; i < kStages; ++i) {
    drift = drift + velocity[i] * (h * kErrorWeights[i]);
    turn = turn + acceleration[i] * (h * kErrorWeights[i]);
  }
  const double error = InSpace(at, drift).Norm() + lever * InSpace(at, turn).Norm();
  return {MakeNode(at, uv, velocity.back(), from.length + h), std::isfinite(error) ? error : VekMathInfinite};
}

}  // namespace

VekGeodesicNode StartNode(const VekSurface& surface, const VekSurParam& uv, const VekMathVector& direction,
                          double length) {
  const VekSurEvalResult at = surface.Eval(uv, 2);
  return MakeNode(at, uv, InChart(at, direction), length);
}

VekSurParam InterpolateUV(const VekGeodesicNode& from, const VekGeodesicNode& to, double length) {
  return Hermite(from, to, length).value;
}

VekGeodesicNode Interpolate(const VekSurface& surface, const VekGeodesicNode& from, const VekGeodesicNode& to,
                            double length) {
  if (length <= from.length) return from;
  if (length >= to.length) return to;
  const Jet jet = Hermite(from, to, length);
  return MakeNode(surface.Eval(jet.value, 2), jet.value, jet.derivative, length);
}

std::optional<VekGeodesicNode> Advance(const VekSurface& surface, const VekGeodesicNode& from, double& step,
                                       double tolerance) {
  // An error of direction counts as the miss that it causes at the scale of an ordinary model.
  const double lever = 1e10 * tolerance;
  // Tries at least once, so even a step shorter than the tolerance gets its chance.
  do {
    const Trial trial = TryStep(surface, from, step, lever);
    // The local error grows with the fifth power of the step, hence the exponent 0.2. An error of
    // 32 times the tolerance gives 0.85 / 2 = 0.425 of the step; a tiny one lets it grow fivefold
    // at most. The step changes after an accepted trial too, ready for the next call.
    step *= std::clamp(0.85 * std::pow(tolerance / std::max(trial.error, 1e-6 * tolerance), 0.2), 0.1, 5.0);
    if (trial.error <= tolerance) return trial.node;
  } while (step > tolerance);
  return std::nullopt;
}

}  // namespace vek::modeling
