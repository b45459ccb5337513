#include <cmath>
#include <string>
#include <vector>

#include "charcurve_sede_fixture.h"
#include "sweptvolume/charcurve/sede/envelope_formulas.h"
#include "sweptvolume/charcurve/sede/ode_on_surface.h"
#include "sweptvolume/charcurve/sede/sede_systems.h"

namespace charcurve_sede_test {
namespace {

using korvex::sweptvolume::NoxVswpJetMatrix;
using korvex::sweptvolume::NoxVswpJetVector;
using korvex::sweptvolume::NoxVswpOdeOnSurface;
using korvex::sweptvolume::NoxVswpPointJet;
using korvex::sweptvolume::NoxVswpSecondVariationSedeSystem;
using korvex::sweptvolume::NoxVswpSedeJets;
using korvex::sweptvolume::NoxVswpSedeSystem;
using korvex::sweptvolume::NoxVswpSeedUnits;
using korvex::sweptvolume::NoxVswpTaylor;
using korvex::sweptvolume::NoxVswpVariationSedeSystem;
using korvex::sweptvolume::VswpSedeAt;
using korvex::sweptvolume::VswpSeedMotion;
using korvex::sweptvolume::VswpSeedPoint;
using Part = NoxVswpTaylor::Part;

TEST(SedeTaylorNumber, CarriesTheDerivativesOfProductsQuotientsAndRoots) {
  // x(s, t) = 2 + s + 3 t seeded (s, s, t): f = sqrt(x) / (1 + x^2) against its derivatives in closed form.
  NoxVswpTaylor x(2.0);
  x[Part::kS] = x[Part::kS2] = 1;
  x[Part::kT] = 3;
  const NoxVswpTaylor f = korvex::sweptvolume::Sqrt(x) / (NoxVswpTaylor(1.0) + x * x);
  const auto F = [](double v) { return std::sqrt(v) / (1 + v * v); };
  const double h = 1e-3;
  const double d1 = (F(2 + h) - F(2 - h)) / (2 * h);
  const double d2 = (F(2 + h) - 2 * F(2) + F(2 - h)) / (h * h);
  const double d3 = (F(2 + 2 * h) - 2 * F(2 + h) + 2 * F(2 - h) - F(2 - 2 * h)) / (2 * h * h * h);
  EXPECT_DOUBLE_EQ(f[Part::kValue], F(2));
  EXPECT_NEAR(f[Part::kS], d1, 1e-6);
  EXPECT_NEAR(f[Part::kT], 3 * d1, 3e-6);
  EXPECT_NEAR(f[Part::kSS], d2, 1e-5);
  EXPECT_NEAR(f[Part::kST], 3 * d2, 3e-5);
  EXPECT_NEAR(f[Part::kSST], 3 * d3, 1e-3);
}

TEST(SedeTaylorNumber, AMatrixTimesAVectorIsTheSumOfTheEntriesProducts) {
  // A Taylor vector with every part set, against a matrix of real numbers (a fixed frame) and one whose entry carries
  // a path derivative: each product equals the row's sum of full Taylor products, part for part.
  NoxVswpJetVector<NoxVswpTaylor> v;
  for (int i = 0; i < 3; ++i)
    for (int part = 0; part < NoxVswpTaylor::kPartCount; ++part) v[i][part] = 0.3 + (0.7 * i) - (0.11 * part * part);
  NoxVswpJetMatrix<NoxVswpTaylor> real(VekMath3x3Matrix::FromRows({0.8, -0.6, 0.1}, {0.6, 0.8, -2.5}, {0, 0.3, 1.7}));
  NoxVswpJetMatrix<NoxVswpTaylor> moving = real;
  moving.rows[1][2][Part::kT] = 0.25;
  for (const auto* m : {&real, &moving}) {
    const NoxVswpJetVector<NoxVswpTaylor> product = *m * v;
    for (int i = 0; i < 3; ++i) {
      NoxVswpTaylor sum;
      for (int j = 0; j < 3; ++j) sum += m->rows[i][j] * v[j];
      for (int part = 0; part < NoxVswpTaylor::kPartCount; ++part)
        EXPECT_EQ(product[i][part], sum[part]) << i << " " << part;
    }
  }
  EXPECT_TRUE(real.IsReal());
  EXPECT_FALSE(moving.IsReal());
}

class SedeFormulaTest : public SedeTest {
 protected:
  struct Tool {
    std::string name;
    VekSurface* surface;
    VekMathPoint x;                             ///< on the surface at t = 0.3, in space
    const VswpAxisOfRotation* about = nullptr;  ///< the tool axis when it is not X
  };

