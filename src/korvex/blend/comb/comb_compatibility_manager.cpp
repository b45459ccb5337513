/*
 * Makes two combs agree where their edges meet, first in normal, then in direction, then in cross
 * derivative. SetDirection only records a constraint until UpdateComb, so Run updates the combs
 * between the stages, and each stage reads what the one before it achieved. ComputeTargetNormal
 * leaves its result in target_normal_ for InitializeCombs and must run first. IsFreeBorder and
 * IsThereAGap count combs from 1, the other accessors from 0.
 */
#include <korvex/blend/comb/comb_compatibility_manager.h>
#include <korvex/blend/comb/edges_comb.h>
#include <vek/base/error.h>
#include <vek/base/output.h>
#include <vek/freeform/trace_hooks.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/length.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kSmall = 1e-9;    ///< degenerate products and cosine margins
constexpr double kFromOne = 1e-6;  ///< the smallest distance kept from a cosine of 1

VekMathVector UnitOr(const VekMathVector& vector) {
  const double norm = vector.Norm();
  return norm > 0 ? vector / norm : VekMathVector(1, 0, 0);
}

}  // namespace

// Keeps plain pointers to the combs, which must outlive the manager, and judges each neighbouring
// pair once, from the tangents at this moment: 1 for parallel, 0 for crossing, -1 where one is too
// short to tell.
VekFrFCombCompatibilityManager::VekFrFCombCompatibilityManager(VekGeoFactory* factory, int count,
                                                               VekFrFEdgesComb* const* combs, const int* edge_indexes,
                                                               const double* parameters)
    : factory_(factory) {
  vekfrfcombdebug("VekFrFCombCompatibilityManager", kVekFrFCombTraceBuilt);
  if (!factory || !combs || !edge_indexes || !parameters || count < 1) {
    VekThrowInput(VekKorvexInputError::kNullInput, {"VekFrFCombCompatibilityManager", "VekFrFEdgesComb"});
  }
  combs_.assign(combs, combs + count);
  edges_.assign(edge_indexes, edge_indexes + count);
  params_.assign(parameters, parameters + count);
  const double cosine = std::cos(factory->GetResolution(VekResolutionKind::kAngle));
  for (int k = 1; k < count; ++k) {
    const VekMathVector a = FirstDerivatives(k)[0], b = FirstDerivatives(k - 1)[0];
    const double product = a.Norm() * b.Norm();
    // The absolute value makes opposite tangents count as parallel: lengths 2 and 3 with a dot
    // product of -6 give 1.
    tangency_.push_back(product >= kSmall ? (std::abs(a.Dot(b)) / product >= cosine ? 1 : 0) : -1);
  }
}

VekFrFCombCompatibilityManager::~VekFrFCombCompatibilityManager() = default;

std::array<VekMathVector, 2> VekFrFCombCompatibilityManager::FirstDerivatives(int k) const {
  return combs_[k]->EvalFirstDerivatives(edges_[k], params_[k]);
}

VekMathVector VekFrFCombCompatibilityManager::Normal(int k) const {
  return combs_[k]->EvalNormal(edges_[k], params_[k]);
}

// Takes an angle but keeps its cosine, so a larger tolerance_ is stricter; the floor keeps a right
// angle from giving 0.
void VekFrFCombCompatibilityManager::SetTolerance(double angle) {
  tolerance_ = std::max(std::abs(std::cos(angle)), kSmall);
}

bool VekFrFCombCompatibilityManager::IsFreeBorder(int index) const {
  const VekFrFEdgesComb& comb = *combs_.at(index - 1);
  VekEdge* edge = nullptr;
  return !comb.Get3DCombCreationOption() && !comb.GetEdgeAndFace(edges_[index - 1], edge);
}

bool VekFrFCombCompatibilityManager::IsThereAGap(int i, int j) const {
  const double distance = combs_.at(i - 1)
                              ->EvalPoint(edges_[i - 1], params_[i - 1])
                              .DistanceTo(combs_.at(j - 1)->EvalPoint(edges_[j - 1], params_[j - 1]));
  if (distance <= factory_->GetResolution()) return false;
  VekNoxOutput::GetOut() << "Un trou a ete detecte entre deux peignes : " << distance << "\n";
  return true;
}

void VekFrFCombCompatibilityManager::Run() {
  if (combs_.size() != 2) return;
  if (tangency_[0] == -1) {
    VekThrow<VekTopOpInError>("TopOpIntInvalidInput", "the combs' tangents at their meeting point are too short");
  }
  const bool free0 = IsFreeBorder(1), free1 = IsFreeBorder(2);
  if (free0 && free1) return;
  for (VekFrFEdgesComb* comb : combs_) comb->UpdateComb();
  const double cosine = std::cos(factory_->GetResolution(VekResolutionKind::kAngle));
  if (tolerance_ < cosine) {
    tolerance_ = cosine;
    if (!free0 && !free1) {
      const double a = std::abs(Normal(0).Dot(Normal(1)));
      if (a >= tolerance_) {
        // With a the cosine between the normals, this is the cosine of twice their angle, which
        // leaves slack. For a = 1 it gives 1, and the next line lowers that to 0.999999 so that
        // rounding cannot fail equal normals.
        tolerance_ = std::max(tolerance_, 2 * a * a - 1);
        if (1 - tolerance_ < kFromOne) tolerance_ = 1 - kFromOne;
      } else {
        // Normals further apart set the limit themselves: a = 0.5 means 60 degrees, and their
        // bisector, 30 degrees from each, passes with 0.866.
        tolerance_ = std::max(a, kFromOne);
      }
    }
    VekNoxOutput::GetOut() << "Tolerance utilisee par le NormalChecker : " << tolerance_ << "\n";
  }
  if (ComputeTargetNormal() != 0) return;
  InitializeCombs();
  for (VekFrFEdgesComb* comb : combs_) comb->UpdateComb();
  CrossDerivCompatibility();
  for (VekFrFEdgesComb* comb : combs_) comb->UpdateComb();
}

