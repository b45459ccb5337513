/*
 * Runs a topological sweep over surfaces that the caller already has, instead of computing them.
 * The operator brings each of the two curve families into both forms, a wire for the sweep and a
 * composite curve for the extruder's indices. The first family serves as the centre and selects
 * the row of the grid, the second as the profile and selects the column. During the run the sweep
 * asks the extruder for its surfaces, and the extruder answers each pair of edges with the grid's
 * entry and the part of its range that the pair covers.
 */
#include <korvex/sweep/grid_of_surfaces.h>
#include <korvex/wire/composite_curve_creator.h>
#include <vek/freeform/extrusion/sweep2.h>
#include <vek/geometry/surfaces/surface.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/topology/body.h>

namespace {

[[noreturn]] void Refuse(VekKorvexInputError::Code code, const char* reason) {
  VekThrowInput(code, {"VekExtruderForGridOfSurfaces", reason});
}

/// The part of a surface's range that an edge has; all of it unless a closed curve was cut in two.
VekCrvLimits ShareOf(const VekCrvLimits& range, const VekFrFCompositeCurve& curve, const VekFrFEdgePlace& place) {
  // The edge's limits become fractions of its arc, which are then applied to the surface's range.
  // For an arc from 0 to 10, an edge from 0 to 4 and a range from 2 to 7, the fractions 0 and 0.4
  // give 2 to 4.
  const VekCrvLimits& arc = curve.GetArc(place.arc).limits;
  return {range.At(arc.FractionOf(place.limits.low)), range.At(arc.FractionOf(place.limits.high))};
}

}  // namespace

VekExtruderForGridOfSurfaces::VekExtruderForGridOfSurfaces(const VekFrFCompositeCurve* first,
                                                           const VekFrFCompositeCurve* second, int first_count,
                                                           int second_count, VekSurface*** grid)
    : first_(first), second_(second), grid_(grid) {
  // The null test comes first because the counts below are read through these pointers. The grid
  // is kept as a pointer, so the caller's arrays must last as long as the extruder is used.
  if (!first || !second || !grid) Refuse(VekKorvexInputError::kNullInput, "Null curve or grid");
  // The bare pointers of the grid carry no size, while the arc numbers of the curves later index
  // it. Hence the stated count must equal the number of curves: 2 rows stated for 3 curves are
  // refused.
  if (first_count != first->GetNbCurves()) {
    Refuse(VekKorvexInputError::kBadInput, "Number of profiles incompatible with number of surfaces ");
  }
  if (second_count != second->GetNbCurves()) {
    Refuse(VekKorvexInputError::kBadInput, "Number of guides incompatible with number of surfaces ");
  }
}

void VekExtruderForGridOfSurfaces::CreateParallelSurfaces(std::span<const VekExtrudedEdge> profile,
                                                          std::span<const VekExtrudedEdge> center) {
  VekExtruderCurveIndex profile_index;
  VekExtruderCurveIndex center_index;
  profile_index.RegisterSpecCurves(*second_, profile);
  center_index.RegisterSpecCurves(*first_, center);
  UpdateSize(profile.size(), center.size());
  for (int j = 1; j <= center_index.GetCount(); ++j) {
    for (int i = 1; i <= profile_index.GetCount(); ++i) {
      const VekFrFEdgePlace& row = center_index.Lookup(j);
      const VekFrFEdgePlace& column = profile_index.Lookup(i);
      // A missing row is treated like a missing surface, and either ends the run with an error. No
      // cell may be left empty here.
      VekSurface* surface = grid_[row.arc] ? grid_[row.arc][column.arc] : nullptr;
      if (!surface) Refuse(VekKorvexInputError::kNullInput, "Null surface");
      const VekSurLimits& limits = surface->GetLimits();
      SetResult(i, j, surface);
      // The surface's u range follows the first family and its v range the second, so u is cut by
      // the row's edge and v by the column's.
      SetParametrizationToLinear(i, j, column.orientation, row.orientation, true,
                                 VekSurLimits{ShareOf(limits.u, *first_, row), ShareOf(limits.v, *second_, column)});
    }
  }
}

void VekExtruderForGridOfSurfaces::NotToBeCalled() {
  Refuse(VekKorvexInputError::kBadInput, "No implementation, not to be called");
}

// Each constructor fills one form of a family, the wire here and the composite curve in the other,
// and leaves the other form null for Complete to make.
VekFrFTopologicalGridOfSurfaces::VekFrFTopologicalGridOfSurfaces(VekGeoFactory* factory, const VekTopData* top_data,
                                                                 const VekBody* first, const VekBody* second,
                                                                 int first_count, int second_count, VekSurface*** grid)
    : VekTopOperator(factory, top_data),
      first_{first, nullptr, first_count},
      second_{second, nullptr, second_count},
      grid_(grid) {}

VekFrFTopologicalGridOfSurfaces::VekFrFTopologicalGridOfSurfaces(VekGeoFactory* factory, const VekTopData* top_data,
                                                                 const VekFrFCompositeCurve* first,
                                                                 const VekFrFCompositeCurve* second, int first_count,
                                                                 int second_count, VekSurface*** grid)
    : VekTopOperator(factory, top_data),
      first_{nullptr, first, first_count},
      second_{nullptr, second, second_count},
      grid_(grid) {}

VekFrFTopologicalGridOfSurfaces::~VekFrFTopologicalGridOfSurfaces() = default;

// Works on a copy, so first_ and second_ keep the form the caller gave, on which the declaration
// of inputs depends. A family with neither form comes back unchanged, and the extruder's
// constructor then refuses its null curve.
VekFrFTopologicalGridOfSurfaces::Family VekFrFTopologicalGridOfSurfaces::Complete(Family family) const {
  if (family.wire) {
    // The conversion runs on a copy of the topological data without the journal, so it adds no
    // entries there.
    const VekTopData unjournalled = GetTopData().WithoutJournal();
    family.curve = CreateKVXCompositeCurve(&unjournalled, family.wire);
  } else if (family.curve) {
    std::vector<VekCurveSpan> spans;
    for (const VekFrFArc& arc : family.curve->GetArcs()) {
      spans.push_back(VekSpanOf(*arc.curve, arc.limits, arc.orientation));
    }
    family.wire = VekCreateWire(Factory(), GetTopData(), std::move(spans));
  }
  return family;
}

int VekFrFTopologicalGridOfSurfaces::RunOperator() {
  const Family first = Complete(first_);
  const Family second = Complete(second_);
  // The sweep holds the address of this local extruder, which is declared first and so outlives
  // it.
  VekExtruderForGridOfSurfaces extruder(first.curve, second.curve, first.count, second.count, grid_);
  VekSweepDef sweep(Factory(), GetTopData(), second.wire, first.wire, &extruder);
  sweep.SetFreezeMode(VekBodyFreezeMode::kOff);
  SetResult(&sweep.RunForResult());
  return 0;
}

// Declares what the caller handed in, not what Complete derives: the wire body if there is no
// composite curve, otherwise the curve of each arc.
void VekFrFTopologicalGridOfSurfaces::RequireDefinitionOfInputAndOutputObjects() {
  for (const Family* family : {&first_, &second_}) {
    if (!family->curve) {
      AddInputBody(family->wire);
      continue;
    }
    for (const VekFrFArc& arc : family->curve->GetArcs()) AddInputObject(arc.curve);
  }
}
