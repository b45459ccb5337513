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

bool IsNamed(const VekVswpPointFunctionXY& function, const char* name) {
  return std::strcmp(function.IsA(), name) == 0;
}

/// The three coordinate adapters of a point function.
struct Components {
  Components(const VekVswpPointFunctionXY& function, bool reversed)
      : x(function, 0, reversed), y(function, 1, reversed), z(function, 2, reversed) {}
  VekVswpComponentFunctionXY x;
  VekVswpComponentFunctionXY y;
  VekVswpComponentFunctionXY z;
};

/// The least and greatest angle along a marched curve.
VekMathInterval AngleImage(const VekVswpApproxCurve& curve) {
  const VekMathInterval range{0, curve.GetEndParameter()};
  return VekComputeImage(VekFunctionXRef(curve.GetInterpolant(0)), range);
}

/// Owns a curve that a marching evaluator made from a start point.
using OwnedCurve = std::unique_ptr<VekVswpApproxCurve>;

}  // namespace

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
  if (!factory || !envelope_function) VekNoxnull();
}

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
  generic_ = point_function && IsNamed(*point_function, "VekVswpGenericEnvelopeXY");
}

VekVswpSurface::~VekVswpSurface() {
  if (connection_element_ && connection_element_ != face_ && face_ && factory_) {
    VekVswpUtilities::RemoveBody(face_, factory_);
  }
  envelope_function_ = nullptr;
  point_function_ = nullptr;
  face_ = nullptr;
  surface_ = nullptr;
  connection_element_ = nullptr;
}

bool VekVswpSurface::IsReversed() const {
  if (!face_) {
    VekNoxnull();
    return false;
  }
  return reversed_;
}

void VekVswpSurface::SetConnection(VekBody* element, const VekMathInterval& interval) {
  connection_element_ = element;
  connection_interval_ = interval;
  has_connection_ = true;
}

double VekVswpSurface::GetSurfaceTolerance() const {
  if (!envelope_function_) {
    VekNoxnull();
    return 0;
  }
  if (bounded_) return 0.5 * tolerance_;
  const VekVswpSurfaceKind kind = envelope_function_->GetSurfaceKind();
  return kind == VekVswpSurfaceKind::kTorus || kind == VekVswpSurfaceKind::kPlane ? 0.2 * tolerance_ : 0.5 * tolerance_;
}

double VekVswpSurface::GetCurveTolerance() const {
  const double left = tolerance_ - surface_deviation_;
  return left > 0 ? left : 0.5 * tolerance_;
}

void VekVswpSurface::Release() {
  envelope_function_ = nullptr;
  point_function_ = nullptr;
}

void VekVswpSurface::Orient(double t, double y) {
  const VekMathVector normal = point_function_->GetNormal(t, y, reversed_);
  const VekMathPoint point = point_function_->GetPoint(t, y, reversed_);
  if (!envelope_function_->IsProfileSideKept(point, normal, t)) reversed_ = true;
}

VekBody* VekVswpSurface::ComputeSkin(const VekTopData& top_data) {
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
    if (generic_) branch_index_ = static_cast<const VekVswpGenericEnvelopeXY*>(point_function_)->GetBranch();
  } else {
    point_function_->SetDomainX(x_range_);
    point_function_->SetDomainY(angle_range_);
    if (kind == VekVswpSurfaceKind::kTorus && IsNamed(*point_function_, "VekVswpGenericEnvelopeXY")) {
      if (!ChooseTorusSolution(levels)) return nullptr;
      t_star = x_range_.Middle();
      y_star = torus_start_angle_;
    }
  }
  if (kind != VekVswpSurfaceKind::kPlane && (!bounded_ || kind == VekVswpSurfaceKind::kTorus)) Orient(t_star, y_star);

  VekBody* face = bounded_ ? ComputeBounded(top_data, levels) : ComputePlain(top_data);
  face_ = face;
  Release();
  return face_;
}

VekBody* VekVswpSurface::ComputePlain(const VekTopData& top_data) {
  const Components components(*point_function_, reversed_);
  surface_ = VekVswpUtilities::CreateSurface(*factory_, components.x, components.y, components.z, x_range_, y_range_,
                                             GetSurfaceTolerance(), &surface_deviation_);
  if (!surface_) return nullptr;
  total_deviation_ = surface_deviation_;
  return VekVswpUtilities::CreateSkin(*factory_, top_data, *surface_, {}, {}, {});
}