// Returns 0 when the target normal suits the combs, else the number of the first comb whose normal
// lies too far from it. A free border is not tested.
int VekFrFCombCompatibilityManager::ComputeTargetNormal() {
  if (combs_.size() != 2) return 0;
  const bool free0 = IsFreeBorder(1), free1 = IsFreeBorder(2);
  const int code = free0 ? 2 : free1 ? 1 : 0;
  if (tangency_[0] == 0) {
    target_normal_ = UnitOr(FirstDerivatives(0)[0].Cross(FirstDerivatives(1)[0]));
  } else if (code == 0) {
    VekMathVector n0 = Normal(0), n1 = Normal(1);
    // Without the flip, opposite normals would cancel in the sum.
    if (n0.Dot(n1) < 0) n1 = -1.0 * n1;
    target_normal_ = UnitOr(n0 + n1);
  } else {
    target_normal_ = UnitOr(code == 1 ? Normal(0) : Normal(1));
  }
  if (!free0 && std::abs(Normal(0).Dot(target_normal_)) < tolerance_ - kSmall) return 1;
  if (free1) return 0;
  if (std::abs(Normal(1).Dot(target_normal_)) < tolerance_ - kSmall) return 2;
  return 0;
}

void VekFrFCombCompatibilityManager::InitializeCombs() {
  const bool free0 = IsFreeBorder(1), free1 = IsFreeBorder(2);
  const std::array<VekMathVector, 2> first0 = FirstDerivatives(0), first1 = FirstDerivatives(1);
  const VekMathVector &t0 = first0[0], &t1 = first1[0], &d0 = first0[1], &d1 = first1[1];
  const VekMathVector& t = target_normal_;
  if (tangency_[0] == 1) {
    if (free0 || free1) return;
    // The sign lets each comb keep its side: d0 = (0, 1, 0) and d1 = (0, -2, 0) give s = -1 and d
    // = (0, 3, 0), and the second comb gets (0, -3, 0).
    const double s = d1.Dot(d0) < 0 ? -1 : 1;
    const VekMathVector d = d0 + s * d1;
    combs_[0]->SetDirection(edges_[0], params_[0], d);
    combs_[1]->SetDirection(edges_[1], params_[1], s * d);
    return;
  }
  if (!free0 && free1) {
    combs_[0]->SetDirection(edges_[0], params_[0], d0 - t.Dot(d0) * t);
  } else if (!free0 && !free1) {
    // At a corner each direction follows the other edge's tangent but keeps its own length and
    // side: d0 = (3, 4, 0) with t1 = (0, 2, 0) becomes (0, 5, 0).
    const double s0 = t1.Dot(d0) < 0 ? -1 : 1, s1 = t0.Dot(d1) < 0 ? -1 : 1;
    combs_[0]->SetDirection(edges_[0], params_[0], (d0.Norm() / t1.Norm()) * s0 * t1);
    combs_[1]->SetDirection(edges_[1], params_[1], (d1.Norm() / t0.Norm()) * s1 * t0);
  } else if (free0 && !free1) {
    combs_[1]->SetDirection(edges_[1], params_[1], d1 - t.Dot(d1) * t);
  }
}

void VekFrFCombCompatibilityManager::CrossDerivCompatibility() {
  if (IsFreeBorder(1) || IsFreeBorder(2)) return;
  std::array<double, 2> lengths{};
  for (int k = 0; k < 2; ++k) {
    VekCrvLimits limits;
    const VekCurve& curve = combs_[k]->GetCurveForAnEdge(edges_[k], &limits);
    lengths[k] = VekCrvLength(curve, limits);
  }
  const double r = lengths[0] / (lengths[0] + lengths[1]);
  const std::array<VekMathVector, 2> first0 = FirstDerivatives(0), first1 = FirstDerivatives(1);
  const VekMathVector &t0 = first0[0], &t1 = first1[0], &d0 = first0[1], &d1 = first1[1];
  const VekMathVector c0 = combs_[0]->EvalSecondDerivatives(edges_[0], params_[0])[1];
  const VekMathVector c1 = combs_[1]->EvalSecondDerivatives(edges_[1], params_[1])[1];
  double a = 0, b = 0;
  if (tangency_[0] == 1) {
    if (d1.Dot(d0) < kSmall) return;
    a = t0.Dot(t1) / t0.SquareNorm();
    b = d0.SquareNorm() / d1.Dot(d0);
  } else {
    a = d1.Dot(t0) / t0.SquareNorm();
    b = t1.Dot(d0) / t1.SquareNorm();
  }
  if (std::abs(a) < kSmall || std::abs(b) < kSmall) return;  // no cross derivative divides by a null weight
  // The values handed on satisfy a * first = b * second = w. With r = 0.5, a = 2, b = 1, c0 = 1
  // and c1 = 4, w is 2 + 1 = 3, so the first gets 1.5 and the second 3.
  const VekMathVector w = (1 - r) * b * c1 + r * a * c0;
  combs_[0]->SetCrossDerivative(edges_[0], params_[0], w / a);
  combs_[1]->SetCrossDerivative(edges_[1], params_[1], w / b);
}
