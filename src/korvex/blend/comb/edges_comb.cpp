/*
 * Treats a chain of edges as one comb, holding for each edge a comb on its face's p-curve or,
 * without a face, one in space. Three parameters are in play: the edge's own, that of the comb's
 * curve, and a chain parameter that runs from 0 to total_ in list order and keys constraints_ and
 * targets_. An edit clears up_to_date_; UpdateComb then turns the constraints into target
 * directions and these into spline laws on the face combs. Evaluations read the combs as they
 * stand and do not update them. Edge indexes count from 1, while the vectors behind them count
 * from 0.
 */
#include <korvex/blend/comb/edges_comb.h>
#include <vek/base/error.h>
#include <vek/base/text.h>
#include <vek/freeform/fill/frf_comb.h>
#include <vek/freeform/trace_hooks.h>
#include <vek/geometry/curves/edge_curve.h>
#include <vek/geometry/curves/pcurve.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/laws/point_laws.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cmath>

namespace {

[[noreturn]] void FailInvalid(const std::string& why) { VekThrow<VekTopOpInError>("TopOpIntInvalidInput", why); }

// A null vector gives the x axis, so the targets that the chain works out itself have unit length
// even in degenerate cases.
VekMathVector UnitOr(const VekMathVector& vector) {
  const double norm = vector.Norm();
  return norm > 0 ? vector / norm : VekMathVector(1, 0, 0);
}

/// A claimed law held by the comb only.
VekSplineLaw* Held(VekGeoFactory& factory, std::span<const double> params, std::span<const double> values) {
  // Each caller first gives the law to a comb and only then calls Remove on it; the law is still
  // read through the comb afterwards.
  VekSplineLaw* law = factory.CreateSplineLaw(params, values);
  return law;
}

}  // namespace

// Keeps pointers to the three lists and reads them again in later calls, so they must outlive this
// comb and its copies, and their sizes must stay equal.
VekFrFEdgesComb::VekFrFEdgesComb(VekGeoFactory* factory, const VekListPtrVekEdge* edges, const VekListPtrVekFace* faces,
                                 const VekRawCollint* orientations)
    : factory_(factory), edges_(edges), faces_(faces), orientations_(orientations) {
  vekfrfcombdebug("VekFrFEdgesComb", kVekFrFCombTraceBuilt);
  if (!factory || !edges || !faces || !orientations) {
    VekThrowInput(VekKorvexInputError::kNullInput, {"VekFrFEdgesComb", "List"});
  }
  if (faces->Size() != edges->Size() || orientations->Size() != edges->Size()) {
    VekThrowInput(VekKorvexInputError::kWrongTopology, {"VekFrFEdgesComb", "List size"});
  }
  for (int i = 1; i <= edges->Size(); ++i) {
    const VekEdge& edge = *(*edges)[i];
    const double a = edge.GetStartParam(), b = edge.GetEndParam();
    // The range is stored in rising order with the running direction apart: an edge from 5 to 2
    // becomes lo 2, hi 5, sense -1 and adds 3 to total_.
    data_.push_back({std::min(a, b), std::max(a, b), a > b ? -1 : 1});
    total_ += std::max(a, b) - std::min(a, b);
    VekEdgeCurve& curve = *edge.GetCurve();
    if (const VekFace* face = (*faces)[i]) {
      VekPCurve* pcurve = curve.GetPCurve(*face->GetSurface());
      if (!pcurve) FailInvalid(VekText("edge ", i, " has no p-curve on its face"));
      // A face comb works in the p-curve's parameters, so the edge's ends are converted before
      // they become its limits.
      const double ta = curve.ToMember(*pcurve, a), tb = curve.ToMember(*pcurve, b);
      combs_.push_back(std::make_unique<VekFrFComb>(*factory, *pcurve, VekCrvLimits::Between(ta, tb)));
    } else {
      // The null directions are placeholders: ComputeTargetDirections fills them in, and only when
      // the 3D option is on.
      combs_.push_back(std::make_unique<VekFrF3DComb>(curve, VekCrvLimits{data_.back().lo, data_.back().hi},
                                                      VekMathVector(), VekMathVector()));
    }
    // Must follow the push_back, because OrnListvsCrv compares the edge's curve with the curve of
    // the comb just stored.
    combs_.back()->SetCurveOrientation(static_cast<VekOrientation>(OrnListvsCrv(i)));
  }
}