bool VekVswpSurface::ChooseTorusSolution(const LevelFlags& levels) {
  auto& generic = *static_cast<VekVswpGenericEnvelopeXY*>(point_function_);
  const double tm = x_range_.Middle();
  const double v_end = end_flag_ ? y_range_.low : y_range_.high;
  bool chosen = false;
  if (levels.fixes_solution_choice) {
    const VekVswpPQR pqr = envelope_function_->GetPQR(v_end, tm);
    if (pqr.p * pqr.p + pqr.q * pqr.q - pqr.r * pqr.r > 0) {
      double theta0 = envelope_function_->SolveCharacteristicAngle(0, pqr).Radians();
      double theta1 = envelope_function_->SolveCharacteristicAngle(1, pqr).Radians();
      if (theta0 > theta1) std::swap(theta0, theta1);
      branch_index_ = -1;
      for (const double m : {(theta0 + theta1) / 2, (theta0 + 2 * kPi + theta1) / 2}) {
        const VekVswpGrazingPair pair = envelope_function_->GetTorusGrazingPair(m, tm);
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
    if (VekFailed(implicit.ComputeRoot(kWholeTurn, 0, root))) root = 0;
    torus_start_angle_ = root;
    branch_index_ = generic.ComputeChoiceOfSolution(tm, root, y_range_.low, y_range_.high);
  }
  if (branch_index_ < 0) return false;
  generic.SetBranch(branch_index_);
  return true;
}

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
  const double v_end = end_flag_ ? y_range_.low : y_range_.high;
  const auto start_of = [](double r0, double r1) {
    const double smaller = std::min(r0, r1);
    return smaller >= 0 ? smaller : std::max(r0, r1);
  };
  const double theta_s = start_of(*roots[0], *roots[1]);
  const double theta_e = start_of(*roots[2], *roots[3]);
  const VekSoftwareConfiguration* configuration = envelope_function_->GetSoftwareConfiguration();
  // The contact curve of a time runs from the joined end into the face and back. At a time where it just touches the
  // face's other end it must go on through the touching point: the march at fixed time may pass that end by what
  // lies within the resolution of it on the tool.
  VekMathInterval profile_march = y_range_;
  if (envelope_function_->GetSurfaceKind() == VekVswpSurfaceKind::kTorus && envelope_function_->GetMinorRadius() > 0) {
    const double reach = factory_->GetTolerance().Resolution() / envelope_function_->GetMinorRadius();
    (end_flag_ ? profile_march.high : profile_march.low) += end_flag_ ? reach : -reach;
  }
  VekVswpMarchingSurfaceEvaluator m1(configuration, *envelope_function_, *factory_, 2, angle_range_, profile_march,
                                     branch_index_, true);
  m1.SetDomain(0, kEverywhere);
  const VekMathPoint2D s1{reversed_ ? theta_e : theta_s, v_end};
  const double t1 = reversed_ ? x_range_.high : x_range_.low;
  const double margin = factory_->GetTolerance().AngularResolution();

  const OwnedCurve g(m1.GetCurve(t1, s1));
  if (!g) return nullptr;
  const VekMathPoint2D a{g->GetParameters(0)[0], t1};
  const VekMathPoint2D b{g->GetParameters(g->GetEndParameter())[0], t1};
  const double theta_lo = std::min(a.x, b.x) - margin;

  VekVswpMarchingSurfaceEvaluator m2(configuration, *envelope_function_, *factory_, 1, {theta_lo, theta_lo + 2 * kPi},
                                     x_range_, 0, false);
  m2.SetDomain(0, kEverywhere);
  const OwnedCurve d1(m2.GetCurve(v_end, a));
  const OwnedCurve d2(m2.GetCurve(v_end, b));
  if (!d1 || !d2) return nullptr;
  const VekMathPoint2D s2{d1->GetParameters(d1->GetEndParameter())[0], v_end};
  const VekMathInterval image1 = AngleImage(*d1);
  const VekMathInterval image2 = AngleImage(*d2);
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
  VekPCurve* k3 = VekVswpUtilities::CreateApproxPCurveOnMarchingCurve(
      *factory_, m2, v_end, VekMathPoint2D{v_low, t1}, reversed_, *surface_, tolerance, deviations[2], 0);
  VekPCurve* k4 = VekVswpUtilities::CreateApproxPCurveOnMarchingCurve(
      *factory_, m2, v_end, VekMathPoint2D{v_high, t1}, reversed_, *surface_, tolerance, deviations[3], 0);
  if (!k3 || !k4) return nullptr;
  total_deviation_ = *std::max_element(deviations.begin(), deviations.end()) + surface_deviation_;
  const std::array<VekPCurve*, 4> loop = {k1, k3, k2, k4};
  VekBody* face = MakeLoopSkin(top_data, loop);
  m2.Clear();
  m1.Clear();
  return face;
}

VekBody* VekVswpSurface::ComputeMarched(const VekTopData& top_data) {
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
  const double v_a = c0_start[1];
  const double v_b = c0_end[1];
  VekMathInterval angles;
  {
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

VekBody* VekVswpSurface::MakeLoopSkin(const VekTopData& top_data, const std::array<VekPCurve*, 4>& loop) {
  const std::array<const VekPCurve*, 4> chain = {loop[0], loop[1], loop[2], loop[3]};
  const std::vector<short> orientations = VekVswpUtilities::ComputeChainOrientations(chain);
  std::array<VekCrvLimits, 4> limits;
  for (std::size_t i = 0; i < loop.size(); ++i) limits[i] = loop[i]->GetLimits();
  return VekVswpUtilities::CreateSkin(*factory_, top_data, *surface_, loop, limits, orientations);
}

}  // namespace korvex::sweptvolume
