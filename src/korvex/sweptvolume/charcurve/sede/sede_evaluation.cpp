// The envelope equation of a characteristic point and its two variations, from the one formula of
// envelope_formulas.h: a pass over plain numbers for the right-hand side, passes over Taylor numbers for its
// derivatives along the front and the path, and the consistency tests that report evaluation errors.

#include "sweptvolume/charcurve/sede/envelope_formulas.h"
#include "sweptvolume/charcurve/sede/sede_systems.h"
#include "sweptvolume/charcurve/sede/tolerance_roles.h"
#include "sweptvolume/charcurve/sede/traces.h"

#include <vek/base/error.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <vector>

namespace korvex::sweptvolume {

namespace {

using Taylor = NoxVswpTaylor;
using Part = NoxVswpTaylor::Part;

/// One residual of a consistency test: it fails when |r| > tau and |r| > tau sigma.
struct Residual {
  // Signed as computed; TestGroup takes the absolute value both for the test and for the printed
  // message.
  double r;
  double tau;
  // Size of the largest term that makes up r. Both bounds must be exceeded, so the effective limit
  // is tau * max(1, sigma): with tau 1e-6 and sigma 50 a residual of 2e-5 passes, because it stays
  // below 5e-5.
  double sigma;
  // False leaves the residual out of the test, but its value is still printed when another member
  // of the group fails.
  bool tested;
};

/// Runs a group in order up to its first failure and prints the group's message with all residuals.
void TestGroup(std::initializer_list<Residual> residuals, const char* heading, double time, const VekMathPoint& x,
               const char* first_format, const char* second_format) {
  bool failed = false;
  for (const Residual& residual : residuals) {
    if (!residual.tested) continue;
    const double r = std::abs(residual.r);
    if (r > residual.tau && r > residual.tau * residual.sigma) {
      failed = true;
      break;
    }
  }
  if (!failed) return;
  // Untested residuals are collected too, so that the positions match the placeholders of the two
  // formats.
  std::vector<double> values;
  for (const Residual& residual : residuals) values.push_back(std::abs(residual.r));
  std::printf("%s", heading);
  std::printf("evaluation error at time %lf ", time);
  std::printf("Position [%lf %lf %lf] ", x.x, x.y, x.z);
  std::printf(first_format, values[0], values[1]);
  // The first format takes two values and the second takes the rest, so a group must hold three or
  // four residuals and second_format must have one or two placeholders to match.
  if (values.size() == 3) {
    std::printf(second_format, values[2]);
  } else {
    std::printf(second_format, values[2], values[3]);
  }
}

// std::max needs a list that is not empty; it serves here to pick the dominant term of a product
// rule as the scale of a residual.
double Max(std::initializer_list<double> values) { return std::max(values); }

}  // namespace

// One formula serves every order. With S = double it gives plain values; with S = Taylor the units
// say which Taylor parts carry the front direction s and the path direction t. Entry (i, j) of the
// jet is the derivative of X taken i times along s and j times along t, and it must be filled up
// to the order that the caller reads from the result.
template <class S>
static NoxVswpSedeJets<S> RunFormula(const NoxVswpSedeSystemCommon& system, const NoxVswpMotionCvec& state,
                                     const NoxVswpSeedUnits& units, const NoxVswpPointJet& jet, bool singular) {
  const NoxVswpMotionJets<S> motion = VswpSeedMotion<S>(units, state);
  const NoxVswpJetVector<S> x = VswpSeedPoint<S>(units, jet);
  return VswpSedeAt(motion, x, *system.GetImplicitSurface(), VswpAbsoluteEpsilon(system.GetTolerance()),
                    system.UsesFrameMode(), singular);
}

/// The transport velocity of the tool-fixed point at x and its path derivatives, for an evaluation that has no tool
/// surface to slide on.
static VekMathVector TransportVelocity(const NoxVswpMotionCvec& state, const VekMathPoint& x) {
  // O' + R' q, where q is x in tool coordinates: the velocity x would have if it were fixed to the
  // tool.
  return state.GetOriginDerivative(1) + state.GetRotationDerivative(1) * state.ToTool(x);
}

// The rate X_t comes from a plain pass. X_tt is the derivative of that same right-hand side along
// the path, so it takes a second pass with X_t fed back in. The outputs normal and x_tt may be
// null; without x_tt the consistency tests are skipped as well. On the early return for a missing
// implicit surface, normal is left untouched.
void NoxVswpSedeSystem::EvaluateSede(const VekMathPoint& x, bool singular, const NoxVswpMotionCvec& state,
                                     VekMathVector& x_t, VekMathVector* normal, VekMathVector* x_tt) {
  // A missing progenitor is reported but does not end the evaluation: the formula works from the
  // implicit surface.
  if (GetProgenitorSurface() == nullptr) VekNoxnull();
  if (GetImplicitSurface() == nullptr) {
    VekNoxnull();
    ReportUndefined("\t\tSEDE undefined at time %lf ", state.GetTime(), x, singular);
    // With no surface to slide on, the point just rides with the tool and its second derivative is
    // set to zero.
    x_t = TransportVelocity(state, x);
    if (x_tt != nullptr) *x_tt = VekMathVector();
    return;
  }
  const double epsilon = VswpAbsoluteEpsilon(GetTolerance());
  NoxVswpPointJet jet;
  jet(0, 0) = x.AsVector();
  const NoxVswpSedeJets<double> e = RunFormula<double>(*this, state, {}, jet, singular);
  if (normal != nullptr) *normal = e.surface.n.Value();
  // An undefined result is reported and flagged, yet the formula's value is still handed on as the
  // rate.
  if (e.undefined) ReportUndefined("\t\tSEDE undefined at time %lf ", state.GetTime(), x, singular);
  x_t = e.X_t.Value();
  if (x_tt == nullptr) return;

  // The trace level decides whether the tests run, not what is computed: x_tt is the same at each
  // level.
  const int level = CurrVswpTraceLevel();
  if (!e.undefined && level >= 0) {
    const VekMathVector n = e.surface.n.Value();
    const VekMathVector v = e.surface.V.Value();
    const VekMathVector w = e.w.Value();
    // n . V = 0 is the envelope condition itself, and w and X_t must be tangent to the surface as
    // well. Each scale is the length of the vector tested against n, so the bound becomes relative
    // once that length exceeds 1.
    TestGroup({{n.Dot(v), epsilon, v.Norm(), true},
               {n.Dot(w), epsilon, w.Norm(), true},
               {n.Dot(x_t), epsilon, x_t.Norm(), true}},
              "\t\tSEDE first time derivative ", state.GetTime(), x, "Error NXSig %lf, NYSig %lf, ", "DNY %lf.\n");
  }
  if (level >= 0) VswpFlushTrace();

  // The Taylor pass differentiates along the path, so X_t has to be in the jet before the pass
  // runs.
  jet(0, 1) = x_t;
  const NoxVswpSeedUnits path{0, Taylor::kT};
  const NoxVswpSedeJets<Taylor> p = RunFormula<Taylor>(*this, state, path, jet, singular);
  *x_tt = p.X_t.Part(Part::kT);
  // The requested x_tt is already written here; what follows is checking alone.
  if (e.undefined || level < 0 || IsSphericalProgenitor()) return;

  // The tests along the path: n . V, n . w and n . X_t stay zero.
  const VekMathVector n_p = p.surface.n.Part(Part::kT);
  const VekMathVector v = p.surface.V.Value(), a_p = p.surface.V.Part(Part::kT);
  const VekMathVector w = p.w.Value(), w_p = p.w.Part(Part::kT);
  // Second path derivatives of n and V depend on X_tt, so the value just found goes into the jet
  // before the next pass.
  jet(0, 2) = *x_tt;
  const NoxVswpSedeJets<Taylor> pp = RunFormula<Taylor>(*this, state, kVswpSeedPath2, jet, singular);
  // In this pass both s units are seeded with the path, so kSS holds a second derivative in time,
  // not along the front.
  const VekMathVector n_pp = pp.surface.n.Part(Part::kSS);
  const VekMathVector jerk = pp.surface.V.Part(Part::kSS);
  // Each scale follows the product rule: (n . V)' = n' . V + n . V', so the residual is measured
  // against the larger of |V'| and |n'| |V|.
  TestGroup({{(p.surface.n.Dot(p.surface.V))[Part::kT], epsilon, Max({a_p.Norm(), n_p.Norm() * v.Norm()}), true},
             {(p.surface.n.Dot(p.w))[Part::kT], epsilon, Max({w_p.Norm(), w.Norm() * n_p.Norm()}), true},
             {(pp.surface.n.Dot(pp.surface.V))[Part::kSS], epsilon,
              Max({n_pp.Norm() * v.Norm(), n_p.Norm() * a_p.Norm(), jerk.Norm()}), true},
             {(p.surface.n.Dot(p.X_t))[Part::kT], epsilon, Max({x_tt->Norm(), x_t.Norm() * n_p.Norm()}), true}},
            "\t\tSEDE second time derivative ", state.GetTime(), x, "Error DNXSig %lf, DNYSig %lf, ",
            "DDNXSig %lf, DDNY %lf. \n");
  VswpFlushTrace();
}

// X_st is the derivative of the right-hand side X_t along the front, and X_stt is the derivative
// of that along the path. x_s is both input and output: with correct set and no singularity it may
// be turned onto the characteristic direction first, and the rates then belong to the turned
// vector.
void NoxVswpVariationSedeSystem::EvaluateVariationSede(const VekMathPoint& x, bool singular, VekMathVector& x_s,
                                                       bool correct, const NoxVswpMotionCvec& state,
                                                       VekMathVector& x_st, VekMathVector* x_stt) {
  if (GetImplicitSurface() == nullptr) {
    VekNoxnull();
    ReportUndefined("\t\tVariation SEDE undefined at %lf ", state.GetTime(), x, singular);
    // Derivative of the transport velocity O' + R' q in the direction X_s. O' is the same along
    // the front and drops out, which leaves R' applied to X_s in tool coordinates.
    x_st = state.GetRotationDerivative(1) * (state.GetInverseRotation() * x_s);
    if (x_stt != nullptr) *x_stt = VekMathVector();
    return;
  }
  const VekTolerance& tolerance = GetTolerance();
  const double epsilon = VswpAbsoluteEpsilon(tolerance);
  const double resolution = VswpResolution(tolerance);
  const int level = CurrVswpTraceLevel();
  NoxVswpPointJet jet;
  jet(0, 0) = x.AsVector();

  if (correct && !singular) {
    const NoxVswpSedeJets<double> e = RunFormula<double>(*this, state, {}, jet, singular);
    if (level >= 1) {
      // Measures how far the integrated X_s has left the tangent plane, so it has to be read
      // before the correction below replaces X_s.
      const double r = e.surface.n.Value().Dot(x_s);
      if (std::abs(r) > epsilon && std::abs(r) > 5 * resolution * x_s.Norm()) {
        std::printf("\t\tVariation SEDE integration error high ");
        std::printf("at time %lf, ", state.GetTime());
        // X_s cannot be zero here, since r would then be zero and fail the test above.
        std::printf("abs-error %lf rel-error %lf.\n", r, r / x_s.Norm());
      }
      VswpFlushTrace();
    }
    // Onto the characteristic direction T, keeping the projection on the old X_s. A T square to X_s gives no such
    // vector: X_s is then kept as it is.
    const VekMathVector t = e.CharDirection().Value();
    const double along = t.Dot(x_s);
    // The new vector c T satisfies (c T) . X_s = |X_s|^2. For X_s = (3, 4, 0) and T = (1, 0, 0),
    // along is 3 and the result is (25/3, 0, 0). Neither the length nor the sign of T matters:
    // with T = (-1, 0, 0) both factors change sign and the result is the same. A zero X_s fails
    // the strict comparison and is kept.
    if (std::abs(along) > epsilon * t.Norm() * x_s.Norm()) x_s = (x_s.SquareNorm() / along) * t;
  }

  // Filled after the correction, so that X_st is the rate of the vector the caller gets back.
  jet(1, 0) = x_s;
  const NoxVswpSeedUnits front{Taylor::kS, 0};
  const NoxVswpSedeJets<Taylor> e = RunFormula<Taylor>(*this, state, front, jet, singular);
  if (e.undefined) ReportUndefined("\t\tVariation SEDE undefined at %lf ", state.GetTime(), x, singular);
  x_st = e.X_t.Part(Part::kS);
  if (x_stt == nullptr) return;

  const VekMathVector x_t = e.X_t.Value();
  // The mixed derivative needs X_t and X_st in the jet; both come from the front pass just done.
  jet(0, 1) = x_t;
  jet(1, 1) = x_st;
  const NoxVswpSedeJets<Taylor> p = RunFormula<Taylor>(*this, state, {Taylor::kS, Taylor::kT}, jet, singular);
  *x_stt = p.X_t.Part(Part::kST);
  if (e.undefined || level < 0 || IsSphericalProgenitor()) return;

  const NoxVswpSurfaceJets<Taylor>& s = p.surface;
  const VekMathVector n = s.n.Value(), n_s = s.n.Part(Part::kS), n_p = s.n.Part(Part::kT);
  const VekMathVector n_sp = s.n.Part(Part::kST);
  const VekMathVector v = s.V.Value(), v_s = s.V.Part(Part::kS), a_p = s.V.Part(Part::kT);
  const VekMathVector v_sp = s.V.Part(Part::kST);
  const VekMathVector w = p.w.Value(), w_s = p.w.Part(Part::kS), w_p = p.w.Part(Part::kT);
  const VekMathVector w_sp = p.w.Part(Part::kST);
  // The residuals marked with correct hold for a variation along the characteristic curve, so they
  // are left out when the caller asked for no correction. The n . w test does not depend on that
  // and runs in both cases.
  TestGroup({{(s.n.Dot(s.V))[Part::kS], resolution, Max({v_s.Norm(), v.Norm() * n_s.Norm()}), correct},
             {(s.n.Dot(p.w))[Part::kS], epsilon, Max({w_s.Norm(), w.Norm() * n_s.Norm()}), true},
             {n.Dot(x_s), epsilon, x_s.Norm(), correct},
             {x_s.Dot(n_p) + n.Dot(x_st), epsilon, Max({x_st.Norm(), n_p.Norm() * x_s.Norm()}), correct}},
            "\t\tVariation SEDE first time derivative ", state.GetTime(), x, "Error cNXSig %lf, cNYSig %lf, ",
            "NYc %lf, DNYc %lf \n");
  VswpFlushTrace();

  // X_tt is the path part of X_t from the mixed pass, so no separate evaluation is needed.
  jet(0, 2) = p.X_t.Part(Part::kT);
  const NoxVswpSedeJets<Taylor> pp = RunFormula<Taylor>(*this, state, kVswpSeedPath2, jet, singular);
  const VekMathVector n_pp = pp.surface.n.Part(Part::kSS);
  // The third residual is n . X_s = 0 differentiated twice in time, which is where the factor 2 on
  // X_st . n_p comes from.
  TestGroup({{(s.n.Dot(s.V))[Part::kST], resolution,
              Max({a_p.Norm() * n_s.Norm(), v.Norm() * n_sp.Norm(), v_sp.Norm(), v_s.Norm() * n_p.Norm()}), correct},
             {(s.n.Dot(p.w))[Part::kST], epsilon,
              Max({w_p.Norm() * n_s.Norm(), w.Norm() * n_sp.Norm(), w_sp.Norm(), w_s.Norm() * n_p.Norm()}), true},
             {x_s.Dot(n_pp) + 2 * x_st.Dot(n_p) + n.Dot(*x_stt), resolution,
              Max({x_st.Norm() * n_p.Norm(), x_s.Norm() * n_pp.Norm(), x_stt->Norm()}), correct}},
            "\t\tVariation SEDE second time derivative ", state.GetTime(), x, "DcNXSig %lf, DcNYSig %lf, ",
            "DDNYc %lf.\n");
  VswpFlushTrace();
}

// Works like the first variation, one order higher along the front. Here x_ss is an input that is
// never corrected: the flag correct merely selects which residuals are tested.
void NoxVswpSecondVariationSedeSystem::EvaluateSecondVariationSede(const VekMathPoint& x, const VekMathVector& x_s,
                                                                   bool singular, const VekMathVector& x_ss,
                                                                   bool correct, const NoxVswpMotionCvec& state,
                                                                   VekMathVector& x_sst, VekMathVector* x_sstt) {
  if (GetImplicitSurface() == nullptr) {
    VekNoxnull();
    ReportUndefined("\t\tSecond variation SEDE undefined at %lf ", state.GetTime(), x, singular);
    // The transport velocity is affine in x, so its second derivative along the front contains
    // X_ss but no product of X_s with itself.
    x_sst = state.GetRotationDerivative(1) * (state.GetInverseRotation() * x_ss);
    if (x_sstt != nullptr) *x_sstt = VekMathVector();
    return;
  }
  const VekTolerance& tolerance = GetTolerance();
  const double resolution = VswpResolution(tolerance);
  const int level = CurrVswpTraceLevel();
  NoxVswpPointJet jet;
  jet(0, 0) = x.AsVector();
  jet(1, 0) = x_s;
  jet(2, 0) = x_ss;
  // The front direction is seeded into both s units at once, so that the kSS part becomes the full
  // second derivative along s, including the terms quadratic in X_s.
  const NoxVswpSedeJets<Taylor> e = RunFormula<Taylor>(*this, state, {Taylor::kS | Taylor::kS2, 0}, jet, singular);
  if (e.undefined) ReportUndefined("\t\tSecond variation SEDE undefined at %lf ", state.GetTime(), x, singular);
  x_sst = e.X_t.Part(Part::kSS);
  if (x_sstt == nullptr) return;

  const VekMathVector x_st = e.X_t.Part(Part::kS);
  // The first path derivatives of X, X_s and X_ss are the value, kS and kSS parts of X_t. All
  // three must be set before the pass that reads kSST.
  jet(0, 1) = e.X_t.Value();
  jet(1, 1) = x_st;
  jet(2, 1) = x_sst;
  const NoxVswpSedeJets<Taylor> p = RunFormula<Taylor>(*this, state, kVswpSeedFront, jet, singular);
  *x_sstt = p.X_t.Part(Part::kSST);
  if (e.undefined || level < 0 || IsSphericalProgenitor()) return;

  const NoxVswpSurfaceJets<Taylor>& s = p.surface;
  const VekMathVector n = s.n.Value(), n_s = s.n.Part(Part::kS), n_ss = s.n.Part(Part::kSS);
  const VekMathVector n_p = s.n.Part(Part::kT), n_sp = s.n.Part(Part::kST), n_ssp = s.n.Part(Part::kSST);
  const VekMathVector v = s.V.Value(), v_s = s.V.Part(Part::kS), v_ss = s.V.Part(Part::kSS);
  const VekMathVector a_p = s.V.Part(Part::kT), v_sp = s.V.Part(Part::kST), v_ssp = s.V.Part(Part::kSST);
  const VekMathVector w = p.w.Value(), w_s = p.w.Part(Part::kS), w_ss = p.w.Part(Part::kSS);
  const VekMathVector w_p = p.w.Part(Part::kT), w_sp = p.w.Part(Part::kST), w_ssp = p.w.Part(Part::kSST);
  TestGroup(
      {{(s.n.Dot(s.V))[Part::kSS], resolution, Max({v.Norm() * n_ss.Norm(), 2 * v_s.Norm() * n_s.Norm(), v_ss.Norm()}),
        correct},
       {(s.n.Dot(p.w))[Part::kSS], resolution, Max({w.Norm() * n_ss.Norm(), 2 * w_s.Norm() * n_s.Norm(), w_ss.Norm()}),
        true},
       {n_s.Dot(x_s) + n.Dot(x_ss), resolution, Max({x_ss.Norm(), x_s.Norm() * n_s.Norm()}), correct},
       {n_sp.Dot(x_s) + n_s.Dot(x_st) + n_p.Dot(x_ss) + n.Dot(x_sst), resolution,
        Max({x_st.Norm() * n_s.Norm(), x_s.Norm() * n_sp.Norm(), x_sst.Norm(), x_ss.Norm() * n_p.Norm()}), correct}},
      "\t\tSecond variation SEDE first time derivative ", state.GetTime(), x, "Error ccNXSig %lf, ccNYSig %lf, ",
      "cNYc %lf, DcNYc %lf \n");
  VswpFlushTrace();

  // The second path derivatives of n and n_s, from a pass seeded (s, t, t).
  NoxVswpPointJet twice;
  // A fresh jet, because this pass goes once along the front and twice along the path: it needs
  // X_tt and X_stt but no X_ss.
  twice(0, 0) = x.AsVector();
  twice(1, 0) = x_s;
  twice(0, 1) = e.X_t.Value();
  twice(1, 1) = x_st;
  twice(0, 2) = p.X_t.Part(Part::kT);
  twice(1, 2) = p.X_t.Part(Part::kST);
  const NoxVswpSedeJets<Taylor> q = RunFormula<Taylor>(*this, state, kVswpSeedVariationPath2, twice, singular);
  // The units change meaning in this pass: kS2T is the second time derivative, and kSST is (s, t,
  // t), whereas in p the same part is (s, s, t).
  const VekMathVector n_pp = q.surface.n.Part(Part::kS2T);
  const VekMathVector n_spp = q.surface.n.Part(Part::kSST);
  const VekMathVector x_stt = twice(1, 2);
  // The last residual is n . X_s = 0 differentiated once along the front and twice in time, which
  // gives the six terms below. The first two are n . V and n . w differentiated twice along the
  // front and once in time.
  TestGroup(
      {{(s.n.Dot(s.V))[Part::kSST], resolution,
        Max({v.Norm() * n_ssp.Norm(), a_p.Norm() * n_ss.Norm(), v_ssp.Norm(), 2 * v_s.Norm() * n_sp.Norm(),
             2 * v_sp.Norm() * n_s.Norm()}),
        correct},
       {(s.n.Dot(p.w))[Part::kSST], resolution,
        Max({w.Norm() * n_ssp.Norm(), w_p.Norm() * n_ss.Norm(), w_ssp.Norm(), 2 * w_sp.Norm() * n_s.Norm(),
             2 * w_s.Norm() * n_sp.Norm()}),
        true},
       {n_spp.Dot(x_s) + 2 * n_sp.Dot(x_st) + n_s.Dot(x_stt) + n_pp.Dot(x_ss) + 2 * n_p.Dot(x_sst) + n.Dot(*x_sstt),
        resolution,
        Max({x_st.Norm() * n_sp.Norm(), x_s.Norm() * n_spp.Norm(), x_stt.Norm() * n_s.Norm(), x_sst.Norm() * n_p.Norm(),
             x_ss.Norm() * n_pp.Norm(), x_sstt->Norm()}),
        correct}},
      "\t\tSecond variation SEDE second time derivative ", state.GetTime(), x, "Error DccNXSig %lf, DccNYSig %lf, ",
      "DDcNYc %lf \n");
  VswpFlushTrace();
}

}  // namespace korvex::sweptvolume