VekFrFEdgesComb::~VekFrFEdgesComb() = default;

VekFrFEdgesComb::VekFrFEdgesComb(const VekFrFEdgesComb& other)
    : factory_(other.factory_),
      edges_(other.edges_),
      faces_(other.faces_),
      orientations_(other.orientations_),
      data_(other.data_),
      constraints_(other.constraints_),
      targets_(other.targets_),
      option_3d_(other.option_3d_),
      up_to_date_(other.up_to_date_),
      total_(other.total_) {
  // The per-edge combs are cloned, so evaluating or editing the copy goes through its own combs,
  // while the edge, face and orientation lists stay shared.
  for (const auto& comb : other.combs_) combs_.push_back(comb->Clone());
}

VekFrFEdgesComb& VekFrFEdgesComb::operator=(const VekFrFEdgesComb& other) {
  if (this == &other) return *this;
  // The clones are made before a member changes, so a Clone that throws leaves this comb as it
  // was.
  std::vector<std::unique_ptr<VekFrFCombBase>> combs;
  for (const auto& comb : other.combs_) combs.push_back(comb->Clone());
  factory_ = other.factory_;
  edges_ = other.edges_;
  faces_ = other.faces_;
  orientations_ = other.orientations_;
  data_ = other.data_;
  combs_ = std::move(combs);
  constraints_ = other.constraints_;
  targets_ = other.targets_;
  option_3d_ = other.option_3d_;
  up_to_date_ = other.up_to_date_;
  total_ = other.total_;
  return *this;
}

void VekFrFEdgesComb::RequireIndex(int edge) const {
  if (edge < 1 || edge > edges_->Size()) {
    VekThrowInput(VekKorvexInputError::kWrongTopology, {"VekFrFEdgesComb", "Edge index"});
  }
}

double VekFrFEdgesComb::ParamTolerance() const { return factory_->GetTolerance().SmallLength(); }

// Multiplies three signs: the list's orientation, the edge's sense on its curve, and that curve's
// direction against the comb's curve. For example -1, 1 and -1 give 1, so the comb's curve runs
// with the list.
int VekFrFEdgesComb::OrnListvsCrv(int edge) const {
  RequireIndex(edge);
  const VekEdge& e = *(*edges_)[edge];
  const VekFrFCombBase* comb = edge <= static_cast<int>(combs_.size()) ? combs_[edge - 1].get() : nullptr;
  int relative = 1;
  if (comb && &comb->GetCurve() != e.GetCurve()) relative = e.GetCurve()->GetOrientation(comb->GetCurve());
  if (!comb && (*faces_)[edge]) {
    const VekPCurve* pcurve = e.GetCurve()->GetPCurve(*(*faces_)[edge]->GetSurface());
    if (pcurve) relative = e.GetCurve()->GetOrientation(*pcurve);
  }
  return (*orientations_)[edge] * e.GetSense() * relative;
}

double VekFrFEdgesComb::FromEdgeToCrv(int edge, double param) const {
  RequireIndex(edge);
  const VekEdgeCurve& curve = *(*edges_)[edge]->GetCurve();
  const VekCurve& comb_curve = combs_[edge - 1]->GetCurve();
  return &comb_curve == &curve ? param : curve.ToMember(comb_curve, param);
}

// Adds the spans of the edges before this one to the distance from this edge's start in list
// order. If edge 1 spans 0 to 3 and edge 2 spans 2 to 5 run backwards, parameter 4 on edge 2 gives
// 3 + (5 - 4) = 4.
double VekFrFEdgesComb::FromLocalToGlobalParam(int edge, double param) const {
  RequireIndex(edge);
  double g = 0;
  for (int i = 1; i < edge; ++i) g += data_[i - 1].hi - data_[i - 1].lo;
  const EdgeData& d = data_[edge - 1];
  return g + ((*orientations_)[edge] * d.sense == 1 ? param - d.lo : d.hi - param);
}

