/*
 * Builds the surfaces that join two wires, or that extend one wire off its support, by running a
 * profile sweep with wire 1 as its master guide. The setters only store choices per side; Compute
 * turns them into slopes, coupling laws and limit guides, and RunSections sweeps, brings each
 * sheet to u along the guide and v across, and fills the results. Two lists share one index, the
 * arc of the master: the fitted NURBS, which GetSection reads, and the results handed out, where a
 * simpler exact surface may take the NURBS's place. GetSection needs a successful Compute, while
 * GetExtensionLeaving works from the settings alone.
 */
#include <vek/base/error.h>
#include <vek/freeform/blend/geometric_blend_surface.h>
#include <vek/freeform/composite/mapping.h>
#include <vek/freeform/composite/proximity.h>
#include <vek/freeform/coupling/develop_coupling.h>
#include <vek/freeform/coupling/imposed_points_coupling.h>
#include <vek/freeform/swept/extruded_sweep_surface.h>
#include <vek/freeform/swept/generalized_sweep_surface.h>
#include <vek/geometry/curves/nurbs_curve.h>
#include <vek/geometry/curves/pcurve.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/laws/law.h>
#include <vek/geometry/laws/law_utilities.h>
#include <vek/geometry/operators/distance.h>
#include <vek/geometry/operators/fitting.h>
#include <vek/geometry/surfaces/nurbs_surface.h>
#include <vek/math/constants.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "freeform/blend/canonic_blend.h"
#include "freeform/blend/hermite_end.h"

// What the caller has chosen for one wire. The constructor sets continuity 1 for a wire on a
// support and 0 for one without. A null law means that nothing was given, and the tension laws go
// to the sweep as they are, null or not.
struct VekGeometricBlendSurface::Side {
  VekFrFCompositeCurveRef wire;
  int continuity = 1;
  VekOrientation wire_orientation = kVekPositive;
  VekOrientation matter = kVekPositive;
  VekRef<VekLaw> tension = {};
  VekRef<VekLaw> curvature_tension = {};
  std::array<VekRef<VekLaw>, 3> angles = {};  // the two ZYD laws and the junction law, which add up
  // Directions added by SetImposedDirection. They count only with continuity 1 or 2: Compute
  // throws if a side has some at continuity 0.
  std::vector<VekSectionSlope::BorderDirection> directions = {};
};

namespace {

void ThrowBadValue(const char* what) { VekThrowInput(VekKorvexInputError::kWrongTopology, {what}); }

/// Bodies go to Open CASCADE with its fixed precision of 1e-7, which doubles hold only within about 1e8 of the origin
/// (1e-7 over four machine epsilons); further out its checks of one and the same shape pass or fail by chance.
constexpr double kLargestCoordinate = 1e-7 / (4 * std::numeric_limits<double>::epsilon());

// Mirrors a knot vector within its own ends: each knot k becomes first + last - k, read from the
// back so that the knots still ascend and keep their multiplicities. Knots 0, 1, 4 become 0, 3, 4.
VekKnotVector Reversed(const VekKnotVector& basis) {
  VekKnotVector reversed = basis;
  const double sum = basis.knots.front() + basis.knots.back();
  for (std::size_t i = 0; i < basis.knots.size(); ++i) {
    reversed.knots[i] = sum - basis.knots[basis.knots.size() - 1 - i];
    reversed.multiplicities[i] = basis.multiplicities[basis.multiplicities.size() - 1 - i];
  }
  return reversed;
}

// Mirrors trimmed limits about the middle of the whole knot range, not of the limits, so that they
// still cover the same piece of surface: on knots from 0 to 4, limits 0 to 1 become 3 to 4. The
// ends of the knot vector do not move when it is reversed, so either vector gives the same sum.
VekCrvLimits Reversed(const VekKnotVector& basis, const VekCrvLimits& limits) {
  const double sum = basis.knots.front() + basis.knots.back();
  return {sum - limits.high, sum - limits.low};
}

/// The same surface with its parameters exchanged and, after that, reversed as asked.
VekNurbsSurface& Reoriented(VekGeoFactory& factory, const VekNurbsSurface& surface, bool swap, bool reverse_u,
                            bool reverse_v) {
  const VekNurbsSurfaceData given = surface.GetData();
  const int nu = given.u_knots.GetControlPointCount();
  const int nv = given.v_knots.GetControlPointCount();
  VekNurbsSurfaceData data;
  data.u_knots = swap ? given.v_knots : given.u_knots;
  data.v_knots = swap ? given.u_knots : given.v_knots;
  VekSurLimits limits = surface.GetLimits();
  if (swap) limits = {limits.v, limits.u};
  const int mu = swap ? nv : nu;
  const int mv = swap ? nu : nv;
  // Finds where control point (i, j) of the result lies in the given net, which is stored row by
  // row with nv points for each u. The reversals are undone first because they are stated in the
  // result's directions, then the exchange. With nu = 2, nv = 3, swap and reverse_u, result point
  // (0, 0) becomes i = 2, j = 0 and so index 0 * 3 + 2 = 2.
  const auto source = [&](int i, int j) {
    if (reverse_u) i = mu - 1 - i;
    if (reverse_v) j = mv - 1 - j;
    return swap ? j * nv + i : i * nv + j;
  };
  for (int i = 0; i < mu; ++i) {
    for (int j = 0; j < mv; ++j) {
      data.points.push_back(given.points[source(i, j)]);
      if (!given.weights.empty()) data.weights.push_back(given.weights[source(i, j)]);
    }
  }
  if (reverse_u) {
    limits.u = Reversed(data.u_knots, limits.u);
    data.u_knots = Reversed(data.u_knots);
  }
  if (reverse_v) {
    limits.v = Reversed(data.v_knots, limits.v);
    data.v_knots = Reversed(data.v_knots);
  }
  VekNurbsSurface& result = *factory.CreateNurbsSurface(data);
  result.SetLimits(limits);
  return result;
}

/// The sum of angle laws over w in [0, 1], or pi less the sum where `sign` is negative (the sections leave mirrored).
/// Where a law jumps the sum is made of pieces, each of which takes the values of its own side of the jump. Claimed.
VekLaw* SumOfAngles(VekGeoFactory& factory, std::span<const VekLaw* const> laws, int sign, double tolerance) {
  // The pieces of the sum run between neighbouring bounds, so with no jump inside there is one
  // piece over [0, 1].
  std::vector<double> bounds = {0, 1};
  for (const VekLaw* law : laws) {
    const VekCrvLimits limits = law->GetLimits();
    for (const VekKnot& knot : law->GetBreaks(-1)) {
      // Each law has limits of its own, so a jump is first brought to w: a law on [2, 6] that
      // jumps at 5 gives w = 0.75. Jumps at 0 or 1 are left out because those bounds are there
      // already.
      const double w = (knot.param - limits.low) / limits.Span();
      if (knot.continuity < 0 && w > 0 && w < 1) bounds.push_back(w);
    }
  }
  std::ranges::sort(bounds);
  // Two laws may jump at the same place up to rounding. Merging such bounds avoids a piece of
  // almost no width.
  const auto [first, last] = std::ranges::unique(bounds, [](double a, double b) { return b - a < VekMathEpsilon; });
  bounds.erase(first, last);
  const VekLawUtilities utilities(factory);
  VekFactoryScope scope(factory);
  std::vector<VekLaw*> pieces;
  for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
    const double low = bounds[i], high = bounds[i + 1];
    const auto sum = [&](double w) {
      // With a jump at 0.5, the piece [0, 0.5] reads its end just before the jump and [0.5, 1]
      // reads its start just after it, so no approximation has to follow the step itself.
      const VekKnotSide side = w <= low ? VekKnotSide::kAfter : w >= high ? VekKnotSide::kBefore : VekKnotSide::kInside;
      double angle = 0;
      for (const VekLaw* law : laws) angle += law->Eval(law->GetLimits().At(w), side);
      return sign > 0 ? angle : VekPI - angle;
    };
    pieces.push_back(utilities.CreateApproximateLaw(sum, {low, high}, tolerance));
  }
  return scope.Keep(pieces.size() == 1 ? pieces.front() : utilities.ConvertToCompositeLaw(pieces));
}

}  // namespace

