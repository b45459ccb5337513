/*
 * Closes shells with planar caps and makes solid lumps of them. RunOperator sets the shells apart
 * from the lumps already present, copies them so that their free edges can be changed, and has the
 * openings capped plane by plane. The faces are then grouped into closed shells that face
 * outwards, and AddLumps works out which shells are voids of which by casting segments. A boolean
 * operation, if one was set beforehand, runs last on the finished result.
 */
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/intersection.h>
#include <vek/math/box.h>
#include <vek/modeling/analysis/mass_properties.h>
#include <vek/modeling/builders/domains.h>
#include <vek/modeling/sewing/close_operator.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/tools/body_duplicator.h>
#include <vek/topology/tools/face_classifier.h>
#include <vek/topology/topology.h>

#include <algorithm>

#include "modeling/analysis/face_integrals.h"
#include "modeling/builders/edge_geometry.h"
#include "modeling/builders/input_errors.h"
#include "modeling/builders/planar_faces.h"

using namespace vek::modeling;

namespace {

struct CoplanarOpenings {
  // The plane is that of the first opening in the group; later ones are tested against it and do
  // not move it.
  VekMathPlane plane;
  std::vector<EdgeCycle> cycles;
};

/// A copy of the skins whose free edges can take the p-curves of the caps.
VekBody& CopyOpenings(const VekBody& skins, VekNoxJournalList* journal) {
  VekBody& copy = *VekBody::Create(skins.GetFactory());
  VekSmartBodyDuplicator duplicator(copy, skins, journal);
  // The edges are marked before the run so that the copy has its own, as their curves are replaced
  // below.
  for (const VekEdge* edge : skins.GetFreeEdges()) duplicator.Mark(*edge);
  duplicator.Run();
  for (VekEdge* edge : copy.GetFreeEdges()) {
    edge->SetCurve(WrapEdgeCurve(*edge->GetCurve()), edge->GetStartParam(), edge->GetEndParam());
  }
  return copy;
}

std::vector<CoplanarOpenings> FindOpenings(const VekBody& skins) {
  const double tolerance = skins.GetFactory().GetResolution();
  std::vector<CoplanarOpenings> groups;
  for (const VekShell* shell : skins.GetShells()) {
    for (EdgeCycle& cycle : shell->GetFreeBorders()) {
      const auto holds = [&](const CoplanarOpenings& group) { return LiesIn(cycle, group.plane, tolerance); };
      // An opening joins the first plane that holds it, so that all openings of one plane are
      // capped in a single call.
      auto group = std::ranges::find_if(groups, holds);
      if (group == groups.end()) {
        const std::optional<VekMathPlane> plane = FitPlane(cycle);
        // A fitted plane alone proves nothing about flatness, so the cycle is checked against it
        // as well.
        if (!plane || !LiesIn(cycle, *plane, tolerance)) ThrowBadGeometry("an opening of the shell is not planar");
        // Inserting can move the vector's storage, so the iterator is taken anew before it is used
        // below.
        group = groups.insert(group, {*plane, {}});
      }
      group->cycles.push_back(std::move(cycle));
    }
  }
  return groups;
}

struct Volume {
  // Signed: negative when the faces of the shell point into what it encloses.
  double volume;
  double area;
};

/// The volume a closed shell encloses and its area, as far as telling its sense and whether it encloses anything
/// needs: a coarse estimate where its error bounds decide both, the measures otherwise.
Volume MeasureEnclosed(const VekShell& shell) {
  VekMathBox box;
  for (const VekCell* vertex : shell.GetCells(0)) box.AddInside(vertex->As<VekVertex>()->GetPosition());
  const Enclosure estimate =
      EstimateEnclosure(shell, box.IsEmpty() ? VekMathPoint() : box.GetCenter(), EstimateStart::kFewSpans);
  // The caller's limit is 2 * volume against area * resolution, tested here with the errors at
  // their worst. With a volume of 0.5 ± 0.1, an area of 6 ± 1 and a resolution of 0.001, 0.8 is at
  // least 0.007, so the shell surely encloses something. If neither case is sure, or the sign is
  // not, the exact measures are computed.
  const double resolution = shell.GetFactory().GetResolution(),
               least = std::abs(estimate.volume) - estimate.volume_error;
  const bool surely_encloses = 2 * least >= (estimate.area + estimate.area_error) * resolution;
  const bool surely_not =
      2 * (std::abs(estimate.volume) + estimate.volume_error) < (estimate.area - estimate.area_error) * resolution;
  if (estimate.IsSignSure() && (surely_encloses || surely_not)) return {estimate.volume, estimate.area};
  const VekDynMassProperties3D measures = VekDynCreateMassProperties3D(shell);
  return {measures.volume, measures.area};
}

/// The closed shells that the skins make with their caps, each facing away from what it encloses.
std::vector<VekShell*> MakeClosedShells(const VekBody& skins, VekNoxJournalList* journal) {
  VekGeoFactory& factory = skins.GetFactory();
  std::vector<VekOrientedFace> faces;
  for (const VekShell* shell : skins.GetShells()) {
    for (const VekOrientedFace face : shell->GetOrientedFaces()) faces.push_back(face);
  }
  for (CoplanarOpenings& openings : FindOpenings(skins)) {
    for (VekFace* cap : MakePlanarFaces(factory, openings.plane, std::move(openings.cycles))) {
      faces.push_back({cap, 1});
      if (journal) journal->ReportCreation(cap->GetEdges(), cap);
    }
  }

  std::vector<VekShell*> shells;
  for (const auto& group : VekGroupFaces(faces)) {
    VekShell& shell = *shells.emplace_back(VekShell::Create(factory, group));
    // A volume has meaning only for a closed shell, so this check comes before the measuring.
    if (!shell.IsClosed()) ThrowBadGeometry("the shell and its caps enclose no volume");
    const Volume volume = MeasureEnclosed(shell);
    // For a thin slab, twice the volume over the area is about its thickness. A 10 by 10 sheet
    // 0.0005 thick has volume 0.05 and area 200.02, so at a resolution of 0.001 it is refused: 0.1
    // is less than 0.20002.
    if (2 * std::abs(volume.volume) < volume.area * factory.GetResolution()) {
      ThrowBadGeometry("the shell and its caps enclose no volume");
    }
    // AddLumps relies on every shell facing outwards here, because it reverses just the voids.
    if (volume.volume < 0) shell.Reverse();
  }
  return shells;
}

/// How often a segment passes through a shell; nothing when it grazes it or meets an edge.
std::optional<int> CountCrossings(const VekLine& ray, const VekShell& shell) {
  const double resolution = shell.GetFactory().GetResolution();
  int count = 0;
  for (const VekFace* face : shell.GetFaces()) {
    // The box test spares faces far from the segment the classifier and the intersection.
    if (!face->GetBoundingBox().IsIntersecting(ray.GetStartPoint(), ray.GetEndPoint(), resolution)) continue;
    const VekFaceClassifier classifier(*face);
    const auto hits =
        VekCreateIntersection(ray, ray.GetLimits(), *face->GetSurface(), face->Get2DBoundingBox(), resolution);
    if (!hits.overlaps.empty()) return std::nullopt;
    for (const auto& hit : hits.points) {
      const VekFacePosition position = classifier.Locate(hit.surface_param).position;
      // The intersection is with the whole surface, so hits beyond the borders of the face are not
      // crossings.
      if (position == VekFacePosition::kOutside) continue;
      const bool grazes = face->GetNormal(hit.surface_param).IsOrthogonal(ray.GetDirection(), 0.05);
      // Such a hit could count once, twice or not at all, which would spoil the parity. A hit at
      // the very start means that the start lies on this shell. The caller then tries another
      // direction.
      if (position == VekFacePosition::kOnBorder || grazes || hit.param <= resolution) return std::nullopt;
      ++count;
    }
  }
  return count;
}

bool Encloses(const VekShell& outer, const VekShell& inner) {
  // A shell's box bounds its freeform faces by subdividing them: cheap to compare, costly to compute.
  if (&outer == &inner) return false;
  VekGeoFactory& factory = outer.GetFactory();
  const VekMathBox box = outer.GetBoundingBox();
  // A shell cannot enclose one whose box sticks out of its own, which settles many pairs without a
  // segment.
  if (!box.IsContaining(inner.GetBoundingBox(), factory.GetResolution())) return false;
  // One point of the first face stands for the whole inner shell; this holds as long as the shells
  // do not cross.
  const VekFace& face = *inner.GetFace(1);
  const VekMathPoint start = face.GetPoint(VekFaceClassifier(face).FindInnerPoint());
  for (int attempt = 1; attempt <= 20; ++attempt) {
    const VekMathDirection direction(std::cos(2.4 * attempt), std::sin(2.4 * attempt), std::cos(0.7 * attempt));
    // The start lies within the box, so a segment of twice the diagonal ends outside it. An odd
    // number of crossings, such as 1 or 3, puts the start inside; 0 or 2 puts it outside.
    const auto count = CountCrossings(*factory.CreateLine(start, start + 2 * box.Diagonal() * direction), outer);
    if (count) return *count % 2 == 1;
  }
  // Reached when all 20 directions gave no clear count, as happens when the start lies on the
  // outer shell.
  ThrowBadGeometry("two of the closed shells touch");
}

/// Shells alternate between outer boundaries and voids as they nest.
void AddLumps(const std::vector<VekShell*>& shells, VekBody& result) {
  std::vector<std::vector<std::size_t>> enclosing(shells.size());
  for (std::size_t inner = 0; inner < shells.size(); ++inner) {
    for (std::size_t outer = 0; outer < shells.size(); ++outer) {
      if (Encloses(*shells[outer], *shells[inner])) enclosing[inner].push_back(outer);
    }
  }
  // The depth is the number of shells around a shell. With A around B around C, the depths are 0,
  // 1 and 2: A and C bound lumps, and B is a void in A.
  const auto depth = [&](std::size_t shell) { return enclosing[shell].size(); };

  std::vector<std::vector<VekShell*>> boundaries(shells.size());
  for (std::size_t i = 0; i < shells.size(); ++i) {
    if (depth(i) % 2 == 0) boundaries[i].push_back(shells[i]);
  }
  for (std::size_t i = 0; i < shells.size(); ++i) {
    if (depth(i) % 2 == 0) continue;
    // The deepest of the enclosing shells is the nearest one around the void. In proper nesting
    // its depth is even and it bounds a lump; an empty entry shows that the nesting is
    // inconsistent.
    std::vector<VekShell*>& around = boundaries[std::ranges::max(enclosing[i], {}, depth)];
    if (around.empty()) ThrowBadGeometry("two of the closed shells cross");
    // A void must face into the empty space, away from the material around it.
    shells[i]->Reverse();
    around.push_back(shells[i]);
  }
  for (const std::vector<VekShell*>& boundary : boundaries) {
    if (!boundary.empty()) result.AddDomain(*VekLump::Create(result.GetFactory(), boundary));
  }
}

}  // namespace

