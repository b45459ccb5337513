/*
 * Builds prisms with thin walls by turning a wire profile into a flat band, and prepares a
 * revolution with its own silhouette creator. In a thin-walled run, RunOperator first installs a
 * local journal; ProfileClose finds the profile's plane, lengthens an open wire and lets a
 * topological rib build the band; CollectWallCells then follows the journal from the profile's
 * cells to those of the result. With thin_solid_mode_ at 0, both the run and the profile are left
 * to VekTopPrism.
 */
#include <korvex/blend/advanced_prism.h>
#include <korvex/blend/rib.h>
#include <korvex/silhouette/top_silhouette.h>

#include <vek/geometry/curves/curve.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/extrapolation.h>
#include <vek/geometry/operators/recognition.h>
#include <vek/geometry/surfaces/elementary_surfaces.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <memory>

namespace {

// Never returns, which lets callers such as FindPlane use a value right after the check that
// guards it.
[[noreturn]] void ThrowInvalidProfile(const char* reason) {
  VekThrow<VekTopOpInError>("TopOpInInvalidProfileBody", reason);
}

// Called in the constructor's initializer list, so a null pointer ends in an input error before
// the base class would need the reference.
VekGeoFactory& RequireFactory(VekGeoFactory* factory) {
  if (!factory) VekThrowInput(VekKorvexInputError::kNullInput, {"VekAdvancedPrism", "VekGeoFactory"});
  return *factory;
}

const VekBody& RequireProfile(const VekBody* profile) {
  if (!profile) ThrowInvalidProfile("the prism has no profile");
  return *profile;
}

/// The span run on by `length` past its start (`at_start`) or its end, on a new curve.
VekCurveSpan Extend(VekGeoFactory& factory, const VekCurveSpan& span, bool at_start, double length) {
  // The start of a span that follows its curve is at the low limit.
  const bool at_low = at_start == (span.orientation > 0);
  // A reversed span starts at its high limit: with orientation -1 and at_start true, at_low is
  // false, so the curve grows on its positive side and the start moves to reach.high.
  VekCurve& longer =
      *CreateExtrapolation(factory, *span.curve, span.GetLimits(), at_low ? kVekNegative : kVekPositive, length);
  const VekCrvLimits reach = longer.GetLimits();
  VekCurveSpan extended = span;
  extended.curve = &longer;
  VekCrvParam& moved = at_start ? extended.start : extended.end;
  moved = at_low ? reach.low : reach.high;
  return extended;
}

}  // namespace

// A null top_data stands for default data, whereas a null factory or profile throws.
VekAdvancedPrism::VekAdvancedPrism(VekGeoFactory* factory, const VekTopData* top_data, VekBody* profile,
                                   const VekMathDirection& direction, double start, double end)
    : VekTopPrism(RequireFactory(factory), top_data ? *top_data : VekTopData(), RequireProfile(profile), direction,
                  start, end) {
  SetProfileFilling(true);
}

// The collected wall cells are not taken over: they belong to a run, so the copy has none until it
// has run itself.
VekAdvancedPrism::VekAdvancedPrism(const VekAdvancedPrism& other)
    : VekTopPrism(other.Factory(), other.GetTopData(), other.GetProfile(), other.GetDirection(), other.GetStart(),
                  other.GetEnd()),
      thin_solid_mode_(other.thin_solid_mode_),
      offsets_{other.offsets_[0], other.offsets_[1]} {
  SetProfileFilling(other.GetProfileFilling());
  SetFreezeMode(other.GetFreezeMode());
  SetWarningMode(other.GetWarningMode());
  SetOperatorId(*other.GetOperatorId());
}

// Appends to the caller's vectors without clearing them: cells that come from the profile's edges
// go to `first`, those from its vertices to `second`. After a run with thin_solid_mode_ at 0 there
// is nothing to append.
void VekAdvancedPrism::GetProfileCell(std::vector<VekCell*>& first, std::vector<VekCell*>& second) const {
  for (const VekRef<VekCell>& cell : edge_cells_) first.push_back(cell.Get());
  for (const VekRef<VekCell>& cell : vertex_cells_) second.push_back(cell.Get());
}