  void SetUp() override {
    motion = GeneralMotion();
    const NoxVswpMotionCvec state = StateAt(*motion, t0);
    const auto placed = [&](const VekMathPoint& q) { return state.ToSpace(q.AsVector()); };
    tools = {
        {"torus", factory.CreateTorus(FrameAt(9), 4, 1), placed({9.6, 4.3, 2.1})},
        {"sphere", factory.CreateSphere(FrameAt(2), 5), placed({2 + 3, 4 * 0.6, 4 * 0.8})},
        {"cylinder", factory.CreateCylinder(FrameAt(0), 5, {0, 10}), placed({3, 5 * 0.6, 5 * 0.8})},
        {"cone", factory.CreateCone(FrameAt(2), 5, -0.4, {0, 6}), VekMathPoint()},
    };
    // The cone's point: on the implicit cone at axial 4, where its radius is read from the implicit function.
    const auto cone = Implicit(*tools[3].surface);
    const double r = std::sqrt(cone->GetSin2() / cone->GetCos2()) * std::abs(4 - cone->GetReferenceAxial());
    tools[3].x = placed({4, r * 0.6, r * 0.8});
    // A torus about Z, whose implicit frame is turned against the tool's axes.
    const double theta = 0.7, phi = 0.9, ring = 4 + std::cos(phi);
    tools.push_back({"torus about Z", factory.CreateTorus(VekMathAxis({0, 0, 3}, VekMathI, VekMathJ, VekMathK), 4, 1),
                     placed({ring * std::cos(theta), ring * std::sin(theta), 3 + std::sin(phi)}), &axis_z});
  }

  std::unique_ptr<NoxVswpImplicitSurface> ImplicitOf(const Tool& tool) {
    if (tool.about != nullptr) return Implicit(*tool.surface, *tool.about);
    return Implicit(*tool.surface);
  }

  /// The right-hand side X_t at (t, X), in plain numbers.
  VekMathVector Rhs(const NoxVswpImplicitSurface& implicit, bool frame, double t, const VekMathVector& x) const {
    const NoxVswpMotionCvec state = StateAt(*motion, t);
    const NoxVswpSedeJets<double> e =
        VswpSedeAt(VswpSeedMotion<double>({}, state), NoxVswpJetVector<double>(x), implicit, 1e-6, frame, false);
    return e.X_t.Value();
  }
  /// The jets of the right-hand side at (t, X) seeded with `jet` on `units`.
  NoxVswpSedeJets<NoxVswpTaylor> Jets(const NoxVswpImplicitSurface& implicit, bool frame, double t,
                                      const NoxVswpSeedUnits& units, const NoxVswpPointJet& jet) const {
    const NoxVswpMotionCvec state = StateAt(*motion, t);
    return VswpSedeAt(VswpSeedMotion<NoxVswpTaylor>(units, state), VswpSeedPoint<NoxVswpTaylor>(units, jet), implicit,
                      1e-6, frame, false);
  }

