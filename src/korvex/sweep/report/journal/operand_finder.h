#pragma once

#include <unordered_map>

#include "sweep/report/journal/bounding_guides.h"

namespace korvex::sweep {

/// The caller's cells that a cell of the result comes from.
struct Operands {
  VekOrderedSet<VekGeometry*> cells;
  int number = 0;
};

/// Traces result cells back in three steps: to the master guide and master profile through the extruder's journal; from
/// their ranks there to the cells of the same rank on the other prepared wires, which were made to match; and from
/// those to the caller's through the prepro journal.
class OperandFinder {
 public:
  explicit OperandFinder(ReportData& data);

  Operands FindFOperands(const VekFace& face);
  Operands FindEOperands(const VekEdge& edge);

 private:
  /// Where a cell is on a master body. Wires and edges count from 1 and vertices from 0; wire 0 is a missing entry.
  struct Place {
    int wire = 0;
    int rank = 0;
  };
  using Places = std::unordered_map<const VekCell*, Place>;

  /// The places of the master edges among a cell's origins.
  struct Entries {
    std::vector<Place> guide;
    std::vector<Place> profile;
  };

  /// The guides on the two sides of an edge of the profile; either may be null.
  struct Sides {
    std::array<const SweptWire*, 2> guides;
    bool before_first_guide;
    bool after_last_guide;
  };

  std::vector<SweptWire> ChooseGuides() const;
  std::vector<SweptWire> ChooseProfiles() const;
  std::vector<SweptWire> OrderByProfileVertices(const std::vector<SweptWire>& guides) const;
  Places IndexCells(const VekBody* master) const;

  bool HasExpectedCount(const std::vector<VekCell*>& origins) const;
  Entries LocateEdges(const std::vector<VekCell*>& origins) const;
  bool IsCap(const std::vector<VekCell*>& origins) const;
  Sides FindSides(int profile_edge) const;
  const VekWire* GetWire(const SweptWire& swept, int number) const;
  VekEdge* GetEdgeByRank(const SweptWire& swept, Place place) const;
  VekVertex* GetVertexByRank(const SweptWire& swept, Place place) const;
  VekCell* OrFirstEdge(VekCell* cell, const SweptWire& guide) const;

  void AddInitialCells(const VekCell* cell, bool all, int kind, Operands& operands) const;
  void AddFaceParent(VekFace& face, Operands& operands) const;
  void AddRelimitationFace(const std::vector<VekCell*>& origins, Operands& operands) const;
  void AddUnsweptFace(const std::vector<VekCell*>& origins, Operands& operands) const;
  void AddSweptFace(Place on_guide, Place on_profile, Operands& operands) const;
  void AddSectionEdge(Place guide_vertex, Place on_profile, Operands& operands) const;
  void AddRailEdge(Place on_guide, Place profile_vertex, Operands& operands) const;
  void SpecialReportWithProfileVertices(const SweptWire& profile, Place edge, const Sides& sides,
                                        Operands& operands) const;

  ReportData& data_;
  const ReportRules& rules_;
  std::vector<SweptWire> profiles_;
  std::vector<SweptWire> guides_;
  Places guide_places_;
  Places profile_places_;
  BoundingGuides bounding_;
};

}  // namespace korvex::sweep
