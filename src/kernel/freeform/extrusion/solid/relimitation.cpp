/*
 * Cuts a swept body at a limit and keeps what lies on one side. Relimit makes one knife and sends
 * each domain through RelimitDomain, which splits it into Slices, lets ChooseCut pick a place
 * along the centre, and splits the domain afresh with a moved knife when the limit has an offset.
 * Places of cuts and pieces are measured by the Ruler of the request, so they compare directly
 * with its origin. ReportCutOut reads the history of the split to tell remnants of old cells from
 * new ones, so the Slices that made the kept body must still exist when it is journalled.
 */
#include "freeform/extrusion/solid/relimitation.h"

#include <vek/base/disjoint_sets.h>
#include <vek/base/ordered_map.h>
#include <vek/geometry/clone_manager.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/distance.h>
#include <vek/geometry/surfaces.h>
#include <vek/modeling/analysis/body_distance.h>
#include <vek/modeling/builders/domains.h>
#include <vek/topology/tools/face_classifier.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <map>

#include "freeform/extrusion/solid/knife.h"
#include "modeling/builders/input_errors.h"

namespace vek::freeform {
namespace {

[[noreturn]] void ThrowNotMet() {
  VekThrow<VekTopOpInError>(kLimitNotMetKey, "a limit does not cut right through the sweep");
}

// Takes a face, an edge or a vertex; a volume must not be passed.
VekMathPoint InnerPointOf(const VekCell& cell) {
  if (const auto* face = cell.As<VekFace>()) return face->GetPoint(VekFaceClassifier(*face).FindInnerPoint());
  if (const auto* edge = cell.As<VekEdge>()) return edge->GetMidPoint();
  return cell.As<VekVertex>()->GetPosition();
}

/// The face of a body that holds a point, if any.
const VekFace* FindFaceAt(const VekDistanceMinPtBody& feet, const VekBody& body, const VekMathPoint& point) {
  const VekBodyPoint foot = feet.Nearest(point);
  if (foot.point.DistanceTo(point) > 2 * body.GetFactory().GetResolution()) return nullptr;
  if (const auto* face = foot.support->As<VekFace>()) return face;
  // The nearest support can be an edge or a vertex of the body, even for a point on a face. The
  // first face around it then stands for the others.
  const std::vector<VekCell*> faces = foot.support->GetBoundedCells(2, body);
  return faces.empty() ? nullptr : faces.front()->As<VekFace>();
}

/// One domain of a swept body, in the pieces into which a knife cuts it, each at its place along the centre.
class Slices {
 public:
  /// Where two pieces meet.
  struct Cut {
    std::vector<VekMathPoint> points;
    double place = 0;
    const VekFace* knife_face = nullptr;
    double facing = 0;  ///< The cosine between the centre and the outward normal of that face.
  };

  // Collects the pieces and the points where they meet, then measures each cut once. The swept
  // body, the knife and the ruler are held by reference and must outlive this object.
  Slices(const VekBody& swept, const VekBody& knife, const Ruler& center)
      : swept_(swept), knife_(knife), on_knife_(knife), center_(center), split_(SplitByKnife(swept, knife, &history_)) {
    if (swept.GetDimension() == 3) {
      CollectLumps();
    } else {
      CollectSkins();
    }
    for (auto& [pair, cut] : cuts_) Measure(cut);
  }

  const VekNoxJournalList& GetHistory() const { return history_; }

  /// Those beyond a place, in that direction, the nearest first.
  std::vector<Cut> GetCutsBeyond(double place, int direction) const {
    std::vector<Cut> found;
    for (const auto& [pair, cut] : cuts_) {
      // A cut at the place itself, within the resolution, does not count as beyond it. With place
      // 5, direction -1 and cuts at 2, 4 and 7, the result is 4, then 2.
      if (direction * (cut.place - place) > swept_.GetFactory().GetResolution()) found.push_back(cut);
    }
    std::ranges::sort(found, {}, [&](const Cut& cut) { return direction * cut.place; });
    return found;
  }