// One wire makes an extension and two make a blend between them; any other number is refused. A
// coupling, if given, must couple just as many curves as there are wires.
VekGeometricBlendSurface::VekGeometricBlendSurface(VekGeoFactory& factory, VekSoftwareConfiguration* configuration,
                                                   std::span<const VekFrFCompositeCurveRef> wires,
                                                   VekRef<VekFrFCoupling> coupling)
    : factory_(&factory), configuration_(configuration), coupling_(std::move(coupling)) {
  if (wires.empty() || wires.size() > 2)
    VekThrowInput(VekKorvexInputError::kBadInput, {"VekGeometricBlendSurface", "NbWires"});
  for (const VekFrFCompositeCurveRef& wire : wires) {
    if (!wire) VekThrowInput(VekKorvexInputError::kNullInput, {"VekGeometricBlendSurface", "VekFrFCompositeCurve"});
    sides_.push_back({.wire = wire, .continuity = wire->HasSupport() ? 1 : 0});
  }
  if (coupling_ && coupling_->GetNbCompositeCurves() != GetNbWires()) {
    VekThrowInput(VekKorvexInputError::kBadInput, {"VekGeometricBlendSurface", "VekFrFCoupling"});
  }
}

VekGeometricBlendSurface::~VekGeometricBlendSurface() = default;

int VekGeometricBlendSurface::GetNbWires() const { return static_cast<int>(sides_.size()); }

// Sides count from 1, so side 2 is sides_[1]. The setters reach their side through here, and a
// number out of range throws before anything is stored.
VekGeometricBlendSurface::Side& VekGeometricBlendSurface::At(int side) {
  if (side < 1 || side > GetNbWires()) ThrowBadValue("Side");
  return sides_[side - 1];
}

const VekGeometricBlendSurface::Side& VekGeometricBlendSurface::At(int side) const {
  if (side < 1 || side > GetNbWires()) ThrowBadValue("Side");
  return sides_[side - 1];
}

// Accepts continuity 1 or 2 even for a wire without a support; that combination is refused later,
// when Compute calls MakeSlope.
void VekGeometricBlendSurface::SetContinuity(int side, int continuity) {
  Side& s = At(side);
  if (continuity < 0 || continuity > 2) ThrowBadValue("Continuity");
  s.continuity = continuity;
}

// For wire 1, a negative orientation makes Compute sweep along an inverted copy of the wire. Wire
// 2 is passed on as it is, and the sweep is told that the guides are opposed.
void VekGeometricBlendSurface::SetWireOrientation(int side, VekOrientation orientation) {
  if (orientation != 1 && orientation != -1) ThrowBadValue("Orientation");
  At(side).wire_orientation = orientation;
}

void VekGeometricBlendSurface::SetMatterOrientation(int side, VekOrientation orientation) {
  if (orientation != 1 && orientation != -1) ThrowBadValue("Orientation");
  At(side).matter = orientation;
}

void VekGeometricBlendSurface::SetTension(int side, double tension) {
  Side& s = At(side);
  // Written as a negated comparison so that NaN is refused along with zero and negative values.
  if (!(tension > 0) || !std::isfinite(tension)) ThrowBadValue("Tension");
  s.tension = factory_->CreateConstantLaw(0, 1, tension);
  // The side's reference must be taken before the factory gives the law up, since from here on
  // that reference is what keeps it.
  factory_->Remove(s.tension.Get());
}

// Unlike the tension, this value may be zero or negative; it only has to be finite.
void VekGeometricBlendSurface::SetCurvatureTension(int side, double tension) {
  Side& s = At(side);
  if (!std::isfinite(tension)) ThrowBadValue("CurvatureTension");
  s.curvature_tension = factory_->CreateConstantLaw(0, 1, tension);
  factory_->Remove(s.curvature_tension.Get());
}

// A null law takes the tension away again. Otherwise the lowest value of the law must be above
// zero, the same rule that SetTension applies to a single number.
void VekGeometricBlendSurface::SetTensionLaw(int side, VekLaw* law) {
  Side& s = At(side);
  if (law && !(law->GetRange().low > 0)) ThrowBadValue("Tension");
  s.tension = law;
}