// The inverse of FromLocalToGlobalParam. A joint belongs to two edges, and the earlier one wins
// unless the hint names the next: with edge 1 spanning 0 to 3 forwards and edge 2 spanning 2 to 5
// backwards, 3 gives edge 1 at 3, or edge 2 at 5 with hint 2.
std::pair<int, double> VekFrFEdgesComb::FromGlobalToLocalParam(double global, std::optional<int> hint) const {
  const double eps = ParamTolerance();
  // Written as a negated range test so that a NaN, for which both comparisons are false, is
  // rejected too.
  if (!(global >= -eps && global <= total_ + eps)) {
    FailInvalid(VekText("the parameter ", global, " lies beyond the chain, which runs from 0 to ", total_));
  }
  const int n = static_cast<int>(data_.size());
  int k = n;
  double before = 0, sum = 0;
  for (int i = 1; i <= n; ++i) {
    sum += data_[i - 1].hi - data_[i - 1].lo;
    if (sum >= global - eps) {
      k = i;
      break;
    }
    before = sum;
  }
  // When the loop runs out without a match, before has already moved past the last edge and is put
  // back to its start.
  if (k == n && sum < global - eps) before = sum - (data_[n - 1].hi - data_[n - 1].lo);
  double offset = global - before;
  if (hint && *hint == k + 1 && k + 1 <= n) {
    k = *hint;
    offset = 0;
  }
  const EdgeData& d = data_[k - 1];
  return {k, (*orientations_)[k] * d.sense == 1 ? d.lo + offset : d.hi - offset};
}

// Gives the edge's two ends in chain order, start first, so the first value is the larger one on
// an edge that runs backwards.
std::pair<double, double> VekFrFEdgesComb::EndsByGlobal(int edge) const {
  const EdgeData& d = data_[edge - 1];
  return (*orientations_)[edge] * d.sense == 1 ? std::pair{d.lo, d.hi} : std::pair{d.hi, d.lo};
}

// Returns the first match at or after from. It scans instead of bisecting because targets_ is
// unsorted while ComputeTargetDirections appends to it.
std::optional<std::size_t> VekFrFEdgesComb::FindAt(const Points& points, double g, std::size_t from) const {
  for (std::size_t i = from; i < points.size(); ++i) {
    if (std::abs(points[i].first - g) < ParamTolerance()) return i;
  }
  return std::nullopt;
}

VekFrFComb* VekFrFEdgesComb::FaceComb(int edge) const { return dynamic_cast<VekFrFComb*>(combs_[edge - 1].get()); }

// Replaces the edge's comb by one on another curve, which must be the edge's curve or one of its
// members and, for an edge with a face, a p-curve on that face's surface. The old comb's laws go
// with it; constraints stay, since they are keyed by chain parameter.
void VekFrFEdgesComb::SetCurveForAnEdge(int edge, VekCurve* curve) {
  RequireIndex(edge);
  if (!curve) VekThrowInput(VekKorvexInputError::kNullInput, {"SetCurveForAnEdge", "VekCurve"});
  const VekEdge& e = *(*edges_)[edge];
  VekEdgeCurve& edge_curve = *e.GetCurve();
  if (curve != &edge_curve && !edge_curve.Contains(*curve)) {
    VekThrowInput(VekKorvexInputError::kInvalidType, {"SetCurveForAnEdge", "VekCurve"});
  }
  const double a = e.GetStartParam(), b = e.GetEndParam();
  const auto to_curve = [&](double param) { return curve == &edge_curve ? param : edge_curve.ToMember(*curve, param); };
  std::unique_ptr<VekFrFCombBase> comb;
  if (const VekFace* face = (*faces_)[edge]) {
    auto* pcurve = curve->As<VekPCurve>();
    if (!pcurve || &pcurve->GetSurface() != face->GetSurface()) {
      VekThrowInput(VekKorvexInputError::kInvalidType, {"SetCurveForAnEdge", "VekPCurve"});
    }
    comb = std::make_unique<VekFrFComb>(*factory_, *pcurve, VekCrvLimits::Between(to_curve(a), to_curve(b)));
  } else {
    comb = std::make_unique<VekFrF3DComb>(*curve, VekCrvLimits::Between(to_curve(a), to_curve(b)), VekMathVector(),
                                          VekMathVector());
  }
  // The new comb has to be in place before its orientation is computed, since OrnListvsCrv reads
  // the stored curve.
  combs_[edge - 1] = std::move(comb);
  combs_[edge - 1]->SetCurveOrientation(static_cast<VekOrientation>(OrnListvsCrv(edge)));
  data_[edge - 1].pinned = {false, false};  // the new comb has no laws whose ends to keep
  up_to_date_ = false;
}