// The plane passes through the wire's start, and its normal is turned to the side the prism moves
// to. A straight wire does not fix a plane by itself, so it is told apart first and the prism's
// direction settles the choice.
VekMathPlane VekAdvancedPrism::FindPlane(const VekWire& wire) const {
  const double resolution = Factory().GetResolution();
  std::vector<VekMathPoint> points;
  for (const VekEdge* edge : wire.GetEdges()) {
    const VekCurveSpan span = edge->GetRefSpan();
    for (const VekCrvParam t : VekSampleCurve(*span.curve, span.GetLimits()))
      points.push_back(span.curve->EvalPoint(t));
  }
  const VekMathPoint start = wire.GetStartPoint();
  const VekMathVector span = wire.GetEndPoint() - start;
  // The ends of a closed wire coincide, so it has no chord to divide by; the zero vector stands
  // in, and `straight` is false.
  const VekMathVector chord = span.Norm() > resolution ? span / span.Norm() : VekMathVector();
  const bool straight = span.Norm() > resolution && std::ranges::all_of(points, [&](const VekMathPoint& point) {
                          return (point - start).Rejection(chord).Norm() <= resolution;
                        });
  VekMathVector normal;
  if (straight) {
    // Any plane holds a segment: take the one that the prism moves across.
    const VekMathVector direction = GetDirection() / GetDirection().Norm();
    // What is left of the direction once its part along the chord is gone. For a chord (1, 0, 0)
    // and a unit direction (0.6, 0, 0.8) it is (0, 0, 0.8). Its length is the sine of the angle
    // between the two, hence the comparison with an angular tolerance.
    normal = direction.Rejection(chord);
    if (normal.Norm() <= Factory().GetTolerance().SmallAngle()) {
      ThrowInvalidProfile("the profile runs along the direction of the prism");
    }
  } else {
    const std::optional<VekMathPlane> plane = VekRecognizePlane(points, resolution);
    if (!plane) ThrowInvalidProfile("the profile of a thin-walled prism does not lie in a plane");
    normal = plane->GetNormal();
  }
  if (normal.Dot(GetDirection()) < 0) normal = -normal;
  return VekMathPlane(start, normal);
}

// Lengthens both ends of an open wire and reports the new cells by hand, which is why the wire is
// built without a journal.
const VekBody& VekAdvancedPrism::Extend(const VekWire& wire, double length) {
  std::vector<VekCurveSpan> spans;
  for (const auto [edge, sign] : wire.GetOrientedEdges()) spans.push_back(edge->GetRefSpan(sign));
  spans.front() = ::Extend(Factory(), spans.front(), true, length);
  // On a wire of one edge, front and back are the same span: this call then continues the curve
  // that the call above has already lengthened at its start.
  spans.back() = ::Extend(Factory(), spans.back(), false, length);
  const VekBody& extended = *VekCreateWire(Factory(), GetTopData().WithoutJournal(), std::move(spans));
  if (VekNoxJournalList* journal = GetJournal()) {
    const VekWire& longer = *extended.GetSingleWire();
    for (int rank = 1; rank <= wire.GetNbEdges(); ++rank) {
      journal->ReportCreation(wire.GetEdge(rank), longer.GetEdge(rank));
    }
    // Vertex ranks start at 0 and edge ranks at 1: a wire of three edges has edges 1 to 3 and
    // vertices 0 to 3. Pairing by rank relies on the new wire keeping one edge for each span, in
    // order.
    for (int rank = 0; rank <= wire.GetNbEdges(); ++rank) {
      journal->ReportCreation(wire.GetVertex(rank), longer.GetVertex(rank));
    }
  }
  return extended;
}

// The cells are dropped before anything can fail, so a failed run or one without thin walls does
// not show those of an earlier run.
int VekAdvancedPrism::RunOperator() {
  edge_cells_.clear();
  vertex_cells_.clear();
  if (thin_solid_mode_ == 0) return VekTopPrism::RunOperator();
  // The wall's cells are found through the run's journal. The run keeps one of its own, nested in the caller's (if
  // any), so that they are found whether or not the caller asked for a journal; the caller's gets all it reports.
  const VekTopData given = GetTopData();
  VekNoxJournalList local(given.GetJournal());
  SetTopData(given.WithJournal(&local));
  // Declared after `local` and therefore destroyed before it, on a throw too: the prism's data
  // goes back to the caller's journal while the local one still exists.
  struct Restore {
    VekAdvancedPrism& prism;
    const VekTopData& given;
    ~Restore() { prism.SetTopData(given); }
  } restore{*this, given};
  const int status = VekTopPrism::RunOperator();
  if (status == 0) CollectWallCells(GetProfile(), local);
  return status;
}

