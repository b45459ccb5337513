#pragma once

// The envelope differential equation of a characteristic point, written once over a scalar type S: `double` for the
// value alone, `NoxVswpTaylor` for the value with its derivatives along the front and along the point's path. The
// derivatives of every quantity (the normal, the frame, the normal rate, the slide direction, the right-hand side) are
// then the parts of the same Taylor numbers, exact to rounding.
//
// Conventions: a point x of space has tool coordinates q = R^T (x - O). The implicit function of the tool face is
// evaluated in tool coordinates; N = R g is the normal in space, n = N / |N|, nu = g / |g| the local unit normal.
// V = O' + R' q is the velocity of the tool-fixed point at x, A_f = O'' + R'' q - R' R^T V its rate at the fixed point
// x, dn = Ndot_perp / |N| the rate of the unit normal at the fixed point x, with Ndot = R' g - R H R^T V.

#include "sweptvolume/charcurve/base/implicit_surface.h"
#include "sweptvolume/charcurve/base/motion_cvec.h"
#include "sweptvolume/charcurve/sede/taylor_number.h"

#include <array>
#include <cmath>
#include <type_traits>

namespace korvex::sweptvolume {

/// The units of a Taylor number that carry the front parameter s and time t, one bit a unit: the point is seeded as
/// sum over i, j of ds^i dt^j / (i! j!) X_ij, with ds and dt the sums of their units.
struct NoxVswpSeedUnits {
  int s = 0;
  int t = 0;
};
/// (s, s, t): the first and second variations, the path, and their mixed derivatives.
inline constexpr NoxVswpSeedUnits kVswpSeedFront{NoxVswpTaylor::kS | NoxVswpTaylor::kS2, NoxVswpTaylor::kT};
/// (t, t, -): first and second path derivatives in the parts kS and kSS.
inline constexpr NoxVswpSeedUnits kVswpSeedPath2{0, NoxVswpTaylor::kS | NoxVswpTaylor::kS2};
/// (s, t, t): the second path derivative of the first variation in the part kSST.
inline constexpr NoxVswpSeedUnits kVswpSeedVariationPath2{NoxVswpTaylor::kS, NoxVswpTaylor::kS2 | NoxVswpTaylor::kT};

/// The derivatives X_ij = d^(i+j) X / ds^i dt^j of a characteristic point along the front (i) and its path (j).
struct NoxVswpPointJet {
  std::array<std::array<VekMathVector, 3>, 3> d{};

  VekMathVector& operator()(int i, int j) { return d[i][j]; }
  const VekMathVector& operator()(int i, int j) const { return d[i][j]; }
};

/// ds^i dt^j / (i! j!) for the seed units.
NoxVswpTaylor VswpSeedCoefficient(const NoxVswpSeedUnits& units, int i, int j);

/// The coefficients ds^i dt^j / (i! j!), i <= 2 and j <= 3, of one seed, computed once.
struct NoxVswpSeedTable {
  explicit NoxVswpSeedTable(const NoxVswpSeedUnits& units);
  std::array<std::array<NoxVswpTaylor, 4>, 3> c;
};

/// The table of a seed, built once for each pair of unit sets and shared.
const NoxVswpSeedTable& VswpSeedTableOf(const NoxVswpSeedUnits& units);

template <class S>
NoxVswpJetVector<S> VswpSeedVector(const NoxVswpSeedTable& table, const std::array<VekMathVector, 4>& along_t) {
  if constexpr (std::is_same_v<S, double>) {
    return along_t[0];
  } else {
    NoxVswpJetVector<S> v(along_t[0]);
    for (int j = 1; j < 4; ++j) {
      if (along_t[j] == VekMathVector()) continue;
      const NoxVswpTaylor& c = table.c[0][j];
      v = v + NoxVswpJetVector<S>(c * along_t[j].x, c * along_t[j].y, c * along_t[j].z);
    }
    return v;
  }
}

/// The point X seeded with its derivatives.
template <class S>
NoxVswpJetVector<S> VswpSeedPoint(const NoxVswpSeedUnits& units, const NoxVswpPointJet& jet) {
  if constexpr (std::is_same_v<S, double>) {
    return jet(0, 0);
  } else {
    const NoxVswpSeedTable& table = VswpSeedTableOf(units);
    NoxVswpJetVector<S> v(jet(0, 0));
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        if ((i == 0 && j == 0) || jet(i, j) == VekMathVector()) continue;
        const NoxVswpTaylor& c = table.c[i][j];
        v = v + NoxVswpJetVector<S>(c * jet(i, j).x, c * jet(i, j).y, c * jet(i, j).z);
      }
    return v;
  }
}

/// The motion as functions of time along the seed's time units: O, O', O'', R, R', R'' and R^T. A term that needs a
/// derivative above the state's motion level is left out, so the caller computes the state to the level it needs.
template <class S>
struct NoxVswpMotionJets {
  NoxVswpJetVector<S> origin, velocity, acceleration;
  NoxVswpJetMatrix<S> rotation, rotation_rate, rotation_acceleration, inverse;
};

