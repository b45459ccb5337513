#include <korvex/fill/extract_comb.h>
#include <korvex/fill/top_match.h>
#include <korvex/services/operator_ids.h>
#include <korvex/wire/composite_curve_creator.h>
#include <vek/base/error.h>
#include <vek/base/levels.h>
#include <vek/base/output.h>
#include <vek/base/text.h>
#include <vek/freeform/fill/match_surface.h>
#include <vek/geometry/curves/pcurve.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/spline.h>
#include <vek/geometry/surfaces/nurbs_surface.h>
#include <vek/math/constants.h>
#include <vek/modeling/builders/top_skin.h>
#include <vek/modeling/sewing/assemble.h>
#include <vek/occt/debug_save.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace {

/// How far, in 1/length, a curvature-continuous border may miss the target's normal curvature across: the matcher's.
constexpr double kMatchCurvatureTolerance = 1e-4;

constexpr int kNoSide = -1;

int Opposite(int border) { return border < 2 ? border + 2 : border - 2; }
/// The parameter direction along a border: 0 for u, 1 for v.
int AlongOf(int border) { return border == 0 || border == 2 ? 0 : 1; }

[[noreturn]] void FailBadSide(int side, const char* why) {
  VekThrow<VekTopOpIntError>("TopOpIntBadGeometry", VekText("side ", side, " ", why));
}

// The parameters inside a basis where the patch is less than curvature-continuous: knots whose multiplicity leaves
// fewer than two continuous derivatives. The basis is clamped: the match writes a periodic one on clamped knots.
std::vector<double> CutsBelowC2(const VekKnotVector& basis) {
  std::vector<double> cuts;
  for (std::size_t k = 1; k + 1 < basis.knots.size(); ++k) {
    if (basis.degree - basis.multiplicities[k] < 2) cuts.push_back(basis.knots[k]);
  }
  return cuts;
}

// The patch as a spline in direction `u` (true) or v, whose poles are the rows across, in homogeneous coordinates
// when it is rational; and back.
VekSpline AsSpline(const VekNurbsSurfaceData& patch, bool u) {
  const int nu = patch.u_knots.GetControlPointCount(), nv = patch.v_knots.GetControlPointCount();
  const bool rational = !patch.weights.empty();
  const int c = rational ? 4 : 3, rows = u ? nu : nv, across = u ? nv : nu;
  std::vector<double> coefficients;
  coefficients.reserve(static_cast<std::size_t>(nu) * nv * c);
  for (int r = 0; r < rows; ++r) {
    for (int a = 0; a < across; ++a) {
      const int index = u ? r * nv + a : a * nv + r;
      const double w = rational ? patch.weights[index] : 1.0;
      const VekMathPoint& p = patch.points[index];
      coefficients.insert(coefficients.end(), {p.x * w, p.y * w, p.z * w});
      if (rational) coefficients.push_back(w);
    }
  }
  const VekKnotVector& basis = u ? patch.u_knots : patch.v_knots;
  return VekSpline(basis.degree, across * c, basis.GetSequence(), std::move(coefficients));
}

VekNurbsSurfaceData FromSpline(const VekSpline& spline, const VekNurbsSurfaceData& patch, bool u) {
  const bool rational = !patch.weights.empty();
  const int c = rational ? 4 : 3;
  VekNurbsSurfaceData piece = patch;
  VekKnotVector& basis = u ? piece.u_knots : piece.v_knots;
  basis = VekKnotVector::FromSequence(spline.GetDegree(), spline.GetKnots());
  const int rows = spline.GetPoleCount(), across = spline.GetDimension() / c;
  const int nv = u ? across : rows;
  piece.points.assign(static_cast<std::size_t>(rows) * across, {});
  if (rational) piece.weights.assign(piece.points.size(), 1.0);
  for (int r = 0; r < rows; ++r) {
    const std::span<const double> pole = spline.GetPole(r);
    for (int a = 0; a < across; ++a) {
      const int index = u ? r * nv + a : a * nv + r;
      const double w = rational ? pole[a * c + 3] : 1.0;
      piece.points[index] = {pole[a * c] / w, pole[a * c + 1] / w, pole[a * c + 2] / w};
      if (rational) piece.weights[index] = w;
    }
  }
  return piece;
}

