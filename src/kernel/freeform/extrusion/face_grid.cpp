#include "freeform/extrusion/face_grid.h"

#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/topology/topology.h>

#include <algorithm>

#include "freeform/extrusion/corner.h"
#include "freeform/extrusion/shared_edge.h"
#include "modeling/builders/input_errors.h"

namespace vek::freeform {

FaceGrid::FaceGrid(VekGeoFactory& factory, VekExtruder& extruder, const Course& profile, const Course& center)
    : factory_(factory), profile_(profile), center_(center) {
  for (const Course::Stretch& along : center.stretches) {
    for (const Course::Stretch& across : profile.stretches) patches_.push_back(FetchPatch(extruder, across, along));
  }
  TrimCorners();
  LayOutSlots();
  LayOutSeams();
  MergeSlots();
  SeparateClosingPatches();
  for (Slot& slot : slots_) MakeEdge(slot);
  for (Seam& seam : seams_) MakeSeamEdges(seam);
  if (!mismatches_.empty()) return;
  faces_.resize(patches_.size());
  for (int patch = 0; patch < std::ssize(patches_); ++patch) MakeFace(patch);
}

void FaceGrid::TrimCorners() {
  const std::size_t across_count = profile_.stretches.size();
  for (std::size_t arriving = 0; arriving < center_.stretches.size(); ++arriving) {
    const Course::Stretch& in = center_.stretches[arriving];
    const auto leaving = std::ranges::find(center_.stretches, in.end_station, &Course::Stretch::start_station);
    const VekVertex* vertex = center_.stations[in.end_station].origin->As<VekVertex>();
    if (leaving == center_.stretches.end() || !vertex) continue;
    const Course::Stretch& out = *leaving;
    const Corner corner{vertex->GetPosition(), in.travel * in.edge->GetCurve()->EvalTangent(in.GetEnd()),
                        out.travel * out.edge->GetCurve()->EvalTangent(out.GetStart())};
    if (!IsCorner(corner, factory_.GetTolerance())) continue;
    std::vector<Patch*> before;
    std::vector<Patch*> after;
    const std::size_t out_index = leaving - center_.stretches.begin();
    for (std::size_t across = 0; across < across_count; ++across) {
      before.push_back(&patches_[arriving * across_count + across]);
      after.push_back(&patches_[out_index * across_count + across]);
    }
    // Where they cannot be trimmed, the sections stay as they were and are reported where they fail to meet.
    if (TrimAtCorner(corner, before, after) || !profile_.IsClosed()) continue;
    const bool crossed = std::ranges::any_of(seams_, [&](const Seam& seam) {
      return seam.arriving == static_cast<int>(arriving) || seam.leaving == static_cast<int>(arriving) ||
             seam.arriving == static_cast<int>(out_index) || seam.leaving == static_cast<int>(out_index);
    });
    if (std::optional<CornerSeam> seam = SeamAtCorner(corner, before, after, !crossed)) {
      seams_.push_back({in.end_station, static_cast<int>(arriving), static_cast<int>(out_index), std::move(*seam)});
    }
  }
}

int FaceGrid::NodeAt(int profile_station, int center_station) const {
  return center_station * static_cast<int>(profile_.stations.size()) + profile_station;
}

int FaceGrid::SectionSlot(int profile_stretch, int center_station) const {
  return center_station * static_cast<int>(profile_.stretches.size()) + profile_stretch;
}

int FaceGrid::RailSlot(int profile_station, int center_stretch) const {
  return SectionSlot(0, static_cast<int>(center_.stations.size())) + NodeAt(profile_station, center_stretch);
}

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
    if (!patches_[patch].surface) continue;
    const std::array<int, 4> slots = SlotsOf(patch);
    for (int side = 0; side < 4; ++side) slots_[slots[side]].uses.push_back({patch, static_cast<Patch::Side>(side)});
  }
  vertices_.resize(profile_.stations.size() * center_.stations.size());
  same_nodes_ = VekDisjointSets(vertices_.size());
  same_slots_ = VekDisjointSets(slots_.size());
}

void FaceGrid::LayOutSeams() {
  for (Seam& seam : seams_) {
    for (int across = 0; across < std::ssize(profile_.stretches); ++across)
      slots_[SectionSlot(across, seam.station)].uses.clear();
    std::vector<int> leaving_nodes;
    for (int station = 0; station < std::ssize(profile_.stations); ++station) {
      leaving_nodes.push_back(same_nodes_.Add());
      vertices_.push_back(nullptr);
      extra_nodes_.emplace_back(station, seam.station);
      slots_[RailSlot(station, seam.leaving)].nodes[0] = leaving_nodes.back();
    }
    for (const CornerSeam::Split& split : seam.curve.splits) {
      int node = -1;
      if (split.arriving >= 0) node = NodeAt(profile_.stretches[split.arriving].start_station, seam.station);
      if (split.leaving >= 0) {
        const int other = leaving_nodes[profile_.stretches[split.leaving].start_station];
        if (node >= 0) same_nodes_.Unite(node, other);
        node = node >= 0 ? node : other;
      }
      seam.nodes.push_back(node);
    }
  }
}