  const double t0 = 0.3;
  const VswpAxisOfRotation axis_z{1e-6, {0, 0, 0}, VekMathK, VekMathI};
  VekRef<VekBodyMotionImpl> motion;
  std::vector<Tool> tools;
};

TEST_F(SedeFormulaTest, EveryDerivativeAgreesWithDifferencesOfThePlainEquation) {
  const NoxVswpSeedUnits s_only{NoxVswpTaylor::kS | NoxVswpTaylor::kS2, 0};
  for (const Tool& tool : tools) {
    for (const bool frame : {false, true}) {
      SCOPED_TRACE(tool.name + (frame ? " frame" : " normal"));
      const auto implicit = ImplicitOf(tool);
      const VekMathVector x = tool.x.AsVector();
      const VekMathVector x_s(0.3, -0.2, 0.7), x_ss(0.1, 0.4, -0.3);

      // Along the front: X(s) = X + s X_s + s^2 / 2 X_ss at fixed time.
      NoxVswpPointJet jet;
      jet(0, 0) = x;
      jet(1, 0) = x_s;
      jet(2, 0) = x_ss;
      const NoxVswpSedeJets<NoxVswpTaylor> e = Jets(*implicit, frame, t0, s_only, jet);
      ASSERT_FALSE(e.undefined);
      const auto along = [&](double s) { return Rhs(*implicit, frame, t0, x + s * x_s + (s * s / 2) * x_ss); };
      const double h = 1e-3;
      EXPECT_LT(RelativeGap(e.X_t.Value(), along(0)), 1e-12);
      EXPECT_LT(RelativeGap(e.X_t.Part(Part::kS), (along(h) - along(-h)) / (2 * h)), 1e-5);
      EXPECT_LT(RelativeGap(e.X_t.Part(Part::kSS), (along(h) - 2 * along(0) + along(-h)) / (h * h)), 1e-4);

      // Along the path: the point moves with X_t, its variations with X_st and X_sst.
      const VekMathVector x_t = e.X_t.Value(), x_st = e.X_t.Part(Part::kS), x_sst = e.X_t.Part(Part::kSS);
      jet(0, 1) = x_t;
      jet(1, 1) = x_st;
      jet(2, 1) = x_sst;
      const NoxVswpSedeJets<NoxVswpTaylor> p = Jets(*implicit, frame, t0, korvex::sweptvolume::kVswpSeedFront, jet);
      const auto moved = [&](double dt) {
        NoxVswpPointJet at;
        at(0, 0) = x + dt * x_t;
        at(1, 0) = x_s + dt * x_st;
        at(2, 0) = x_ss + dt * x_sst;
        return Jets(*implicit, frame, t0 + dt, s_only, at);
      };
      const double k = 1e-4;
      const NoxVswpSedeJets<NoxVswpTaylor> ahead = moved(k), behind = moved(-k);
      for (const auto& [part, path_part] :
           {std::pair{Part::kValue, Part::kT}, std::pair{Part::kS, Part::kST}, std::pair{Part::kSS, Part::kSST}}) {
        const VekMathVector difference = (ahead.X_t.Part(part) - behind.X_t.Part(part)) / (2 * k);
        EXPECT_LT(RelativeGap(p.X_t.Part(path_part), difference), 1e-5) << "part " << path_part;
      }
    }
  }
}

TEST_F(SedeFormulaTest, TheSurfaceQuantitiesAreConsistent) {
  const NoxVswpMotionCvec state = StateAt(*motion, t0);
  for (const Tool& tool : tools) {
    SCOPED_TRACE(tool.name);
    const auto implicit = ImplicitOf(tool);
    NoxVswpOdeOnSurface ode(*implicit, state, factory.GetTolerance());
    const VekMathVector q = state.ToTool(tool.x);
    ode.SetLocalPoint(q);
    ode.SetFirstVariation({0.3, -0.2, 0.7});
    ode.SetSecondVariation({0.1, 0.4, -0.3});
    ode.SetPathVelocity({0.5, 1.5, -1});
    const VekMathVector n = ode.GetUnitNormal();
    EXPECT_NEAR(n.Norm(), 1, 1e-14);
    for (const Part part : {Part::kS, Part::kT}) EXPECT_NEAR(ode.GetUnitNormal(part).Dot(n), 0, 1e-12);
    // |n| = 1 to second order: n . n_ss = -|n_s|^2.
    EXPECT_NEAR(ode.GetUnitNormal(Part::kSS).Dot(n), -ode.GetUnitNormal(Part::kS).SquareNorm(), 1e-12);
    EXPECT_NEAR(ode.GetNormalRate().Dot(n), 0, 1e-12);
    const VekMathVector nu = state.GetInverseRotation() * n;
    EXPECT_NEAR(ode.GetNormalAlongK().Dot(nu), 0, 1e-12);
    EXPECT_NEAR(ode.GetNormalAlongM().Dot(nu), 0, 1e-12);

    // The first variation of n against the normal at displaced points, time fixed.
    const double h = 1e-4;
    const auto normal_at = [&](double s) {
      NoxVswpOdeOnSurface at(*implicit, state, factory.GetTolerance());
      at.SetLocalPoint(q + s * (state.GetInverseRotation() * VekMathVector(0.3, -0.2, 0.7)));
      return at.GetUnitNormal();
    };
    EXPECT_LT(RelativeGap(ode.GetUnitNormal(Part::kS), (normal_at(h) - normal_at(-h)) / (2 * h)), 1e-6);

    // The second path derivative of n against differences of the path derivative along the point's path, the point
    // moving with X_t = V + w and X_tt = A_p + w_p.
    const VekMathVector w(0.5, 1.5, -1), w_p(0.2, -0.1, 0.3);
    const VekMathVector x_t = state.GetOriginDerivative(1) + state.GetRotationDerivative(1) * q + w;
    const VekMathVector x_tt = state.GetOriginDerivative(2) + state.GetRotationDerivative(2) * q +
                               state.GetRotationDerivative(1) * (state.GetInverseRotation() * w) + w_p;
    const auto path_rate_at = [&](double dt) {
      const NoxVswpMotionCvec later = StateAt(*motion, t0 + dt);
      NoxVswpOdeOnSurface at(*implicit, later, factory.GetTolerance());
      at.SetLocalPoint(later.ToTool(tool.x + dt * x_t + (dt * dt / 2) * x_tt));
      at.SetPathVelocity(w + dt * w_p);
      return at.GetUnitNormal(Part::kT);
    };
    EXPECT_LT(RelativeGap(ode.GetNormalPathSecondRate(w_p), (path_rate_at(h) - path_rate_at(-h)) / (2 * h)), 1e-6);
  }
}

TEST_F(SedeFormulaTest, APointOnTheToolAxisTakesAPerpendicularOfTheAxis) {
  const NoxVswpMotionCvec state = StateAt(*motion, t0);
  const auto implicit = Implicit(*tools[1].surface);  // the sphere, whose pole lies on the axis
  NoxVswpOdeOnSurface ode(*implicit, state, factory.GetTolerance());
  ode.SetLocalPoint({7, 0, 0});
  ASSERT_TRUE(ode.IsFrameOnAxis());
  const VekMathVector k = ode.GetFrameK();
  EXPECT_NEAR(k.Dot(VekMathVector(1, 0, 0)), 0, 1e-15);
  EXPECT_GT(k.Norm(), 0.5);
}

class SedeBallTest : public SedeTest {
 protected:
  void SetUp() override {
    motion = CurveTranslation();
    sphere = factory.CreateSphere(FrameAt(0), radius);
    implicit = Implicit(*sphere);
  }
  template <class System>
  std::unique_ptr<System> Make(bool frame = true) {
    auto system = std::make_unique<System>(*motion, &factory, nullptr, frame);
    system->SetSurfaces(sphere, implicit.get(), VekMathTransformation());
    return system;
  }
  /// A point of the great circle across the velocity at t, at angle a.
  VekMathPoint CharPoint(double t, double a) const {
    const VekBodyMotionState m = motion->Evaluate(t, 1);
    const VekMathDirection v(m.linear_velocity);
    const VekMathDirection e1 = v.Orthogonal();
    const VekMathVector e2 = v.Cross(e1);
    return VekMathPoint(m.placement.GetVector()) + radius * (std::cos(a) * e1 + std::sin(a) * e2);
  }