// The patch with its degree in direction `u` (true) or v lowered by one on the same knots, whose multiplicities stay
// below the new degree, equal to it at the knot averages: the patch itself whenever it is of that degree. Nothing
// for a degree of 1 or a periodic basis.
std::optional<VekNurbsSurfaceData> LowerDegree(const VekNurbsSurfaceData& patch, bool u) {
  const VekKnotVector& basis = u ? patch.u_knots : patch.v_knots;
  if (basis.degree <= 1 || basis.periodic) return std::nullopt;
  const int degree = basis.degree - 1;
  const VekSpline spline = AsSpline(patch, u);
  std::vector<double> knots;
  for (std::size_t k = 0; k < basis.knots.size(); ++k) {
    const bool end = k == 0 || k + 1 == basis.knots.size();
    knots.insert(knots.end(), end ? degree + 1 : std::min(basis.multiplicities[k], degree), basis.knots[k]);
  }
  const VekSpline lowered = VekSpline::OnKnots([&](double t, std::span<double> value) { spline.Eval(t, 0, value); },
                                               spline.GetDimension(), degree, knots);
  return FromSpline(lowered, patch, u);
}

// The largest distance between two patches at the same parameters, on a grid.
double ParametricGap(const VekNurbsSurfaceData& a, const VekNurbsSurfaceData& b, VekGeoFactory& factory) {
  VekFactoryScope scope(factory);
  const VekNurbsSurface& first = *factory.CreateNurbsSurface(a);
  const VekNurbsSurface& second = *factory.CreateNurbsSurface(b);
  const VekSurLimits box = first.GetLimits();
  constexpr int kSamples = 24;
  double gap = 0;
  for (int i = 0; i <= kSamples; ++i) {
    for (int j = 0; j <= kSamples; ++j) {
      const VekSurParam at = box.At(static_cast<double>(i) / kSamples, static_cast<double>(j) / kSamples);
      gap = std::max(gap, first.EvalPoint(at).DistanceTo(second.EvalPoint(at)));
    }
  }
  return gap;
}

// The patch in pieces that are C2 inside, cut where it is not, u-major; with the counts in u and v.
std::vector<VekNurbsSurfaceData> SplitIntoC2Patches(const VekNurbsSurfaceData& patch, std::array<int, 2>& counts) {
  std::vector<VekNurbsSurfaceData> pieces{patch};
  for (const bool u : {true, false}) {
    std::vector<double> bounds = CutsBelowC2(u ? patch.u_knots : patch.v_knots);
    const VekCrvLimits limits = (u ? patch.u_knots : patch.v_knots).GetLimits();
    bounds.insert(bounds.begin(), limits.low);
    bounds.push_back(limits.high);
    counts[u ? 0 : 1] = static_cast<int>(bounds.size()) - 1;
    if (bounds.size() == 2) continue;
    std::vector<VekNurbsSurfaceData> cut;
    for (const VekNurbsSurfaceData& piece : pieces) {
      const VekSpline spline = AsSpline(piece, u);
      for (std::size_t k = 0; k + 1 < bounds.size(); ++k)
        cut.push_back(FromSpline(spline.Segment(bounds[k], bounds[k + 1]), piece, u));
    }
    pieces = std::move(cut);  // u-major: each u piece followed by its v pieces
  }
  return pieces;
}

/// The implementation: the sides are analysed when it is built, the surface is deformed by the kernel's matcher.
class VekTopologicalMatchCx2 final : public VekTopologicalMatch {
 public:
  VEK_META_CLASS(VekTopologicalMatchCx2, VekTopologicalMatch);

  VekTopologicalMatchCx2(VekGeoFactory* factory, const VekTopData* top_data, VekBody* const* sides,
                         VekBody* const* targets, int count, VekBody* support, VekBody* const* target_supports)
      : VekTopologicalMatch(factory, top_data), support_(support) {
    if (count < 1 || count > 4) VekThrowInput(VekKorvexInputError::kWrongTopology);
    for (int i = 0; i < count; ++i) {
      if (!sides[i] || !targets[i]) VekThrowInput(VekKorvexInputError::kNullInput, {"VekTopologicalMatch", "VekBody"});
      sides_.push_back({sides[i], targets[i], target_supports ? target_supports[i] : nullptr});
    }
    AnalyseSides();
  }

  const VekString* GetOperatorId() const override {
    return VekGetOperatorId(VekKorvexOperatorId::kVekTopologicalMatch);
  }