void VekGeometricBlendSurface::SetCurvatureTensionLaw(int side, VekLaw* law) { At(side).curvature_tension = law; }

// This setter and the next two count sides from 0, unlike the others: side0 = 1 means wire 2. Each
// fills its own slot, so setting one leaves the other two in the sum, and null empties the slot.
void VekGeometricBlendSurface::SetZYDLaw1(int side0, VekLaw* law) { At(side0 + 1).angles[0] = law; }

void VekGeometricBlendSurface::SetZYDLaw2(int side0, VekLaw* law) { At(side0 + 1).angles[1] = law; }

void VekGeometricBlendSurface::SetJunctionLaw(int side0, VekLaw* law) { At(side0 + 1).angles[2] = law; }

bool VekGeometricBlendSurface::HasAngle(int side) const {
  return std::ranges::any_of(At(side).angles, [](const VekRef<VekLaw>& law) { return static_cast<bool>(law); });
}

// Each call adds a direction and replaces none. The origin says where on the wire it applies:
// SectionTurns takes the nearest origin within the guide's coarse length tolerance and ignores a
// direction whose origin lies farther off.
void VekGeometricBlendSurface::SetImposedDirection(int side, const VekMathPoint& origin,
                                                   const VekMathVector& direction) {
  Side& s = At(side);
  if (!(direction.Norm() > 0) || !std::isfinite(direction.Norm())) ThrowBadValue("Direction");
  s.directions.push_back({.origin = origin, .direction = direction.Normalized()});
}

// When this is on, Compute pairs the wires by developable rulings and leaves a coupling given to
// the constructor unused.
void VekGeometricBlendSurface::SetDevelopCoupling(bool on, VekFrFDevelopMode mode) {
  if (GetNbWires() != 2) VekThrowInput(VekKorvexInputError::kInvalidRequest, {"DevelopCoupling"});
  develop_ = on;
  develop_mode_ = mode;
}

// The clearance has an effect only while the develop coupling is on. Zero is allowed and is the
// value at which CreateDevelopCoupling's rulings are given no clearance.
void VekGeometricBlendSurface::SetDevelopClearance(double length) {
  if (GetNbWires() != 2) VekThrowInput(VekKorvexInputError::kInvalidRequest, {"DevelopClearance"});
  if (!(length >= 0) || !std::isfinite(length)) ThrowBadValue("DevelopClearance");
  develop_clearance_ = length;
}

// Without a call to this, RunSections fits its own NURBS to half the factory's resolution and
// leaves the sweep's approximation tolerance unset.
void VekGeometricBlendSurface::SetTolerance(double tolerance) {
  if (!(tolerance > 0) || !std::isfinite(tolerance)) ThrowBadValue("Tolerance");
  tolerance_ = tolerance;
}

void VekGeometricBlendSurface::SetRadius(double radius) {
  if (GetNbWires() != 1) VekThrowInput(VekKorvexInputError::kInvalidRequest, {"Radius"});
  if (!(radius > 0) || !std::isfinite(radius)) ThrowBadValue("Radius");
  radius_ = factory_->CreateConstantLaw(0, 1, radius);
  factory_->Remove(radius_.Get());
}

// A null law is accepted and means a radius of 1 along the whole wire, in MakeExtensionBorder as
// in StretchAcross.
void VekGeometricBlendSurface::SetRadiusLaw(VekLaw* law) {
  if (GetNbWires() != 1) VekThrowInput(VekKorvexInputError::kInvalidRequest, {"Radius"});
  if (law && !(law->GetRange().low > 0)) ThrowBadValue("Radius");
  radius_ = law;
}

// Proposes orientations from the geometry at the middle of each wire and changes none of the
// settings; the caller has to pass them to the setters.
VekGeometricBlendSurface::Orientations VekGeometricBlendSurface::AnalyseOrientations() const {
  Orientations found;
  if (GetNbWires() == 2) found.wire[1] = RelativeCCvOrientation(*sides_[0].wire, *sides_[1].wire);
  for (int s = 0; s < GetNbWires(); ++s) {
    const VekFrFCompositeCurve& wire = *sides_[s].wire;
    const VekFrFCompositeCurveMapping mapping(wire);
    const VekFrFCCvParam middle = mapping.ToParam(0.5);
    const std::optional<VekMathVector> normal = wire.EvalSupportNormal(middle);
    if (!normal) {
      // One bit for each wire that has no support normal at its middle: 1 for wire 1, 2 for wire
      // 2, 3 for both. The matter and direction of such a wire keep their defaults.
      found.flags |= 1 << s;
      continue;
    }
    const VekMathVector leaving = wire.EvalTangent(middle).Cross(*normal);
    found.directions[s] = leaving;
    if (GetNbWires() < 2) continue;  // an extension has no other wire to leave towards
    // The matter is positive when tangent x normal points towards the middle of the other wire. A
    // dot product of exactly zero counts as positive.
    const VekMathVector towards =
        VekFrFCompositeCurveMapping(*sides_[1 - s].wire).EvalPoint(0.5) - wire.EvalPoint(middle);
    found.matter[s] = leaving.Dot(towards) < 0 ? -1 : 1;
  }
  return found;
}