void VekFrFEdgesComb::SetDirection(int edge, double param, const VekMathVector& direction) {
  RequireIndex(edge);
  const double g = FromLocalToGlobalParam(edge, param);
  // Matching by chain parameter means that a joint has one direction, whichever of its two edges
  // it is set through; a later call replaces the earlier one.
  if (const std::optional<std::size_t> at = FindAt(constraints_, g)) {
    constraints_[*at].second = direction;
  } else {
    constraints_.emplace_back(g, direction);
  }
  up_to_date_ = false;
}

// Turns a cross derivative into end values of the norm, direction and deformation laws. The
// parameter must be an end of the edge, since a value that is not at the high limit is written to
// the low end.
void VekFrFEdgesComb::SetCrossDerivative(int edge, double param, const VekMathVector& derivative) {
  RequireIndex(edge);
  VekFrFComb* comb = FaceComb(edge);
  if (!comb) return;  // a comb in space has no laws
  const double t = FromEdgeToCrv(edge, param);
  const VekCombDeformation data = comb->GetCrossDeformation(t, static_cast<double>(OrnListvsCrv(edge)) * derivative);
  const double eps = ParamTolerance();
  // A residual longer than the tolerance leaves the laws and pins untouched, and the caller gets
  // no error.
  if (data.residual.SquareNorm() > eps * eps) return;
  const VekCrvLimits limits = comb->GetLimits();
  const bool at_end = std::abs(t - limits.high) < eps;
  const std::array<double, 2> ends{limits.low, limits.high};
  // Laws may be shared with a copy of this comb, so an edit makes a new law.
  auto with_end = [&](const VekSplineLaw* law, double value) {
    std::vector<VekLawPoint> points = law->GetPoints();
    (at_end ? points.back() : points.front()).value = value;
    std::vector<double> params, values;
    for (const VekLawPoint& point : points) params.push_back(point.param), values.push_back(point.value);
    VekSplineLaw* edited = Held(*factory_, params, values);
    // The new law is built from points alone, so slopes set on the old one, such as the zero
    // slopes inside a widened law, are carried over here.
    for (std::size_t k = 0; k < points.size(); ++k) {
      if (points[k].derivative) edited->SetDerivative(static_cast<int>(k), points[k].derivative);
    }
    return edited;
  };
  auto set_end = [&](VekSplineLaw* law, double value, void (VekFrFComb::*setter)(VekSplineLaw*)) {
    VekSplineLaw* edited = with_end(law, value);
    (comb->*setter)(edited);
    factory_->Remove(edited);
  };
  // A missing norm law starts at 0 on both ends, so only the end being set departs from it.
  if (!comb->GetNormLaw()) {
    VekSplineLaw* law = Held(*factory_, ends, std::array<double, 2>{1.0, 1.0});
    law->SetValue(0, 0.0);
    law->SetValue(1, 0.0);
    comb->SetNormLaw(law);
    factory_->Remove(law);
  }
  // Marks the end whose values later rebuilds must keep. Index 0 is the low end of the comb's
  // curve, which is not the chain's start where the curve runs against the list.
  data_[edge - 1].pinned[at_end ? 1 : 0] = true;
  set_end(comb->GetNormLaw(), data.norm, &VekFrFComb::SetNormLaw);
  if (!comb->GetDirectionLaw()) ComputeDirectionLaw(edge, {limits.low, limits.high}, {0, 0});
  set_end(comb->GetDirectionLaw(), data.direction, &VekFrFComb::SetDirectionLaw);
  if (!comb->GetDeformationLaw()) ComputeDeformationLaw(edge, {limits.low, limits.high}, {0, 0});
  set_end(comb->GetDeformationLaw(), data.deformation, &VekFrFComb::SetDeformationLaw);
  up_to_date_ = false;
}

void VekFrFEdgesComb::Set3DCombCreationOption(bool on) {
  option_3d_ = on;
  up_to_date_ = false;
}

void VekFrFEdgesComb::InvertCombOrientation() {
  for (auto& comb : combs_) comb->SetCurveOrientation(static_cast<VekOrientation>(-comb->GetCurveOrientation()));
  up_to_date_ = false;
}