  VekBody* GetResultBody(int index) override {
    if (index != 0 || taken_ || !PeekResult()) return nullptr;
    taken_ = true;
    return GetResult();
  }
  void SetSurfaceUpdate() override { surface_update_ = true; }
  void SetTransitionContinuity(int side, int continuity) override {
    if (continuity < 0 || continuity > 2) VekThrowInput(VekKorvexInputError::kBadInput, {"Continuity"});
    continuity_[BorderOf(side)] = continuity;
  }
  int GetTransitionContinuity(int side) override { return continuity_[BorderOf(side)]; }
  void SetOppositeContinuity(int, int, int continuity) override {
    if (continuity < 0 || continuity > 2) VekThrowInput(VekKorvexInputError::kBadInput, {"Continuity"});
    opposite_continuity_ = continuity;
  }
  int GetOppositeContinuity(int, int) override { return opposite_continuity_; }
  void SetDiffusion(int, int diffusion) override {
    if (diffusion < 0) VekThrowInput(VekKorvexInputError::kBadInput, {"Diffusion"});
    diffusion_ = diffusion;
  }
  int GetDiffusion(int) override { return diffusion_; }
  void SetOptimization(int optimization) override { optimization_ = optimization; }
  void SetDegreeAlongSide(int side, int, int degree) override {
    requested_[AlongOf(BorderOf(side))] = RequestedDegree(degree);
  }
  void SetDegreeAcrossSide(int side, int, int degree) override {
    requested_[1 - AlongOf(BorderOf(side))] = RequestedDegree(degree);
  }
  void GetDegrees(int side, int, int& along, int& across) override {
    const int direction = AlongOf(BorderOf(side));
    along = final_degrees_[direction];
    across = final_degrees_[1 - direction];
  }
  void GetMaxDeviations(const int* orders, double deviations[5]) override;
  void GetMaxDeviations(int order, double deviations[5]) override {
    const std::vector<int> orders(sides_.size(), order);
    GetMaxDeviations(orders.data(), deviations);
  }

 protected:
  int RunOperator() override;
  void RequireDefinitionOfInputAndOutputObjects() override {
    AddInputBody(support_, VekTopCheckJournalType::kCarried);
    for (const Side& side : sides_) {
      AddInputBody(side.wire);
      AddInputBody(side.target);
    }
    for (const Side& side : sides_) {
      if (side.target_support) AddInputBody(side.target_support, VekTopCheckJournalType::kCarried);
    }
  }

 private:
  struct Side {
    VekRef<VekBody> wire;
    VekRef<VekBody> target;
    VekRef<VekBody> target_support;
    int border = kNoSide;
  };

  // 0 keeps the support's own degree; any other degree must be one that a patch can have.
  static int RequestedDegree(int degree) {
    if (degree < 0 || degree > VekKnotVector::kMaxDegree) VekThrowInput(VekKorvexInputError::kBadInput, {"Degree"});
    return degree;
  }

  int BorderOf(int side) const {
    if (side < 0 || side >= static_cast<int>(sides_.size())) {
      VekThrowInput(VekKorvexInputError::kWrongTopology, {"Side index"});
    }
    return sides_[side].border;
  }

  void AnalyseSides();
  VekFrFCombMF TargetComb(const Side& side, int border, const VekNurbsSurfaceData& patch) const;
  void Journal(VekBody& result);
  void SaveForDebug(const VekBody& result) const;
  void LowerDegreesBack(VekNurbsSurfaceData& patch) const;
  std::array<int, 2> surface_counts_{1, 1};  ///< the result's C2 patches in u and in v

  VekRef<VekBody> support_;
  std::vector<Side> sides_;
  VekRef<VekNurbsSurface> surface_;
  VekNurbsSurfaceData working_;  ///< the patch that a run starts from; the surface itself never changes
  std::array<int, 4> border_side_{kNoSide, kNoSide, kNoSide, kNoSide};
  std::array<int, 4> continuity_{0, 0, 0, 0};
  int opposite_continuity_ = 0;
  int diffusion_ = 0;
  int optimization_ = 1;
  std::array<int, 2> requested_{0, 0};
  std::array<int, 2> final_degrees_{0, 0};
  bool surface_update_ = false;
  bool taken_ = false;
  std::optional<VekNurbsSurfaceData> result_patch_;
  std::array<std::optional<VekFrFCombMF>, 4> combs_;
};

