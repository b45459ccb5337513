/*
 * Gives each wire edge a code and the p-curves it shares with its neighbours on one or two shells.
 * The constructor picks the domains; Run gathers the p-curves of each edge, has Collect find the
 * faces and shell edges beneath them, and then classifies the edges in wire order. That order
 * matters, because an edge inherits its p-curve from the match stored for the edge before it. The
 * getters read those stored matches, so they have nothing to tell before Run.
 */
#include "curve/most_continuous/wire_edge_classifier.h"

#include "curve/level_flags.h"

#include <korvex/curve/topological_localizer.h>
#include <vek/base/levels.h>
#include <vek/base/scope_exit.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <map>

namespace korvex::curve {
namespace {

constexpr std::size_t kMaxCarriers = 2;
constexpr int kAcrossFaces = 10;
constexpr int kAlongFirstShell = 100;
constexpr int kAlongSecondShell = 200;

bool Holds(const auto& items, const auto& item) { return std::ranges::find(items, item) != items.end(); }

bool PlugsGap(const VekEdge& edge) { return edge.GetJunctionStatus() == VekJunctionStatus::kPlugsGap; }

bool LiesOn(const VekPCurve& curve, const VekFace& face) { return &curve.GetSurface() == face.GetSurface(); }

template <class Domain>
const Domain* FirstDomainOf(const VekBody* body, bool must_be_single) {
  if (!body || body->IsEmpty() || (must_be_single && body->GetNbDomains() != 1)) return nullptr;
  return body->GetDomain(1)->As<Domain>();
}

/// The p-curves beneath the edge's curve, less those that other edges on that curve brought for their own stretch.
std::vector<VekPCurve*> PCurvesOf(const VekEdge& edge) {
  std::vector<VekPCurve*> pcurves;
  const VekEdgeCurve* curve = edge.GetCurve();
  if (!curve) return pcurves;
  for (VekCurve* member : VekEdgeCurveIterator(*curve, VekGeometricType::kPCurve)) {
    // The leaf curve is kept without a range test. For an edge with limits 0 to 5, another member
    // with the range 0 to 5 stays and one with 5 to 9 goes.
    if (member == &curve->GetLeafCurve() ||
        curve->GetRange(*member).Contains(edge.GetLimits(), edge.GetFactory().GetResolution())) {
      pcurves.push_back(member->As<VekPCurve>());
    }
  }
  return pcurves;
}

/// The number of the face beneath the stretch of a p-curve that an edge covers; none when the localizer fails.
std::optional<int> FindSupport(VekLocalizer2DFrom3D& localizer, const VekEdge& edge, VekPCurve& pcurve) {
  const VekCrvLimits limits = edge.GetSpanOn(pcurve)->GetLimits();
  // A localizer of an old level looks at the p-curve's own limits only.
  const VekScopeExit restore([&, saved = pcurve.GetLimits()] { pcurve.SetLimits(saved); });
  // The limits on a periodic curve are taken as they stand, since they may run past its maximal
  // limits; others are clipped to them.
  const VekCrvLimits allowed = pcurve.GetPeriod() ? limits : limits.Intersection(pcurve.GetMaxLimits());
  if (allowed.IsValid()) pcurve.SetLimits(allowed);
  // A support of 0 means that no face was found, which is a valid answer and differs from a
  // failure.
  int support = 0;
  return localizer.WhatSupportOfCurve(&pcurve, support, &limits) == 0 ? std::optional(support) : std::nullopt;
}

/// The edges of a face by their p-curves.
class BorderIndex {
 public:
  explicit BorderIndex(const VekFace& face) : edges_(face.GetEdges()) {
    for (std::size_t i = 0; i < edges_.size(); ++i) {
      if (const auto span = edges_[i]->GetPCurveOn(face)) first_edges_.try_emplace(span->curve, i);
    }
  }

