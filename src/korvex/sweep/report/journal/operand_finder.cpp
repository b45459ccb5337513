/*
 * Names the caller's cells from which a face or an edge of the swept result comes. The constructor
 * settles which profiles and guides count and indexes the cells of both masters by wire and rank;
 * the two Find methods then read a cell's origins from the extruder's journal, look up their
 * places, and pick the cells of equal rank on the other wires. A face swept from two edges pairs a
 * guide edge with a profile edge, while an edge pairs an edge of one master with a vertex of the
 * other. Each cell picked this way is traced on to the caller's cells before it joins the
 * operands.
 */
#include "sweep/report/journal/operand_finder.h"

#include <korvex/sweep/sweep_report.h>
#include <vek/base/output.h>

#include <algorithm>
#include <tuple>

namespace korvex::sweep {
namespace {

constexpr int kGuide = VekFrFTopologicalSweepReport::kGuide;
constexpr int kProfile = VekFrFTopologicalSweepReport::kProfile;

// The orientation of the master among the wires; that of the first when it is none of them.
int MasterOrientation(const std::vector<SweptWire>& wires, const VekBody* master) {
  const auto found = std::ranges::find_if(wires, [&](const SweptWire& wire) { return wire.body == master; });
  if (found != wires.end()) return found->orientation;
  return wires.empty() ? 1 : wires.front().orientation;
}

// Makes the master the reference direction, since the ranks that are looked up later are ranks on
// the master. With a master of -1, wires of -1 and 1 become 1 and -1, so only the second is read
// backwards.
std::vector<SweptWire> RelativeTo(std::vector<SweptWire> wires, const VekBody* master) {
  const int reference = MasterOrientation(wires, master);
  for (SweptWire& wire : wires) wire.orientation *= reference;
  return wires;
}

}  // namespace

// The members are built in the order of their declaration, and that order matters: choosing the
// guides reads the chosen profiles, and the bounding guides keep a span over the list of guides.
// That list must therefore not be changed or replaced once this constructor has run.
OperandFinder::OperandFinder(ReportData& data)
    : data_(data),
      rules_(data.rules),
      profiles_(ChooseProfiles()),
      guides_(ChooseGuides()),
      guide_places_(IndexCells(data.master_guide)),
      profile_places_(IndexCells(data.master_profile)),
      bounding_(data, guides_, data.master_profile || profiles_.empty() ? data.master_profile : profiles_.front().body,
                MasterOrientation(data.final_profiles, data.master_profile)) {}

std::vector<SweptWire> OperandFinder::ChooseProfiles() const {
  if (data_.final_profiles.empty())
    return data_.implicit_profile ? std::vector<SweptWire>{{data_.implicit_profile}} : std::vector<SweptWire>();
  // The orientations are made relative while the master is still in the list. Dropping profiles
  // first could remove the master, and the first remaining profile would then set the reference
  // instead.
  std::vector<SweptWire> profiles = RelativeTo(data_.final_profiles, data_.master_profile);
  if (rules_.intermediate_profiles) {
    std::erase_if(profiles, [](const SweptWire& profile) { return !profile.used; });
  } else if (profiles.size() > 2) {
    // Only the first and the last are kept. The list is reversed after this choice, so the front
    // and the back of the result are where the sweep order wants them.
    profiles.erase(profiles.begin() + 1, profiles.end() - 1);
  }
  if (data_.reverse_profile_order) std::ranges::reverse(profiles);
  return profiles;
}

std::vector<SweptWire> OperandFinder::ChooseGuides() const {
  const std::vector<SweptWire> guides = RelativeTo(data_.final_guides, data_.master_guide);
  // Lists that follow numbers keep one entry per guide. Otherwise the list gets one entry per
  // profile vertex, which is why an edge of rank r can then take positions r and r + 1 as its two
  // sides.
  return rules_.follows_numbers || guides.empty() || profiles_.empty() ? guides : OrderByProfileVertices(guides);
}

// The first version has an entry for each vertex of the first profile: the guide that passes through it, if any.
std::vector<SweptWire> OperandFinder::OrderByProfileVertices(const std::vector<SweptWire>& guides) const {
  const VekWire* wire = profiles_.front().body->GetDomain(1)->As<VekWire>();
  if (!wire) return guides;
  std::vector<SweptWire> ordered;
  SweptWire last_found;
  for (const VekVertex* vertex : wire->GetVertices()) {
    std::size_t number = std::abs(data_.NumberOf(*vertex));
    if (number == 0) {
      VekNoxOutput::GetOut() << ">>> Info not found on vertex(" << vertex->GetPersistentTag() << "). \n";
      // A vertex without a number is taken to have the guide of its own position. With two guides
      // and vertices numbered 1, 2 and none, the third asks for guide 3, gets an empty entry, and
      // is then filled with guide 2 below because it is the last.
      number = ordered.size() + 1;
    }
    ordered.push_back(number <= guides.size() ? last_found = guides[number - 1] : SweptWire());
  }
  if (!ordered.back().body) ordered.back() = last_found;
  return ordered;
}

OperandFinder::Places OperandFinder::IndexCells(const VekBody* master) const {
  Places places;
  if (!master) return places;
  for (int number = 0; const VekWire* wire : data_.GetWires(*master)) {
    if (++number > 1 && !rules_.multi_domain) break;
    for (int rank = 0; rank <= wire->GetNbEdges(); ++rank) {
      // The first place entered for a cell stays. The closing vertex of a closed wire is met
      // twice, at rank 0 and at the last rank, and so keeps rank 0. Edges count from 1, hence the
      // test on the next line.
      places.try_emplace(wire->GetVertex(rank), Place{number, rank});
      if (rank > 0) places.try_emplace(wire->GetEdge(rank), Place{number, rank});
    }
  }
  // The extruder may sweep a body that the preparation made from the master afterwards, such as the centre laid on
  // the curves extended across the corners of the guide: its cells stand in the places of those they were made from.
  if (!data_.prepro) return places;
  // The places are copied out because the loop below adds to the map, which could invalidate
  // iterators over it. They are sorted because the map has no fixed order: a cell made from edges
  // 1 and 2 must get the place of edge 1 on every run.
  std::vector<std::pair<const VekCell*, Place>> direct(places.begin(), places.end());
  std::ranges::sort(direct, [](const auto& a, const auto& b) {
    return std::tuple(a.second.wire, a.second.rank, a.first->GetDimension()) <
           std::tuple(b.second.wire, b.second.rank, b.first->GetDimension());
  });
  for (const auto& [cell, place] : direct) {
    for (VekCell* made : data_.prepro->FindLasts<VekCell>(*cell, VekJournalSearch::kModifications)) {
      if (made != cell && made->GetDimension() == cell->GetDimension()) places.try_emplace(made, place);
    }
  }
  return places;
}

// A swept cell normally has two origins, one from each master. The callers rely on there being at
// least two once this has passed, as they read the first two without a further check.
bool OperandFinder::HasExpectedCount(const std::vector<VekCell*>& origins) const {
  return origins.size() == 2 || (origins.size() > 2 && rules_.accepts_many_origins);
}

OperandFinder::Entries OperandFinder::LocateEdges(const std::vector<VekCell*>& origins) const {
  Entries entries;
  for (const VekCell* origin : origins) {
    if (origin->GetDimension() != 1) continue;
    // The guide is asked first, so an edge that lies on both masters counts as a guide edge.
    if (guide_places_.contains(origin)) {
      entries.guide.push_back(guide_places_.at(origin));
    } else if (profile_places_.contains(origin)) {
      entries.profile.push_back(profile_places_.at(origin));
    } else {
      data_.Warning();
    }
  }
  return entries;
}

bool OperandFinder::IsCap(const std::vector<VekCell*>& origins) const {
  // Indexed by dimension. This is in range because the places hold nothing but vertices and edges.
  std::array<int, 2> on_guide = {0, 0};
  for (const VekCell* origin : origins) {
    if (guide_places_.contains(origin)) ++on_guide[origin->GetDimension()];
  }
  // One vertex of the guide and none of its edges means that the face lies at a single station of
  // the guide and was not swept along it. The caller asks this when the first two origins are
  // edges, so the vertex can only be a third or later origin.
  return on_guide[0] == 1 && on_guide[1] == 0;
}

OperandFinder::Sides OperandFinder::FindSides(int profile_edge) const {
  const int count = static_cast<int>(guides_.size());
  GuidePair pair = bounding_.OfEdge(profile_edge);
  // The flags are taken from the pair as it was found, before a loft with a single guide has both
  // sides set to that guide. They still tell on which side the guide is missing.
  Sides sides = {{}, rules_.follows_numbers && pair.low == 0, rules_.follows_numbers && pair.high > count};
  if (rules_.precise_profile_vertices && data_.is_loft && count == 1) pair = {1, 1};
  // Entries without a body are stepped over, outwards from the edge. If the list holds a guide, an
  // empty entry and another guide, edge 1 has positions 1 and 2 and gets the first and the third
  // entry. Position 0, or one past the end, leaves the side null.
  for (int position = std::min(pair.low, count); position >= 1 && !sides.guides[0]; --position) {
    if (guides_[position - 1].body) sides.guides[0] = &guides_[position - 1];
  }
  for (int position = std::max(pair.high, 1); position <= count && !sides.guides[1]; ++position) {
    if (guides_[position - 1].body) sides.guides[1] = &guides_[position - 1];
  }
  return sides;
}

const VekWire* OperandFinder::GetWire(const SweptWire& swept, int number) const {
  if (!swept.body) return nullptr;
  const std::vector<VekRef<VekWire>>& wires = data_.GetWires(*swept.body);
  const int count = static_cast<int>(wires.size());
  // A missing entry has wire 0 and is read as the first wire. With three wires, a reversed body
  // gives its third for number 1.
  number = std::max(number, 1);
  if (swept.orientation < 0 && rules_.reverses_wire_numbers) number = count - number + 1;
  return number >= 1 && number <= count ? wires[number - 1].Get() : nullptr;
}

VekEdge* OperandFinder::GetEdgeByRank(const SweptWire& swept, Place place) const {
  const VekWire* wire = GetWire(swept, place.wire);
  if (!wire || place.rank < 1 || place.rank > wire->GetNbEdges()) return nullptr;
  // Edges count from 1, so on a reversed wire of four edges rank 1 becomes 4. Rank 0, which stands
  // for a missing entry, has already given null.
  return wire->GetEdge(swept.orientation < 0 && rules_.follows_numbers ? wire->GetNbEdges() - place.rank + 1
                                                                       : place.rank);
}

VekVertex* OperandFinder::GetVertexByRank(const SweptWire& swept, Place place) const {
  const VekWire* wire = GetWire(swept, place.wire);
  if (!wire || place.rank > wire->GetNbEdges() || (swept.body->GetNbDomains() > 1 && !rules_.multi_domain))
    return nullptr;
  // Vertices count from 0, so there is no 1 to add: on a reversed wire of four edges rank 0
  // becomes 4 and rank 1 becomes 3.
  return wire->GetVertex(swept.orientation < 0 && rules_.follows_numbers ? wire->GetNbEdges() - place.rank
                                                                         : place.rank);
}

// A guide that has no cell of the rank is named by its first edge, or by the point that it is.
VekCell* OperandFinder::OrFirstEdge(VekCell* cell, const SweptWire& guide) const {
  if (cell || guide.body->GetNbDomains() != 1 || guide.body->GetDimension() > 1) return cell;
  return guide.body->GetDomain(1)->GetCell(1);
}

void OperandFinder::AddInitialCells(const VekCell* cell, bool all, int kind, Operands& operands) const {
  if (!cell) return data_.Warning();
  std::vector<VekCell*> initial = data_.FindInitialCells(kind, *cell);
  // Without `all`, the first initial cell alone names the result.
  if (!all && !initial.empty()) initial.resize(1);
  operands.cells.InsertAll(initial);
}

void OperandFinder::AddFaceParent(VekFace& face, Operands& operands) const {
  operands.cells.InsertAll(rules_.multi_domain ? data_.prepro->FindFirsts<VekCell>(face)
                                               : std::vector<VekCell*>{&face});
}

Operands OperandFinder::FindFOperands(const VekFace& face) {
  const std::vector<VekCell*> origins = data_.extruder->FindFirsts<VekCell>(face);
  Operands operands;
  const VekNoxJournalList::Info info =
      rules_.copies_face_numbers ? data_.extruder->TrackObjectInfo(face) : std::nullopt;
  if (info) operands.number = info->GetNumber();
  if (!HasExpectedCount(origins)) {
    AddRelimitationFace(origins, operands);
  } else if (origins[0]->GetDimension() != 1 || origins[1]->GetDimension() != 1 ||
             (rules_.top_and_bottom_faces && IsCap(origins))) {
    AddUnsweptFace(origins, operands);
  } else {
    Entries entries = LocateEdges(origins);
    for (std::vector<Place>* places : {&entries.guide, &entries.profile}) {
      // The entry added here has rank 0, which matches no edge. A guide with a single domain is
      // then named by its first edge, while a profile gives no cell and raises the warning.
      if (places->empty() && rules_.completes_missing_entries) places->emplace_back();
      if (places->size() > 1 && !rules_.accepts_many_origins) places->resize(1);
    }
    for (const Place& on_guide : entries.guide) {
      // Every guide edge is paired with every profile edge, so two guide edges and one profile
      // edge make two calls that fill the same operands.
      for (const Place& on_profile : entries.profile) AddSweptFace(on_guide, on_profile, operands);
    }
  }
  return operands;
}

void OperandFinder::AddRelimitationFace(const std::vector<VekCell*>& origins, Operands& operands) const {
  const auto parent = std::ranges::find_if(origins, [](const VekCell* origin) { return origin->GetDimension() == 2; });
  if (!rules_.relimitation_faces || parent == origins.end()) return data_.Warning();
  AddFaceParent(*(*parent)->As<VekFace>(), operands);
  if (operands.number != 0 || !rules_.copies_face_numbers) return;
  for (int i = 0; i < 2; ++i) {
    // A face that has no number yet takes that of the limit it was cut by, 1 or 2. The test works
    // on the traced cells, so it has to come after the parent was added.
    if (operands.cells.Contains(data_.limits[i])) operands.number = i + 1;
  }
}

void OperandFinder::AddUnsweptFace(const std::vector<VekCell*>& origins, Operands& operands) const {
  if (!rules_.follows_numbers) return;
  for (VekCell* origin : std::span(origins).first(rules_.relimitation_faces ? origins.size() : 2)) {
    const std::vector<VekCell*> initial =
        rules_.all_face_origins ? data_.FindInitialCells(VekFrFTopologicalSweepReport::kGuideOrProfile, *origin)
                                : std::vector{origin};
    operands.cells.InsertAll(initial);
    // Reached only when the origin was searched for and nothing was found; a face is then named
    // through its own parent.
    if (initial.empty() && origin->GetDimension() == 2) AddFaceParent(*origin->As<VekFace>(), operands);
  }
}

void OperandFinder::AddSweptFace(Place on_guide, Place on_profile, Operands& operands) const {
  const Sides sides = FindSides(on_profile.rank);
  for (const SweptWire* guide : sides.guides) {
    if (guide)
      AddInitialCells(OrFirstEdge(GetEdgeByRank(*guide, on_guide), *guide), rules_.all_face_origins, kGuide, operands);
  }
  for (const SweptWire& profile : profiles_) {
    AddInitialCells(GetEdgeByRank(profile, on_profile), rules_.all_face_origins, kProfile, operands);
    SpecialReportWithProfileVertices(profile, on_profile, sides, operands);
  }
  if (!rules_.searches_functional_guides) return;
  for (const SweptWire& guide : data_.functional_guides)
    AddInitialCells(GetEdgeByRank(guide, on_guide), rules_.all_edge_origins, kGuide, operands);
}

Operands OperandFinder::FindEOperands(const VekEdge& edge) {
  const std::vector<VekCell*> origins = data_.extruder->FindFirsts<VekCell>(edge);
  Operands operands;
  if (!HasExpectedCount(origins)) return operands;
  const Entries entries = LocateEdges(origins);
  // A vertex that is on both masters, as where a profile starts on its guide, is on the one that gave no edge.
  const bool prefers_profile = rules_.multi_domain && entries.profile.empty() && !entries.guide.empty();
  const Places* located_on = nullptr;
  Place vertex;
  for (const VekCell* origin : origins) {
    if (origin->GetDimension() != 0) continue;
    const bool on_profile = profile_places_.contains(origin) && (prefers_profile || !guide_places_.contains(origin));
    if (!on_profile && !guide_places_.contains(origin)) continue;
    located_on = on_profile ? &profile_places_ : &guide_places_;
    // There is no break, so the last vertex that lies on a master decides. Which master it is on
    // tells the kind of edge: a guide vertex gives a section across the sweep, a profile vertex a
    // rail along it.
    vertex = located_on->at(origin);
  }
  const auto completed = [&](const std::vector<Place>& places) {
    return places.empty() && rules_.completes_missing_entries ? std::vector<Place>(1) : places;
  };
  if (located_on == &guide_places_) {
    for (const Place& on_profile : completed(entries.profile)) AddSectionEdge(vertex, on_profile, operands);
  } else if (located_on) {
    for (const Place& on_guide : completed(entries.guide)) AddRailEdge(on_guide, vertex, operands);
  } else {
    data_.Warning();
  }
  return operands;
}

void OperandFinder::AddSectionEdge(Place guide_vertex, Place on_profile, Operands& operands) const {
  const Sides sides = FindSides(on_profile.rank);
  if (!profiles_.empty() && (guide_vertex.rank == 0 || profiles_.size() > 1 || rules_.follows_numbers)) {
    // The first vertex of the guide names the first profile, and any later vertex names the last
    // one, even when profiles in between were kept.
    const SweptWire& profile = guide_vertex.rank == 0 ? profiles_.front() : profiles_.back();
    AddInitialCells(GetEdgeByRank(profile, on_profile), rules_.all_edge_origins, kProfile, operands);
    SpecialReportWithProfileVertices(profile, on_profile, sides, operands);
  }
  for (const SweptWire* guide : sides.guides) {
    if (guide)
      AddInitialCells(OrFirstEdge(GetVertexByRank(*guide, guide_vertex), *guide), rules_.all_vertex_origins, kGuide,
                      operands);
  }
  if (!rules_.searches_functional_guides) return;
  for (const SweptWire& guide : data_.functional_guides)
    AddInitialCells(GetVertexByRank(guide, guide_vertex), rules_.all_vertex_origins, kGuide, operands);
}

void OperandFinder::AddRailEdge(Place on_guide, Place profile_vertex, Operands& operands) const {
  // A vertex on a guide has that guide on both sides. For any other vertex, the lower side is the
  // one that names the rail, and position 0 names none.
  const int position = bounding_.OfVertex(profile_vertex.rank).low;
  if (position >= 1 && position <= std::ssize(guides_))
    AddInitialCells(GetEdgeByRank(guides_[position - 1], on_guide), rules_.all_edge_origins, kGuide, operands);
  if (rules_.searches_functional_guides) {
    for (const SweptWire& guide : data_.functional_guides)
      AddInitialCells(GetEdgeByRank(guide, on_guide), rules_.all_edge_origins, kGuide, operands);
  }
  for (const SweptWire& profile : std::span(profiles_).first(std::min<std::size_t>(profiles_.size(), 2))) {
    const VekVertex* vertex = GetVertexByRank(profile, profile_vertex);
    if (vertex && data_.implicit_profile) {
      // The ends of an implicit profile were journaled as creations without origins, so there is
      // no cell of the caller to add; the number tells which end it is.
      operands.number = data_.NumberOf(*vertex);
    } else {
      AddInitialCells(vertex, rules_.all_vertex_origins, kProfile, operands);
    }
  }
}

// An edge of a loft's profile that has a guide at one end only is also named by what lies at its other end.
void OperandFinder::SpecialReportWithProfileVertices(const SweptWire& profile, Place edge, const Sides& sides,
                                                     Operands& operands) const {
  const VekWire* wire = GetWire(profile, edge.wire);
  if (!rules_.precise_profile_vertices || !data_.is_loft || guides_.empty() || !wire || edge.rank < 1) return;
  const int count = wire->GetNbEdges();
  // The same guide on both sides counts as one.
  const bool has_two_guides = sides.guides[0] && sides.guides[1] && sides.guides[0] != sides.guides[1];
  // Acts only if a guide passes through the check vertex, which shows as two equal positions. An
  // end of the wire is then named by its vertex, and an inner vertex by the two edges that meet
  // there, whose ranks are its own and the next.
  const auto add_side = [&](int side_vertex, int check_vertex) {
    const GuidePair at_check = bounding_.OfVertex(check_vertex);
    if (at_check.low != at_check.high || at_check.low == 0) return;
    if (side_vertex == 0 || side_vertex == count) {
      AddInitialCells(GetVertexByRank(profile, {edge.wire, side_vertex}), rules_.all_vertex_origins, kProfile,
                      operands);
      return;
    }
    for (const int rank : {side_vertex, side_vertex + 1})
      AddInitialCells(GetEdgeByRank(profile, {edge.wire, rank}), rules_.all_face_origins, kProfile, operands);
  };
  // Take a profile of one edge with the single guide through its end. The pair is 0 and 1, so the
  // edge lies before the first guide; vertex 1 passes the check and vertex 0 is named. The second
  // call checks vertex 0, where no guide passes, and adds nothing.
  if ((edge.rank == 1 && !has_two_guides) || sides.before_first_guide) add_side(edge.rank - 1, edge.rank);
  if ((edge.rank == count && !has_two_guides) || sides.after_last_guide) add_side(edge.rank, edge.rank - 1);
}

}  // namespace korvex::sweep