void FaceGrid::MakeSeamEdges(Seam& seam) {
  const double allowed_gap = factory_.GetTolerance().Resolution() + center_.stations[seam.station].gap;
  for (const CornerSeam::Piece& piece : seam.curve.pieces) {
    VekVertex& start = MakeVertex(seam.nodes[piece.splits[0]], seam.curve.splits[piece.splits[0]].point);
    VekVertex& end = MakeVertex(seam.nodes[piece.splits[1]], seam.curve.splits[piece.splits[1]].point);
    if (&start == &end && seam.curve.pieces.size() > 1) {
      mismatches_.push_back({Mismatch::kEdgeCurve, center_.stations[seam.station].origin});
      seam.edges.push_back(nullptr);
      continue;
    }
    const std::array borders{piece.on_arriving, piece.on_leaving};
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
    if ((side == Patch::kEndSection ? seam.arriving : seam.leaving) == along) return &seam;
  }
  return nullptr;
}

/// Where nothing is swept, either the edge stands still and its two sections are one, or it is a point and its rails
/// are.
void FaceGrid::CloseUp(int empty_patch, const std::vector<bool>& bordered) {
  const std::array<int, 4> slots = SlotsOf(empty_patch);
  const bool moves = bordered[slots[Patch::kStartRail]] || bordered[slots[Patch::kEndRail]];
  const bool has_length = bordered[slots[Patch::kStartSection]] || bordered[slots[Patch::kEndSection]];
  if (moves && has_length) modeling::ThrowBadGeometry("an edge of the profile runs along the sweep");
  if (!moves && !has_length) return;
  const int first = slots[moves ? Patch::kStartRail : Patch::kStartSection];
  const int second = slots[moves ? Patch::kEndRail : Patch::kEndSection];
  same_slots_.Unite(first, second);
  for (const int end : {0, 1}) same_nodes_.Unite(slots_[first].nodes[end], slots_[second].nodes[end]);
}

void FaceGrid::MergeSlots() {
  std::vector<bool> bordered;
  for (const Slot& slot : slots_) {
    bordered.push_back(HasBorder(slot));
    if (!slot.uses.empty() && !bordered.back()) same_nodes_.Unite(slot.nodes[0], slot.nodes[1]);
  }
  for (int patch = 0; patch < std::ssize(patches_); ++patch) {
    if (!patches_[patch].surface) CloseUp(patch, bordered);
  }
  for (int index = 0; index < std::ssize(slots_); ++index) {
    Slot& kept = slots_[same_slots_.Find(index)];
    if (&kept == &slots_[index]) continue;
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
    if (first.surface == second.surface && a.curve && b.curve && !HaveSameTrace(a, b)) second.Detach();
  }
}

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
  if (!EndsMeet(slot)) return fail(Mismatch::kCornerPoint);
  if (!HasBorder(slot)) return;
  std::vector<VekPCurveSpan> borders;
  for (const auto [patch, side] : slot.uses) {
    if (!patches_[patch].HasBorder(side)) return fail(Mismatch::kEdgeCurve);
    borders.push_back(patches_[patch].borders[side]);
  }
  const auto ends = patches_[slot.uses.front().patch].GetEnds(slot.uses.front().side);
  VekVertex& start = MakeVertex(slot.nodes[0], ends[0]);
  VekVertex& end = MakeVertex(slot.nodes[1], ends[1]);
  if (&start == &end) return fail(Mismatch::kEdgeCurve);
  slot.edge = &MakeSharedEdge(borders, start, end);
  if (slot.edge->GetCurve()->GetGap() > slot.allowed_gap) fail(Mismatch::kSectionCurve);
}

VekVertex& FaceGrid::MakeVertex(int node, const VekMathPoint& position) {
  VekVertex*& vertex = vertices_[same_nodes_.Find(node)];
  if (!vertex) vertex = VekVertex::Create(factory_, position);
  return *vertex;
}