// Returns 0 when an update can go ahead, -1 for an empty chain, -2 for lists of unequal size, or
// the index of the first space edge with an end that has neither a constraint nor a neighbour with
// a face. That last test applies only with the 3D option on.
int VekFrFEdgesComb::Check() const {
  const int n = edges_->Size();
  if (n < 1) return -1;
  if (faces_->Size() != n || orientations_->Size() != n) return -2;
  if (!option_3d_) return 0;
  for (int i = 1; i <= n; ++i) {
    if ((*faces_)[i]) continue;
    const double g_lo =
        std::min(FromLocalToGlobalParam(i, data_[i - 1].lo), FromLocalToGlobalParam(i, data_[i - 1].hi));
    const double g_hi =
        std::max(FromLocalToGlobalParam(i, data_[i - 1].lo), FromLocalToGlobalParam(i, data_[i - 1].hi));
    const std::optional<std::size_t> start = FindAt(constraints_, g_lo);
    const bool start_covered = (i > 1 && (*faces_)[i - 1]) || start.has_value();
    // The search resumes after the start's constraint, so one constraint cannot count for both
    // ends of a very short edge.
    const bool end_covered = (i < n && (*faces_)[i + 1]) || FindAt(constraints_, g_hi, start ? *start + 1 : 0);
    if (!start_covered || !end_covered) return i;
  }
  return 0;
}

void VekFrFEdgesComb::CleanConstraints() {
  if (constraints_.size() < 2) return;
  std::ranges::stable_sort(constraints_, {}, &std::pair<double, VekMathVector>::first);
  Points kept{constraints_.front()};
  for (std::size_t i = 1; i < constraints_.size(); ++i) {
    // Distance is measured from the last one kept: with a resolution of 0.001, constraints at 1,
    // 1.0006 and 1.0012 leave 1 and 1.0012. The stable sort makes the one set first win among
    // equals.
    if (constraints_[i].first - kept.back().first >= factory_->GetResolution()) kept.push_back(constraints_[i]);
  }
  constraints_ = std::move(kept);
}

// Rebuilds targets and laws from the constraints. The flag is set last, so an update that throws
// is tried again on the next call.
void VekFrFEdgesComb::UpdateComb() {
  if (up_to_date_) return;
  // Targets derived by an earlier update are dropped, or they would pass for directions that the
  // caller set.
  targets_.clear();
  if (!constraints_.empty()) {
    CleanConstraints();
    targets_ = constraints_;
  }
  if (const int check = Check(); check != 0) {
    FailInvalid(VekText("the comb cannot be updated: its check gives ", check));
  }
  ComputeTargetDirections();
  ComputeLaw();
  up_to_date_ = true;
}

VekMathVector VekFrFEdgesComb::Direction(int edge, double edge_param) const {
  return combs_[edge - 1]->EvalFirstDerivatives(FromEdgeToCrv(edge, edge_param))[1];
}

// Derives the direction of a space edge at a joint from its neighbour. Where the tangents are
// parallel the neighbour's direction is taken over; at a corner it is averaged with a direction
// square to this edge in the plane of the two tangents.
void VekFrFEdgesComb::ComputeOneDirection(int edge, int neighbour, double param, double neighbour_param) {
  const VekFrFCombBase& own = *combs_[edge - 1];
  const VekFrFCombBase& other = *combs_[neighbour - 1];
  const VekMathVector ti = own.EvalFirstDerivatives(FromEdgeToCrv(edge, param))[0];
  const std::array<VekMathVector, 2> dj = other.EvalFirstDerivatives(FromEdgeToCrv(neighbour, neighbour_param));
  const double eps = factory_->GetTolerance().SmallAngle();
  VekMathVector direction = dj[1];
  if (ti.Cross(dj[0]).SquareNorm() > eps * eps) {
    VekMathVector binormal = UnitOr(ti.Cross(dj[0]));
    if (binormal.Dot(other.EvalNormal(FromEdgeToCrv(neighbour, neighbour_param))) < 0) binormal = -1.0 * binormal;
    // With ti = (1, 0, 0), binormal (0, 0, 1) and a neighbour direction of (-1, 0, 0), the second
    // term is (0, 1, 0), and the sum becomes (-0.707, 0.707, 0) once made unit.
    direction = UnitOr(dj[1]) + UnitOr(binormal.Cross(ti));
  }
  // The cast holds because this is called only for edges without a face, and both places that
  // build combs give those a comb in space.
  auto* comb = static_cast<VekFrF3DComb*>(combs_[edge - 1].get());
  comb->SetDirection(FromEdgeToCrv(edge, param), UnitOr(direction));
  // Recording the result as a target also stops the joint loop in ComputeTargetDirections from
  // working out another one there.
  targets_.emplace_back(FromLocalToGlobalParam(edge, param), UnitOr(direction));
}

