/*
 * Builds one face body of a swept envelope from a point function whose X is time and whose Y is
 * either the profile parameter or an angle. ComputeSkin sets the domains, picks a solution branch
 * for a torus, decides the orientation and then takes the plain or the bounded route. The bounded
 * route ends in a full-turn surface, a face trimmed by four marched curves, or two faces pinched
 * at a fold. In these routes the surface is approximated first, because its deviation decides how
 * much tolerance is left for the boundary p-curves. The envelope and point functions are dropped
 * after a build, so whatever needs them has to run before that.
 */
#include "sweptvolume/envelope/cells/surface.h"

#include <vek/base/configuration.h>
#include <vek/base/error.h>
#include <vek/base/levels.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/constants.h>
#include <vek/math/solvers.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

#include "sweptvolume/envelope/functions/approximation_curves.h"
#include "sweptvolume/envelope/functions/envelope_function.h"
#include "sweptvolume/envelope/functions/point_function.h"
#include "sweptvolume/envelope/functions/scalar_adapters.h"
#include "sweptvolume/envelope/surfaces/generic_envelope.h"
#include "sweptvolume/envelope/surfaces/marching_surface_evaluator.h"
#include "sweptvolume/envelope/surfaces/utilities.h"

namespace korvex::sweptvolume {

namespace {

constexpr double kPi = VekPI;
const VekMathInterval kWholeTurn{-kPi, kPi};
const VekMathInterval kEverywhere{-VekMathInfinite, VekMathInfinite};

// Compares the run-time class name exactly. The static casts to VekVswpGenericEnvelopeXY in this
// class rest on this test, so a class under another name takes the other paths.
bool IsNamed(const VekVswpPointFunctionXY& function, const char* name) {
  return std::strcmp(function.IsA(), name) == 0;
}

/// The three coordinate adapters of a point function.
struct Components {
  // One reversed flag goes to the three adapters: x, y and z have to be read over the same
  // direction of X, or the approximated surface would mix two parametrisations.
  Components(const VekVswpPointFunctionXY& function, bool reversed)
      : x(function, 0, reversed), y(function, 1, reversed), z(function, 2, reversed) {}
  VekVswpComponentFunctionXY x;
  VekVswpComponentFunctionXY y;
  VekVswpComponentFunctionXY z;
};

/// The least and greatest angle along a marched curve.
VekMathInterval AngleImage(const VekVswpApproxCurve& curve) {
  const VekMathInterval range{0, curve.GetEndParameter()};
  // The image is taken over the whole curve, not from its two ends, since the angle may turn in
  // between: a curve going from 0.2 up to 0.9 and back to 0.5 gives [0.2, 0.9], where the ends
  // alone would give [0.2, 0.5].
  return VekComputeImage(VekFunctionXRef(curve.GetInterpolant(0)), range);
}

/// Owns a curve that a marching evaluator made from a start point.
using OwnedCurve = std::unique_ptr<VekVswpApproxCurve>;

/// The parameter of a marched curve where a measure along it is greatest: a scan and a golden-section refinement.
template <typename Measure>
double ExtremeParameter(const VekVswpApproxCurve& curve, const Measure& measure) {
  // The scan has to land within one step of the greatest value, so a peak narrower than length /
  // 128 can be missed. Of equal samples the first is kept, because the comparison is strict.
  constexpr int kSamples = 128;
  const double length = curve.GetEndParameter();
  int best = 0;
  for (int k = 1; k <= kSamples; ++k) {
    if (measure(length * k / kSamples) > measure(length * best / kSamples)) best = k;
  }
  const double step = length / kSamples;
  // The bracket is one step to either side of the best sample, cut to the curve. With length 2.56
  // the step is 0.02: best = 40 gives [0.78, 0.82], and best = 0 gives [0, 0.02].
  const VekMathInterval found =
      VekNarrowToMaximum([&](double s, int) -> std::optional<double> { return measure(s); },
                         {std::max(0.0, step * (best - 1)), std::min(length, step * (best + 1))}, {.steps = 60});
  return found.Middle();
}

/// The (theta, v, t) of the end of a marched curve farther from its start (theta, y) in the curve's free variables.
std::array<double, 3> FarEnd(const VekVswpApproxCurve& curve, double theta, double y, int component) {
  const std::array<double, 3> first = curve.GetParameters(0);
  const std::array<double, 3> last = curve.GetParameters(curve.GetEndParameter());
  const auto gap = [&](const std::array<double, 3>& p) { return std::hypot(p[0] - theta, p[component] - y); };
  return gap(first) > gap(last) ? first : last;
}

/// Whether the contact curve of a time, marched from the joined end at v_end, ends nearer the other end v_far.
bool RunsAcross(const VekVswpApproxCurve& contact, double theta, double v_end, double v_far) {
  const double v = FarEnd(contact, theta, v_end, 1)[1];
  // With v_end = 1 and v_far = 0, a curve ending at v = 0.02 runs across, while one that comes
  // back to v = 1 does not. An end exactly halfway counts as not across.
  return std::fabs(v - v_far) < std::fabs(v - v_end);
}

}  // namespace

// Makes the bounded variant. Here y_range is the range of the profile parameter v, and the point
// function's Y is an angle that ComputeSkin limits by angle_range_, one and a half turns from -pi
// to 2 pi. end_flag tells which end of v is the joined one: the low end when set, the high end
// otherwise.
VekVswpSurface::VekVswpSurface(VekGeoFactory* factory, VekVswpEnvelopeFunction* envelope_function,
                               VekVswpPointFunctionXY* point_function, const VekMathInterval& x_range,
                               const VekMathInterval& y_range, bool end_flag, double tolerance)
    : envelope_function_(envelope_function),
      point_function_(point_function),
      x_range_(x_range),
      angle_range_{-kPi, 2 * kPi},
      y_range_(y_range),
      tolerance_(tolerance),
      total_deviation_(-1),
      bounded_(true),
      end_flag_(end_flag),
      factory_(factory) {
  // A null point function is let through here and stops the work later, in ComputeSkin.
  if (!factory || !envelope_function) VekNoxnull();
}

// Makes the unbounded variant: y_range is directly the Y domain of the point function, and the
// skin covers the whole rectangle of the two ranges.
VekVswpSurface::VekVswpSurface(VekGeoFactory* factory, VekVswpEnvelopeFunction* envelope_function,
                               VekVswpPointFunctionXY* point_function, const VekMathInterval& x_range,
                               const VekMathInterval& y_range, double tolerance)
    : envelope_function_(envelope_function),
      point_function_(point_function),
      x_range_(x_range),
      angle_range_{0, 0},
      y_range_(y_range),
      tolerance_(tolerance),
      bounded_(false),
      end_flag_(false),
      factory_(factory) {
  if (!factory || !envelope_function) VekNoxnull();
  // Kept as a flag so that ComputeSkin can cast the point function and read its branch without
  // asking for the class name again.
  generic_ = point_function && IsNamed(*point_function, "VekVswpGenericEnvelopeXY");
}

VekVswpSurface::~VekVswpSurface() {
  // The face is removed from the factory just when a connection element other than the face itself
  // was set. Without one, or when both are the same body, the face stays in the factory. This has
  // to come before the pointers are cleared.
  if (connection_element_ && connection_element_ != face_ && face_ && factory_) {
    VekVswpUtilities::RemoveBody(face_, factory_);
  }
  envelope_function_ = nullptr;
  point_function_ = nullptr;
  face_ = nullptr;
  surface_ = nullptr;
  connection_element_ = nullptr;
}

// The orientation is an answer only once a face exists. Before that, or after a failed build, the
// call reports through VekNoxnull and gives false, even if Orient has already set the flag.
bool VekVswpSurface::IsReversed() const {
  if (!face_) {
    VekNoxnull();
    return false;
  }
  return reversed_;
}

// Setting an element that differs from the computed face has a late effect: the destructor then
// removes that face from the factory.
void VekVswpSurface::SetConnection(VekBody* element, const VekMathInterval& interval) {
  connection_element_ = element;
  connection_interval_ = interval;
  has_connection_ = true;
}

// The surface gets a part of the whole tolerance, so that something is left for the boundary
// curves. It reads the surface kind from the envelope function and therefore has to be called
// before Release.
double VekVswpSurface::GetSurfaceTolerance() const {
  if (!envelope_function_) {
    VekNoxnull();
    return 0;
  }
  if (bounded_) return 0.5 * tolerance_;
  const VekVswpSurfaceKind kind = envelope_function_->GetSurfaceKind();
  // With a tolerance of 0.01, an unbounded torus or plane is approximated to 0.002, and the other
  // kinds to 0.005.
  return kind == VekVswpSurfaceKind::kTorus || kind == VekVswpSurfaceKind::kPlane ? 0.2 * tolerance_ : 0.5 * tolerance_;
}

// What the surface has not used up goes to the p-curves, so this is to be called after
// CreateSurface has filled surface_deviation_. With tolerance 0.01 and deviation 0.004 the curves
// get 0.006. When nothing is left, half the tolerance is used, which keeps the value above zero.
double VekVswpSurface::GetCurveTolerance() const {
  const double left = tolerance_ - surface_deviation_;
  return left > 0 ? left : 0.5 * tolerance_;
}

// After this the object can still hand out its face and orientation, but it cannot build again:
// ComputeSkin without a stored face then ends in VekNoxnull and null.
void VekVswpSurface::Release() {
  envelope_function_ = nullptr;
  point_function_ = nullptr;
}

// One sample decides for the whole surface: when the kept side of the profile does not agree with
// the normal there, the flag is set. It is never set back here. The flag then goes into the
// coordinate adapters and the p-curves, so it has to be settled before either is made.
void VekVswpSurface::Orient(double t, double y) {
  const VekMathVector normal = point_function_->GetNormal(t, y, reversed_);
  const VekMathPoint point = point_function_->GetPoint(t, y, reversed_);
  if (!envelope_function_->IsProfileSideKept(point, normal, t)) reversed_ = true;
}

VekBody* VekVswpSurface::ComputeSkin(const VekTopData& top_data) {
  // A second call returns the stored face, so the build is done once and the functions are not
  // needed any more.
  if (face_) return face_;
  if (!envelope_function_ || !factory_ || !point_function_) {
    VekNoxnull();
    return nullptr;
  }
  const LevelFlags levels{GetNoxLevel(top_data.GetSoftwareConfiguration(), "VekVswpSurface::ComputeSkin")};
  const VekVswpSurfaceKind kind = envelope_function_->GetSurfaceKind();
  double t_star = 0;
  double y_star = 0;
  if (!bounded_) {
    point_function_->SetDomainX(x_range_);
    point_function_->SetDomainY(y_range_);
    t_star = x_range_.Middle();
    y_star = y_range_.Middle();
    // The cast relies on generic_, set by class name in the constructor. The branch is read from
    // the point function here, while the bounded torus chooses one and writes it to the function.
    if (generic_) branch_index_ = static_cast<const VekVswpGenericEnvelopeXY*>(point_function_)->GetBranch();
  } else {
    point_function_->SetDomainX(x_range_);
    // In the bounded case the point function's Y is the angle, not the profile parameter, so
    // y_range_ must not be used as its domain.
    point_function_->SetDomainY(angle_range_);
    if (kind == VekVswpSurfaceKind::kTorus && IsNamed(*point_function_, "VekVswpGenericEnvelopeXY")) {
      // The branch has to be chosen before Orient evaluates the point function below. A failure
      // leaves here without Release, so both functions stay set.
      if (!ChooseTorusSolution(levels)) return nullptr;
      t_star = x_range_.Middle();
      y_star = torus_start_angle_;
    }
  }
  // A plane, and a bounded face that is not a torus, keep the reversed flag as it stands.
  if (kind != VekVswpSurfaceKind::kPlane && (!bounded_ || kind == VekVswpSurfaceKind::kTorus)) Orient(t_star, y_star);

  VekBody* face = bounded_ ? ComputeBounded(top_data, levels) : ComputePlain(top_data);
  face_ = face;
  // The builders read the envelope function up to their last step, so the release has to follow
  // them. It also happens when they gave null.
  Release();
  return face_;
}

VekBody* VekVswpSurface::ComputePlain(const VekTopData& top_data) {
  const Components components(*point_function_, reversed_);
  surface_ = VekVswpUtilities::CreateSurface(*factory_, components.x, components.y, components.z, x_range_, y_range_,
                                             GetSurfaceTolerance(), &surface_deviation_);
  if (!surface_) return nullptr;
  total_deviation_ = surface_deviation_;
  // No boundary curves are passed, because the surface was made over exactly the rectangle that
  // the skin is to cover.
  return VekVswpUtilities::CreateSkin(*factory_, top_data, *surface_, {}, {}, {});
}

// Sets torus_start_angle_ and branch_index_ together. It first tries the middles of the two arcs
// between the characteristic angles at the joined end, then falls back to a root at the middle of
// the profile. False means that neither gave a branch.
bool VekVswpSurface::ChooseTorusSolution(const LevelFlags& levels) {
  auto& generic = *static_cast<VekVswpGenericEnvelopeXY*>(point_function_);
  const double tm = x_range_.Middle();
  const double v_end = end_flag_ ? y_range_.low : y_range_.high;
  bool chosen = false;
  if (levels.fixes_solution_choice) {
    const VekVswpPQR pqr = envelope_function_->GetPQR(v_end, tm);
    // The two angles are asked for just when p² + q² exceeds r². Values 3, 4 and 4.9 pass, as 25 -
    // 24.01 is above zero; with r = 5 the difference is zero and the fallback below is used.
    if (pqr.p * pqr.p + pqr.q * pqr.q - pqr.r * pqr.r > 0) {
      double theta0 = envelope_function_->SolveCharacteristicAngle(0, pqr).Radians();
      double theta1 = envelope_function_->SolveCharacteristicAngle(1, pqr).Radians();
      if (theta0 > theta1) std::swap(theta0, theta1);
      branch_index_ = -1;
      // The two roots cut the circle into two arcs, and these are the arcs' middles, half a turn
      // apart. Roots 0.5 and 2.5 give 1.5 and about 4.64. For roots between -pi and pi both
      // middles lie within angle_range_, which is why that range goes on to 2 pi.
      for (const double m : {(theta0 + theta1) / 2, (theta0 + 2 * kPi + theta1) / 2}) {
        const VekVswpGrazingPair pair = envelope_function_->GetTorusGrazingPair(m, tm);
        // A pair of two zeros offers nothing for this arc, so the other middle is tried.
        if (pair.a == 0 && pair.b == 0) continue;
        const int choice = generic.ComputeChoiceOfSolution(tm, m, y_range_.low, y_range_.high);
        if (choice >= 0) {
          torus_start_angle_ = m;
          branch_index_ = choice;
          chosen = true;
          break;
        }
      }
    }
  }
  if (!chosen) {
    const VekVswpImplicitFunction implicit(*envelope_function_, factory_->GetTolerance(), tm, y_range_.Middle(), 0);
    double root = 0;
    // When no root is found, angle 0 is the start. The choice of solution below still has to
    // accept it.
    if (VekFailed(implicit.ComputeRoot(kWholeTurn, 0, root))) root = 0;
    torus_start_angle_ = root;
    branch_index_ = generic.ComputeChoiceOfSolution(tm, root, y_range_.low, y_range_.high);
  }
  if (branch_index_ < 0) return false;
  // The point function has to follow the chosen branch before the orientation test and the
  // approximation evaluate it.
  generic.SetBranch(branch_index_);
  return true;
}

// Looks for two angular roots at both ends of the time range, first at the joined end of the
// profile. If all four exist, the face is bounded by curves that start from them; otherwise the
// face is taken as closed around the angle, or handed to ComputeMarched.
VekBody* VekVswpSurface::ComputeBounded(const VekTopData& top_data, const LevelFlags& levels) {
  const double v_end = end_flag_ ? y_range_.low : y_range_.high;
  const auto roots_at = [&](double v, std::array<std::optional<double>, 4>& roots) {
    int index = 0;
    bool all = true;
    for (const double t : {x_range_.low, x_range_.high}) {
      const VekVswpImplicitFunction implicit(*envelope_function_, factory_->GetTolerance(), t, v, 0);
      for (int which = 0; which < 2; ++which) {
        double root = 0;
        if (VekSucceeded(implicit.ComputeRoot(kWholeTurn, which, root))) {
          roots[index] = root;
        } else {
          all = false;
        }
        // The index moves on after a failed root too, so positions keep their meaning: 0 and 1
        // belong to the low time, 2 and 3 to the high time.
        ++index;
      }
    }
    return all;
  };
  std::array<std::optional<double>, 4> roots;
  bool all = roots_at(v_end, roots);
  if (!all && levels.v_param_delta_neg) {
    const double other = end_flag_ ? y_range_.high : y_range_.low;
    std::array<std::optional<double>, 4> other_roots;
    if (roots_at(other, other_roots)) {
      // The switch of the joined end is lasting. ComputeRootBounded, OtherEnd and
      // TouchingMarchRange read end_flag_ afresh, so it has to be changed before they are called,
      // along with the roots.
      end_flag_ = !end_flag_;
      roots = other_roots;
      all = true;
    }
  }
  if (all) return ComputeRootBounded(top_data, roots);

  // No boundary roots at one end of the profile: the region between the grazing curves at both ends of the time range.
  double ends[2] = {0, 0};
  int index = 0;
  for (const double t : {x_range_.low, x_range_.high}) {
    const VekVswpImplicitFunction implicit(*envelope_function_, factory_->GetTolerance(), t, -kPi, 1);
    // Here the angle is held at -pi and the root is sought in v. Just the success at both times
    // counts: without a root at either one the face is given up.
    if (VekFailed(implicit.ComputeRoot({y_range_.low, y_range_.high}, 0, ends[index]))) return nullptr;
    ++index;
  }
  if (IsNamed(*point_function_, "VekVswpMarchingSurfaceEvaluator2D")) return ComputeMarched(top_data);
  const Components components(*point_function_, reversed_);
  surface_ = VekVswpUtilities::CreateSurface(*factory_, components.x, components.y, components.z, x_range_, kWholeTurn,
                                             GetSurfaceTolerance(), &surface_deviation_);
  if (!surface_) return nullptr;
  total_deviation_ = surface_deviation_;
  return VekVswpUtilities::CreateSkin(*factory_, top_data, *surface_, {}, {}, {});
}

VekBody* VekVswpSurface::ComputeRootBounded(const VekTopData& top_data,
                                            const std::array<std::optional<double>, 4>& roots) {
  // Derived again from end_flag_, which the caller may have switched. The four roots must be
  // present, as they are read without a test.
  const double v_end = end_flag_ ? y_range_.low : y_range_.high;
  const auto start_of = [](double r0, double r1) {
    const double smaller = std::min(r0, r1);
    // Takes the smaller angle if it is not negative, otherwise the larger one: (0.4, 2.0) gives
    // 0.4, (-1.0, 2.0) gives 2.0 and (-2.0, -0.5) gives -0.5.
    return smaller >= 0 ? smaller : std::max(r0, r1);
  };
  const double theta_s = start_of(*roots[0], *roots[1]);
  const double theta_e = start_of(*roots[2], *roots[3]);
  const VekSoftwareConfiguration* configuration = envelope_function_->GetSoftwareConfiguration();
  const VekMathInterval profile_march = TouchingMarchRange();
  // The 2 selects t, the last of (theta, v, t), as the value held fixed, so GetCurve takes a time
  // and a start (theta, v). The evaluator m2 below holds v, index 1, and its starts are (theta,
  // t).
  VekVswpMarchingSurfaceEvaluator m1(configuration, *envelope_function_, *factory_, 2, angle_range_, profile_march,
                                     branch_index_, true);
  m1.SetDomain(0, kEverywhere);
  // Where the contact curve of an end of X runs across the face instead of back to the joined end, the region holds
  // the fold of the face's other end.
  OwnedCurve contacts[2];
  bool arcs[2] = {false, false};
  for (int i = 0; i < 2; ++i) {
    const double t = i == 0 ? x_range_.low : x_range_.high;
    const double theta = i == 0 ? theta_s : theta_e;
    contacts[i].reset(m1.GetCurve(t, VekMathPoint2D{theta, v_end}));
    arcs[i] = contacts[i] && RunsAcross(*contacts[i], theta, v_end, OtherEnd());
  }
  // A fold is handled with arcs at one end of the time range and a curve returning to the joined
  // end at the other. Arcs at both ends give no face.
  if (arcs[0] && arcs[1]) return nullptr;
  if (arcs[0] || arcs[1]) {
    const OwnedCurve& loop = contacts[arcs[0] ? 1 : 0];
    return loop ? ComputeFoldBounded(top_data, *loop, arcs[0]) : nullptr;
  }
  // X is read backwards on a reversed surface, so the start belonging to its low end is taken at
  // the real high time. With X = [0, 10], u = 0 then stands for t = 10.
  const VekMathPoint2D s1{reversed_ ? theta_e : theta_s, v_end};
  const double t1 = reversed_ ? x_range_.high : x_range_.low;
  const double margin = factory_->GetTolerance().AngularResolution();

  // The curve at t1 moves out of the array, which leaves that entry null; it is not to be used
  // again below.
  const OwnedCurve g = std::move(contacts[reversed_ ? 1 : 0]);
  if (!g) return nullptr;
  const VekMathPoint2D a{g->GetParameters(0)[0], t1};
  const VekMathPoint2D b{g->GetParameters(g->GetEndParameter())[0], t1};
  // The window of one turn starts a little below the smaller of the two start angles, so that
  // rounding cannot put that start outside it.
  const double theta_lo = std::min(a.x, b.x) - margin;

  VekVswpMarchingSurfaceEvaluator m2(configuration, *envelope_function_, *factory_, 1, {theta_lo, theta_lo + 2 * kPi},
                                     x_range_, 0, false);
  m2.SetDomain(0, kEverywhere);
  const OwnedCurve d1(m2.GetCurve(v_end, a));
  const OwnedCurve d2(m2.GetCurve(v_end, b));
  if (!d1 || !d2) return nullptr;
  // The second time curve starts where the march along the joined end arrived, so that the two
  // meet at a common corner.
  const VekMathPoint2D s2{d1->GetParameters(d1->GetEndParameter())[0], v_end};
  const VekMathInterval image1 = AngleImage(*d1);
  const VekMathInterval image2 = AngleImage(*d2);
  // The angles are widened by the margin so that the boundary curves do not lie right on the edge
  // of the surface.
  const VekMathInterval angles{std::min(image1.low, image2.low) - margin, std::max(image1.high, image2.high) + margin};

  const Components components(*point_function_, reversed_);
  surface_ = VekVswpUtilities::CreateSurface(*factory_, components.x, components.y, components.z, x_range_, angles,
                                             GetSurfaceTolerance(), &surface_deviation_);
  if (!surface_) return nullptr;
  const double tolerance = GetCurveTolerance();
  std::array<double, 4> deviations{};
  VekPCurve* k1 = VekVswpUtilities::CreateApproxPCurveOnMarchingCurve(
      *factory_, m1, x_range_.low, s1, reversed_, *surface_, tolerance, deviations[0], 0, x_range_.high);
  VekPCurve* k2 = VekVswpUtilities::CreateApproxPCurveOnMarchingCurve(
      *factory_, m1, x_range_.high, s2, reversed_, *surface_, tolerance, deviations[1], 0, x_range_.low);
  if (!k1 || !k2) return nullptr;
  const VekCrvLimits k1_limits = k1->GetLimits();
  const double v_low = k1->EvalUV(k1_limits.low).v;
  const double v_high = k1->EvalUV(k1_limits.high).v;
  // This curve and the next start at the angles read back from the finished p-curve k1, not from
  // the marched curve, so that the corners of the loop fit the approximated curve.
  VekPCurve* k3 = VekVswpUtilities::CreateApproxPCurveOnMarchingCurve(
      *factory_, m2, v_end, VekMathPoint2D{v_low, t1}, reversed_, *surface_, tolerance, deviations[2], 0);
  VekPCurve* k4 = VekVswpUtilities::CreateApproxPCurveOnMarchingCurve(
      *factory_, m2, v_end, VekMathPoint2D{v_high, t1}, reversed_, *surface_, tolerance, deviations[3], 0);
  if (!k3 || !k4) return nullptr;
  // The curves lie on the surface, so the deviations add up: a worst curve of 0.003 on a surface
  // of 0.004 gives 0.007.
  total_deviation_ = *std::max_element(deviations.begin(), deviations.end()) + surface_deviation_;
  // Curves of fixed time and of fixed v alternate, so that neighbours share a corner. The
  // orientations are worked out from this order.
  const std::array<VekPCurve*, 4> loop = {k1, k3, k2, k4};
  VekBody* face = MakeLoopSkin(top_data, loop);
  m2.Clear();
  m1.Clear();
  return face;
}

// Takes its boundary from contact curves marched at both ends of the time range without a given
// start, and joins their ends by curves of fixed v.
VekBody* VekVswpSurface::ComputeMarched(const VekTopData& top_data) {
  // Overwrites the member, so that both evaluators below get an unlimited angle domain.
  angle_range_ = kEverywhere;
  const VekSoftwareConfiguration* configuration = envelope_function_->GetSoftwareConfiguration();
  VekVswpMarchingSurfaceEvaluator m1(configuration, *envelope_function_, *factory_, 2, kWholeTurn, y_range_,
                                     branch_index_, true);
  m1.SetDomain(0, angle_range_);
  VekVswpApproxCurve* c0 = m1.GetCurve(x_range_.low);
  VekVswpApproxCurve* c1 = c0 ? m1.GetCurve(x_range_.high) : nullptr;
  if (!c0 || !c1) {
    VekNoxnull();
    return nullptr;
  }
  const std::array<double, 3> c0_start = c0->GetParameters(0);
  const std::array<double, 3> c0_end = c0->GetParameters(c0->GetEndParameter());
  const std::array<double, 3> c1_start = c1->GetParameters(0);
  const std::array<double, 3> c1_end = c1->GetParameters(c1->GetEndParameter());
  const double theta_min = std::min({c0_start[0], c0_end[0], c1_start[0], c1_end[0]});

  VekVswpMarchingSurfaceEvaluator m2(configuration, *envelope_function_, *factory_, 1, {theta_min, theta_min + 2 * kPi},
                                     x_range_, branch_index_, true);
  m2.SetDomain(0, angle_range_);
  // The contact curve at the low time gives the two values of v at which the sides of fixed v are
  // marched.
  const double v_a = c0_start[1];
  const double v_b = c0_end[1];
  VekMathInterval angles;
  {
    // These two curves serve to find the angle range before the surface is made, and are freed at
    // the end of the block. The same sides are approximated as p-curves later, when the surface
    // exists.
    const OwnedCurve e0(m2.GetCurve(v_a, VekMathPoint2D{c0_start[0], x_range_.low}));
    const OwnedCurve e1(m2.GetCurve(v_b, VekMathPoint2D{c0_end[0], x_range_.low}));
    if (!e0 || !e1) return nullptr;
    const VekMathInterval image0 = AngleImage(*e0);
    const VekMathInterval image1 = AngleImage(*e1);
    angles = {std::min(image0.low, image1.low), std::max(image0.high, image1.high)};
  }
  const Components components(*point_function_, reversed_);
  surface_ = VekVswpUtilities::CreateSurface(*factory_, components.x, components.y, components.z, x_range_, angles,
                                             GetSurfaceTolerance(), &surface_deviation_);
  if (!surface_) return nullptr;
  // The boundary follows the surface's own reversal, so that a reversed skin stays bounded by its curves.
  const double tolerance = GetCurveTolerance();
  std::array<double, 4> deviations{};
  VekPCurve* p1 = VekVswpUtilities::CreateApproxPCurveOnMarchingCurve(
      *factory_, m2, v_a, VekMathPoint2D{c0_start[0], x_range_.low}, reversed_, *surface_, tolerance, deviations[0], 0);
  VekPCurve* p2 = VekVswpUtilities::CreateApproxPCurveOnMarchingCurve(
      *factory_, m1, x_range_.low, VekMathPoint2D{c0_start[0], c0_start[1]}, reversed_, *surface_, tolerance,
      deviations[1], 0);
  VekPCurve* p3 = VekVswpUtilities::CreateApproxPCurveOnMarchingCurve(
      *factory_, m2, v_b, VekMathPoint2D{c0_end[0], x_range_.low}, reversed_, *surface_, tolerance, deviations[2], 0);
  VekPCurve* p4 = VekVswpUtilities::CreateApproxPCurveOnMarchingCurve(
      *factory_, m1, x_range_.high, VekMathPoint2D{c1_start[0], c1_start[1]}, reversed_, *surface_, tolerance,
      deviations[3], 0);
  if (!p1 || !p2 || !p3 || !p4) return nullptr;
  total_deviation_ = *std::max_element(deviations.begin(), deviations.end()) + surface_deviation_;
  const std::array<VekPCurve*, 4> loop = {p1, p2, p3, p4};
  VekBody* face = MakeLoopSkin(top_data, loop);
  m1.Clear();
  m2.Clear();
  return face;
}

// Needs surface_ and p-curves that are not null, listed so that neighbours meet. Each curve is
// used over its full limits; its direction may differ from the loop's, which the computed
// orientations make up for.
VekBody* VekVswpSurface::MakeLoopSkin(const VekTopData& top_data, std::span<VekPCurve* const> loop) {
  const std::vector<const VekPCurve*> chain(loop.begin(), loop.end());
  const std::vector<short> orientations = VekVswpUtilities::ComputeChainOrientations(chain);
  std::vector<VekCrvLimits> limits;
  limits.reserve(loop.size());
  for (const VekPCurve* pcurve : loop) limits.push_back(pcurve->GetLimits());
  return VekVswpUtilities::CreateSkin(*factory_, top_data, *surface_, loop, limits, orientations);
}

VekMathInterval VekVswpSurface::TouchingMarchRange() const {
  // The contact curve of a time runs from the joined end into the face and back. At a time where it just touches the
  // face's other end it must go on through the touching point: the march at fixed time may pass that end by what
  // lies within the resolution of it on the tool.
  VekMathInterval range = y_range_;
  if (envelope_function_->GetSurfaceKind() == VekVswpSurfaceKind::kTorus && envelope_function_->GetMinorRadius() > 0) {
    // Turns a length on the tool into an angle on its minor circle: a resolution of 0.001 on a
    // radius of 5 gives 0.0002. With v = [0, 1.5] joined at the high end, the range becomes
    // [-0.0002, 1.5]. The joined end is not moved, and a zero radius is skipped because it would
    // divide by zero.
    const double reach = factory_->GetTolerance().Resolution() / envelope_function_->GetMinorRadius();
    (end_flag_ ? range.high : range.low) += end_flag_ ? reach : -reach;
  }
  return range;
}

double VekVswpSurface::OtherEnd() const { return end_flag_ ? y_range_.high : y_range_.low; }

// Handles the time range at one end of which the contact curve only touches the other end of the
// profile, while at the other it is split into two arcs. It marches the curves in turn, each from
// where the one before ended, and gives null as soon as one does not arrive where the region needs
// it.
VekBody* VekVswpSurface::ComputeFoldBounded(const VekTopData& top_data, const VekVswpApproxCurve& loop,
                                            bool arcs_at_low) {
  const double v_end = end_flag_ ? y_range_.low : y_range_.high;
  const double v_far = OtherEnd();
  const double t_loop = arcs_at_low ? x_range_.high : x_range_.low;
  const double t_arcs = arcs_at_low ? x_range_.low : x_range_.high;
  const VekSoftwareConfiguration* configuration = envelope_function_->GetSoftwareConfiguration();
  const double margin = factory_->GetTolerance().AngularResolution();
  const double resolution = factory_->GetResolution();
  // Arrivals on the far side are compared as points in space, since a gap in angle or time says
  // nothing by itself about the length it stands for.
  const auto point = [&](const std::array<double, 3>& p) {
    return VekMathPoint(envelope_function_->EvalSurfacePoint(p[0], p[1], p[2], 0, 0));
  };

  // The contact curve at t_loop runs from the joined end through the touching point back to it.
  const std::array<double, 3> loop_a = loop.GetParameters(0);
  const std::array<double, 3> loop_b = loop.GetParameters(loop.GetEndParameter());
  if (std::fabs(loop_a[1] - v_end) > margin || std::fabs(loop_b[1] - v_end) > margin) return nullptr;

  // The joined end's grazing curves from the loop's ends to t_arcs.
  const double theta_lo = std::min(loop_a[0], loop_b[0]) - margin;
  VekVswpMarchingSurfaceEvaluator along_end(configuration, *envelope_function_, *factory_, 1,
                                            {theta_lo, theta_lo + 2 * kPi}, x_range_, 0, false);
  along_end.SetDomain(0, kEverywhere);
  const OwnedCurve side_a(along_end.GetCurve(v_end, VekMathPoint2D{loop_a[0], t_loop}));
  const OwnedCurve side_b(along_end.GetCurve(v_end, VekMathPoint2D{loop_b[0], t_loop}));
  if (!side_a || !side_b) return nullptr;
  const std::array<double, 3> end_a = FarEnd(*side_a, loop_a[0], t_loop, 2);
  const std::array<double, 3> end_b = FarEnd(*side_b, loop_b[0], t_loop, 2);
  if (std::fabs(end_a[2] - t_arcs) > margin || std::fabs(end_b[2] - t_arcs) > margin) return nullptr;

  // The two arcs of the contact curve at t_arcs, from the joined end across the face.
  VekVswpMarchingSurfaceEvaluator across(configuration, *envelope_function_, *factory_, 2, angle_range_, y_range_,
                                         branch_index_, true);
  across.SetDomain(0, kEverywhere);
  const OwnedCurve arc_a(across.GetCurve(t_arcs, VekMathPoint2D{end_a[0], v_end}));
  const OwnedCurve arc_b(across.GetCurve(t_arcs, VekMathPoint2D{end_b[0], v_end}));
  if (!arc_a || !arc_b) return nullptr;
  const std::array<double, 3> foot_a = FarEnd(*arc_a, end_a[0], v_end, 1);
  const std::array<double, 3> foot_b = FarEnd(*arc_b, end_b[0], v_end, 1);
  if (std::fabs(foot_a[1] - v_far) > margin || std::fabs(foot_b[1] - v_far) > margin) return nullptr;

  // The other end's grazing curve from one arc's foot to the other's. It turns where that end stops grazing, at
  // t_loop; its march may pass t_loop so as not to stop at the turn.
  const double past = x_range_.Length() / 2;
  const VekMathInterval times = arcs_at_low ? VekMathInterval{x_range_.low, x_range_.high + past}
                                            : VekMathInterval{x_range_.low - past, x_range_.high};
  const double theta_far = std::min(foot_a[0], foot_b[0]) - margin;
  VekVswpMarchingSurfaceEvaluator along_far(configuration, *envelope_function_, *factory_, 1,
                                            {theta_far, theta_far + 2 * kPi}, times, 0, false);
  along_far.SetDomain(0, kEverywhere);
  const OwnedCurve tongue(along_far.GetCurve(v_far, VekMathPoint2D{foot_a[0], t_arcs}));
  if (!tongue) return nullptr;
  const std::array<double, 3> tip = FarEnd(*tongue, foot_a[0], t_arcs, 2);
  // Meeting in space is not enough: an angle of 0.3 and one of 0.3 + 2 pi are the same point, but
  // in the parameter plane of the surface the curve would end a whole turn away from the arc's
  // foot.
  if (point(tip).DistanceTo(point(foot_b)) > resolution || std::fabs(tip[0] - foot_b[0]) > kPi) return nullptr;
  // The tongue stays within X, up to what the resolution hides: its turn lies on the loop's touching point, and its
  // p-curve is held within X.
  constexpr int kSamples = 64;
  const double tongue_length = tongue->GetEndParameter();
  for (int k = 0; k <= kSamples; ++k) {
    const std::array<double, 3> p = tongue->GetParameters(tongue_length * k / kSamples);
    const std::array<double, 3> held = {p[0], p[1], std::clamp(p[2], x_range_.low, x_range_.high)};
    // A sample past X is accepted if pulling its time back to the limit moves the point by no more
    // than the resolution. The p-curves are clamped in the same way, so this bounds the error of
    // doing so.
    if (point(p).DistanceTo(point(held)) > resolution) return nullptr;
  }

  // The loop touches the other end at the tongue's turn: the region is pinched there into one face on each side of
  // the tongue, and both meet the loop tangentially at that point.
  const double loop_turn =
      ExtremeParameter(loop, [&](double s) { return -std::fabs(loop.GetParameters(s)[1] - v_far); });
  const double tongue_turn =
      ExtremeParameter(*tongue, [&](double s) { return -std::fabs(tongue->GetParameters(s)[2] - t_loop); });
  // Both turns have to be one point, because it becomes the corner at which the two faces meet.
  if (point(loop.GetParameters(loop_turn)).DistanceTo(point(tongue->GetParameters(tongue_turn))) > resolution) {
    return nullptr;
  }

  const std::array<const VekVswpApproxCurve*, 6> curves = {&loop,        side_b.get(), arc_b.get(),
                                                           tongue.get(), arc_a.get(),  side_a.get()};
  // Starts inverted, so that the first image replaces both limits.
  VekMathInterval angles{VekMathInfinite, -VekMathInfinite};
  for (const VekVswpApproxCurve* curve : curves) {
    const VekMathInterval image = AngleImage(*curve);
    angles = {std::min(angles.low, image.low - margin), std::max(angles.high, image.high + margin)};
  }
  const Components components(*point_function_, reversed_);
  surface_ = VekVswpUtilities::CreateSurface(*factory_, components.x, components.y, components.z, x_range_, angles,
                                             GetSurfaceTolerance(), &surface_deviation_);
  if (!surface_) return nullptr;
  // The p-curves (u, v) = (t, theta) of a curve's stretch, u read backwards on a reversed surface and held within X.
  const double tolerance = GetCurveTolerance();
  double deviation = 0;
  const auto pcurve_of = [&](const VekVswpApproxCurve& curve, double from, double to) -> VekPCurve* {
    const VekMathLambdaX u([&](double s) {
      const double t = std::clamp(curve.GetParameters(s)[2], x_range_.low, x_range_.high);
      // With X = [2, 6] a time of 3 is read as u = 5 on a reversed surface, since 2 + 6 - 3 = 5.
      return reversed_ ? x_range_.low + x_range_.high - t : t;
    });
    const VekMathLambdaX v([&](double s) { return curve.GetParameters(s)[0]; });
    double own = 0;
    VekPCurve* made = VekVswpUtilities::CreateApproxPCurve(*factory_, u, v, *surface_,
                                                           {std::min(from, to), std::max(from, to)}, tolerance, own);
    // Collects the worst deviation over the calls, so total_deviation_ can be set only after both
    // loops are made.
    deviation = std::max(deviation, own);
    return made;
  };
  // Side a runs from the loop's start, side b from its end. The tongue joins the feet of the arcs, but the march may
  // have laid its parameter either way.
  const auto gap_to = [&](double s, const std::array<double, 3>& foot) {
    return point(tongue->GetParameters(s)).DistanceTo(point(foot));
  };
  // If the tongue has length 4 and turns at 1.9, its halves are [0, 1.9] and [1.9, 4]; the first
  // belongs to arc a when the march started at that arc's foot, otherwise to arc b.
  const bool tongue_from_a = gap_to(0, foot_a) <= gap_to(0, foot_b);
  const VekMathInterval half_a =
      tongue_from_a ? VekMathInterval{0, tongue_turn} : VekMathInterval{tongue_turn, tongue->GetEndParameter()};
  const VekMathInterval half_b =
      tongue_from_a ? VekMathInterval{tongue_turn, tongue->GetEndParameter()} : VekMathInterval{0, tongue_turn};
  // The loop closes in this order: touching point and loop start, side a to t_arcs, arc a to its
  // foot, and the tongue's half back to the touching point. The second face does the same with the
  // loop's other stretch and side b.
  const std::array<VekPCurve*, 4> first = {
      pcurve_of(loop, 0, loop_turn), pcurve_of(*side_a, 0, side_a->GetEndParameter()),
      pcurve_of(*arc_a, 0, arc_a->GetEndParameter()), pcurve_of(*tongue, half_a.low, half_a.high)};
  const std::array<VekPCurve*, 4> second = {
      pcurve_of(loop, loop_turn, loop.GetEndParameter()), pcurve_of(*side_b, 0, side_b->GetEndParameter()),
      pcurve_of(*arc_b, 0, arc_b->GetEndParameter()), pcurve_of(*tongue, half_b.low, half_b.high)};
  if (std::ranges::find(first, nullptr) != first.end() || std::ranges::find(second, nullptr) != second.end()) {
    return nullptr;
  }
  total_deviation_ = deviation + surface_deviation_;
  VekBody* faces[2] = {MakeLoopSkin(top_data, first), MakeLoopSkin(top_data, second)};
  if (!faces[0] || !faces[1]) {
    VekVswpUtilities::RemoveBody(faces[0], factory_);
    VekVswpUtilities::RemoveBody(faces[1], factory_);
    return nullptr;
  }
  VekBody* body = VekVswpUtilities::AssembleBodies(*factory_, top_data, faces, resolution);
  // The assembly may give back one of its inputs as the result, so a face is removed only if it is
  // not the returned body. If the assembly gives null, both are removed.
  if (body != faces[0]) VekVswpUtilities::RemoveBody(faces[0], factory_);
  if (body != faces[1]) VekVswpUtilities::RemoveBody(faces[1], factory_);
  return body;
}

}  // namespace korvex::sweptvolume