void VekTopologicalMatchCx2::AnalyseSides() {
  const VekTopData plain = GetTopData().WithJournal(nullptr);
  // The tolerance of a side's iso test grows with the factory's scale, from the level that made it do so.
  const double scale = GetTopData().GetLevel() >= VekNoxVersionLevel_Sweep_XScaleR28SP1 ? Factory().GetScale() : 1.0;
  const double eps = 1e-5 * scale;
  for (int i = 0; i < static_cast<int>(sides_.size()); ++i) {
    Side& side = sides_[i];
    const VekFrFCompositeCurveRef curve = CreateKVXCompositeCurve(&Factory(), &plain, side.wire.Get(), support_.Get());
    if (!curve || curve->GetNbCurves() != 1) FailBadSide(i, "is not one curve");
    const VekFrFArc& arc = curve->GetArc(0);
    const VekPCurve* pcurve = arc.GetSupportCurve();
    if (!pcurve) FailBadSide(i, "does not lie on a surface");
    auto* surface = pcurve->GetSurface().As<VekNurbsSurface>();
    if (!surface) FailBadSide(i, "does not lie on a NURBS surface");
    if (!surface_) surface_ = surface;
    if (surface_.Get() != surface) FailBadSide(i, "lies on another surface than side 0");
    const VekSurLimits box = pcurve->GetUVBox(
        VekCrvLimits::Between(arc.ToSupportCurve(arc.limits.low), arc.ToSupportCurve(arc.limits.high)));
    const bool iso_u = box.u.high - box.u.low < eps, iso_v = box.v.high - box.v.low < eps;
    if (iso_u == iso_v) FailBadSide(i, "is not a border at constant u or v");
    const VekSurLimits limits = surface->GetLimits();
    const VekSurParam centre{0.5 * (limits.u.low + limits.u.high), 0.5 * (limits.v.low + limits.v.high)};
    if (iso_v) {
      side.border = centre.v > 0.5 * (box.v.low + box.v.high) ? 0 : 2;
    } else {
      side.border = centre.u > 0.5 * (box.u.low + box.u.high) ? 1 : 3;
    }
    border_side_[side.border] = i;
  }
  // A periodic surface is matched on clamped knots over its first period: its seam becomes two borders that the
  // match may move apart, and the cut into C2 patches has ends to start from.
  working_ = VekWithoutPeriods(surface_->GetData());
}

// The target's comb, with w along the border in the sense of the patch's parameter and its teeth into the patch.
VekFrFCombMF VekTopologicalMatchCx2::TargetComb(const Side& side, int border, const VekNurbsSurfaceData& patch) const {
  const int continuity = continuity_[border];
  const VekTopData plain = GetTopData().WithJournal(nullptr);
  VekExtractComb extraction(&Factory(), &plain, side.target.Get(), side.target_support.Get());
  extraction.SetContinuity(std::max(1, continuity));
  // Without a support the comb leaves the target in its own plane; a point contact needs no direction, so a straight
  // target is met at 0 all the same.
  if (!side.target_support && continuity == 0) extraction.SetTangentVectors({VekMathVector(), VekMathVector()});
  extraction.Run();
  std::unique_ptr<VekFrFCombMF> comb = extraction.GetComb();
  if (!comb) VekThrow<VekTopOpIntError>("TopOpIntBadGeometry", "the target gives no comb");
  // The border's poles at its start and in its middle, and the row after the middle one.
  const int nu = patch.u_knots.GetControlPointCount(), nv = patch.v_knots.GetControlPointCount();
  auto pole = [&](int i, int j) { return patch.points[i * nv + j]; };
  auto border_pole = [&](int row, int k) {
    switch (border) {
      case 0:
        return pole(k, row);
      case 1:
        return pole(row, k);
      case 2:
        return pole(k, nv - 1 - row);
      default:
        return pole(nu - 1 - row, k);
    }
  };
  const int n = AlongOf(border) == 0 ? nu : nv;
  const VekMathPoint start = border_pole(0, 0), end = border_pole(0, n - 1);
  const VekCombTooth first = comb->Eval(0), last = comb->Eval(1);
  const bool against = start.DistanceTo(first.point) + end.DistanceTo(last.point) >
                       start.DistanceTo(last.point) + end.DistanceTo(first.point);
  if (against) comb->Reverse();
  // Teeth that point out of the patch: the extraction is asked for those of the other side. That comb is final.
  const VekMathVector outward = border_pole(0, n / 2) - border_pole(1, n / 2);
  if (comb->Eval(0.5).cross.Dot(outward) > 0) {
    extraction.SetCombOption(-1);
    extraction.Run();
    comb = extraction.GetComb();
    if (!comb) VekThrow<VekTopOpIntError>("TopOpIntBadGeometry", "the target gives no comb");
    if (against) comb->Reverse();
  }
  return *comb;
}