  /// The pieces on one side of a place, joined again.
  VekBody& Keep(double place, int side) const {
    // A face between two kept solids is counted once with each orientation and sums to zero, so it
    // vanishes. One on the chosen cut is counted from the kept side alone, so it stays and becomes
    // the cap.
    VekOrderedMap<VekFace*, int> signs;  // The faces between two solid pieces cancel.
    for (const std::vector<VekOrientedFace>& piece : pieces_) {
      // A piece is taken or left as a whole, by the middle of its extent along the centre. If none
      // qualifies, the body comes back empty, which RelimitDomain treats as a failure.
      if (side * (PlaceOf(piece) - place) <= 0) continue;
      for (const auto [face, sign] : piece) signs[face] += sign;
    }
    std::vector<VekOrientedFace> faces;
    for (const auto& [face, sign] : signs) {
      if (sign != 0) faces.push_back({face, static_cast<VekOrientation>(sign)});
    }
    VekGeoFactory& factory = swept_.GetFactory();
    VekBody& kept = *VekBody::Create(factory);
    for (const auto& group : VekGroupFaces(faces)) {
      VekShell* shell = VekShell::Create(factory, group);
      if (swept_.GetDimension() == 2) {
        kept.AddDomain(*shell);
      } else {
        kept.AddDomain(*VekLump::Create(factory, std::span(&shell, 1)));
      }
    }
    return kept;
  }

  /// Whether a body has vertices at an end of the centre, and all those are on the knife; nothing if it has none.
  std::optional<bool> EndsOnKnife(const VekBody& body, int direction) const {
    // The end meant is that of the whole centre, not the place of a cut. Callers compare the
    // answer with true or false, so that a body without vertices there passes neither test.
    const double end = direction > 0 ? center_.GetLength() : 0;
    std::optional<bool> answer;
    for (const VekVertex* vertex : body.GetVertices()) {
      if (std::abs(center_.Locate(vertex->GetPosition()) - end) > body.GetFactory().GetResolution()) continue;
      answer = answer.value_or(true) && FindFaceAt(on_knife_, knife_, vertex->GetPosition());
    }
    return answer;
  }

 private:
  void CollectLumps() {
    VekOrderedMap<const VekFace*, int> owners;
    for (const VekVolume* volume : split_.GetVolumes()) {
      const int piece = static_cast<int>(pieces_.size());
      pieces_.emplace_back();
      for (const VekShell* shell : volume->GetShells()) {
        for (const VekOrientedFace face : shell->GetOrientedFaces()) {
          pieces_.back().push_back(face);
          // The first piece to show a face owns it. When a second piece shows it too, the face
          // parts two solids and belongs to the cut between them.
          if (!owners.Insert(face.cell, piece)) AddToCut(owners[face.cell], piece, *face.cell);
        }
      }
    }
  }

  // The pieces of a skin are still joined in shells, so they are told apart by their edges: two
  // faces belong to one piece unless the edge between them lies on the knife.
  void CollectSkins() {
    VekOrderedSet<VekFace*> faces;
    faces.InsertAll(split_.GetFaces());
    VekDisjointSets groups(faces.size());
    std::vector<std::tuple<int, int, const VekEdge*>> cut_edges;
    for (const VekEdge* edge : split_.GetEdges()) {
      const std::vector<VekFace*> sides = edge->GetFaces(split_);
      if (sides.size() != 2) continue;
      const auto is_on_knife = [&](double fraction) {
        return FindFaceAt(on_knife_, knife_, edge->GetPoint(edge->GetLimits().At(fraction))) != nullptr;
      };
      // An edge that merely crosses the knife can touch it at one point, so three points spread
      // along it must all lie there.
      if (std::ranges::all_of(std::array{0.5, 0.1, 0.9}, is_on_knife)) {
        cut_edges.emplace_back(faces.IndexOf(sides[0]), faces.IndexOf(sides[1]), edge);
      } else {
        groups.Unite(faces.IndexOf(sides[0]), faces.IndexOf(sides[1]));
      }
    }
    pieces_.resize(faces.size());
    for (int index = 0; index < std::ssize(faces); ++index) {
      pieces_[groups.Find(index)].push_back({faces[index], faces[index]->GetOrientationIn(split_)});
    }
    // Pieces were filed under the representative of their group, which leaves gaps. Once these are
    // erased, the keys in `cuts_` no longer index `pieces_`; they serve to tell the pairs apart.
    std::erase_if(pieces_, [](const auto& piece) { return piece.empty(); });
    for (const auto& [a, b, edge] : cut_edges) AddToCut(groups.Find(a), groups.Find(b), *edge);
  }

  void AddToCut(int a, int b, const VekCell& cell) {
    // The pair is ordered, so a meeting of 3 and 1 joins that of 1 and 3. Pieces that touch in
    // several faces or edges share one cut, and a piece that touches itself makes none.
    if (a != b) cuts_[std::minmax(a, b)].points.push_back(InnerPointOf(cell));
  }