std::vector<VekRef<VekLaw>> VekGeometricBlendSurface::CouplingLaws() const {
  // The coupling's own w, which may run either way, becomes the parameter of the two laws that give each guide's w
  // along u. They have corners where the coupling has lines.
  const std::array mappings = {VekFrFCompositeCurveMapping(*sides_[0].wire),
                               VekFrFCompositeCurveMapping(*sides_[1].wire)};
  // Place of the coupling's parameter t on guide s, as a w from 0 to 1. For a negative wire
  // orientation it is mirrored, since the pairing then runs against the wire: w = 0.2 becomes 0.8.
  const auto w_at = [&](int s, double t) {
    const std::optional<VekFrFCCvParam> place = coupling_->Eval(t, s);
    if (!place) VekThrow<VekFrFOpeInternalError>("FrFOpeIntBlendCoupling", VekText("the coupling has no place at ", t));
    const double w = mappings[s].ToW(*place);
    return sides_[s].wire_orientation > 0 ? w : 1 - w;
  };
  // The laws must start at the start of the master guide. If the coupling gives w = 1 there at t =
  // 0 and w = 0 at t = 1, every t below is replaced by 1 - t, the breaks included, so that a
  // corner at 0.3 is looked for at 0.7.
  const bool reversed = w_at(0, 0) > w_at(0, 1);
  std::vector<double> breaks;
  if (const auto* imposed = dynamic_cast<const VekFrFImposedPointsCoupling*>(coupling_.Get())) {
    // Its vertices, when it couples them, change the pace as its lines do.
    for (const double t : imposed->GetStationParameters()) breaks.push_back(reversed ? 1 - t : t);
  } else {
    for (const VekFrFCouplingLine& line : coupling_->GetCouplingLines()) {
      if (line.empty()) continue;
      // A coupling line is placed by its point on wire 1. Lines that are empty or have no
      // parameter there add no break.
      if (const std::optional<double> t = coupling_->InvEval(0, line.front())) breaks.push_back(reversed ? 1 - *t : *t);
    }
  }
  std::ranges::sort(breaks);
  const VekLawUtilities utilities(*factory_);
  std::vector<VekRef<VekLaw>> laws;
  for (int s = 0; s < 2; ++s) {
    // The laws yield w and not a length, so a tenth of the resolution is divided by the length of
    // the wire. Wires shorter than 1 count as 1, which keeps the tolerance from growing.
    const double tolerance = 0.1 * factory_->GetResolution() / std::max(mappings[s].GetLength(), 1.0);
    VekLaw* law = utilities.CreateApproximateLaw([&](double t) { return w_at(s, reversed ? 1 - t : t); }, {0, 1},
                                                 tolerance, breaks);
    laws.push_back(law);
    factory_->Remove(law);
  }
  return laws;
}

// Turns the settings of one side into the slope that the sweep takes. Compute calls it only for
// continuity 1 or 2, which need a support to measure the angle from.
VekSectionSlope VekGeometricBlendSurface::MakeSlope(int s) const {
  const Side& side = sides_[s];
  if (!side.wire->HasSupport()) {
    VekThrow<VekFrFOpeInputError>(
        "FrFOpeInBlendSideWithoutSupport",
        VekText("side ", s + 1, " asks for continuity ", side.continuity, " but its wire lies on no support"));
  }
  VekSectionSlope slope;
  slope.continuity = side.continuity;
  slope.border_directions = side.directions;
  // The slope measures its angle from (guide tangent) x (support normal), the guide running as it is paired; with the
  // matter on the other side the section leaves mirrored, at pi minus the angle.
  const int sign = side.matter * (s == 0 ? side.wire_orientation : 1);
  std::vector<const VekLaw*> laws;
  for (const VekRef<VekLaw>& law : side.angles) {
    if (law) laws.push_back(law.Get());
  }
  if (laws.empty()) {
    slope.angle = factory_->CreateConstantLaw(0, 1, sign > 0 ? 0 : VekPI);
  } else if (sign > 0 && laws.size() == 1) {
    slope.angle = const_cast<VekLaw*>(laws.front());  // the caller's own law, which keeps the caller's claim
    return slope;
  } else {
    // A single law comes here too when the sign is negative, because pi less its value needs a new
    // law.
    slope.angle = SumOfAngles(*factory_, laws, sign, factory_->GetResolution(VekResolutionKind::kAngle) * 1e-3);
  }
  factory_->Remove(slope.angle.Get());
  return slope;
}

namespace {

// Lets laws with different limits be read by the same w: on a law over [2, 6], w = 0.25 reads the
// value at 3.
double EvalOnUnit(const VekLaw& law, double w, VekKnotSide side = VekKnotSide::kInside) {
  return law.Eval(law.GetLimits().At(w), side);
}

// The second fundamental form of a surface, on a vector of its tangent plane.
double EvalSecondForm(const VekSurEvalResult& at, const VekMathVector& normal, const VekMathVector& direction) {
  // The direction is written as u * du + v * dv, and the cross products solve for u and v even
  // where du and dv are neither square nor of unit length. With du = (2, 0, 0), dv = (0, 1, 0),
  // normal z and direction x, the area is 2 and u = 0.5, so the result is a quarter of duu along
  // the normal. Where du and dv are parallel there is no solution, and the bend counts as 0.
  const double area = at.du.Cross(at.dv).Dot(normal);
  if (area == 0) return 0;
  const double u = direction.Cross(at.dv).Dot(normal) / area;
  const double v = at.du.Cross(direction).Dot(normal) / area;
  return (u * u * at.duu + 2 * u * v * at.duv + v * v * at.dvv).Dot(normal);
}

// The turn of the sections about the support's normal, away from square to the wire. At a vertex where the wire turns,
// the sections on both sides leave along one line: the crease of the support, else the bisector of the two square
// directions. Between such vertices and the ends, where the sections are square, the turn goes smoothly over. This is
// the rule by which the sections of the sweep leave a guide without section planes.
class SectionTurns {
 public:
  // Collects the places where the turn is fixed: both ends, the vertices that turn or have an
  // imposed direction, and imposed directions inside an arc. The guide, the mapping and the span
  // are kept by pointer and must outlive this object.
  SectionTurns(const VekFrFCompositeCurve& guide, const VekFrFCompositeCurveMapping& mapping,
               std::span<const VekSectionSlope::BorderDirection> imposed)
      : guide_(&guide), mapping_(&mapping), imposed_(imposed) {
    const VekFrFCCvParam start = guide.GetStart();
    const VekFrFCCvParam end = guide.GetEnd();
    // On a closed guide the two ends are one vertex, so each is made from the end of the last arc
    // and the start of the first, and the sections there meet along one line.
    turns_ = {Make(0, guide.IsClosed() ? end : start, start), Make(1, end, guide.IsClosed() ? start : end)};
    for (int arc = 1; arc < guide.GetNbCurves(); ++arc) {
      const Turn turn = Make(mapping.GetArcInterval(arc).low, guide.GetArcEnd(arc - 1), guide.GetArcStart(arc));
      // A smooth vertex with no imposed direction is left out. Entering it would hold the turn at
      // zero there and break the even passage between its neighbours.
      const bool turns = std::max(std::abs(turn.before), std::abs(turn.after)) > guide.GetTolerance().SmallAngle();
      if (turns || Imposed(guide.GetArc(arc).GetStartPoint())) turns_.push_back(turn);
    }
    for (const VekSectionSlope::BorderDirection& direction : imposed) {
      const VekFrFCCvParam place = ComputeDistanceMinPtCcv(direction.origin, guide).param;
      // Directions at a vertex were dealt with in the loop over the arcs. A second turn at the
      // same w would leave an interval of no length, by which At would divide.
      if (guide.FindVertex(place, guide.GetTolerance().CoarseLength())) continue;
      if (Imposed(guide.EvalPoint(place))) turns_.push_back(Make(mapping.ToW(place), place, place));
    }
    // At finds its interval by binary search and so relies on this order.
    std::ranges::sort(turns_, {}, &Turn::w);
  }