template <class S>
NoxVswpJetMatrix<S> VswpSeedMatrix(const NoxVswpSeedTable& table, const NoxVswpMotionCvec& state, int first) {
  NoxVswpJetMatrix<S> m;
  const int level = state.GetMotionLevel();
  for (int row = 0; row < 3; ++row) {
    std::array<VekMathVector, 4> along{};
    for (int j = 0; j < 4; ++j) {
      const int k = first + j;
      if (k > 3 || k > level) continue;
      const VekMath3x3Matrix& matrix = k == 0 ? state.GetRotation() : state.GetRotationDerivative(k);
      along[j] = matrix.GetRow(row);
    }
    m.rows[row] = VswpSeedVector<S>(table, along);
  }
  return m;
}

template <class S>
NoxVswpMotionJets<S> VswpSeedMotion(const NoxVswpSeedUnits& units, const NoxVswpMotionCvec& state) {
  const int level = state.GetMotionLevel();
  NoxVswpMotionJets<S> jets;
  if constexpr (std::is_same_v<S, double>) {
    // The values at the state's time.
    const VekMathVector zero;
    jets.origin = state.GetOrigin().AsVector();
    jets.velocity = level >= 1 ? state.GetOriginDerivative(1) : zero;
    jets.acceleration = level >= 2 ? state.GetOriginDerivative(2) : zero;
    jets.rotation = state.GetRotation();
    jets.rotation_rate = level >= 1 ? state.GetRotationDerivative(1) : VekMath3x3Matrix() * 0.0;
    jets.rotation_acceleration = level >= 2 ? state.GetRotationDerivative(2) : VekMath3x3Matrix() * 0.0;
    jets.inverse = state.GetInverseRotation();
    return jets;
  }
  const NoxVswpSeedTable& table = VswpSeedTableOf(units);
  auto origin = [&](int first) {
    std::array<VekMathVector, 4> along{};
    for (int j = 0; j < 4; ++j) {
      const int k = first + j;
      if (k > 3 || k > level) continue;
      along[j] = k == 0 ? state.GetOrigin().AsVector() : state.GetOriginDerivative(k);
    }
    return VswpSeedVector<S>(table, along);
  };
  jets.origin = origin(0);
  jets.velocity = origin(1);
  jets.acceleration = origin(2);
  jets.rotation = VswpSeedMatrix<S>(table, state, 0);
  jets.rotation_rate = VswpSeedMatrix<S>(table, state, 1);
  jets.rotation_acceleration = VswpSeedMatrix<S>(table, state, 2);
  jets.inverse = jets.rotation.Transposed();
  return jets;
}

/// The gradient and Hessian of the implicit function at a seeded point of tool coordinates: its Taylor expansion
/// about the value of q, which needs the derivatives of the function up to the fifth order.
template <class S>
struct NoxVswpImplicitJets {
  NoxVswpJetVector<S> gradient;
  NoxVswpJetMatrix<S> hessian;
};

NoxVswpImplicitJets<double> VswpImplicitAt(const NoxVswpImplicit& function, const NoxVswpJetVector<double>& q);
NoxVswpImplicitJets<NoxVswpTaylor> VswpImplicitAt(const NoxVswpImplicit& function,
                                                  const NoxVswpJetVector<NoxVswpTaylor>& q);

/// A vector normal to a: e - (e . a) a for the first axis e whose result is longer than epsilon |a|; after a null
/// report, the last one when none is.
VekMathVector VswpPerpendicularTo(const VekMathVector& a, double epsilon);

/// The differential geometry of the tool surface at one point and one time.
template <class S>
struct NoxVswpSurfaceJets {
  NoxVswpJetVector<S> q, q_hat;
  NoxVswpJetVector<S> k, m;  ///< k = a x q_hat (not unit), m = nu x k
  bool k_replaced = false;   ///< q on the tool axis: the value of k is a perpendicular of the axis
  NoxVswpJetVector<S> g;     ///< local gradient
  NoxVswpJetMatrix<S> H;     ///< local Hessian
  S inverse_g{};             ///< 1 / |g|
  NoxVswpJetVector<S> nu, nu_k, nu_m;
  NoxVswpJetVector<S> N, n;        ///< normal in space and its unit vector
  S inverse_N{};                   ///< 1 / |N|
  NoxVswpJetVector<S> V, A_f;      ///< transport velocity and its rate at the fixed point
  NoxVswpJetVector<S> N_dot_perp;  ///< Ndot without its component along n
  NoxVswpJetVector<S> dn;          ///< rate of n at the fixed point
};

