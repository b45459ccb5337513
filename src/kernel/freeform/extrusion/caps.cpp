/*
 * Closes a swept skin into solids. The side faces of the grid are signed by comparing the sense of
 * the section borders with the direction of the sweep; an open centre then gets a cap at both
 * ends, and the faces are grouped into shells and made into lumps. A cap is a placed copy of the
 * profile's skin where that lands on the end section, and otherwise a planar filling. Either way
 * it is bounded by the grid's own section edges, which the sides use too, so that the shells can
 * close.
 */
#include "freeform/extrusion/caps.h"

#include <vek/base/ordered_map.h>
#include <vek/geometry/clone_manager.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/distance.h>
#include <vek/modeling/builders/curve_spans.h>
#include <vek/modeling/builders/domains.h>
#include <vek/topology/topology.h>

#include <algorithm>

#include "freeform/extrusion/shared_edge.h"
#include "modeling/builders/input_errors.h"
#include "modeling/builders/planar_faces.h"

namespace vek::freeform {
namespace {

using modeling::EdgeCycle;

/// The sections at a station of the centre, border by border. A border that has shrunk to a point is left out.
std::vector<EdgeCycle> CollectSections(const FaceGrid& grid, int station) {
  const Course& profile = grid.GetProfile();
  std::vector<EdgeCycle> cycles;
  EdgeCycle cycle;
  for (int index = 0; index < std::ssize(profile.stretches); ++index) {
    if (VekEdge* section = grid.GetSection(index, station)) cycle.push_back({section, 1});
    // A chain whose stretches have all shrunk adds no cycle, so a cycle in the result has at least
    // one edge and its front may be read. The exchange also empties the cycle for the next chain.
    if (profile.EndsChain(index) && !cycle.empty()) cycles.push_back(std::exchange(cycle, {}));
  }
  return cycles;
}

// Sums the cross products of successive sample points, taken from the first point of the cycle;
// each is twice the area of a triangle. A unit square run anticlockwise gives 1 + 1 = 2 along its
// normal, as the two sides that touch the first point add nothing. Curved edges count as 16
// chords.
VekMathVector TwiceVectorArea(const EdgeCycle& cycle) {
  constexpr int kSteps = 16;
  const VekMathPoint first = cycle.front()->GetStartPoint();
  VekMathVector area;
  VekMathVector previous;
  for (const VekOrientedEdge& edge : cycle) {
    for (int i = 0; i <= kSteps; ++i) {
      const VekMathVector next = edge->GetPoint(edge->GetSpan().At(static_cast<double>(i) / kSteps)) - first;
      area += std::exchange(previous, next).Cross(next);
    }
  }
  return area;
}

/// +1 when the skin moves towards the side from which its borders have it on their left.
VekOrientation FindAdvance(const FaceGrid& grid) {
  // Both ends of a stretch are tried, and then the next stretch, because a section may have shrunk
  // to a point or the centre may run within the section's plane there, which leaves no flux to
  // judge by.
  for (const Course::Stretch& along : grid.GetCenter().stretches) {
    for (const auto& [station, param] :
         {std::pair(along.start_station, along.GetStart()), std::pair(along.end_station, along.GetEnd())}) {
      VekMathVector area;
      for (const EdgeCycle& cycle : CollectSections(grid, station)) area += TwiceVectorArea(cycle);
      const double flux = area.Dot(along.edge->GetTangent(param, along.travel * along.edge->GetSense()));
      // The threshold scales with the area, so the size of the profile does not matter, and a zero
      // area fails the strict comparison. An area of 2 along z swept towards -z has flux -2 and
      // gives the negative sign.
      if (std::abs(flux) > VekMathLooseEpsilon * area.Norm()) return flux > 0 ? kVekPositive : kVekNegative;
    }
  }
  modeling::ThrowBadGeometry("the profile runs along the sweep and encloses no volume");
}

/// The faces that close one end of a swept skin.
class Cap {
 public:
  // The values themselves are passed to the journal as the info of a creation, so renumbering them
  // changes what it records.
  enum End { kStart = 1, kEnd = 2 };

  Cap(const FaceGrid& grid, End end, VekNoxJournalList* journal)
      : grid_(grid),
        profile_(grid.GetProfile()),
        skin_(*profile_.domain->As<VekShell>()),
        along_(end == kStart ? grid.GetCenter().stretches.front() : grid.GetCenter().stretches.back()),
        station_(end == kStart ? along_.start_station : along_.end_station),
        end_(end),
        journal_(journal) {}