  const double radius = 5;
  VekRef<VekBodyMotionImpl> motion;
  VekSphere* sphere = nullptr;
  std::unique_ptr<NoxVswpImplicitSurface> implicit;
};

TEST_F(SedeBallTest, TheCharacteristicPointOfABallSlidesAcrossTheVelocityAsTheClosedFormSays) {
  // X = C + r n with n . v = 0 stays on the great circle across v: r n' = -r (n . a) v / |v|^2.
  auto system = Make<NoxVswpSedeSystem>();
  for (const double t : {0.1, 0.45, 0.8}) {
    for (const double a : {0.3, 2.0, 4.1}) {
      const NoxVswpMotionCvec state = StateAt(*motion, t);
      const VekMathPoint x = CharPoint(t, a);
      const VekMathVector v = state.GetOriginDerivative(1), acc = state.GetOriginDerivative(2);
      const VekMathVector n = (x - state.GetOrigin()) / radius;
      VekMathVector x_t, normal, x_tt;
      system->EvaluateSede(x, false, state, x_t, &normal, &x_tt);
      EXPECT_LT(RelativeGap(x_t, v - (radius * n.Dot(acc) / v.SquareNorm()) * v), 1e-12);
      EXPECT_LT(RelativeGap(normal, n), 1e-14);
      EXPECT_NEAR(normal.Dot(x_t), 0, 1e-12 * x_t.Norm());
      // The point stays on the characteristic set: d/dt (n . V) = 0 along the solution, and X_tt keeps it there.
      const double h = 1e-4;
      const auto grazing = [&](double dt) {
        const NoxVswpMotionCvec at = StateAt(*motion, t + dt);
        const VekMathPoint moved = x + dt * x_t + (dt * dt / 2) * x_tt;
        return (moved - at.GetOrigin()).Dot(at.GetOriginDerivative(1)) / radius;
      };
      EXPECT_NEAR(grazing(h), 0, 1e-9 * v.Norm());
      EXPECT_NEAR(grazing(-h), 0, 1e-9 * v.Norm());
    }
  }
  EXPECT_FALSE(system->IsUndefined());
}

TEST_F(SedeBallTest, TheVariationOfALeafStaysTangentToTheCharacteristicCircle) {
  auto base = Make<NoxVswpSedeSystem>();
  auto variation = Make<NoxVswpVariationSedeSystem>();
  auto second = Make<NoxVswpSecondVariationSedeSystem>();
  const double t = 0.4, a = 1.1;
  const NoxVswpMotionCvec state = StateAt(*motion, t);
  const VekMathPoint x = CharPoint(t, a);
  // X_s and X_ss of the circle parametrised by its angle: tangent and towards the centre.
  const double h = 1e-4;
  VekMathVector x_s = (CharPoint(t, a + h) - CharPoint(t, a - h)) / (2 * h);
  const VekMathVector x_ss =
      (CharPoint(t, a + h).AsVector() - 2 * x.AsVector() + CharPoint(t, a - h).AsVector()) / (h * h);
  VekMathVector x_st, x_sst;
  variation->EvaluateVariationSede(x, false, x_s, false, state, x_st);
  second->EvaluateSecondVariationSede(x, x_s, false, x_ss, false, state, x_sst);
  // X_s stays across the velocity and on the sphere: d/dt (X_s . v) = X_st . v + X_s . a = 0 and
  // d/dt (X_s . (X - C)) = X_st . (X - C) + X_s . (X_t - v) = 0.
  VekMathVector x_t0;
  base->EvaluateSede(x, false, state, x_t0);
  const VekMathVector v = state.GetOriginDerivative(1), acc = state.GetOriginDerivative(2);
  EXPECT_NEAR(x_s.Dot(v), 0, 1e-9 * v.Norm());
  EXPECT_NEAR(x_st.Dot(v) + x_s.Dot(acc), 0, 1e-9 * acc.Norm() * radius);
  EXPECT_NEAR(x_st.Dot(x - state.GetOrigin()) + x_s.Dot(x_t0 - v), 0, 1e-9 * v.Norm() * radius);
  // The leaf stays on the sphere to second order in s: |X_s|^2 + (X - C) . X_ss = 0 holds, and so its rate
  // 2 X_s . X_st + (X_t - v) . X_ss + (X - C) . X_sst vanishes.
  const VekMathVector r = x - state.GetOrigin();
  EXPECT_NEAR(x_s.SquareNorm() + r.Dot(x_ss), 0, 1e-6 * x_s.SquareNorm());
  EXPECT_NEAR(2 * x_s.Dot(x_st) + (x_t0 - v).Dot(x_ss) + r.Dot(x_sst), 0, 1e-9 * x_ss.Norm() * v.Norm() * radius);
}

TEST_F(SedeBallTest, TheCorrectionPutsTheVariationAlongTheCharacteristicCurve) {
  auto variation = Make<NoxVswpVariationSedeSystem>();
  const double t = 0.4;
  const NoxVswpMotionCvec state = StateAt(*motion, t);
  const VekMathPoint x = CharPoint(t, 0.7);
  const double h = 1e-5;
  const VekMathVector along = (CharPoint(t, 0.7 + h) - CharPoint(t, 0.7 - h)) / (2 * h);
  const VekMathVector across = state.GetOriginDerivative(1).Normalized();
  const VekMathVector old = along + 0.3 * across;
  VekMathVector x_s = old, x_st;
  variation->EvaluateVariationSede(x, false, x_s, true, state, x_st);
  EXPECT_LT(x_s.Normalized().Cross(along.Normalized()).Norm(), 1e-9);
  EXPECT_NEAR(x_s.Dot(old), old.SquareNorm(), 1e-9);
  // Already along the curve: unchanged.
  VekMathVector kept = along;
  variation->EvaluateVariationSede(x, false, kept, true, state, x_st);
  EXPECT_LT(RelativeGap(kept, along), 1e-9);
}

TEST_F(SedeTest, UndefinedAndRigidCasesFallBackToTheTransportVelocity) {
  // A plane across the axis under a translation: its normal never turns, the equation is undefined.
  VekPlane* plane = factory.CreatePlane(VekMathPlane({3, 0, 0}, VekMathDirection(0, 1, 0), VekMathDirection(0, 0, 1)));
  const auto plane_implicit = Implicit(*plane);
  const auto motion = CurveTranslation();
  NoxVswpSedeSystem planar(*motion, &factory, nullptr, true);
  planar.SetSurfaces(plane, plane_implicit.get(), VekMathTransformation());
  const NoxVswpMotionCvec state = StateAt(*motion, 0.5);
  VekMathVector x_t, x_tt;
  planar.EvaluateSede({3, 1, 2}, false, state, x_t, nullptr, &x_tt);
  EXPECT_TRUE(planar.IsUndefined());
  EXPECT_LT(RelativeGap(x_t, state.GetOriginDerivative(1)), 1e-14);
  EXPECT_LT(RelativeGap(x_tt, state.GetOriginDerivative(2)), 1e-12);

  // A uniform translation: the characteristic point moves with the tool.
  VekSphere* sphere = factory.CreateSphere(FrameAt(0), 5);
  const auto sphere_implicit = Implicit(*sphere);
  auto uniform = VekMakeRef<VekBodyMotionImpl>();
  uniform->AddTranslation({0, 40, 0});
  NoxVswpSedeSystem rigid(*uniform, &factory, nullptr, false);
  rigid.SetSurfaces(sphere, sphere_implicit.get(), VekMathTransformation());
  rigid.EvaluateSede({3, 0, 4}, false, StateAt(*uniform, 0.5), x_t);
  EXPECT_LT(RelativeGap(x_t, {0, 40, 0}), 1e-14);
  EXPECT_FALSE(rigid.IsUndefined());

  // A singular point: X_t = V and X_st = R' R^T X_s, and the system says it was undefined.
  const auto turning = GeneralMotion();
  NoxVswpVariationSedeSystem variation(*turning, &factory, nullptr, true);
  variation.SetSurfaces(sphere, sphere_implicit.get(), VekMathTransformation());
  const NoxVswpMotionCvec moving = StateAt(*turning, 0.5);
  VekMathVector x_s(0.2, 0.3, 0.1), x_st;
  variation.EvaluateVariationSede(moving.ToSpace({3, 0, 4}), true, x_s, true, moving, x_st);
  EXPECT_LT(RelativeGap(x_st, moving.GetRotationDerivative(1) * (moving.GetInverseRotation() * x_s)), 1e-14);
  EXPECT_EQ(x_s, VekMathVector(0.2, 0.3, 0.1));  // no correction at a singular point
  EXPECT_TRUE(variation.IsUndefined());
}

}  // namespace
}  // namespace charcurve_sede_test