void FaceGrid::MakeFace(int patch) {
  constexpr std::pair<Patch::Side, VekOrientation> kOutline[] = {
      {Patch::kStartSection, 1}, {Patch::kEndRail, 1}, {Patch::kEndSection, -1}, {Patch::kStartRail, -1}};
  if (!patches_[patch].surface) return;
  const std::array<int, 4> slots = SlotsOf(patch);
  std::vector<VekOrientedEdge> loop;
  const int across = patch % static_cast<int>(profile_.stretches.size());
  for (const auto& [side, sign] : kOutline) {
    if (const Seam* seam = SeamOf(patch, side)) {
      std::vector<std::pair<double, VekEdge*>> pieces;
      for (std::size_t index = 0; index < seam->edges.size(); ++index) {
        const CornerSeam::Piece& piece = seam->curve.pieces[index];
        if (side == Patch::kEndSection && piece.arriving == across)
          pieces.emplace_back(-double(index), seam->edges[index]);
        if (side == Patch::kStartSection && piece.leaving == across)
          pieces.emplace_back(piece.order, seam->edges[index]);
      }
      std::ranges::sort(pieces, {}, &std::pair<double, VekEdge*>::first);
      for (const auto& [order, edge] : pieces) loop.push_back({edge, sign});
      continue;
    }
    if (VekEdge* edge = slots_[same_slots_.Find(slots[side])].edge) loop.push_back({edge, sign});
  }
  faces_[patch] = VekFace::Create(*patches_[patch].surface, patches_[patch].FindSense());
  faces_[patch]->AddLoop(loop);
}

std::vector<VekFace*> FaceGrid::GetFaces() const {
  std::vector<VekFace*> faces = faces_;
  std::erase(faces, nullptr);
  return faces;
}

std::vector<VekFace*> FaceGrid::GetTwistedFaces() const {
  std::vector<VekFace*> twisted;
  for (std::size_t patch = 0; patch < faces_.size(); ++patch) {
    if (faces_[patch] && patches_[patch].BordersCross()) twisted.push_back(faces_[patch]);
  }
  // Two faces that meet along a rail with opposite normals lie on one another: the sweep folds back there.
  constexpr double kFolded = -0.999;
  for (const Slot& slot : slots_) {
    if (slot.is_section || !slot.edge || slot.uses.size() != 2) continue;
    std::array<VekMathVector, 2> normals;
    for (int k = 0; k < 2; ++k) {
      const Use& use = slot.uses[k];
      const VekPCurveSpan& border = patches_[use.patch].borders[use.side];
      if (faces_[use.patch] && border.curve)
        normals[k] = faces_[use.patch]->GetNormal(border.curve->EvalUV(border.At(0.5)));
    }
    if (normals[0].Norm() == 0 || normals[1].Norm() == 0) continue;
    if (normals[0].Normalized().Dot(normals[1].Normalized()) > kFolded) continue;
    for (const Use& use : slot.uses) {
      if (std::ranges::count(twisted, faces_[use.patch]) == 0) twisted.push_back(faces_[use.patch]);
    }
  }
  return twisted;
}

VekEdge* FaceGrid::GetSection(int profile_stretch, int center_station) const {
  return slots_[same_slots_.Find(SectionSlot(profile_stretch, center_station))].edge;
}

VekVertex* FaceGrid::GetVertex(int profile_station, int center_station) const {
  return vertices_[same_nodes_.Find(NodeAt(profile_station, center_station))];
}

void FaceGrid::Report(VekNoxJournalList& journal) const {
  for (std::size_t patch = 0; patch < faces_.size(); ++patch) {
    if (!faces_[patch]) continue;
    const std::size_t count = profile_.stretches.size();
    journal.ReportCreation({center_.stretches[patch / count].edge, profile_.stretches[patch % count].edge},
                           faces_[patch]);
  }
  for (const Slot& slot : slots_) {
    if (slot.edge) journal.ReportCreation(slot.origins, slot.edge);
  }
  for (const Seam& seam : seams_) {
    for (std::size_t index = 0; index < seam.edges.size(); ++index) {
      if (!seam.edges[index]) continue;
      const VekEdge* across = profile_.stretches[seam.curve.pieces[index].arriving].edge;
      journal.ReportCreation({center_.stations[seam.station].origin, across}, seam.edges[index]);
    }
  }
  for (std::size_t node = 0; node < vertices_.size(); ++node) {
    if (!vertices_[node]) continue;
    const std::size_t count = profile_.stations.size();
    const std::size_t grid_nodes = count * center_.stations.size();
    const auto [across, along] =
        node < grid_nodes ? std::pair<int, int>(node % count, node / count) : extra_nodes_[node - grid_nodes];
    journal.ReportCreation({center_.stations[along].origin, profile_.stations[across].origin}, vertices_[node]);
  }
}

}  // namespace vek::freeform