  /// At a place of the guide, whose arc decides at a vertex.
  double At(const VekFrFCCvParam& place) const {
    const double w = mapping_->ToW(place);
    // At a vertex w alone belongs to two arcs. Moving it slightly towards the middle of the arc
    // named by the place picks the interval on that arc's side.
    const double on_own_side = std::lerp(w, mapping_->GetArcInterval(place.index).Middle(), VekMathLooseEpsilon);
    // The first and last turns are kept out of the search, so there is always a turn on either
    // side of the result, even at w = 0 and w = 1. The constructor guarantees at least these two.
    const auto next = std::ranges::upper_bound(turns_.begin() + 1, turns_.end() - 1, on_own_side, {}, &Turn::w);
    const Turn& last = *(next - 1);
    const double t = (w - last.w) / (next->w - last.w);
    // The cubic has zero slope at both turns, so the angle leaves and arrives without a kink. From
    // 0.4 to 0, a quarter of the way along the weight is 0.15625 and the turn 0.3375.
    return std::lerp(last.after, next->before, t * t * (3 - 2 * t));
  }

 private:
  // Angles in radians on the two sides of one place, where zero is square to the wire. They differ
  // where the tangent turns.
  struct Turn {
    double w = 0;
    double before = 0;
    double after = 0;
  };

  VekMathVector Normal(const VekFrFCCvParam& place) const {
    return guide_->EvalSupportNormal(place).value_or(VekMathVector());
  }
  VekMathVector Across(const VekFrFCCvParam& place) const {
    return guide_->EvalTangent(place).Normalized().Cross(Normal(place)).Normalized();
  }

  /// The direction imposed at a point of the guide, if any.
  std::optional<VekMathVector> Imposed(const VekMathPoint& point) const {
    const auto distance = [&](const VekSectionSlope::BorderDirection& d) { return d.origin.DistanceTo(point); };
    const auto nearest = std::ranges::min_element(imposed_, {}, distance);
    // The test against the end comes first because there may be no directions at all, and then
    // there is no nearest one to measure.
    if (nearest == imposed_.end() || distance(*nearest) > guide_->GetTolerance().CoarseLength()) return std::nullopt;
    return nearest->direction;
  }

  // Finds the line along which the sections leave at one place and measures it from the square
  // direction on either side. In a plane with normal z, tangents x and then y give the square
  // directions -y and x, whose sum (1, -1, 0) is a turn of +45 degrees before the corner and -45
  // after it.
  Turn Make(double w, const VekFrFCCvParam& before, const VekFrFCCvParam& after) const {
    // Beyond this a section would leave almost along the wire.
    constexpr double kLargest = 85 * VekPI / 180;
    const bool on_crease = !Normal(before).IsParallel(Normal(after), guide_->GetTolerance().AngularResolution());
    // An imposed direction goes before the crease, and the crease before the bisector. The cross
    // product of the normals is usable only when they are not parallel, which is what on_crease
    // ensures.
    const VekMathVector common =
        Imposed(guide_->EvalPoint(after))
            .value_or(on_crease ? Normal(before).Cross(Normal(after)) : Across(before) + Across(after));
    const auto turn = [&](const VekFrFCCvParam& place) {
      // Only the line matters, not its sense, and the cross product may point either way along the
      // crease. The remainder by pi brings both senses to one turn between -90 and 90 degrees: 170
      // becomes -10.
      return std::remainder(std::atan2(common.Dot(guide_->EvalTangent(place).Normalized()), common.Dot(Across(place))),
                            VekPI);
    };
    // One side beyond the limit is enough to make both sides square, since the sections are to
    // share a line.
    if (std::max(std::abs(turn(before)), std::abs(turn(after))) > kLargest) return {w};
    return {w, turn(before), turn(after)};
  }

  const VekFrFCompositeCurve* guide_;
  const VekFrFCompositeCurveMapping* mapping_;
  std::span<const VekSectionSlope::BorderDirection> imposed_;
  std::vector<Turn> turns_;
};

}  // namespace