void VekAdvancedPrism::CollectWallCells(const VekBody& profile, const VekNoxJournalList& journal) {
  const VekBody* result = PeekResult();
  if (!result) return;
  const auto collect = [&](const std::vector<VekCell*>& cells, std::vector<VekRef<VekCell>>& collected) {
    for (const VekCell* cell : cells) {
      for (VekCell* image : journal.FindLasts<VekCell>(*cell)) {
        // The journal may also lead to the profile's own cell or to intermediate cells that did
        // not reach the result.
        if (image == cell || !result->Contains(*image)) continue;
        // Two profile cells can share an image; it is kept once, at its first place.
        if (std::ranges::find(collected, image, &VekRef<VekCell>::Get) != collected.end()) continue;
        collected.emplace_back(image);
      }
    }
  };
  collect(profile.GetCells(1), edge_cells_);
  collect(profile.GetCells(0), vertex_cells_);
}

const VekBody& VekAdvancedPrism::ProfileClose(const VekBody& profile) {
  if (thin_solid_mode_ == 0) return VekTopPrism::ProfileClose(profile);
  const VekWire* wire = profile.GetNbDomains() == 1 ? profile.GetSingleWire() : nullptr;
  if (!wire || wire->GetNbEdges() == 0) ThrowInvalidProfile("the profile of a thin-walled prism is one wire");
  const double thickness = std::abs(offsets_[0]) + std::abs(offsets_[1]);
  // The finite test is needed for NaN, which would pass the comparison with the resolution.
  if (!std::isfinite(thickness) || thickness <= Factory().GetResolution()) {
    VekThrow<VekTopOpInError>("TopOpInInvalidInput", "the walls of a thin-walled prism need a thickness");
  }
  // Taken from the profile as given, before its ends are extrapolated.
  const VekMathPlane frame = FindPlane(*wire);
  VekPlane& plane = *Factory().CreatePlane(frame);
  // A closed profile has no ends to extend: its wall is a ring. An open one is extended by the wall's thickness:
  // the rib takes the offsets without their signs, so their signed sum would leave the wall short of its ends.
  const VekBody& extended = wire->IsClosed() ? profile : Extend(*wire, thickness);

  const std::unique_ptr<VekTopologicalRib> rib(CreateTopologicalRib(&Factory(), const_cast<VekTopData*>(&GetTopData()),
                                                                    &plane, const_cast<VekBody*>(&extended)));
  rib->SetOffsetDistances(offsets_[0], offsets_[1]);
  if (rib->Run() != 0 || !rib->GetResult()) VekThrow<VekTopOpIntError>("TopOpInNull", "the wall has no rib");
  return *rib->GetResult();
}

// A null argument gives a null return here, not an exception as in the prism's constructor.
VekTopRevol* VekCreateTopRevolForGetAngles(VekGeoFactory* factory, const VekTopData* top_data, VekBody* profile,
                                           const VekMathAxis* axis, double angle1, double angle2) {
  if (!factory || !top_data || !profile || !axis) {
    VekNoxnull();
    return nullptr;
  }
  std::unique_ptr<VekTopRevol> revol = VekCreateTopRevol(*factory, *top_data, *profile, *axis, angle1, angle2);
  VekTopRevolExtension* extension = revol->GetExtension();
  if (!extension) extension = &revol->CreateExtension();
  // The lambda captures nothing, so it does not depend on this call's arguments when it is invoked
  // later.
  extension->SetSilhouetteCreator([](VekGeoFactory& on, const VekTopData& data, const VekBody& body,
                                     const VekMathPlane& screen) -> std::unique_ptr<VekTopOperator> {
    std::unique_ptr<VekTopSilhouette> silhouette(VekCreateTopSilhouette(&on, &data, &body));
    if (!silhouette) return nullptr;
    // The outer outline only: the angles about the axis are where half-planes through it touch the shadow.
    silhouette->SetProjectionScreenForShadows(screen, 0, 1);
    return silhouette;
  });
  // The caller owns the operator from here; until this point an exception would have destroyed it.
  return revol.release();
}