VekCloseOperator::VekCloseOperator(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& body)
    : VekTopOperator(factory, top_data), body_(&body) {}

void VekCloseOperator::SetBooleanOperation(VekDynBooleanType type, const VekBody& other, VekNoxJournalList* journal) {
  // Only addresses are kept, so the operand and the journal must live until the operator has run.
  boolean_type_ = type;
  boolean_operand_ = &other;
  boolean_journal_ = journal;
}

VekBody* VekCloseOperator::GetBooleanResult() { return Factory().Claim(boolean_result_.Get()); }

int VekCloseOperator::RunOperator() {
  // Clears what an earlier run left, so that a run without a boolean, or one that throws, does not
  // offer an old result.
  boolean_result_.Reset();
  if (body_->IsEmpty() || body_->IsPolyhedral()) ThrowInvalidType("there is no shell to close");
  VekBody& result = *VekBody::Create(Factory());
  VekBody& skins = *VekBody::Create(Factory());
  for (VekDomain* domain : body_->GetDomains()) {
    // Lumps go to the result as they are and take no part in the nesting test, which sees only the
    // newly closed shells.
    if (domain->GetDimension() < 2) ThrowInvalidType("only shells can be closed");
    (domain->GetDimension() == 2 ? skins : result).AddDomain(*domain);
  }
  AddLumps(MakeClosedShells(CopyOpenings(skins, GetJournal()), GetJournal()), result);
  SetResult(&result);

  if (boolean_operand_) {
    VekDynBoolean boolean(Factory(), GetTopData().WithJournal(boolean_journal_), boolean_type_, *boolean_operand_,
                          result);
    boolean.SetFreezeMode(GetFreezeMode());
    boolean_result_ = &boolean.RunForResult();
  }
  return 0;
}

void VekCloseOperator::RequireDefinitionOfInputAndOutputObjects() {
  AddInputBody(body_);
  AddInputBody(boolean_operand_);
}

std::unique_ptr<VekCloseOperator> VekCreateCloseOperator(VekGeoFactory& factory, const VekTopData& top_data,
                                                         const VekBody& body) {
  return std::make_unique<VekCloseOperator>(factory, top_data, body);
}