// Builds the second guide of an extension as a single NURBS over w in [0, 1], fitted to the end
// point of the section at each w. The angle is the law from MakeSlope, so it already holds the
// mirroring for the matter and the wire's orientation.
VekFrFCompositeCurveRef VekGeometricBlendSurface::MakeExtensionBorder(const VekFrFCompositeCurve& master,
                                                                      const VekLaw& angle) const {
  // Where the sections of the extension end: the radius along the direction in which they leave, bent at
  // continuity 2 as the support bends that way.
  const Side& side = sides_[0];
  const VekFrFCompositeCurveMapping mapping(master);
  const VekRef<const VekLaw> radius = radius_;
  const SectionTurns turns(master, mapping, side.directions);
  // Where the wire has a corner, the sections on both sides of it leave along one line, and the border has a corner.
  const auto end = [&](double w) {
    const VekFrFCCvParam place = mapping.ToParam(w);
    const VekFrFArc& arc = master.GetArc(place.index);
    const VekMathVector tangent = master.EvalTangent(place).Normalized();
    const VekMathVector normal = master.EvalSupportNormal(place).value_or(VekMathVector());
    const VekMathVector square = tangent.Cross(normal).Normalized();
    const double skew = turns.At(place);
    // The square direction turned about the normal by the skew: this is where the section leaves
    // when its angle is zero. The angle then tilts it towards the normal.
    const VekMathVector zero = std::cos(skew) * square + std::sin(skew) * tangent;
    // Where the angle jumps at a junction, each arc takes its own side.
    const VekKnotSide own =
        w < mapping.GetArcInterval(place.index).Middle() ? VekKnotSide::kAfter : VekKnotSide::kBefore;
    const double turn = EvalOnUnit(angle, w, own);
    const VekMathVector leaving = std::cos(turn) * zero + std::sin(turn) * normal;
    const double length = radius ? EvalOnUnit(*radius, w) : 1.0;
    VekMathPoint point = master.EvalPoint(place) + length * leaving;
    if (side.continuity == 2) {
      const VekPCurve& trace = *arc.GetSupportCurve();
      const VekSurEvalResult at = trace.GetSurface().Eval(trace.EvalUV(arc.ToSupportCurve(place.param)), 2);
      // Over a length L a curvature k moves the end by about k * L * L / 2 along the normal. Only
      // the part of the direction within the tangent plane bends with the support, hence the
      // squared cosine. With L = 10, k = 0.01 and no tilt the end moves by 0.5.
      const double bend = std::cos(turn) * std::cos(turn) * EvalSecondForm(at, normal, zero);
      point = point + 0.5 * length * length * bend * normal;
    }
    return point;
  };
  // An extension so wide that it leaves the extent where shapes keep their precision could not be checked.
  constexpr int kSamples = 128;
  // Sampled at 129 places before the fit, so that an extension too wide is refused as bad input
  // with the distance it reaches.
  for (int i = 0; i <= kSamples; ++i) {
    const VekMathPoint point = end(1.0 * i / kSamples);
    const double farthest = std::max({std::abs(point.x), std::abs(point.y), std::abs(point.z)});
    if (!(farthest <= kLargestCoordinate)) {
      VekThrowInput(VekKorvexInputError::kWrongTopology,
                    {"Radius", VekText("the extension reaches ", farthest, " from the origin, beyond ",
                                       kLargestCoordinate, " where shapes keep their precision of 1e-7")});
    }
  }
  std::vector<double> breaks;
  // The starts of the arcs after the first are the inner junctions. Without breaks there the fit
  // would try to run smoothly through a corner of the border.
  for (int i = 1; i < master.GetNbCurves(); ++i) breaks.push_back(mapping.GetArcInterval(i).low);
  VekNurbsCurve* border =
      VekApproximateCurve(*factory_, end, {0, 1}, {.tolerance = factory_->GetResolution() / 10, .breaks = breaks})
          .geometry;
  const VekFrFCompositeCurveRef curve = CreateCompositeCurve({VekFrFArc::Of(*border)});
  factory_->Remove(border);
  return curve;
}

// Bad input, such as a side without support, throws from here, while a sweep that fails returns
// kFailure and leaves its message in failure_. The old results are dropped first, so neither way
// leaves surfaces of an earlier run.
int VekGeometricBlendSurface::Compute() {
  success_ = kFailure;
  failure_.clear();
  results_.clear();
  fitted_.clear();
  const Side& first = sides_[0];
  // From here on u runs along the master: the slopes, coupling laws and order of the results all
  // follow its sense and not that of the caller's wire.
  const VekFrFCompositeCurveRef master =
      first.wire_orientation > 0 ? first.wire : CreateCompositeCurve_InvertCcv(*first.wire);

  VekCanonicProfileSweepInput input;
  input.kind = VekCanonicProfileKind::kBlend;
  input.master_guide = master;
  input.no_spine = true;
  for (int s = 0; s < GetNbWires(); ++s) {
    if (sides_[s].continuity > 0) {
      input.slopes[s] = MakeSlope(s);
    } else if (!sides_[s].directions.empty()) {
      VekThrow<VekFrFOpeInputError>("FrFOpeInBlendImposedDirection",
                                    VekText("side ", s + 1,
                                            " has imposed directions but continuity 0, which only "
                                            "joins the wires' points"));
    }
  }
  if (GetNbWires() == 2) {
    const Side& second = sides_[1];
    input.limit_guides = {{master, nullptr}, {second.wire, nullptr}};
    input.guides_are_opposed = second.wire_orientation < 0;
    if (develop_) {
      input.develop = true;  // with no laws given, the sections pair the wires by developable rulings
      input.develop_clearance = develop_clearance_;
      // Only this mode computes the laws beforehand; in the other case the sweep finds the pairing
      // itself, with the clearance set above.
      if (develop_mode_ == VekFrFDevelopMode::kAvoidTwist) {
        // The rulings without twist, from the wire 1 along u to wire 2 in the sense in which the sections pair it.
        const VekRef<VekFrFDevelopCoupling> rulings = CreateDevelopCoupling(std::array{
            master, second.wire_orientation > 0 ? second.wire : CreateCompositeCurve_InvertCcv(*second.wire)});
        rulings->SetMode(VekFrFDevelopMode::kAvoidTwist);
        if (develop_clearance_ > 0) rulings->SetClearance(develop_clearance_);
        const std::array<VekRef<VekLaw>, 2> laws = rulings->CreateLaws();
        input.coupling_laws = {laws.begin(), laws.end()};
      }
    } else if (coupling_) {
      // The sweep takes coupling laws through its develop mode, so this is switched on for the
      // caller's own coupling as well.
      input.develop = true;
      input.coupling_laws = CouplingLaws();
    }
    // The order is fixed: the tensions of wires 1 and 2, then their curvature tensions. An
    // extension leaves the places of its border null.
    input.lengths = {first.tension, second.tension, first.curvature_tension, second.curvature_tension};
  } else {
    if (first.continuity == 0) {
      VekThrow<VekFrFOpeInputError>("FrFOpeInBlendExtensionContinuity",
                                    "an extension leaves its support with continuity 1 or 2");
    }
    // This relies on the slope made in the loop above, which exists because continuity 0 has just
    // been refused.
    const VekFrFCompositeCurveRef border = MakeExtensionBorder(*master, *input.slopes[0]->angle);
    input.limit_guides = {{master, nullptr}, {border, nullptr}};
    // The border has the parameter w of the wire: the sections join the points of the same w.
    const VekFrFCompositeCurveMapping along_border(*border);
    const VekLawUtilities laws(*factory_);
    VekLaw* same = factory_->CreateLinearLaw(0, 0, 1, 1);
    // The same parameter lies at different fractions of the wire and of its border when the border
    // stretches unevenly. This law turns the parameter t of the border, its only arc, into the
    // border's own w, while the wire keeps w as it is.
    VekLaw* on_border = laws.CreateApproximateLaw(
        [&](double t) {
          return along_border.ToW({0, t});
        },
        {0, 1}, 0.1 * factory_->GetResolution() / std::max(1.0, along_border.GetLength()));
    input.develop = true;
    input.coupling_laws = {same, on_border};
    factory_->Remove(same);
    factory_->Remove(on_border);
    input.lengths = {first.tension, nullptr, first.curvature_tension, nullptr};
  }
  RunSections(std::move(input), *master);
  // GetSection measures along this guide, so it is kept only together with surfaces that match it.
  master_ = success_ == kSuccess ? master : nullptr;
  return success_;
}