// Fills in a direction at the chain's ends and joints wherever the constraints leave one out.
// Space edges come first, because the joint loop reads their directions.
void VekFrFEdgesComb::ComputeTargetDirections() {
  const int n = edges_->Size();
  auto has_face = [&](int i) { return (*faces_)[i] != nullptr; };
  auto on_face = [&](int i) { return combs_[i - 1]->GetKind() == VekTypeOfComb::kOnFace; };
  if (option_3d_) {
    for (int i = 1; i <= n; ++i) {
      if (has_face(i)) continue;
      const auto [p_lo, p_hi] = EndsByGlobal(i);
      const double g_lo = FromLocalToGlobalParam(i, p_lo), g_hi = FromLocalToGlobalParam(i, p_hi);
      // A direction that the caller set at an end is the comb's there; a missing one comes from the neighbour.
      auto* comb = static_cast<VekFrF3DComb*>(combs_[i - 1].get());
      const std::optional<std::size_t> at_lo = FindAt(targets_, g_lo);
      if (at_lo) comb->SetDirection(FromEdgeToCrv(i, p_lo), targets_[*at_lo].second);
      if (!at_lo && i > 1) ComputeOneDirection(i, i - 1, p_lo, EndsByGlobal(i - 1).second);
      const std::optional<std::size_t> at_hi = FindAt(targets_, g_hi, at_lo ? *at_lo + 1 : 0);
      if (at_hi) comb->SetDirection(FromEdgeToCrv(i, p_hi), targets_[*at_hi].second);
      if (!at_hi && i < n) ComputeOneDirection(i, i + 1, p_hi, EndsByGlobal(i + 1).first);
    }
  }
  const auto [start, unused_end] = EndsByGlobal(1);
  if (!FindAt(targets_, 0.0) && on_face(1)) targets_.emplace_back(0.0, UnitOr(Direction(1, start)));
  for (int i = 1; i < n; ++i) {
    const double at_end = EndsByGlobal(i).second, at_start = EndsByGlobal(i + 1).first;
    // With the 3D option off, a space comb has no direction worth reading, so its side stays a
    // null vector.
    const bool first = option_3d_ || on_face(i), second = option_3d_ || on_face(i + 1);
    VekMathVector d1 = first ? Direction(i, at_end) : VekMathVector();
    VekMathVector d2 = second ? Direction(i + 1, at_start) : VekMathVector();
    const double g = FromLocalToGlobalParam(i + 1, at_start);
    // Directions that point apart tell a comb run the wrong way only where the edges meet tangentially: at a
    // corner, directions square to their edges may well point apart.
    const VekMathVector t1 = combs_[i - 1]->EvalFirstDerivatives(FromEdgeToCrv(i, at_end))[0];
    const VekMathVector t2 = combs_[i]->EvalFirstDerivatives(FromEdgeToCrv(i + 1, at_start))[0];
    const bool tangent =
        std::abs(t1.Normalized().Dot(t2.Normalized())) >= std::cos(factory_->GetResolution(VekResolutionKind::kAngle));
    // Index i is the edge after the joint. Going forwards, each edge is turned to match the one
    // before it, so the first edge decides the side for a tangent run. The direction is read
    // again, as (0, 1, 0) and (0, -1, 0) would otherwise average to nothing.
    if ((option_3d_ || (on_face(i) && on_face(i + 1))) && tangent && d1.Dot(d2) < 0) {
      combs_[i]->SetCurveOrientation(static_cast<VekOrientation>(-combs_[i]->GetCurveOrientation()));
      d2 = Direction(i + 1, at_start);
    }
    // An existing target wins, but only after the turn above, which is needed at constrained
    // joints too.
    if (FindAt(targets_, g)) continue;
    std::optional<VekMathVector> direction;
    // With the option off, a lone face edge gives its own direction, two are averaged, and two
    // space edges get no target.
    if (!option_3d_) {
      if (has_face(i) && !has_face(i + 1)) direction = d1;
      if (!has_face(i) && has_face(i + 1)) direction = d2;
      if (has_face(i) && has_face(i + 1)) direction = 0.5 * (d1 + d2);
    } else if (has_face(i) == has_face(i + 1)) {
      direction = 0.5 * (d1 + d2);
    }
    if (direction) targets_.emplace_back(g, UnitOr(*direction));
  }
  const double end = EndsByGlobal(n).second;
  if (!FindAt(targets_, total_) && on_face(n)) targets_.emplace_back(total_, UnitOr(Direction(n, end)));
  // ComputeLaw walks a range of neighbouring entries between an edge's two ends, which needs them
  // in chain order.
  std::ranges::stable_sort(targets_, {}, &std::pair<double, VekMathVector>::first);
}