  /// The first edge of the face that is on one of these p-curves, or null.
  const VekEdge* Find(const std::vector<VekPCurve*>& pcurves) const {
    // The size stands for nothing found. Taking the lowest rank makes the answer independent of
    // the order of the p-curves.
    std::size_t first = edges_.size();
    for (const VekPCurve* pcurve : pcurves) {
      if (const auto found = first_edges_.find(pcurve); found != first_edges_.end()) {
        first = std::min(first, found->second);
      }
    }
    return first < edges_.size() ? edges_[first] : nullptr;
  }

 private:
  std::vector<VekEdge*> edges_;
  std::map<const VekPCurve*, std::size_t> first_edges_;
};

}  // namespace

VekWireEdgeClassifier::VekWireEdgeClassifier(VekGeoFactory* factory, VekSoftwareConfiguration* configuration,
                                             bool checks_single_domains, const VekBody* wire, const VekBody* shell,
                                             const VekBody* second_shell)
    : factory_(factory),
      configuration_(configuration),
      runs_along_borders_(korvex::curve::LevelFlags(GetNoxLevel(configuration)).runs_along_borders) {
  shells_.push_back(FirstDomainOf<VekShell>(shell, checks_single_domains));
  if (second_shell) shells_.push_back(FirstDomainOf<VekShell>(second_shell, checks_single_domains));
  // A missing factory or a null shell leaves the wire null, and the wire is all that Run tests.
  if (factory && !Holds(shells_, nullptr)) wire_ = FirstDomainOf<VekWire>(wire, checks_single_domains);
}

int VekWireEdgeClassifier::Run() {
  if (!wire_) return 1;
  const std::vector<VekEdge*> edges = wire_->GetEdges();
  // Reset up front, so that edges which are skipped or not reached read as outside a run.
  matches_.assign(edges.size(), {});
  pcurves_.clear();
  for (const VekEdge* edge : edges) pcurves_.push_back(PCurvesOf(*edge));

  const bool has_second_shell = shells_.size() > 1;
  const auto on_first = Collect(*shells_.front());
  const auto on_second = has_second_shell ? Collect(*shells_.back()) : std::nullopt;
  if (!on_first || (has_second_shell && !on_second)) return 0;

  for (std::size_t i = 0; i < edges.size(); ++i) {
    if (PlugsGap(*edges[i])) continue;
    const auto first = Classify(i, (*on_first)[i]);
    const auto second = has_second_shell ? Classify(i, (*on_second)[i]) : first;
    if (!first || !second) break;
    // A run has to hold on both shells, so only common flags stay: 3 on one and 2 on the other
    // give 2, while 1 and 2 give 0.
    const int place = first->place & second->place;
    if (place == kOutsideRuns) continue;
    const int along = first->follows_border * kAlongFirstShell + second->follows_border * kAlongSecondShell;
    // With one shell both results are the same, and an edge along a border would add up to 300,
    // which becomes 0. With two, a run start along a border of the first shell only gets 100 + 2 =
    // 102, and a middle across the faces gets 10 + 3 = 13.
    const int location = along == 0 ? kAcrossFaces : has_second_shell ? along : 0;
    matches_[i] = {location + place, first->curve, has_second_shell ? second->curve : nullptr};
  }
  return 0;
}

int VekWireEdgeClassifier::GetNbMatchedEdges() const {
  return static_cast<int>(std::ranges::count_if(matches_, &Match::code));
}

VekWireEdgeClassifier::Match VekWireEdgeClassifier::Find(const VekEdge& edge) const {
  // Testing for matches first also keeps a null wire from being used. Ranks count from 1, hence
  // the step back by one below.
  const int rank = matches_.empty() ? 0 : wire_->GetIndexOfEdge(edge);
  return rank > 0 ? matches_[rank - 1] : Match();
}

auto VekWireEdgeClassifier::Collect(const VekShell& shell) const -> std::optional<std::vector<Carriers>> {
  const VekList<VekCell*> cells = shell.GetCells(2);
  const std::unique_ptr<VekLocalizer2DFrom3D> localizer(VekCreateLocalizer2DFrom3D(factory_, configuration_, &cells));
  std::map<const VekFace*, BorderIndex> indices;
  std::vector<Carriers> carriers(pcurves_.size());
  for (std::size_t i = 0; i < pcurves_.size(); ++i) {
    auto& [faces, borders] = carriers[i];
    for (VekPCurve* pcurve : pcurves_[i]) {
      if (faces.size() > kMaxCarriers) break;
      const auto support = FindSupport(*localizer, *wire_->GetEdge(static_cast<int>(i) + 1), *pcurve);
      // One failure gives up the whole shell, and Run then leaves all edges unmatched.
      if (!support) return std::nullopt;
      if (*support == 0) continue;
      const VekFace* face = cells[*support]->As<VekFace>();
      if (!Holds(faces, face)) faces.push_back(face);
      if (faces.size() == borders.size()) continue;
      const VekEdge* border = indices.try_emplace(face, *face).first->second.Find(pcurves_[i]);
      // Two faces may lead to the same shell edge. With the flag it is listed once, without it up
      // to twice.
      const bool is_wanted = runs_along_borders_ ? !Holds(borders, border) : borders.size() < kMaxCarriers;
      if (border && is_wanted) borders.push_back(border);
    }
  }
  return carriers;
}

auto VekWireEdgeClassifier::Classify(std::size_t index, const Carriers& carriers) const -> std::optional<ShellMatch> {
  if (carriers.faces.empty() || carriers.faces.size() > kMaxCarriers) return std::nullopt;
  const bool follows_border = !carriers.borders.empty();
  if (VekPCurve* curve = FindInheritedCurve(index, carriers)) {
    return ShellMatch{GoesOn(index, curve) ? kRunMiddle : kRunEnd, follows_border, curve};
  }
  VekPCurve* curve = FindStartingCurve(index, carriers);
  return ShellMatch{curve ? kRunStart : kOutsideRuns, follows_border, curve};
}

/// The p-curve on this shell that the previous edge hands on, or null.
VekPCurve* VekWireEdgeClassifier::FindInheritedCurve(std::size_t index, const Carriers& carriers) const {
  // Only a start or a middle has this flag, so nothing is inherited from a run's end, a skipped
  // edge or one outside.
  if (index == 0 || !(PlaceOf(matches_[index - 1].code) & kRunStart)) return nullptr;
  const Match& previous = matches_[index - 1];
  const auto carries_second = [&](const VekFace* face) { return LiesOn(*previous.second, *face); };
  // Nothing passed in names the shell, so it is read from the surfaces of the faces: the second
  // curve if it lies on one of them, else the first.
  return previous.second && std::ranges::any_of(carriers.faces, carries_second) ? previous.second : previous.first;
}

/// A p-curve that the next edge shares, or null. One that is the wire's own is preferred to that of a shell edge.
VekPCurve* VekWireEdgeClassifier::FindStartingCurve(std::size_t index, const Carriers& carriers) const {
  VekPCurve* along_border = nullptr;
  for (std::size_t k = 0; k < carriers.faces.size(); ++k) {
    for (VekPCurve* curve : pcurves_[index]) {
      if (!LiesOn(*curve, *carriers.faces[k]) || !GoesOn(index, curve)) continue;
      if (k >= carriers.borders.size() || !carriers.borders[k]->GetCurve()->Contains(*curve)) return curve;
      // A curve that the border edge also holds is only a fallback, and the search goes on for a
      // better one.
      if (runs_along_borders_ && !along_border) along_border = curve;
    }
  }
  return along_border;
}

bool VekWireEdgeClassifier::GoesOn(std::size_t index, const VekPCurve* curve) const {
  if (index + 1 == pcurves_.size() || !Holds(pcurves_[index + 1], curve)) return false;
  // The rank counts from 1, so index 0 asks for edge 2 as the next.
  return !runs_along_borders_ || !PlugsGap(*wire_->GetEdge(static_cast<int>(index) + 2));
}

}  // namespace korvex::curve