  void Measure(Cut& cut) const {
    // The place is the mean over the points: 4 and 6 give 5. It is summed onto the initial zero,
    // so a cut must be measured only once.
    for (const VekMathPoint& point : cut.points) cut.place += center_.Locate(point) / cut.points.size();
    cut.knife_face = FindFaceAt(on_knife_, knife_, cut.points.front());
    if (!cut.knife_face) ThrowNotMet();
    const VekSurParam uv =
        VekCreateDistanceMin(cut.points.front(), *cut.knife_face->GetSurface(), cut.knife_face->Get2DBoundingBox())
            .param;
    // Positive where the centre leaves the material of the knife, and negative where it enters.
    cut.facing = cut.knife_face->GetOutwardNormal(uv, knife_).Dot(center_.TangentAt(cut.place));
  }

  double PlaceOf(const std::vector<VekOrientedFace>& piece) const {
    std::vector<double> places;
    for (const VekOrientedFace& face : piece) {
      for (const VekVertex* vertex : face->GetVertices()) places.push_back(center_.Locate(vertex->GetPosition()));
    }
    // The middle of the extent, so vertices at 2 and 8 give 5. The piece needs at least one
    // vertex.
    return (std::ranges::min(places) + std::ranges::max(places)) / 2;
  }

  const VekBody& swept_;
  const VekBody& knife_;
  VekDistanceMinPtBody on_knife_;
  const Ruler& center_;
  // Must be declared before `split_`, whose initialiser fills it; members are initialised in the
  // order of declaration.
  VekNoxJournalList history_;
  const VekBody& split_;
  std::vector<std::vector<VekOrientedFace>> pieces_;
  std::map<std::pair<int, int>, Cut> cuts_;
};

using Cut = Slices::Cut;

// Expects the cuts nearest first, as GetCutsBeyond returns them. For the next and the last, those
// where the travel enters the knife's body are dropped: on a way through a box with facings -1 and
// 1 and direction 1, the far wall remains.
std::optional<Cut> ChooseCut(std::vector<Cut> cuts, VekSweepLimitType type, int direction) {
  if (type == VekSweepLimitType::kThroughNext || type == VekSweepLimitType::kLast) {
    std::erase_if(cuts, [&](const Cut& cut) { return direction * cut.facing < 0; });
  }
  if (cuts.empty()) return std::nullopt;
  return type == VekSweepLimitType::kLast ? cuts.back() : cuts.front();
}

/// The knife moved on by a length: along the centre where it cuts, or normal to the face that is met there.
const VekBody& MoveKnife(const VekBody& knife, const Cut& cut, const Relimitation& request, double length,
                         const VekMathBox& box) {
  VekGeoFactory& factory = knife.GetFactory();
  if (!request.limit.offset_is_thickness) {
    const auto move = VekMathTransformation::Translation(length * request.center.TangentAt(cut.place));
    return *VekTransfoManager(move, factory).ComputeImage(&knife);
  }
  VekSurface& surface = *cut.knife_face->GetSurface();
  // The parallel surface is made from the one face that was met, so all the points of the cut must
  // lie on the surface of that face.
  const auto is_off = [&](const VekMathPoint& point) {
    return VekCreateDistanceMin(point, surface, surface.GetMaxLimits()).distance > 2 * factory.GetResolution();
  };
  if (std::ranges::any_of(cut.points, is_off))
    modeling::ThrowBadGeometry("a limit with a thickness must be one surface");
  // Turns the normal of the surface into the outward one of the knife, then aims it along the
  // centre. With `outward` 1, a facing of -0.9 and a length of 2, the surface is offset by -2,
  // against its normal but forward along the centre.
  const int outward = cut.knife_face->GetSense() * cut.knife_face->GetOrientationIn(knife);
  return MakeSheet(*factory.CreateParallelSurface(surface, (cut.facing > 0 ? outward : -outward) * length), box);
}

/// The caller's face behind a cap, which a widened or moved knife no longer has; null when the limit is a surface.
const VekCell* FindLimitingFace(const Relimitation& request, const VekCell& cap) {
  const VekSweepLimit& limit = request.limit;
  const VekBody* body = GetLimitingBody(limit, request.trim);
  if (!body) return limit.limit->As<VekFace>();
  // The cap may lie a whole offset away from the caller's face, so the nearest one is taken
  // without any limit on the distance.
  const VekCell* nearest = VekDistanceMinPtBody(*body).Nearest(InnerPointOf(cap)).support;
  return nearest->GetDimension() == 2 ? nearest : nearest->GetBoundedCells(2, *body).front();
}

void Report(const VekBody& swept, const VekBody& kept, const Slices& slices, const Cut& cut,
            const Relimitation& request, VekNoxJournalList& journal) {
  const auto report_new = [&](const VekCell& cell, std::vector<const VekCell*> origins) {
    // A cell that the history traces to nothing in the swept body comes from the cut alone. It is
    // credited to the edge of the centre at the cut, followed by the origins of the cap.
    if (origins.empty()) {
      origins = request.cap_origins;
      origins.insert(origins.begin(), &request.center.EdgeAt(cut.place));
    }
    if (request.reports_limit && cell.GetDimension() == 2) origins.push_back(FindLimitingFace(request, cell));
    journal.ReportCreation(origins, cell, VekNoxJournalInfo(request.cap_number));
  };
  ReportCutOut(swept, kept, slices.GetHistory(), report_new, journal);
}

const VekBody& RelimitDomain(const VekBody& swept, const VekBody& knife, const Relimitation& request,
                             VekNoxJournalList* journal) {
  const int direction = request.limit.axis_reverted ? -1 : 1;
  std::optional<Slices> slices(std::in_place, swept, knife, request.center);
  std::optional<Cut> cut = ChooseCut(slices->GetCutsBeyond(request.origin, direction), request.limit.type, direction);
  // Without a cut, the sweep may already end exactly on the knife. It is then returned untouched,
  // with nothing to journal.
  if (!cut && request.limit.offset == 0 && slices->EndsOnKnife(swept, -request.kept_side) == true) return swept;
  if (!cut) ThrowNotMet();
  if (request.limit.offset != 0) {
    const double length = direction * request.limit.offset;
    const double expected = cut->place + length;
    slices.emplace(swept, MoveKnife(knife, *cut, request, length, swept.GetBoundingBox()), request.center);
    // The offset can carry the cut back past the origin, so all places are searched and the cut
    // nearest the expected one is taken. A cut at 10 with direction -1 and offset 2 is expected at
    // 8, so 7.9 is preferred to 3.
    std::vector<Cut> cuts = slices->GetCutsBeyond(-VekMathInfinite, 1);
    if (cuts.empty()) ThrowNotMet();
    cut = std::ranges::min(cuts, {}, [&](const Cut& candidate) { return std::abs(candidate.place - expected); });
  }
  const VekBody& kept = slices->Keep(cut->place, request.kept_side);
  // If the kept part still has vertices at the end that should be gone, and one of them is off the
  // knife, the cut has not gone right through.
  if (kept.IsEmpty() || slices->EndsOnKnife(kept, -request.kept_side) == false) ThrowNotMet();
  if (journal) Report(swept, kept, *slices, *cut, request, *journal);
  return kept;
}

}  // namespace

void ReportCutOut(const VekBody& swept, const VekBody& kept, const VekNoxJournalList& history,
                  const NewCellReporter& report_new, VekNoxJournalList& journal) {
  VekOrderedMap<const VekCell*, std::vector<const VekCell*>> pieces;
  for (const VekCell* cell : kept.GetCells()) {
    if (cell->GetDimension() == 3 || swept.Contains(*cell)) continue;
    std::vector<const VekCell*> origins;
    for (const VekCell* first : history.FindFirsts<VekCell>(*cell)) {
      if (swept.Contains(*first)) origins.push_back(first);
    }
    // An origin of the same dimension means that the cell is a remnant of it. An edge cut across a
    // face has just the face as its origin, and so counts as new.
    const auto whole = std::ranges::find(origins, cell->GetDimension(), &VekCell::GetDimension);
    if (whole != origins.end()) {
      pieces[*whole].push_back(cell);
    } else {
      report_new(*cell, std::move(origins));
    }
  }
  for (const VekCell* cell : swept.GetCells()) {
    if (cell->GetDimension() == 3 || kept.Contains(*cell)) continue;
    if (const auto* left = pieces.Find(cell)) {
      // Counts the pieces that were kept, not those that were cut: an edge split in two of which
      // one half stays is a modification, and a subdivision if both stay.
      journal.Report(left->size() == 1 ? VekJournalItemType::kModification : VekJournalItemType::kSubdivision, cell,
                     *left);
    } else {
      journal.ReportDeletion(cell);
    }
  }
}

VekBody& Relimit(const VekBody& swept, const Relimitation& request, VekNoxJournalList* journal) {
  const VekBody& knife = MakeKnife(request.limit, request.trim, swept.GetBoundingBox());
  VekBody& result = *VekBody::Create(swept.GetFactory());
  // Each domain is cut in a body of its own and chooses its own place, so a limit that fails for
  // one of them throws for the whole sweep.
  for (VekDomain* domain : swept.GetDomains()) {
    for (VekDomain* kept : RelimitDomain(*VekBody::Create(*domain), knife, request, journal).GetDomains()) {
      result.AddDomain(*kept);
    }
  }
  return result;
}

}  // namespace vek::freeform