// Runs the sweep and fills one result per arc of the master, in the order of the arcs. GetSection
// finds its surface by the index of the arc and depends on that.
void VekGeometricBlendSurface::RunSections(VekCanonicProfileSweepInput input, const VekFrFCompositeCurve& master) {
  VekSweepSettings settings;
  settings.configuration = configuration_;
  settings.approximation_tolerance = tolerance_;
  const double tolerance = tolerance_.value_or(factory_->GetResolution() / 2);
  const VekRef<VekError> error = VekCatch([&] {
    std::unique_ptr<VekCanonicProfileSweep> sweep = CreateCanonicProfileSweep(*factory_, std::move(input));
    sweep->SetSettings(settings);
    sweep->Run();
    // Only the sheet of the first section arc is read below, so a section of several arcs would
    // lose the rest of the blend.
    if (sweep->GetMasterProfile().GetNbCurves() != 1) {
      VekThrow<VekFrFOpeInternalError>("FrFOpeIntBlendSections", "the sections of the blend have several arcs");
    }
    const VekFrFArc& section = sweep->GetMasterProfile().GetArc(0);
    for (int j = 0; j < master.GetNbCurves(); ++j) {
      const VekExtrudedSweepSurface& sheet = *sweep->GetSurface(j, 0);
      const VekFrFArc& along = master.GetArc(j);
      // The sweep gives a plane or an extrusion where the blend is exactly one, on parameters of its own: the NURBS
      // is then fitted on the sections, u along the guide and v from wire 1 to wire 2.
      const VekSurface& exact = sheet.GetExtrudedSurface();
      const auto* nurbs = exact.As<VekNurbsSurface>();
      if (!nurbs) {
        const double length = along.GetLength();
        const double width = section.GetLength();
        const auto at = [&](const VekSurParam& uv) {
          // The fit's u and v are lengths along the guide and the section. They are scaled to the
          // ranges of the two arcs and then translated by the sheet into the parameters of the
          // exact surface.
          return exact.EvalPoint(sheet.GetEquivalentPoint(std::lerp(section.GetStart(), section.GetEnd(), uv.v / width),
                                                          std::lerp(along.GetStart(), along.GetEnd(), uv.u / length)));
        };
        VekNurbsSurface* fitted =
            VekApproximateSurface(*factory_, at, {.low = 0, .high = length}, {.low = 0, .high = width}, tolerance)
                .geometry;
        results_.push_back(fitted);
        factory_->Remove(fitted);
        continue;
      }
      // Three corners of the sheet show how the surface's parameters lie. If they are (0, 0) at
      // the origin, (0, 5) ahead along the guide and (-3, 0) across, the guide follows v, so the
      // parameters are exchanged, with du = 5 and dv = -3.
      const VekSurParam origin = sheet.GetEquivalentPoint(section.GetStart(), along.GetStart());
      const VekSurParam ahead = sheet.GetEquivalentPoint(section.GetStart(), along.GetEnd());
      const VekSurParam across = sheet.GetEquivalentPoint(section.GetEnd(), along.GetStart());
      const bool swap = std::abs(ahead.v - origin.v) > std::abs(ahead.u - origin.u);
      const double du = swap ? ahead.v - origin.v : ahead.u - origin.u;
      const double dv = swap ? across.u - origin.u : across.v - origin.v;
      // The sections run from wire 1 to wire 2 when the section's start lies on wire 1.
      const VekMathPoint start = nurbs->EvalPoint(origin);
      const bool from_first = start.DistanceTo(along.GetStartPoint()) <= start.DistanceTo(nurbs->EvalPoint(across));
      // The result's v must grow from wire 1 to wire 2. A section that starts on wire 1 is
      // reversed when dv is negative, and one that starts on wire 2 when it is not, which the
      // comparison of the two booleans covers.
      VekNurbsSurface& result = Reoriented(*factory_, *nurbs, swap, du < 0, (dv < 0) == from_first);
      results_.push_back(&result);
      factory_->Remove(&result);
    }
  });
  if (error) {
    // A failure at a later arc would otherwise leave the surfaces of the earlier ones as if they
    // were the whole blend.
    results_.clear();
    // A tension or clearance that the sections cannot honour is the caller's to mend, not a blend that could not be
    // found.
    if (error->GetKey() == vek::freeform::kTensionWithinResolutionKey ||
        error->GetKey() == vek::freeform::kTensionBeyondReachKey || error->GetKey() == kVekDevelopClearanceKey) {
      error->Throw();
    }
    failure_ = error->GetMessage();
    return;
  }
  // This must come before the exact forms are put in, because it casts each result to a NURBS.
  if (GetNbWires() == 1) StretchAcross();
  // Where the blend is exactly a plane, a cylinder, a cone or a ruled surface, it is given as that surface.
  fitted_ = results_;
  // Only results_ is changed. The list copied above keeps the NURBS, whose control points
  // GetSection reads.
  for (VekRef<VekSurface>& result : results_) {
    if (VekRef<VekSurface> canonic =
            vek::freeform::FindCanonicBlendSurface(*factory_, *result, factory_->GetResolution()))
      result = canonic;
  }
  success_ = kSuccess;
}