int VekTopologicalMatchCx2::RunOperator() {
  if (optimization_ != 1) {
    VekThrow<VekTopOpIntError>(
        "TopOpIntMatchOptimizationNotAvailable",
        VekText("the match offers the least squares of optimisation 1 only, not ", optimization_));
  }
  VekMatchFrFBipar matcher(working_, Factory().GetResolution(), Factory().GetResolution(VekResolutionKind::kAngle));
  matcher.SetDiffusion(diffusion_);
  int matched = 0;
  for (int border = 0; border < 4; ++border) {
    combs_[border].reset();
    if (border_side_[border] == kNoSide) continue;
    combs_[border] = TargetComb(sides_[border_side_[border]], border, working_);
    matcher.SetBorder(border, {*combs_[border], continuity_[border]});
    ++matched;
  }
  for (int border = 0; border < 4; ++border) {
    if (border_side_[border] != kNoSide) continue;
    const bool opposite_of_single = matched == 1 && border_side_[Opposite(border)] != kNoSide;
    matcher.SetHeldContinuity(border, opposite_of_single ? opposite_continuity_ : continuity_[border]);
  }
  for (int direction = 0; direction < 2; ++direction) matcher.RequestDegree(direction, requested_[direction]);
  VekNurbsSurfaceData patch = matcher.Run();
  LowerDegreesBack(patch);
  if (surface_update_) working_ = patch;

  VekFactoryScope scope(Factory());
  // The result is made of C2 patches: one face for each, assembled along their common borders.
  const std::vector<VekNurbsSurfaceData> pieces = SplitIntoC2Patches(patch, surface_counts_);
  const VekTopData plain = GetTopData().WithJournal(nullptr);
  std::vector<const VekBody*> skins;
  for (const VekNurbsSurfaceData& piece : pieces) {
    VekNurbsSurface& surface = *Factory().CreateNurbsSurface(piece);
    skins.push_back(&VekCreateTopSkin(Factory(), plain, surface, surface.GetLimits())->RunForResult());
  }
  VekBody& result = skins.size() == 1 ? *const_cast<VekBody*>(skins.front())
                                      : VekCreateNewTopAssemble(Factory(), plain, skins)->RunForResult();
  final_degrees_ = {patch.u_knots.degree, patch.v_knots.degree};
  result_patch_ = patch;
  taken_ = false;
  SetResult(&result);
  if (GetJournal()) Journal(result);
  SaveForDebug(result);
  return 0;
}

// The degrees that the match raised go back to those asked for, or else to the support's own, as far as the patch
// allows: a degree is lowered only when the lower patch stays within the resolution of the matched one and its
// borders still meet their targets with the continuity asked.
void VekTopologicalMatchCx2::LowerDegreesBack(VekNurbsSurfaceData& patch) const {
  const double resolution = Factory().GetResolution();
  const double angular = VekRadiansToDegrees(Factory().GetResolution(VekResolutionKind::kAngle));
  const auto keeps = [&](const VekNurbsSurfaceData& lower) {
    if (ParametricGap(lower, patch, Factory()) > resolution) return false;
    for (int border = 0; border < 4; ++border) {
      if (!combs_[border]) continue;
      const int continuity = continuity_[border];
      const VekTransitionDeviation deviation = VekCheckBorderTransition(lower, border, *combs_[border], continuity);
      if (deviation.values[0] > resolution || (continuity >= 1 && deviation.values[1] > angular)) return false;
      if (continuity >= 2 && deviation.values[3] > kMatchCurvatureTolerance) return false;
    }
    return true;
  };
  for (int direction = 0; direction < 2; ++direction) {
    const bool u = direction == 0;
    const int own = u ? working_.u_knots.degree : working_.v_knots.degree;
    const int target = requested_[direction] != 0 ? requested_[direction] : own;
    while ((u ? patch.u_knots.degree : patch.v_knots.degree) > target) {
      const std::optional<VekNurbsSurfaceData> lower = LowerDegree(patch, u);
      if (!lower || !keeps(*lower)) break;
      patch = *lower;
    }
  }
}

// With the "MultiSideMatch" debug switch on: the support, each side's wire, target and target support, and the
// result, each body once.
void VekTopologicalMatchCx2::SaveForDebug(const VekBody& result) const {
  const std::optional<VekCX_NNox> debug = VekCX_NNox::GetDebug("MultiSideMatch");
  if (!debug) return;
  std::vector<const VekBody*> bodies;
  const auto add = [&](const VekBody* body) {
    if (body && std::find(bodies.begin(), bodies.end(), body) == bodies.end()) bodies.push_back(body);
  };
  add(support_.Get());
  for (const Side& side : sides_) {
    add(side.wire.Get());
    add(side.target.Get());
    add(side.target_support.Get());
  }
  add(&result);
  debug->Named(VekText("MultiSideMatch-", static_cast<long>(result.GetPersistentTag()))).Save(bodies);
}

