/*
 * Builds the faces, edges and vertices of a sweep from a grid of surface patches, one for each
 * pair of profile and centre stretch. The constructor does the work: it settles how patches meet
 * at the corners of the centre, lays out slots for the shared sides and nodes for the shared
 * points, merges those that coincide, and then makes edges before faces. Disjoint sets decide
 * which slots and nodes are one, so lookups go through their representatives. Faults are gathered
 * as mismatches, and faces are made when there are none. The getters and Report read the finished
 * grid.
 */
#include "freeform/extrusion/face_grid.h"

#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <map>
#include <ranges>
#include <span>

#include "freeform/extrusion/corner.h"
#include "freeform/extrusion/shared_edge.h"
#include "modeling/builders/input_errors.h"

namespace vek::freeform {

// The order matters throughout. Corners change the patches' borders and decide where seams and
// carried cuts lie, so they come before the slots; merging needs the final nodes; edges need the
// merged slots; and the loops of carried patches are strung from edges that exist by then.
FaceGrid::FaceGrid(VekGeoFactory& factory, VekExtruder& extruder, const Course& profile, const Course& center)
    : factory_(factory), profile_(profile), center_(center) {
  for (const Course::Stretch& along : center.stretches) {
    // The profile runs fastest, so a patch has the index along * count + across. With 3 profile
    // stretches, patch 7 is centre stretch 2 and profile stretch 1. The rest of the class splits
    // patch numbers by this rule.
    for (const Course::Stretch& across : profile.stretches) patches_.push_back(FetchPatch(extruder, across, along));
  }
  TrimCorners();
  LayOutSlots();
  LayOutSeams();
  LayOutCarries();
  MergeSlots();
  SeparateClosingPatches();
  for (Slot& slot : slots_) MakeEdge(slot);
  for (Seam& seam : seams_) MakeSeamEdges(seam);
  for (Carry& carry : carries_) MakeCarryEdges(carry);
  for (PartSection& part : part_sections_) MakePartSectionEdges(part);
  RequireNoPointEdges();
  carried_loops_.resize(patches_.size());
  for (int patch = 0; patch < std::ssize(patches_); ++patch) ShapeCarriedPatch(patch);
  // After a mismatch faces_ stays empty, so GetFaces returns nothing, while the edges and vertices
  // made so far remain in the grid.
  if (!mismatches_.empty()) return;
  faces_.resize(patches_.size());
  for (int patch = 0; patch < std::ssize(patches_); ++patch) MakeFace(patch);
}

// The stretch that arrives at the station if ending is true, otherwise the one that leaves it. At
// the open end of a centre there is none, which callers take as the end of the walk.
std::optional<int> FaceGrid::StretchAt(int station, bool ending) const {
  const auto found = std::ranges::find(center_.stretches, station,
                                       ending ? &Course::Stretch::end_station : &Course::Stretch::start_station);
  if (found == center_.stretches.end()) return std::nullopt;
  return static_cast<int>(found - center_.stretches.begin());
}

std::optional<Corner> FaceGrid::CornerAt(int arriving, int leaving) const {
  const Course::Stretch& in = center_.stretches[arriving];
  const Course::Stretch& out = center_.stretches[leaving];
  const VekVertex* vertex = center_.stations[in.end_station].origin->As<VekVertex>();
  // A station in the middle of a closed edge has that edge as its origin. The curve runs straight
  // on through such a cut, so it is no corner.
  if (!vertex) return std::nullopt;
  // Both tangents are turned to point along the travel, whichever way the edges' own curves run;
  // otherwise a smooth joint of two opposed edges would look like a full reversal.
  return Corner{vertex->GetPosition(), in.travel * in.edge->GetCurve()->EvalTangent(in.GetEnd()),
                out.travel * out.edge->GetCurve()->EvalTangent(out.GetStart())};
}

bool FaceGrid::TurnsAt(int arriving, int leaving) const {
  const std::optional<Corner> corner = CornerAt(arriving, leaving);
  return corner && IsCorner(*corner, factory_.GetTolerance());
}

// True once either end of the stretch has been given a seam. Seams are added while TrimCorners
// runs, so the answer depends on the corners handled before.
bool FaceGrid::IsTaken(int center_stretch) const {
  return std::ranges::any_of(
      seams_, [&](const Seam& seam) { return seam.arriving == center_stretch || seam.leaving == center_stretch; });
}

// Settles the corners in the order of their arriving stretches, trying three ways in turn:
// trimming the two rows of patches that meet, carrying the cut on to further rows, and a seam
// where the two rows cross. A corner that none of them solves leaves the sections as they are, and
// MakeEdge then finds that they do not meet.
void FaceGrid::TrimCorners() {
  const std::size_t across_count = profile_.stretches.size();
  for (std::size_t arriving = 0; arriving < center_.stretches.size(); ++arriving) {
    const Course::Stretch& in = center_.stretches[arriving];
    const std::optional<int> leaving = StretchAt(in.end_station, false);
    if (!leaving) continue;
    const std::optional<Corner> corner = CornerAt(static_cast<int>(arriving), *leaving);
    if (!corner || !IsCorner(*corner, factory_.GetTolerance())) continue;
    std::vector<Patch*> before;
    std::vector<Patch*> after;
    const std::size_t out_index = *leaving;
    for (std::size_t across = 0; across < across_count; ++across) {
      before.push_back(&patches_[arriving * across_count + across]);
      after.push_back(&patches_[out_index * across_count + across]);
    }
    // A cut may reach past the far end of a patch that a corner further on trims later: that corner's trim must then
    // run past this one's.
    std::array<bool, 2> later{};
    const std::optional<int> previous = StretchAt(in.start_station, true);
    const std::optional<int> next = StretchAt(center_.stretches[out_index].end_station, false);
    // A corner before that carried its cut across this patch left its far section as it was: the two cuts must then
    // leave the patch a loop that does not cross.
    const bool carried_before =
        std::ranges::any_of(carries_, [&](const Carry& carry) { return carry.station == in.start_station; });
    // A corner is handled in the turn of its arriving stretch, so the one before comes later just
    // when its index is greater. That happens where a closed centre wraps round: with 4 stretches,
    // the corner from 3 to 0 is settled after the corner from 0 to 1.
    later[0] = previous && (*previous > static_cast<int>(arriving) || carried_before) &&
               TurnsAt(*previous, static_cast<int>(arriving));
    // The corner beyond has out_index as its arriving stretch. At the wrap from stretch 3 to
    // stretch 0 that corner is already settled, so this is false.
    later[1] =
        next && static_cast<int>(out_index) > static_cast<int>(arriving) && TurnsAt(static_cast<int>(out_index), *next);
    std::array<bool, 2> reached{};
    // Where they cannot be trimmed, the sections stay as they were and are reported where they fail to meet.
    if (TrimAtCorner(*corner, before, after, later, &reached)) {
      // These patches cannot be judged yet, since a later cut may still change their far borders.
      // They are noted with the corner to blame and checked after the loop.
      for (int side = 0; side < 2; ++side) {
        const std::size_t along = side == 0 ? arriving : out_index;
        for (std::size_t across = 0; across < across_count && reached[side]; ++across)
          reaching_.push_back(
              {static_cast<int>(along * across_count + across), center_.stations[in.end_station].origin});
      }
      continue;
    }
    if (CarryAcross(*corner, static_cast<int>(arriving), *leaving)) continue;
    const auto carried = [&](int along) {
      return std::ranges::any_of(carries_, [&](const Carry& carry) {
        return std::ranges::count(carry.chains[0], along) + std::ranges::count(carry.chains[1], along) > 0;
      });
    };
    // A carried cut shapes those patches' sections, which the crossing of the tubes would replace.
    if (carried(static_cast<int>(arriving)) || carried(*leaving)) continue;
    const bool crossed = IsTaken(static_cast<int>(arriving)) || IsTaken(*leaving);
    if (std::optional<CornerSeam> seam = SeamAtCorner(*corner, before, after, !crossed, profile_.IsClosed())) {
      seams_.push_back({in.end_station, static_cast<int>(arriving), static_cast<int>(out_index), std::move(*seam)});
    }
  }
  // A patch that a cut reached past must be left with rails that run forwards and a loop that does not cross.
  for (const auto& [patch, at] : reaching_) {
    const Patch& reached = patches_[patch];
    const bool forwards = std::ranges::all_of(std::array{Patch::kStartRail, Patch::kEndRail}, [&](Patch::Side rail) {
      // The parameters must still advance in the sense of the span. If two cuts passed each other
      // on a rail, say leaving it from 5 to 3 with orientation 1, the product is -2 and the corner
      // is reported.
      const VekPCurveSpan& border = reached.borders[rail];
      return !border.curve || (border.end - border.start) * border.orientation > 0;
    });
    // The loop of a carried patch is not known yet; ShapeCarriedPatch tests it for crossing once
    // it is strung together.
    if (!forwards || (!IsCarried(patch) && reached.BordersCross())) mismatches_.push_back({Mismatch::kCornerPoint, at});
  }
}

// Tries to cut a corner across more than the two rows of patches that touch it. It collects a
// chain of centre stretches on each side, nearest the corner first, and has CarryCut cut through
// them. On failure it returns false before anything is added to carries_ or reaching_, so the
// caller can go on to a seam.
bool FaceGrid::CarryAcross(const Corner& corner, int arriving, int leaving) {
  // Only a guard: the chain stops once it covers the cut's reach.
  constexpr std::size_t kLongestChain = 256;
  // A seam has already replaced a section of such a row, so a carried cut may not shape it as
  // well.
  if (IsTaken(arriving) || IsTaken(leaving)) return false;
  const VekTolerance& tolerance = factory_.GetTolerance();
  const double reach = CutReach(corner);
  std::array<std::vector<int>, 2> chains{{{arriving}, {leaving}}};
  // By side: the far end of the chain's last stretch is a corner.
  std::array<std::optional<int>, 2> ends_at{};
  // A chain runs on across smooth vertices, onto stretches whose far end is no corner that another cut trims.
  for (int side = 0; side < 2; ++side) {
    std::vector<int>& chain = chains[side];
    // Gives the stretch on the other side of the far corner, or nothing if the chain's end is
    // smooth or open. On the arriving side, far means towards the start of the centre.
    const auto corner_beyond = [&](int stretch) -> std::optional<int> {
      const Course::Stretch& last = center_.stretches[stretch];
      const std::optional<int> further = StretchAt(side == 0 ? last.start_station : last.end_station, side == 0);
      if (!further) return std::nullopt;
      const bool turns = side == 0 ? TurnsAt(*further, stretch) : TurnsAt(stretch, *further);
      return turns ? further : std::nullopt;
    };
    ends_at[side] = corner_beyond(chain.back());
    while (chain.size() < kLongestChain && !ends_at[side]) {
      const Course::Stretch& last = center_.stretches[chain.back()];
      const VekMathPoint far_end = last.edge->GetCurve()->EvalPoint(side == 0 ? last.GetStart() : last.GetEnd());
      // The cut cannot get past this far end, so longer chains would bring in patches it does not
      // touch.
      if (corner.point.DistanceTo(far_end) > reach) break;
      const std::optional<int> next = StretchAt(side == 0 ? last.start_station : last.end_station, side == 0);
      // On a closed centre the two chains can run round and meet. Checking both keeps a stretch
      // from entering twice, which would cut the same patches from two sides.
      if (!next || IsTaken(*next) || std::ranges::count(chains[0], *next) + std::ranges::count(chains[1], *next) > 0)
        break;
      const std::optional<Corner> smooth = side == 0 ? CornerAt(*next, chain.back()) : CornerAt(chain.back(), *next);
      if (!smooth || IsCorner(*smooth, tolerance)) break;
      chain.push_back(*next);
      // Another corner trims the far end of this one: the cut may reach into it, but no further.
      ends_at[side] = corner_beyond(*next);
    }
  }
  // With nothing beyond the two rows at the corner, there is no further patch to carry the cut
  // onto.
  if (chains[0].size() + chains[1].size() < 3) return false;
  // Where another corner trims the far end of a chain later, or has carried its own cut across it, the cut may run
  // past that end onto the surface run on there; the two cuts must then leave each face a loop that does not cross,
  // and its rails running forwards. Where that corner trimmed the end already, its cut is the far section.
  std::array<bool, 2> may_reach_past{};
  for (int side = 0; side < 2; ++side) {
    if (!ends_at[side]) continue;
    // The stretch that arrives at the far corner tells when that corner is handled. On the
    // arriving side it lies beyond the chain; on the leaving side it is the chain's own last
    // stretch.
    const int far_arriving = side == 0 ? *ends_at[side] : chains[side].back();
    const int far_station = center_.stretches[far_arriving].end_station;
    const bool carried =
        std::ranges::any_of(carries_, [&](const Carry& carry) { return carry.station == far_station; });
    may_reach_past[side] = far_arriving > arriving || carried;
  }
  const std::size_t across_count = profile_.stretches.size();
  std::array<std::vector<std::vector<Patch*>>, 2> patches;
  for (int side = 0; side < 2; ++side) {
    for (const int along : chains[side]) {
      std::vector<Patch*>& row = patches[side].emplace_back();
      for (std::size_t across = 0; across < across_count; ++across)
        row.push_back(&patches_[along * across_count + across]);
    }
  }
  std::array<bool, 2> reached{};
  std::optional<CarriedCut> cut = CarryCut(corner, patches, profile_.IsClosed(), may_reach_past, &reached);
  if (!cut) return false;
  // Only the patches that the cut reaches, and those between it and the corner, belong to it.
  for (int side = 0; side < 2; ++side) {
    int deepest = 0;
    for (const CarriedCut::Piece& piece : cut->pieces) deepest = std::max(deepest, piece.patches[side]);
    // The chains were gathered by a bound on the reach, which can be too long. If the deepest
    // piece lies on patch 1 of a chain of 4, two stretches stay; the others are not treated as
    // carried and keep their plain outline.
    chains[side].resize(deepest + 1);
  }
  const VekCell* at = center_.stations[center_.stretches[arriving].end_station].origin;
  for (int side = 0; side < 2; ++side) {
    if (!reached[side]) continue;  // On the chain's last patch, which it keeps.
    for (std::size_t across = 0; across < across_count; ++across)
      reaching_.push_back({static_cast<int>(chains[side].back() * across_count + across), at});
  }
  carries_.push_back({center_.stretches[arriving].end_station, std::move(chains), std::move(*cut)});
  return true;
}

// Gives an upper bound, measured from the corner, for how far the cut can run along the centre. It
// decides how many smooth stretches CarryAcross takes in.
double FaceGrid::CutReach(const Corner& corner) const {
  // The sections are the profile carried rigidly along the centre, so no point of one lies further from the centre
  // than the profile's box lies from the centre's start. A point a distance rho from the centre is cut on the plane
  // that halves the corner at most rho tan(turn / 2) back; the margin covers the cut's run across a section.
  const Course::Stretch& first = center_.stretches.front();
  const VekMathPoint start = first.edge->GetCurve()->EvalPoint(first.GetStart());
  double rho = 0;
  for (const VekMathPoint& point : profile_.domain->GetBoundingBox().GetCorners())
    rho = std::max(rho, start.DistanceTo(point));
  const double cosine = std::clamp(corner.arriving.Dot(corner.leaving), -1.0, 1.0);
  const double sine = std::sqrt(1 - cosine * cosine);
  // When the centre turns right back on itself, the tangent of half the turn has no bound. With an
  // infinite reach, the distance no longer ends a chain; a corner, an open end, a taken stretch or
  // the length limit does.
  if (1 + cosine <= factory_.GetTolerance().AngularResolution()) return VekMathInfinite;
  // The quotient is tan(turn / 2). For rho = 10, a right angle has cosine 0 and sine 1 and gives 2
  // * 10 * (1 + 1) = 40, while a nearly straight joint gives about 20.
  return 2 * rho * (1 + sine / (1 + cosine));
}

// Numbers the grid's points row by row along the centre. With 4 profile stations, station 2 of the
// profile at station 3 of the centre is node 14. Nodes added for seams and carried cuts follow
// after the grid.
int FaceGrid::NodeAt(int profile_station, int center_station) const {
  return center_station * static_cast<int>(profile_.stations.size()) + profile_station;
}

int FaceGrid::SectionSlot(int profile_stretch, int center_station) const {
  return center_station * static_cast<int>(profile_.stretches.size()) + profile_stretch;
}

// Rails are stored after all the sections, and NodeAt serves here to count rows of profile
// stations. With 3 profile stretches on 4 stations and 3 centre stations, sections take slots 0 to
// 8, and the rail of station 2 along stretch 1 is 9 + 4 + 2 = 15.
int FaceGrid::RailSlot(int profile_station, int center_stretch) const {
  return SectionSlot(0, static_cast<int>(center_.stations.size())) + NodeAt(profile_station, center_stretch);
}

// The four entries stand in the order of Patch::Side, since callers index the result with a side
// and LayOutSlots casts the index back to one. Neighbouring patches get the same slot for their
// common side, which is how they come to share an edge.
std::array<int, 4> FaceGrid::SlotsOf(int patch) const {
  const auto [along, across] = std::div(patch, static_cast<int>(profile_.stretches.size()));
  return {SectionSlot(across, center_.stretches[along].start_station),
          SectionSlot(across, center_.stretches[along].end_station),
          RailSlot(profile_.stretches[across].start_station, along),
          RailSlot(profile_.stretches[across].end_station, along)};
}

bool FaceGrid::HasBorder(const Slot& slot) const {
  return std::ranges::any_of(slot.uses, [&](const Use& use) { return patches_[use.patch].HasBorder(use.side); });
}

// Makes a slot for each section and rail, with the patches that border it. The slots must be
// pushed in the order that SectionSlot and RailSlot count in: sections by centre station first,
// then rails by centre stretch.
void FaceGrid::LayOutSlots() {
  const VekTolerance& tolerance = factory_.GetTolerance();
  for (int station = 0; station < std::ssize(center_.stations); ++station) {
    for (const Course::Stretch& across : profile_.stretches) {
      slots_.push_back({{center_.stations[station].origin, across.edge},
                        {NodeAt(across.start_station, station), NodeAt(across.end_station, station)},
                        tolerance.Resolution() + center_.stations[station].gap,
                        true,
                        {}});
    }
  }
  // A gap of the profile grows with the section, and the other profiles of a loft bring their own.
  for (const Course::Stretch& along : center_.stretches) {
    for (int station = 0; station < std::ssize(profile_.stations); ++station) {
      slots_.push_back({{along.edge, profile_.stations[station].origin},
                        {NodeAt(station, along.start_station), NodeAt(station, along.end_station)},
                        tolerance.CoarseLength() + profile_.stations[station].gap,
                        false,
                        {}});
    }
  }
  for (int patch = 0; patch < std::ssize(patches_); ++patch) {
    // A patch without a surface borders nothing. Its slots are still there, and CloseUp later uses
    // them to join what lies on either side of it.
    if (!patches_[patch].surface) continue;
    const std::array<int, 4> slots = SlotsOf(patch);
    for (int side = 0; side < 4; ++side) slots_[slots[side]].uses.push_back({patch, static_cast<Patch::Side>(side)});
  }
  vertices_.resize(profile_.stations.size() * center_.stations.size());
  same_nodes_ = VekDisjointSets(vertices_.size());
  same_slots_ = VekDisjointSets(slots_.size());
}

// Replaces the common section of two rows by the pieces of a seam. Without it, arriving and
// leaving rails would end in the same grid node, though across a seam they may end at different
// points. So the leaving rails get nodes of their own, and the splits reunite the ones that do
// meet.
void FaceGrid::LayOutSeams() {
  for (Seam& seam : seams_) {
    for (int across = 0; across < std::ssize(profile_.stretches); ++across)
      slots_[SectionSlot(across, seam.station)].uses.clear();
    std::vector<int> leaving_nodes;
    for (int station = 0; station < std::ssize(profile_.stations); ++station) {
      // A new node needs an entry in the disjoint sets, in vertices_ and in extra_nodes_ together.
      // Report finds the origins by the node's number less the size of the grid, so leaving one
      // out would shift the rest.
      leaving_nodes.push_back(same_nodes_.Add());
      vertices_.push_back(nullptr);
      extra_nodes_.push_back({center_.stations[seam.station].origin, profile_.stations[station].origin});
      slots_[RailSlot(station, seam.leaving)].nodes[0] = leaving_nodes.back();
    }
    const auto station_of = [&](int vertex) {
      // Vertex k of the profile is the start of stretch k, and one number beyond the last stretch
      // means its end. With 4 stretches, vertex 4 is station 4 on an open profile but station 0 on
      // a closed one.
      return vertex < std::ssize(profile_.stretches) ? profile_.stretches[vertex].start_station
                                                     : profile_.stretches.back().end_station;
    };
    for (const CornerSeam::Split& split : seam.curve.splits) {
      int node = -1;
      if (split.arriving >= 0) node = NodeAt(station_of(split.arriving), seam.station);
      if (split.leaving >= 0) {
        const int other = leaving_nodes[station_of(split.leaving)];
        // The split lies on a rail of both sides, so the two rails end in one vertex.
        if (node >= 0) same_nodes_.Unite(node, other);
        node = node >= 0 ? node : other;
      }
      seam.nodes.push_back(node);
    }
  }
}

// Makes one edge for each piece of the seam, on the borders of the faces it separates. Relies on
// seam.nodes running parallel to the splits, as LayOutSeams left them.
void FaceGrid::MakeSeamEdges(Seam& seam) {
  const double allowed_gap = factory_.GetTolerance().Resolution() + center_.stations[seam.station].gap;
  for (const CornerSeam::Piece& piece : seam.curve.pieces) {
    VekVertex& start = MakeVertex(seam.nodes[piece.splits[0]], seam.curve.splits[piece.splits[0]].point);
    VekVertex& end = MakeVertex(seam.nodes[piece.splits[1]], seam.curve.splits[piece.splits[1]].point);
    // A single piece may close on itself, as the seam round a closed section can. Among several
    // pieces, one that returns to its own start is a fault.
    if (&start == &end && seam.curve.pieces.size() > 1) {
      mismatches_.push_back({Mismatch::kEdgeCurve, center_.stations[seam.station].origin});
      // The empty entry keeps the edges parallel to the pieces, which MakeFace and Report pair by
      // index.
      seam.edges.push_back(nullptr);
      continue;
    }
    // At an outer rail of an open profile a piece may border one face alone.
    std::vector<VekPCurveSpan> borders;
    if (piece.arriving >= 0) borders.push_back(piece.on_arriving);
    if (piece.leaving >= 0) borders.push_back(piece.on_leaving);
    VekEdge& edge = MakeSharedEdge(borders, start, end);
    if (edge.GetCurve()->GetGap() > allowed_gap)
      mismatches_.push_back({Mismatch::kSectionCurve, center_.stations[seam.station].origin});
    seam.edges.push_back(&edge);
  }
}

const FaceGrid::Seam* FaceGrid::SeamOf(int patch, Patch::Side side) const {
  if (side != Patch::kStartSection && side != Patch::kEndSection) return nullptr;
  const int along = patch / static_cast<int>(profile_.stretches.size());
  for (const Seam& seam : seams_) {
    // The section at the end of a patch lies on the seam its stretch arrives at, the section at
    // its start on the seam its stretch leaves.
    if ((side == Patch::kEndSection ? seam.arriving : seam.leaving) == along) return &seam;
  }
  return nullptr;
}

/// Where nothing is swept, either the edge stands still and its two sections are one, or it is a point and its rails
/// are.
void FaceGrid::CloseUp(int empty_patch, const std::vector<bool>& bordered) {
  const std::array<int, 4> slots = SlotsOf(empty_patch);
  // The empty patch has no borders of its own, so its neighbours have to tell: a rail with a
  // border means that the profile edge moves here, a section with a border means that it has
  // length.
  const bool moves = bordered[slots[Patch::kStartRail]] || bordered[slots[Patch::kEndRail]];
  const bool has_length = bordered[slots[Patch::kStartSection]] || bordered[slots[Patch::kEndSection]];
  if (moves && has_length) modeling::ThrowBadGeometry("an edge of the profile runs along the sweep");
  if (!moves && !has_length) return;
  const int first = slots[moves ? Patch::kStartRail : Patch::kStartSection];
  const int second = slots[moves ? Patch::kEndRail : Patch::kEndSection];
  same_slots_.Unite(first, second);
  // The ends are joined in pairs as well; otherwise the one merged edge would be claimed by two
  // sets of vertices.
  for (const int end : {0, 1}) same_nodes_.Unite(slots_[first].nodes[end], slots_[second].nodes[end]);
}

// Joins slots and nodes that fall together where a side shrinks to a point or a patch has no
// surface. This must precede the making of edges and vertices, which are stored with the
// representative of their set.
void FaceGrid::MergeSlots() {
  std::vector<bool> bordered;
  for (const Slot& slot : slots_) {
    bordered.push_back(HasBorder(slot));
    // A side that patches use but that has no border curve is a single point, like the tip of a
    // cone, so its two ends are one node.
    if (!slot.uses.empty() && !bordered.back()) same_nodes_.Unite(slot.nodes[0], slot.nodes[1]);
  }
  for (int patch = 0; patch < std::ssize(patches_); ++patch) {
    if (!patches_[patch].surface) CloseUp(patch, bordered);
  }
  for (int index = 0; index < std::ssize(slots_); ++index) {
    Slot& kept = slots_[same_slots_.Find(index)];
    if (&kept == &slots_[index]) continue;
    // The uses move to the representative and leave the other slot empty. MakeEdge then makes
    // nothing for the empty one, and the merged side gets one edge with the borders of both.
    for (const Use& use : std::exchange(slots_[index].uses, {})) kept.uses.push_back(use);
  }
}

/// An edge has one p-curve on a surface, so a surface that closes without being periodic cannot carry both its sides.
void FaceGrid::SeparateClosingPatches() {
  for (const Slot& slot : slots_) {
    if (slot.uses.size() != 2) continue;
    const Patch& first = patches_[slot.uses[0].patch];
    Patch& second = patches_[slot.uses[1].patch];
    const VekPCurveSpan& a = first.borders[slot.uses[0].side];
    const VekPCurveSpan& b = second.borders[slot.uses[1].side];
    // Both uses are on the same surface but trace different lines in its parameters, so the second
    // patch is detached before MakeEdge reads its border.
    if (first.surface == second.surface && a.curve && b.curve && !HaveSameTrace(a, b)) second.Detach();
  }
}

// Compares the ends of the first and last patch along the slot, in matching order, within the
// slot's own allowance. A side with fewer than two patches has nothing to miss.
bool FaceGrid::EndsMeet(const Slot& slot) const {
  if (slot.uses.size() < 2) return true;
  const auto first = patches_[slot.uses.front().patch].GetEnds(slot.uses.front().side);
  const auto second = patches_[slot.uses.back().patch].GetEnds(slot.uses.back().side);
  return first[0].DistanceTo(second[0]) <= slot.allowed_gap && first[1].DistanceTo(second[1]) <= slot.allowed_gap;
}

void FaceGrid::MakeEdge(Slot& slot) {
  const auto fail = [&](Mismatch::Kind at_section) {
    mismatches_.push_back({slot.is_section ? at_section : Mismatch::kEdgeCurve, slot.origins[0]});
  };
  // Tested before the borders, so that sides without a curve are also reported when their points
  // lie apart.
  if (!EndsMeet(slot)) return fail(Mismatch::kCornerPoint);
  // This also passes over slots emptied by a seam, a carried cut or a merge; they keep a null
  // edge, which later steps skip.
  if (!HasBorder(slot)) return;
  std::vector<VekPCurveSpan> borders;
  for (const auto [patch, side] : slot.uses) {
    // One neighbour has a curve here and another has shrunk to a point, so no common edge can
    // exist.
    if (!patches_[patch].HasBorder(side)) return fail(Mismatch::kEdgeCurve);
    borders.push_back(patches_[patch].borders[side]);
  }
  const auto ends = patches_[slot.uses.front().patch].GetEnds(slot.uses.front().side);
  VekVertex& start = MakeVertex(slot.nodes[0], ends[0]);
  VekVertex& end = MakeVertex(slot.nodes[1], ends[1]);
  // Closed edges were cut in two when the courses were laid out, so an edge that returns to its
  // own vertex here comes from ends that were merged, not from a full circle.
  if (&start == &end) return fail(Mismatch::kEdgeCurve);
  slot.edge = &MakeSharedEdge(borders, start, end);
  if (slot.edge->GetCurve()->GetGap() > slot.allowed_gap) fail(Mismatch::kSectionCurve);
}

// The station at the end of a chain's patch that faces the corner. Chains are listed outwards from
// the corner, so on the arriving side this is where the stretch ends, on the leaving side where it
// starts. For patch 0 it is the corner itself.
int FaceGrid::StationBetween(const Carry& carry, int side, int patch) const {
  const Course::Stretch& far = center_.stretches[carry.chains[side][patch]];
  return side == CarriedCut::kArriving ? far.end_station : far.start_station;
}

// Prepares nodes and slots for the carried cuts. Sections that a cut crosses are split into the
// parts that remain, sections at the corner disappear, and rails are shortened to end on the cut.
// It only lays out; MakeCarryEdges and MakePartSectionEdges create the edges.
void FaceGrid::LayOutCarries() {
  using Run = std::pair<std::array<double, 2>, std::array<int, 2>>;  // Fractions and nodes, -1 for the slot's own.
  // By slot: for each cut that reaches across that section, the parts of it that the cut leaves.
  std::map<int, std::vector<std::vector<Run>>> kept;
  const int count = static_cast<int>(profile_.stretches.size());
  for (Carry& carry : carries_) {
    const CarriedCut& cut = carry.cut;
    for (const CarriedCut::Split& split : cut.splits) {
      carry.nodes.push_back(same_nodes_.Add());
      vertices_.push_back(nullptr);
      extra_nodes_.push_back({center_.stations[StationBetween(carry, split.side, split.patch)].origin,
                              profile_.stretches[split.across].edge});
    }
    for (int side = 0; side < 2; ++side) {
      // Starts at 1 because the section before patch 0 is the one at the corner, which is dropped
      // whole further down.
      for (int patch = 1; patch < std::ssize(carry.chains[side]); ++patch) {
        for (int across = 0; across < count; ++across) {
          if (cut.KeepsSection(across, side, patch)) continue;
          // The list is added even if no part of the section turns out to remain. An empty list
          // still counts in the intersection below and removes the section completely.
          std::vector<Run>& runs = kept[SectionSlot(across, StationBetween(carry, side, patch))].emplace_back();
          for (const CarriedCut::Section& section : cut.sections) {
            if (section.across != across || section.side != side || section.patch != patch) continue;
            std::array<int, 2> nodes{};
            for (int end = 0; end < 2; ++end) nodes[end] = section.ends[end] < 0 ? -1 : carry.nodes[section.ends[end]];
            runs.push_back({section.fractions, nodes});
          }
        }
      }
    }
  }
  // Where two cuts reach across one section, it keeps what both leave.
  for (const auto& [slot, all] : kept) {
    std::vector<Run> common = all.front();
    for (std::size_t k = 1; k < all.size(); ++k) {
      std::vector<Run> both;
      for (const Run& a : common) {
        for (const Run& b : all[k]) {
          Run run;
          for (int end = 0; end < 2; ++end) {
            // The later start and the earlier end win, and each brings its own node along. Parts 0
            // to 0.6 and 0.3 to 1 leave 0.3 to 0.6, starting at the second cut's node and ending
            // at the first's.
            const bool first = end == 0 ? a.first[0] >= b.first[0] : a.first[1] <= b.first[1];
            run.first[end] = first ? a.first[end] : b.first[end];
            run.second[end] = first ? a.second[end] : b.second[end];
          }
          // Drops pairs that do not overlap, whose length is negative, and those that merely
          // touch.
          if (run.first[1] - run.first[0] > 1e-9) both.push_back(run);
        }
      }
      common = std::move(both);
    }
    // The uses are copied here because the slot's own are cleared at the end, so that MakeEdge
    // does not also build the uncut section.
    PartSection& part = part_sections_.emplace_back(PartSection{slot, slots_[slot].uses, {}, {}});
    for (const auto& [fractions, nodes] : common) {
      part.fractions.push_back(fractions);
      part.nodes.push_back(nodes);
    }
  }
  for (Carry& carry : carries_) {
    const CarriedCut& cut = carry.cut;
    for (int across = 0; across < count; ++across) slots_[SectionSlot(across, carry.station)].uses.clear();
    // A rail ends on the cut, at the corner's node, and gives way on the patches between there and the corner.
    for (int across = 0; across < count; ++across) {
      for (int k = 0; k < 2; ++k) {
        const Course::Stretch& stretch = profile_.stretches[across];
        const int station = k == 0 ? stretch.start_station : stretch.end_station;
        for (int side = 0; side < 2; ++side) {
          // The rail meets the cut on this patch of the chain. If it is 2, the rail loses patches
          // 0 and 1, and on patch 2 its near end becomes the corner's node. As both sides get the
          // same node, the two rails meet in one vertex.
          const int on = cut.rail_patches[across][side][k];
          for (int patch = 0; patch < on; ++patch) slots_[RailSlot(station, carry.chains[side][patch])].uses.clear();
          slots_[RailSlot(station, carry.chains[side][on])].nodes[side == CarriedCut::kArriving ? 1 : 0] =
              NodeAt(station, carry.station);
        }
      }
    }
  }
  for (const PartSection& part : part_sections_) slots_[part.slot].uses.clear();
}

void FaceGrid::MakeCarryEdges(Carry& carry) {
  const CarriedCut& cut = carry.cut;
  const double allowed_gap = factory_.GetTolerance().Resolution() + center_.stations[carry.station].gap;
  const VekCell* corner = center_.stations[carry.station].origin;
  for (const CarriedCut::Piece& piece : cut.pieces) {
    std::array<VekVertex*, 2> ends{};
    for (int end = 0; end < 2; ++end) {
      const int split = piece.ends[end];
      const Course::Stretch& stretch = profile_.stretches[piece.across];
      const VekPCurveSpan& border = piece.borders[0];
      // An end without a split lies on a rail, so it takes the grid node that LayOutCarries gave
      // to the shortened rails. Both then share one vertex.
      ends[end] = split >= 0
                      ? &MakeVertex(carry.nodes[split], cut.splits[split].point)
                      : &MakeVertex(NodeAt(end == 0 ? stretch.start_station : stretch.end_station, carry.station),
                                    border.curve->EvalPoint(border.At(end)));
    }
    if (ends[0] == ends[1]) {
      mismatches_.push_back({Mismatch::kEdgeCurve, corner});
      // Keeps the edges in step with the cut's pieces, since ShapeCarriedPatch and Report match
      // them by index.
      carry.piece_edges.push_back(nullptr);
      continue;
    }
    VekEdge& edge = MakeSharedEdge(piece.borders, *ends[0], *ends[1]);
    if (edge.GetCurve()->GetGap() > allowed_gap) mismatches_.push_back({Mismatch::kSectionCurve, corner});
    carry.piece_edges.push_back(&edge);
  }
}

namespace {

// Cuts a span down to a part given in fractions of its travel, keeping its orientation.
VekPCurveSpan PartOf(const VekPCurveSpan& span, const std::array<double, 2>& fractions) {
  return {span.curve, span.At(fractions[0]), span.At(fractions[1]), span.orientation};
}

}  // namespace

// Makes an edge for each part of a section that the carried cuts leave. The same fractions are
// applied to the borders on both sides, so that neighbouring faces share the part.
void FaceGrid::MakePartSectionEdges(PartSection& part) {
  const Slot& slot = slots_[part.slot];
  for (std::size_t k = 0; k < part.fractions.size(); ++k) {
    std::vector<VekPCurveSpan> borders;
    for (const auto [patch, side] : part.uses)
      borders.push_back(PartOf(patches_[patch].borders[side], part.fractions[k]));
    std::array<VekVertex*, 2> ends{};
    for (int end = 0; end < 2; ++end) {
      // A part that reaches the end of the section ends in the section's own node; one that stops
      // at a cut ends in the cut's node, marked by a number from 0 up.
      const int node = part.nodes[k][end] >= 0 ? part.nodes[k][end] : slot.nodes[end];
      ends[end] = &MakeVertex(node, borders.front().curve->EvalPoint(borders.front().At(end)));
    }
    if (ends[0] == ends[1]) {
      mismatches_.push_back({Mismatch::kEdgeCurve, slot.origins[0]});
      part.edges.push_back(nullptr);
      continue;
    }
    VekEdge& edge = MakeSharedEdge(borders, *ends[0], *ends[1]);
    if (edge.GetCurve()->GetGap() > slot.allowed_gap) mismatches_.push_back({Mismatch::kSectionCurve, slot.origins[0]});
    part.edges.push_back(&edge);
  }
}

// Holds for the rows that the cuts kept after CarryAcross shortened the chains, so a row that was
// merely considered does not count.
bool FaceGrid::IsCarried(int patch) const {
  const int along = patch / static_cast<int>(profile_.stretches.size());
  return std::ranges::any_of(carries_, [&](const Carry& carry) {
    return std::ranges::count(carry.chains[0], along) + std::ranges::count(carry.chains[1], along) > 0;
  });
}

// A carried cut can leave a patch any mix of whole sides, parts of sides and pieces of cuts. The
// method gathers them unordered, each with the sense in which the loop runs through it, and
// strings them into loops by common vertices. Besides the edges it stores the matching spans in
// the patch, which the crossing test and later FindSense can draw on.
void FaceGrid::ShapeCarriedPatch(int patch) {
  // Round the patch, the loop follows the start section and the end rail forwards, then the end
  // section and the start rail backwards.
  constexpr std::pair<Patch::Side, VekOrientation> kOutline[] = {
      {Patch::kStartSection, 1}, {Patch::kEndRail, 1}, {Patch::kEndSection, -1}, {Patch::kStartRail, -1}};
  struct Along {
    VekEdge* edge;
    VekOrientation sign;
    VekPCurveSpan border;  ///< As the loop runs.
  };
  if (!patches_[patch].surface || !IsCarried(patch)) return;
  Patch& shaped = patches_[patch];
  const int across = patch % static_cast<int>(profile_.stretches.size());
  const int along = patch / static_cast<int>(profile_.stretches.size());
  std::vector<Along> edges;
  const std::array<int, 4> slots = SlotsOf(patch);
  for (const auto& [border, sign] : kOutline) {
    // Sides that were cleared or shrunk to a point have no edge and drop out here; their place is
    // taken by the pieces and parts added below.
    if (VekEdge* edge = slots_[same_slots_.Find(slots[border])].edge)
      edges.push_back({edge, sign, shaped.borders[border].Oriented(sign)});
  }
  const VekCell* at = nullptr;  // Where a fault is reported: the corner of a cut that shapes the patch.
  for (const Carry& carry : carries_) {
    for (int side = 0; side < 2; ++side) {
      const auto found = std::ranges::find(carry.chains[side], along);
      if (found == carry.chains[side].end()) continue;
      at = at ? at : center_.stations[carry.station].origin;
      const int index = static_cast<int>(found - carry.chains[side].begin());
      // The cut runs with the profile's travel: against the loop on the arriving side, with it on the leaving side.
      const VekOrientation sign = side == CarriedCut::kArriving ? -1 : 1;
      for (std::size_t k = 0; k < carry.cut.pieces.size(); ++k) {
        const CarriedCut::Piece& piece = carry.cut.pieces[k];
        // A cut may cross several patches of a chain, so the piece must match both the profile
        // stretch and the depth in the chain.
        if (piece.across != across || piece.patches[side] != index || !carry.piece_edges[k]) continue;
        edges.push_back({carry.piece_edges[k], sign, piece.borders[side].Oriented(sign)});
      }
    }
  }
  for (const PartSection& part : part_sections_) {
    for (const Use& use : part.uses) {
      if (use.patch != patch) continue;
      const VekOrientation sign = use.side == Patch::kStartSection ? 1 : -1;
      for (std::size_t k = 0; k < part.edges.size(); ++k) {
        if (part.edges[k])
          edges.push_back({part.edges[k], sign, PartOf(shaped.borders[use.side], part.fractions[k]).Oriented(sign)});
      }
    }
  }
  if (edges.empty()) return;  // The cut takes the whole patch.
  std::vector<bool> used(edges.size());
  std::vector<std::vector<VekOrientedEdge>>& loops = carried_loops_[patch];
  // Each unused edge opens a loop, which is followed until it is back at its first vertex. A cut
  // that splits a patch in two thus gives two loops, and MakeFace makes a face from each.
  for (std::size_t first = 0; first < edges.size(); ++first) {
    if (used[first]) continue;
    std::vector<VekOrientedEdge>& loop = loops.emplace_back();
    std::vector<VekPCurveSpan>& spans = shaped.loops.emplace_back();
    const VekVertex* start = edges[first].edge->GetStartVertex(edges[first].sign);
    std::size_t on = first;
    while (true) {
      used[on] = true;
      loop.push_back({edges[on].edge, edges[on].sign});
      spans.push_back(edges[on].border);
      const VekVertex* end = edges[on].edge->GetEndVertex(edges[on].sign);
      if (end == start) break;
      // Edges already used are left out, so the walk uses up one edge per step and must end.
      // Vertices are compared by identity, which works because MakeVertex hands out one vertex per
      // merged node.
      const auto next = std::ranges::find_if(std::views::iota(std::size_t{0}, edges.size()), [&](std::size_t k) {
        return !used[k] && edges[k].edge->GetStartVertex(edges[k].sign) == end;
      });
      // The iterators of iota hold their number, so the end stands for edges.size(): no edge goes
      // on from here and the loop stays open.
      if (*next == edges.size()) {
        mismatches_.push_back({Mismatch::kCornerPoint, at});
        return;
      }
      on = *next;
    }
  }
  // The cut must leave each face a loop that does not cross itself.
  if (shaped.BordersCross()) mismatches_.push_back({Mismatch::kCornerPoint, at});
}

/// An edge that shrinks to a point, as where a cut only touches a border, would leave the shell invalid.
void FaceGrid::RequireNoPointEdges() {
  const double resolution = factory_.GetTolerance().Resolution();
  const auto is_point = [&](const VekEdge* edge) {
    if (!edge) return false;
    const VekCrvParam start = edge->GetStartParam(), end = edge->GetEndParam();
    const VekMathPoint first = edge->GetPoint(start);
    // Samples at four fractions are compared with the start. The middle ones matter: a curve that
    // closes on itself also returns to its start at 1.0, but lies away from it at 0.5.
    return std::ranges::all_of(std::array{0.25, 0.5, 0.75, 1.0}, [&](double fraction) {
      return edge->GetPoint(start + fraction * (end - start)).DistanceTo(first) <= resolution / 10;
    });
  };
  for (const Slot& slot : slots_) {
    if (is_point(slot.edge)) mismatches_.push_back({Mismatch::kEdgeCurve, slot.origins[0]});
  }
  for (const Seam& seam : seams_) {
    for (const VekEdge* edge : seam.edges) {
      if (is_point(edge)) mismatches_.push_back({Mismatch::kEdgeCurve, center_.stations[seam.station].origin});
    }
  }
  for (const Carry& carry : carries_) {
    for (const VekEdge* edge : carry.piece_edges) {
      if (is_point(edge)) mismatches_.push_back({Mismatch::kEdgeCurve, center_.stations[carry.station].origin});
    }
  }
  for (const PartSection& part : part_sections_) {
    for (const VekEdge* edge : part.edges) {
      if (is_point(edge)) mismatches_.push_back({Mismatch::kEdgeCurve, slots_[part.slot].origins[0]});
    }
  }
}

// Creates the vertex of a merged node when it is first asked for. Later calls get the same vertex
// and their position is ignored, so the first edge made at a node decides where it lies.
VekVertex& FaceGrid::MakeVertex(int node, const VekMathPoint& position) {
  VekVertex*& vertex = vertices_[same_nodes_.Find(node)];
  if (!vertex) vertex = VekVertex::Create(factory_, position);
  return *vertex;
}

void FaceGrid::MakeFace(int patch) {
  constexpr std::pair<Patch::Side, VekOrientation> kOutline[] = {
      {Patch::kStartSection, 1}, {Patch::kEndRail, 1}, {Patch::kEndSection, -1}, {Patch::kStartRail, -1}};
  if (!patches_[patch].surface) return;
  if (IsCarried(patch)) {
    const VekOrientation sense = patches_[patch].FindSense();
    for (std::size_t k = 0; k < carried_loops_[patch].size(); ++k) {
      VekFace* face = VekFace::Create(*patches_[patch].surface, sense);
      face->AddLoop(carried_loops_[patch][k]);
      // The first loop fills the patch's regular place and the others go to extra_faces_ with
      // their patch number. If the cut took the whole patch there are no loops, and its entry
      // stays null.
      if (k == 0)
        faces_[patch] = face;
      else
        extra_faces_.emplace_back(patch, face);
    }
    return;
  }
  const std::array<int, 4> slots = SlotsOf(patch);
  std::vector<VekOrientedEdge> loop;
  const int across = patch % static_cast<int>(profile_.stretches.size());
  for (const auto& [side, sign] : kOutline) {
    if (const Seam* seam = SeamOf(patch, side)) {
      std::vector<std::pair<double, VekEdge*>> pieces;
      for (std::size_t index = 0; index < seam->edges.size(); ++index) {
        const CornerSeam::Piece& piece = seam->curve.pieces[index];
        // The end section is followed backwards, so its pieces must be too. The negated index does
        // that: pieces 0, 1 and 2 get the keys 0, -1 and -2 and are sorted as 2, 1, 0.
        if (side == Patch::kEndSection && piece.arriving == across)
          pieces.emplace_back(-double(index), seam->edges[index]);
        if (side == Patch::kStartSection && piece.leaving == across)
          pieces.emplace_back(piece.order, seam->edges[index]);
      }
      std::ranges::sort(pieces, {}, &std::pair<double, VekEdge*>::first);
      for (const auto& [order, edge] : pieces) loop.push_back({edge, sign});
      continue;
    }
    // A side that is a point has no edge, so a patch with a tip gets a loop of three edges.
    if (VekEdge* edge = slots_[same_slots_.Find(slots[side])].edge) loop.push_back({edge, sign});
  }
  faces_[patch] = VekFace::Create(*patches_[patch].surface, patches_[patch].FindSense());
  faces_[patch]->AddLoop(loop);
}

// Lists the regular faces in patch order, then the extra ones. Patches without a surface, or cut
// away completely, leave null entries that are removed here, so positions in the result are not
// patch numbers.
std::vector<VekFace*> FaceGrid::GetFaces() const {
  std::vector<VekFace*> faces = faces_;
  for (const auto& [patch, face] : extra_faces_) faces.push_back(face);
  std::erase(faces, nullptr);
  return faces;
}

// Collects faces whose own borders cross, and pairs that fold back onto each other along a rail.
// If a patch was split, its extra faces are listed with it.
std::vector<VekFace*> FaceGrid::GetTwistedFaces() const {
  std::vector<VekFace*> twisted;
  for (std::size_t patch = 0; patch < faces_.size(); ++patch) {
    if (!faces_[patch] || !patches_[patch].BordersCross()) continue;
    twisted.push_back(faces_[patch]);
    for (const auto& [on, face] : extra_faces_) {
      if (on == static_cast<int>(patch)) twisted.push_back(face);
    }
  }
  // Two faces that meet along a rail with opposite normals lie on one another: the sweep folds back there.
  constexpr double kFolded = -0.999;
  for (const Slot& slot : slots_) {
    // Sections are left out, as are rails on the outer border, which have one face and nothing to
    // fold against.
    if (slot.is_section || !slot.edge || slot.uses.size() != 2) continue;
    std::array<VekMathVector, 2> normals;
    for (int k = 0; k < 2; ++k) {
      const Use& use = slot.uses[k];
      const VekPCurveSpan& border = patches_[use.patch].borders[use.side];
      if (faces_[use.patch] && border.curve)
        normals[k] = faces_[use.patch]->GetNormal(border.curve->EvalUV(border.At(0.5)));
    }
    // Without a usable normal on both sides, there is no direction to compare.
    if (normals[0].Norm() == 0 || normals[1].Norm() == 0) continue;
    // Normals within about 2.6 degrees of opposite count as folded; a right angle gives 0 and
    // passes.
    if (normals[0].Normalized().Dot(normals[1].Normalized()) > kFolded) continue;
    for (const Use& use : slot.uses) {
      if (std::ranges::count(twisted, faces_[use.patch]) == 0) twisted.push_back(faces_[use.patch]);
    }
  }
  return twisted;
}

// The edge between two rows, found through the merged slot. It is null where the section is a
// point or was replaced by a seam or by the pieces of a carried cut.
VekEdge* FaceGrid::GetSection(int profile_stretch, int center_station) const {
  return slots_[same_slots_.Find(SectionSlot(profile_stretch, center_station))].edge;
}

// Null if no edge was made that ends in this node.
VekVertex* FaceGrid::GetVertex(int profile_station, int center_station) const {
  return vertices_[same_nodes_.Find(NodeAt(profile_station, center_station))];
}

// Records for each result the two cells it came from, one of the centre and one of the profile.
// Split faces and edges name the same pair of origins as their siblings.
void FaceGrid::Report(VekNoxJournalList& journal) const {
  for (std::size_t patch = 0; patch < faces_.size(); ++patch) {
    if (!faces_[patch]) continue;
    const std::size_t count = profile_.stretches.size();
    journal.ReportCreation({center_.stretches[patch / count].edge, profile_.stretches[patch % count].edge},
                           faces_[patch]);
  }
  for (const auto& [patch, face] : extra_faces_) {
    const std::size_t count = profile_.stretches.size();
    journal.ReportCreation({center_.stretches[patch / count].edge, profile_.stretches[patch % count].edge}, face);
  }
  // Merged slots hold their edge in the representative alone, so a shared edge is reported once,
  // with the origins of that slot.
  for (const Slot& slot : slots_) {
    if (slot.edge) journal.ReportCreation(slot.origins, slot.edge);
  }
  for (const PartSection& part : part_sections_) {
    for (const VekEdge* edge : part.edges) {
      if (edge) journal.ReportCreation(slots_[part.slot].origins, edge);
    }
  }
  for (const Carry& carry : carries_) {
    for (std::size_t index = 0; index < carry.piece_edges.size(); ++index) {
      const VekEdge* across = profile_.stretches[carry.cut.pieces[index].across].edge;
      if (carry.piece_edges[index])
        journal.ReportCreation({center_.stations[carry.station].origin, across}, carry.piece_edges[index]);
    }
  }
  for (const Seam& seam : seams_) {
    for (std::size_t index = 0; index < seam.edges.size(); ++index) {
      if (!seam.edges[index]) continue;
      const CornerSeam::Piece& piece = seam.curve.pieces[index];
      // A piece on one side alone has -1 for the other, so the stretch is taken from the side that
      // exists.
      const VekEdge* across = profile_.stretches[piece.arriving >= 0 ? piece.arriving : piece.leaving].edge;
      journal.ReportCreation({center_.stations[seam.station].origin, across}, seam.edges[index]);
    }
  }
  for (std::size_t node = 0; node < vertices_.size(); ++node) {
    if (!vertices_[node]) continue;
    const std::size_t count = profile_.stations.size();
    const std::size_t grid_nodes = count * center_.stations.size();
    // Nodes past the grid were added for seams and carried cuts. With 12 grid nodes, node 14 has
    // its origins in entry 2 of extra_nodes_.
    if (node >= grid_nodes) {
      journal.ReportCreation(extra_nodes_[node - grid_nodes], vertices_[node]);
      continue;
    }
    const std::size_t across = node % count, along = node / count;
    journal.ReportCreation({center_.stations[along].origin, profile_.stations[across].origin}, vertices_[node]);
  }
}

}  // namespace vek::freeform