// Rescales v without moving the surface, since knots and limits go through the same map. With a
// radius law the value at the middle of the wire serves for the whole surface.
void VekGeometricBlendSurface::StretchAcross() {
  // The cross parameter of an extension starts at the wire and measures the radius.
  const double radius = radius_ ? EvalOnUnit(*radius_, 0.5) : 1.0;
  for (const VekRef<VekSurface>& result : results_) {
    auto& nurbs = static_cast<VekNurbsSurface&>(*result);
    VekNurbsSurfaceData data = nurbs.GetData();
    VekSurLimits limits = nurbs.GetLimits();
    const double scale = radius / (limits.v.high - limits.v.low);
    // Sends the low limit to 0 and the high one to the radius. The knots may reach beyond the
    // limits and keep their proportion: knots 0 to 4 with limits 1 to 3 and radius 10 become knots
    // -5 to 15 and limits 0 to 10.
    const auto map = [&](double v) { return (v - limits.v.low) * scale; };
    data.v_knots = data.v_knots.Rescaled({map(data.v_knots.knots.front()), map(data.v_knots.knots.back())});
    limits.v = {0, radius};
    nurbs.Redefine(data);
    nurbs.SetLimits(limits);
  }
}

// Gives the control points of the section at w and the unit directions along u at its two ends. A
// w outside [0, 1] is taken to the nearer end, and the side chooses the arc at a junction.
VekGeometricBlendSurface::Section VekGeometricBlendSurface::GetSection(double w, VekKnotSide side) const {
  if (success_ != kSuccess || !master_) {
    VekThrow<VekFrFOpeInputError>("FrFOpeInBlendNotComputed", "the blend has no surfaces to give a section of");
  }
  const VekFrFCompositeCurveMapping mapping(*master_);
  w = std::clamp(w, 0.0, 1.0);
  VekFrFCCvParam place = mapping.ToParam(w);
  // The resolution as a share of the wire's length: a w this close to a junction counts as lying
  // on it, and the place moves to the neighbouring arc if the side asks for it.
  const double near = factory_->GetResolution() / std::max(mapping.GetLength(), 1.0);
  const VekMathInterval arc = mapping.GetArcInterval(place.index);
  if (side == VekKnotSide::kBefore && place.index > 0 && w - arc.low < near) {
    place = master_->GetArcEnd(place.index - 1);
  } else if (side == VekKnotSide::kAfter && place.index + 1 < master_->GetNbCurves() && arc.high - w < near) {
    place = master_->GetArcStart(place.index + 1);
  }
  auto& surface = static_cast<VekNurbsSurface&>(*fitted_.at(place.index));
  const VekSurLimits limits = surface.GetLimits();
  VekCurve* border = factory_->CreateIsoCurve(surface, VekSurDirection::kV, limits.v.low);
  // The surface's u need not follow the parameter of the wire, so it is found as the point of the
  // border on wire 1 nearest to the wire's own point.
  const double u = VekDistanceMinPtCrv(*border, limits.u).Nearest(master_->EvalPoint(place)).param;
  factory_->Remove(border);
  Section section{surface.GetIsoData(VekSurDirection::kU, u).points};
  section.axes = {surface.Eval({u, limits.v.low}).du.Normalized(), surface.Eval({u, limits.v.high}).du.Normalized()};
  return section;
}

// Frame in which the sections of an extension leave the wire when their angle is zero; the angle
// laws are not applied. It repeats the steps of MakeExtensionBorder for the master and the turns,
// so a change to the rule there has to be made here too.
VekGeometricBlendSurface::Leaving VekGeometricBlendSurface::GetExtensionLeaving(double w, VekKnotSide side) const {
  if (GetNbWires() != 1) VekThrowInput(VekKorvexInputError::kInvalidRequest, {"ExtensionLeaving"});
  const Side& first = sides_[0];
  const VekFrFCompositeCurveRef master =
      first.wire_orientation > 0 ? first.wire : CreateCompositeCurve_InvertCcv(*first.wire);
  const VekFrFCompositeCurveMapping mapping(*master);
  w = std::clamp(w, 0.0, 1.0);
  VekFrFCCvParam place = mapping.ToParam(w);
  const double near = factory_->GetResolution() / std::max(mapping.GetLength(), 1.0);
  if (side == VekKnotSide::kBefore && place.index > 0 && w - mapping.GetArcInterval(place.index).low < near) {
    place = master->GetArcEnd(place.index - 1);
  }
  const SectionTurns turns(*master, mapping, first.directions);
  Leaving leaving;
  leaving.tangent = master->EvalTangent(place).Normalized();
  leaving.normal = master->EvalSupportNormal(place).value_or(VekMathVector());
  const VekMathVector square = leaving.tangent.Cross(leaving.normal).Normalized();
  const double skew = turns.At(place);
  // The sign applied next is the one that MakeSlope gives wire 1, its matter times its
  // orientation.
  const VekMathVector zero = std::cos(skew) * square + std::sin(skew) * leaving.tangent;
  // With the matter on the other side the sections leave mirrored.
  leaving.direction = first.matter * first.wire_orientation > 0 ? zero : -1.0 * zero;
  return leaving;
}

// Hands out the results one by one in the order of the master's arcs and returns null after the
// last. Each surface is claimed in the factory for the caller.
VekSurface* VekGeometricBlendSurface::NextResult() {
  if (!HasMoreResults()) return nullptr;
  return factory_->Claim(results_[next_++].Get());
}

std::unique_ptr<VekGeometricBlendSurface> CreateGeometricBlextSurface(VekGeoFactory& factory,
                                                                      VekSoftwareConfiguration* configuration,
                                                                      int count, const VekFrFCompositeCurveRef* wires,
                                                                      VekRef<VekFrFCoupling> coupling) {
  // A count of zero passes here, with or without an array, and is then refused by the constructor.
  if (count < 0 || (count > 0 && !wires)) {
    VekThrowInput(VekKorvexInputError::kNullInput, {"CreateGeometricBlextSurface", "VekFrFCompositeCurve"});
  }
  return std::make_unique<VekGeometricBlendSurface>(factory, configuration, std::span(wires, count),
                                                    std::move(coupling));
}