// Gives each face edge its three laws from the targets between its ends. An edge that lacks a
// target at either end is skipped and keeps the laws it has.
void VekFrFEdgesComb::ComputeLaw() {
  for (int i = 1; i <= edges_->Size(); ++i) {
    VekFrFComb* comb = FaceComb(i);
    if (!comb || !(*faces_)[i]) continue;
    const auto [p_lo, p_hi] = EndsByGlobal(i);
    const double g_lo = FromLocalToGlobalParam(i, p_lo), g_hi = FromLocalToGlobalParam(i, p_hi);
    const std::optional<std::size_t> s = FindAt(targets_, g_lo);
    if (!s) continue;
    const std::optional<std::size_t> e = FindAt(targets_, g_hi, *s + 1);
    if (!e) continue;
    std::vector<double> params, norms, directions, deformations;
    for (std::size_t k = *s; k <= *e; ++k) {
      // The hint brings a target at the starting joint back to this edge, as the plain lookup
      // would give the previous one.
      const auto [edge, edge_param] = FromGlobalToLocalParam(targets_[k].first, i);
      const double t = FromEdgeToCrv(i, edge == i ? edge_param : p_hi);
      const VekCombDeformation data = comb->GetDeformation(t, targets_[k].second);
      params.push_back(t);
      norms.push_back(data.norm);
      directions.push_back(data.direction);
      deformations.push_back(data.deformation);
    }
    // Chain order may be falling on the comb's curve. All four lists turn together, so parameters
    // 5, 2 with norms 0.1, 0.3 become 2, 5 with 0.3, 0.1, and index 0 is again the low end that
    // pinned[0] speaks of.
    if (params.front() > params.back()) {
      std::ranges::reverse(params);
      std::ranges::reverse(norms);
      std::ranges::reverse(directions);
      std::ranges::reverse(deformations);
    }
    ComputeDirectionLaw(i, params, directions);
    ComputeDeformationLaw(i, params, deformations);
    VekSplineLaw* norm = Held(*factory_, params, norms);
    const VekSplineLaw* previous = comb->GetNormLaw();
    const std::array<bool, 2>& pinned = data_[i - 1].pinned;
    // The computed norms count only at targets inside the edge: each end is set to 0 unless a
    // cross derivative pinned it. The old law must be read before SetNormLaw replaces it.
    norm->SetValue(0, previous && pinned[0] ? previous->GetPoints().front().value : 0.0);
    norm->SetValue(static_cast<int>(norm->GetPoints().size()) - 1,
                   previous && pinned[1] ? previous->GetPoints().back().value : 0.0);
    comb->SetNormLaw(norm);
    factory_->Remove(norm);
  }
}

namespace {

/// Two points become four, flat in between: the law keeps its end values and turns back to 0 inside.
void Widen(std::vector<double>& params, std::vector<double>& values) {
  if (params.size() != 2) return;
  const double p0 = params[0], p1 = params[1];
  // For parameters 0 and 10 with values 3 and 5 this gives 0, 2, 8, 10 with 3, 0, 0, 5. Laws with
  // more points keep theirs.
  params = {p0, p0 + 0.2 * (p1 - p0), p1 - 0.2 * (p1 - p0), p1};
  values = {values[0], 0.0, 0.0, values[1]};
}

}  // namespace

VekSplineLaw* VekFrFEdgesComb::ComputeEdgeLaw(int edge, std::vector<double> params, std::vector<double> values,
                                              const VekSplineLaw* previous) {
  // Noted before Widen runs, because the size is 4 afterwards.
  const bool widened = params.size() == 2;
  Widen(params, values);
  VekSplineLaw* law = Held(*factory_, params, values);
  if (widened) {
    // Zero slopes at the two inner points, whose values are 0 as well, hold the law flat between
    // them.
    law->SetDerivative(1, 0.0);
    law->SetDerivative(2, 0.0);
  }
  // Only the ends that a cross derivative set survive a rebuild; a direction set there later must win elsewhere.
  if (previous) {
    const std::array<bool, 2>& pinned = data_[edge - 1].pinned;
    if (pinned[0]) law->SetValue(0, previous->GetPoints().front().value);
    if (pinned[1]) law->SetValue(static_cast<int>(law->GetPoints().size()) - 1, previous->GetPoints().back().value);
  }
  return law;
}

