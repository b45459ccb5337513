/*
 * Builds a law along a wire, piecewise constant or piecewise linear, over arc length normalised to
 * run from 0 to 1. One of the two setters stores the kind and the values, RunOperator checks them
 * against the arcs of the wire and makes the law, and GetLaw hands it out. The values can be
 * checked only during the run, because the number needed depends on the composite curve made
 * there.
 */
#include <korvex/services/operator_ids.h>
#include <korvex/wire/composite_curve_creator.h>
#include <korvex/wire/law_on_wire.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/laws/law_utilities.h>
#include <vek/topology/body.h>

namespace {

/// The values of normalised arc length at the vertices.
std::vector<double> BreakpointsOf(const VekFrFCompositeCurve& curve) {
  // Lengths are summed first and then divided by the total: arcs of 2, 3 and 5 give 0, 2, 5, 10
  // and then 0, 0.2, 0.5, 1. The total must be positive, which RunOperator makes sure of.
  std::vector<double> breakpoints = {0};
  for (const VekFrFArc& arc : curve.GetArcs()) breakpoints.push_back(breakpoints.back() + arc.GetLength());
  const double length = breakpoints.back();
  for (double& breakpoint : breakpoints) breakpoint /= length;
  return breakpoints;
}

}  // namespace

VekCreateLawOnWire::VekCreateLawOnWire(VekGeoFactory* factory, const VekTopData* top_data, const VekBody* wire)
    : VekTopOperator(factory, top_data), wire_(wire) {}

VekCreateLawOnWire::~VekCreateLawOnWire() = default;

const VekString* VekCreateLawOnWire::GetDefaultOperatorId() {
  return VekGetOperatorId(VekKorvexOperatorId::kCreateLawOnWire);
}

void VekCreateLawOnWire::SetValueForConstantLaw(const double* values, int count) {
  SetValues(Kind::kConstant, values, count);
}

void VekCreateLawOnWire::SetValueForLinearLaw(const double* values, int count) {
  SetValues(Kind::kLinear, values, count);
}

// Kind and values are replaced together, so the last setter called wins. The values are copied. A
// null array or a count of zero or less leaves none, which the run refuses for a wire with arcs.
void VekCreateLawOnWire::SetValues(Kind kind, const double* values, int count) {
  kind_ = kind;
  values_.clear();
  if (values && count > 0) values_.assign(values, values + count);
}

// Gives null until a run has made a law.
VekCompositeLaw* VekCreateLawOnWire::GetLaw() { return law_ ? Factory().Claim(law_.Get()) : nullptr; }

void VekCreateLawOnWire::RequireDefinitionOfInputAndOutputObjects() { AddInputBody(wire_); }

int VekCreateLawOnWire::RunOperator() {
  // The old law is dropped first, so a run that fails cannot leave it for GetLaw to return.
  law_.Reset();
  const VekFrFCompositeCurveRef curve = CreateKVXCompositeCurve(GetFactory(), &GetTopData(), wire_, nullptr);
  if (!curve) {
    VekNoxnull();
    return -1;
  }
  // A constant law takes one value for each arc, a linear one a value for each breakpoint: three
  // arcs need 3 or 4.
  const std::size_t needed = curve->GetArcs().size() + (kind_ == Kind::kLinear ? 1 : 0);
  if (values_.size() < needed) {
    return Refuse(1, "TopOpInLawOnWireValues",
                  VekText("the wire needs ", needed, " values, and ", values_.size(), " were given"));
  }
  // Written as a negation so that a length that is not a number is refused too.
  if (!(curve->GetLength() > 0)) return Refuse(1, "TopOpInLawOnWireLength", "the wire has no length");

  const VekLawUtilities laws(Factory());
  const std::vector<double> breakpoints = BreakpointsOf(*curve);
  // Values beyond those needed are ignored.
  const auto values = std::span(values_).first(needed);
  // Values that make no law, such as ones that are not finite, are a refusal like too few values.
  const VekRef<VekError> refusal = VekCatch([&] {
    law_ = kind_ == Kind::kLinear ? laws.CreatePiecewiseLinearLaw(breakpoints, values)
                                  : laws.CreatePiecewiseConstantLaw(breakpoints, values);
  });
  if (refusal) {
    return Refuse(1, "TopOpInLawOnWireValues", VekText("the values make no law: ", refusal->GetMessage()));
  }
  return law_ ? 0 : Refuse(1, "TopOpInLawOnWireValues", "the values make no law");
}