  std::vector<VekFace*> MakeFaces(VekExtruder& extruder) const {
    const std::vector<EdgeCycle> sections = CollectSections(grid_, station_);
    // Where all borders have shrunk to points, the sides already meet and there is nothing to cap.
    if (sections.empty()) return {};
    // Points out of the sweep: with a travel of 1 it is -1 at the start and 1 at the end.
    const auto limit = static_cast<VekOrientation>(end_ == kStart ? -along_.travel : along_.travel);
    const VekMathTransformation placement = extruder.GetTransformation(along_.position, limit);
    return FitsSections(placement) ? CarrySkin(placement) : FillPlane(sections);
  }

 private:
  // Whether the placed profile coincides with the sections, which decides between copying the skin
  // and filling a plane.
  bool FitsSections(const VekMathTransformation& placement) const {
    const std::optional<double> scale = placement.GetUniformScale();
    if (!scale) return false;
    for (int index = 0; index < std::ssize(profile_.stretches); ++index) {
      const Course::Stretch& stretch = profile_.stretches[index];
      const VekEdge* section = grid_.GetSection(index, station_);
      // Passed over here, but CarrySkin throws on a stretch without a section.
      if (!section) continue;
      // The gap of the profile's curve grows with the placement: a resolution of 0.001, a gap of
      // 0.002 and a scale of 3 allow 0.007.
      const double tolerance = skin_.GetFactory().GetResolution() + *scale * stretch.edge->GetCurve()->GetGap();
      const auto placed = [&](VekCrvParam param) { return placement * stretch.edge->GetPoint(param); };
      if (placed(stretch.GetStart()).DistanceTo(section->GetStartPoint()) > tolerance) return false;
      if (placed(stretch.GetEnd()).DistanceTo(section->GetEndPoint()) > tolerance) return false;
      const VekDistanceMinPtCrv feet(*section->GetCurve(), section->GetLimits());
      // Equal ends do not prove an equal course, as two arcs over one chord show, so points in
      // between are measured as well.
      for (const double fraction : {0.21, 0.5, 0.83}) {
        if (feet.Nearest(placed(stretch.limits.At(fraction))).distance > tolerance) return false;
      }
    }
    return true;
  }

  std::vector<VekFace*> CarrySkin(const VekMathTransformation& placement) const {
    VekTransfoManager copier(placement, skin_.GetFactory());
    // The vertices that the grid already has are entered as images before the copy is computed, so
    // that the copy is built on them and joins the sides there.
    for (int station = 0; station < std::ssize(profile_.stations); ++station) {
      const VekCell& origin = *profile_.stations[station].origin;
      VekVertex* vertex = grid_.GetVertex(station, station_);
      if (vertex && origin.As<VekVertex>()) copier.Add(origin, vertex);
    }
    const VekShell& copy = *copier.ComputeImage(&skin_);
    ReportCopies(copier);
    // One profile edge may be cut into several stretches, so its copy is replaced by a chain of
    // sections. The replacing waits until all stretches are done, since they still read the face
    // and the trace of the copied border.
    VekOrderedMap<VekEdge*, std::vector<VekOrientedCell>> replacements;
    for (int index = 0; index < std::ssize(profile_.stretches); ++index) {
      const Course::Stretch& stretch = profile_.stretches[index];
      VekEdge& border = *copier.ReadImage(stretch.edge);
      VekEdge* section = grid_.GetSection(index, station_);
      if (!section) modeling::ThrowBadGeometry("an edge of the profile stands still between two caps");
      AttachPCurve(*section, CopyTrace(border, *border.GetFaces(copy).front(), stretch));
      const auto sign = static_cast<VekOrientation>(stretch.travel * border.GetSense());
      std::vector<VekOrientedCell>& chain = replacements[&border];
      // The chain has to run along the border. Stretches A and B that travel against it come in
      // that order and are stored as B, A, both with sign -1.
      chain.insert(sign > 0 ? chain.end() : chain.begin(), {section, sign});
    }
    for (const auto& [border, chain] : replacements) {
      border->GetFaces(copy).front()->GetLoopOf(*border)->ReplaceCell(*border, chain);
    }
    return copy.GetFaces();
  }