// The edge must have a face comb, since the pointer is not tested; both callers check this first.
// The old law is passed along so that its pinned ends carry over.
void VekFrFEdgesComb::ComputeDirectionLaw(int edge, std::vector<double> params, std::vector<double> values) {
  VekFrFComb& comb = *FaceComb(edge);
  VekSplineLaw* law = ComputeEdgeLaw(edge, std::move(params), std::move(values), comb.GetDirectionLaw());
  comb.SetDirectionLaw(law);
  factory_->Remove(law);
}

void VekFrFEdgesComb::ComputeDeformationLaw(int edge, std::vector<double> params, std::vector<double> values) {
  VekFrFComb& comb = *FaceComb(edge);
  VekSplineLaw* law = ComputeEdgeLaw(edge, std::move(params), std::move(values), comb.GetDeformationLaw());
  comb.SetDeformationLaw(law);
  factory_->Remove(law);
}

VekMathPoint VekFrFEdgesComb::EvalPoint(int edge, double param) const {
  RequireIndex(edge);
  return combs_[edge - 1]->EvalPoint(FromEdgeToCrv(edge, param));
}

// Element 0 runs along the edge and element 1 across it. Only the parameter is converted; the
// vectors come back as the comb gives them.
std::array<VekMathVector, 2> VekFrFEdgesComb::EvalFirstDerivatives(int edge, double param) const {
  RequireIndex(edge);
  return combs_[edge - 1]->EvalFirstDerivatives(FromEdgeToCrv(edge, param));
}

std::array<VekMathVector, 3> VekFrFEdgesComb::EvalSecondDerivatives(int edge, double param) const {
  RequireIndex(edge);
  return combs_[edge - 1]->EvalSecondDerivatives(FromEdgeToCrv(edge, param));
}

VekMathVector VekFrFEdgesComb::EvalNormal(int edge, double param) const {
  RequireIndex(edge);
  return combs_[edge - 1]->EvalNormal(FromEdgeToCrv(edge, param));
}

// Limits are given in the edge's parameters and converted to the curve's; null means the comb's
// whole range.
double VekFrFEdgesComb::GetAngularDeviation(int edge, const VekCrvLimits* limits) const {
  RequireIndex(edge);
  const VekFrFCombBase& comb = *combs_[edge - 1];
  if (!limits) return comb.GetAngularDeviation(comb.GetLimits());
  return comb.GetAngularDeviation(
      VekCrvLimits::Between(FromEdgeToCrv(edge, limits->low), FromEdgeToCrv(edge, limits->high)));
}

double VekFrFEdgesComb::GetAngularDeviation() const {
  double worst = 0;
  for (int i = 1; i <= static_cast<int>(combs_.size()); ++i) worst = std::max(worst, GetAngularDeviation(i));
  return worst;
}

void VekFrFEdgesComb::ComputeSystemForCrossDeriv(int edge, double param, int& orientation, VekMath3x3Matrix& frame,
                                                 double values[3]) const {
  RequireIndex(edge);
  const VekFrFCombBase& comb = *combs_[edge - 1];
  const VekCombCrossSystem system = comb.GetCrossDerivativeSystem(FromEdgeToCrv(edge, param));
  orientation = comb.GetCurveOrientation();
  frame = system.frame;
  std::copy(system.values.begin(), system.values.end(), values);
}

// The limits written are in the returned curve's parameters, not the edge's, so the two can be
// used together, as for a length.
VekCurve& VekFrFEdgesComb::GetCurveForAnEdge(int edge, VekCrvLimits* limits) const {
  RequireIndex(edge);
  if (limits) *limits = combs_[edge - 1]->GetLimits();
  return combs_[edge - 1]->GetCurve();
}

// Returns null for an edge without a face, which is how a free border is recognised; the edge is
// handed out in either case.
VekFace* VekFrFEdgesComb::GetEdgeAndFace(int edge, VekEdge*& out) const {
  RequireIndex(edge);
  out = (*edges_)[edge];
  return (*faces_)[edge];
}