template <class S>
NoxVswpSurfaceJets<S> VswpSurfaceAt(const NoxVswpMotionJets<S>& motion, const NoxVswpJetVector<S>& q,
                                    const NoxVswpImplicit& function, double epsilon) {
  NoxVswpSurfaceJets<S> s;
  s.q = q;
  const S inverse_q = Inverse(Sqrt(q.SquareNorm()));
  s.q_hat = inverse_q * q;
  const VekMathVector axis = function.GetAxisDirection();
  const NoxVswpJetVector<S> a(axis);
  s.k = a.Cross(s.q_hat);
  if (s.k.Value().Norm() < epsilon * axis.Norm() * q.Value().Norm()) {
    const VekMathVector p = VswpPerpendicularTo(axis, epsilon);
    for (int i = 0; i < 3; ++i) {
      if constexpr (std::is_same_v<S, double>) {
        s.k[i] = p[i];
      } else {
        s.k[i][NoxVswpTaylor::kValue] = p[i];
      }
    }
    s.k_replaced = true;
  }
  const NoxVswpImplicitJets<S> implicit = VswpImplicitAt(function, q);
  s.g = implicit.gradient;
  s.H = implicit.hessian;
  s.inverse_g = Inverse(Sqrt(s.g.SquareNorm()));
  s.nu = s.inverse_g * s.g;
  s.m = s.nu.Cross(s.k);
  const S inverse_g2 = s.inverse_g * s.inverse_g;
  auto nu_along = [&](const NoxVswpJetVector<S>& direction) {
    const NoxVswpJetVector<S> h = s.H * direction;
    const S c = -(s.nu.Dot(h) * inverse_g2);
    return s.inverse_g * h + c * s.g;
  };
  s.nu_k = nu_along(s.k);
  s.nu_m = nu_along(s.m);
  s.N = motion.rotation * s.g;
  s.inverse_N = Inverse(Sqrt(s.N.SquareNorm()));
  s.n = s.inverse_N * s.N;
  s.V = motion.velocity + motion.rotation_rate * q;
  const NoxVswpJetVector<S> local_rate = -(motion.inverse * s.V);
  s.A_f = motion.acceleration + motion.rotation_acceleration * q - motion.rotation_rate * (motion.inverse * s.V);
  const NoxVswpJetVector<S> N_dot = motion.rotation_rate * s.g + motion.rotation * (s.H * local_rate);
  s.N_dot_perp = N_dot - s.n.Dot(N_dot) * s.n;
  s.dn = s.inverse_N * s.N_dot_perp;
  return s;
}

/// The envelope equation at one point: the slide direction G, lambda = rho / Delta with rho = n . A_f and
/// Delta = dn . G, the relative velocity w = lambda G and the right-hand side X_t = V + w. Undefined (w = 0) at a
/// singular point, or when |Delta| <= eps^2 or |Delta| <= eps |rho|, or Delta is not a number; the test reads values.
template <class S>
struct NoxVswpSedeJets {
  NoxVswpSurfaceJets<S> surface;
  NoxVswpJetVector<S> Rk, Rm;  ///< R k, R m
  S alpha_k{}, alpha_m{};      ///< the derivatives of n . V along k and m
  NoxVswpJetVector<S> G;
  S delta{}, rho{}, lambda{};
  bool undefined = false;
  NoxVswpJetVector<S> w, X_t;

  /// The direction of the characteristic curve in the tangent plane, in either mode.
  NoxVswpJetVector<S> CharDirection() const { return alpha_k * Rm - alpha_m * Rk; }
};

template <class S>
NoxVswpSedeJets<S> VswpSedeAt(const NoxVswpMotionJets<S>& motion, const NoxVswpJetVector<S>& X,
                              const NoxVswpImplicit& function, double epsilon, bool frame_mode, bool singular) {
  NoxVswpSedeJets<S> e;
  e.surface = VswpSurfaceAt(motion, motion.inverse * (X - motion.origin), function, epsilon);
  const NoxVswpSurfaceJets<S>& s = e.surface;
  e.Rk = motion.rotation * s.k;
  e.Rm = motion.rotation * s.m;
  e.alpha_k = s.n.Dot(motion.rotation_rate * s.k) + s.V.Dot(motion.rotation * s.nu_k);
  e.alpha_m = s.n.Dot(motion.rotation_rate * s.m) + s.V.Dot(motion.rotation * s.nu_m);
  e.G = frame_mode ? e.alpha_k * e.Rk + e.alpha_m * e.Rm : s.dn;
  e.delta = s.dn.Dot(e.G);
  e.rho = s.n.Dot(s.A_f);
  const double delta = std::abs(ValueOf(e.delta));
  e.undefined = singular || !(delta > epsilon * epsilon) || !(delta > epsilon * std::abs(ValueOf(e.rho)));
  e.lambda = e.undefined ? S(0.0) : e.rho / e.delta;
  e.w = e.lambda * e.G;
  e.X_t = s.V + e.w;
  return e;
}

}  // namespace korvex::sweptvolume