  // Gives a section its own curve on the cap's face: the border's trace, cut to the stretch. The
  // limits are parameters of the edge's curve and must be converted to those of the trace.
  static VekPCurveSpan CopyTrace(const VekEdge& border, const VekFace& face, const Course::Stretch& stretch) {
    const VekPCurve& trace = *border.GetPCurveOn(face)->curve;
    VekPCurve& copy = *trace.CopyOnto(trace.GetSurface());
    copy.SetLimits(border.GetCurve()->ToMember(trace, stretch.limits));
    return VekSpanOf<VekPCurve>(copy, stretch.travel * border.GetCurve()->GetOrientation(trace));
  }

  void ReportCopies(const VekTransfoManager& copier) const {
    VekOrderedSet<const VekCell*> border;
    // The copies of the border are left out because the grid's sections take their place.
    for (const Course::Stretch& stretch : profile_.stretches) border.Insert(stretch.edge);
    for (const Course::Station& station : profile_.stations) border.Insert(station.origin);
    for (const int dimension : {2, 1, 0}) {
      for (const VekCell* cell : skin_.GetCells(dimension)) {
        if (!border.Contains(cell)) Report({cell}, *copier.ReadImage(cell));
      }
    }
  }

  /// A section that is no copy of the profile, as at the far end of a loft.
  std::vector<VekFace*> FillPlane(const std::vector<EdgeCycle>& sections) const {
    const double tolerance = skin_.GetFactory().GetResolution();
    const std::optional<VekMathPlane> plane = modeling::FitPlane(sections.front());
    // Reads the plane, so it may run only once one has been found; the order of the conditions
    // below sees to that.
    const auto is_in_plane = [&](const EdgeCycle& cycle) { return modeling::LiesIn(cycle, *plane, tolerance); };
    if (!plane || !std::ranges::all_of(sections, is_in_plane)) {
      modeling::ThrowBadGeometry(
          "an end of the sweep is neither planar nor a copy of the profile, and cannot be capped");
    }
    const std::vector<VekFace*> faces = modeling::MakePlanarFaces(skin_.GetFactory(), *plane, sections);
    // A filled face matches no single face of the skin, so all of them are reported as its
    // origins.
    const std::vector<VekCell*> origins = skin_.GetCells(2);
    for (const VekFace* face : faces) Report({origins.begin(), origins.end()}, *face);
    return faces;
  }

  void Report(std::vector<const VekCell*> origins, const VekCell& cell) const {
    // The cell of the centre at this end comes first, ahead of the cells of the profile.
    origins.insert(origins.begin(), grid_.GetCenter().stations[station_].origin);
    if (journal_) journal_->ReportCreation(origins, cell, VekNoxJournalInfo(end_));
  }

  const FaceGrid& grid_;
  const Course& profile_;
  const VekShell& skin_;
  const Course::Stretch& along_;
  int station_;
  End end_;
  VekNoxJournalList* journal_;
};

}  // namespace

std::vector<VekLump*> MakeSweptSolids(const FaceGrid& grid, VekExtruder& extruder, VekNoxJournalList* journal) {
  VekGeoFactory& factory = grid.GetProfile().domain->GetFactory();
  const bool is_closed = grid.GetCenter().IsClosed();
  const VekOrientation advance = FindAdvance(grid);
  std::vector<VekOrientedFace> faces;
  for (VekFace* side : grid.GetFaces()) faces.push_back({side, advance});
  if (!is_closed) {
    // Grouping gives the caps the signs that agree with the sides.
    for (const Cap::End end : {Cap::kStart, Cap::kEnd}) {
      for (VekFace* face : Cap(grid, end, journal).MakeFaces(extruder)) faces.push_back({face, 1});
    }
  }
  std::vector<VekShell*> shells;
  for (const auto& group : VekGroupFaces(faces)) shells.push_back(VekShell::Create(factory, group));
  // A gap between the caps and the sides, or between neighbouring sides, shows up here as an open
  // shell.
  if (!std::ranges::all_of(shells, &VekShell::IsClosed)) modeling::ThrowBadGeometry("the swept solid does not close");

  if (is_closed) {
    const auto size = [](const VekShell* shell) { return shell->GetBoundingBox().Diagonal(); };
    // The shell with the largest box encloses the others, so it goes first and the rest follow as
    // voids of the same lump.
    if (shells.size() > 1) std::iter_swap(shells.begin(), std::ranges::max_element(shells, {}, size));
    return {VekLump::Create(factory, shells)};
  }
  std::vector<VekLump*> lumps;  // More than one where the section passes through a point.
  for (VekShell* shell : shells) lumps.push_back(VekLump::Create(factory, std::span(&shell, 1)));
  return lumps;
}

}  // namespace vek::freeform