// The support's boundary edges lead to the result's, index by index, and its faces to the result's.
void VekTopologicalMatchCx2::Journal(VekBody& result) {
  if (!support_) return;
  const std::vector<VekEdge*> before = support_->GetEdges(), after = result.GetEdges();
  if (before.size() != after.size()) VekThrowInput(VekKorvexInputError::kWrongTopology, {"InvalidSupport"});
  for (std::size_t i = 0; i < before.size(); ++i) {
    GetJournal()->ReportModification(before[i], after[i]);
  }
  GetJournal()->ReportAbsorption(support_->GetFaces(), result.GetFaces());
}

void VekTopologicalMatchCx2::GetMaxDeviations(const int* orders, double deviations[5]) {
  VekNoxOutput& out = VekNoxOutput::GetOut();
  if (!result_patch_ || !PeekResult() || surface_counts_ != std::array<int, 2>{1, 1} ||
      PeekResult()->GetFaces().size() != 1) {
    out << "*              MAX DEVIATION NOT AVAILABLE             *\n";
    return;
  }
  std::array<double, 5> worst;
  worst.fill(-std::numeric_limits<double>::max());
  for (std::size_t i = 0; i < sides_.size(); ++i) {
    const int border = sides_[i].border;
    // A side whose border a later side took over was not matched, but its deviation is still from its own target.
    const VekFrFCombMF comb =
        border_side_[border] == static_cast<int>(i) ? *combs_[border] : TargetComb(sides_[i], border, working_);
    const VekTransitionDeviation deviation = VekCheckBorderTransition(*result_patch_, border, comb, orders[i]);
    for (int k = 0; k < 5; ++k) worst[k] = std::max(worst[k], deviation.values[k]);
  }
  for (int k = 0; k < 5; ++k) deviations[k] = worst[k];
  out << "*************************************************\n";
  out << "*              MAX DEVIATION                    *\n";
  out << "* Transition demandee: \n";
  for (int border = 0; border < 4; ++border) {
    if (border_side_[border] != kNoSide) out << "* Bord :" << border << " cont : " << continuity_[border] << "\n";
  }
  out << "* Transition obtenue :                          \n";
  out << "* Deviation point:       " << worst[0] << "\n";
  out << "* Deviation normale(deg):" << worst[1] << "\n";
  out << "* Deviation crosstg(deg):" << worst[2] << "\n";
  out << "* Deviation curvature:   " << worst[3] << "\n";
  out << "* Deviation ratio curv:  " << worst[4] << "\n";
  out << "*************************************************\n";
}

}  // namespace

VekTopologicalMatch* VekCreateTopologicalMatch(VekGeoFactory* factory, const VekTopData* top_data,
                                               VekBody* const* sides, VekBody* const* targets, int count,
                                               VekBody* support, VekBody* const* target_supports, int skill) {
  if (!factory) VekThrowInput(VekKorvexInputError::kNullInput, {"VekTopologicalMatch", "VekGeoFactory"});
  if (!sides) VekThrowInput(VekKorvexInputError::kNullInput, {"VekTopologicalMatch", "VekBody"});
  if (!targets) VekThrowInput(VekKorvexInputError::kNullInput, {"VekTopologicalMatch", "VekBody"});
  if (sides == targets) VekThrowInput(VekKorvexInputError::kWrongTopology, {"Same wire"});
  std::unique_ptr<VekTopologicalMatchCx2> op;
  try {
    op = std::make_unique<VekTopologicalMatchCx2>(factory, top_data, sides, targets, count, support, target_supports);
  } catch (const std::bad_alloc&) {
    VekThrowInput(VekKorvexInputError::kBadInput, {"VekTopologicalMatch"});
  }
  if (skill == 0) op->Run();
  return op.release();
}

VekTopologicalMatch* CreateTopologicalMatch(VekGeoFactory* factory, VekBody* const* sides, VekBody* const* targets,
                                            int count, VekBody* support, VekBody* const* target_supports, int skill,
                                            VekNoxJournalList* journal) {
  const VekTopData top_data = VekTopData().WithJournal(journal);
  return VekCreateTopologicalMatch(factory, &top_data, sides, targets, count, support, target_supports, skill);
}
