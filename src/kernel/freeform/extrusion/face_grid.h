#pragma once

#include <vek/base/disjoint_sets.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/oriented.h>

#include <optional>
#include <vector>

#include "freeform/extrusion/corner.h"
#include "freeform/extrusion/course.h"
#include "freeform/extrusion/patch.h"

namespace vek::freeform {

/// A place at which neighbouring patches do not meet. The values are the numbers of the errors.
struct Mismatch {
  enum Kind { kCornerPoint = 7053, kSectionCurve = 7054, kEdgeCurve = 7055 };

  Kind kind;
  const VekCell* center_cell;  ///< The centre's vertex, or its edge when the fault runs along it.
};

/// The faces that one course of the profile sweeps along one of the centre, with their shared edges and vertices.
///
/// A node is a pair of stations. A slot is the place of an edge: a stretch of one course at a station of the other.
/// Where a side is a point its two nodes are one, and where nothing is swept two slots are one.
class FaceGrid {
 public:
  FaceGrid(VekGeoFactory& factory, VekExtruder& extruder, const Course& profile, const Course& center);

  /// While there are any, the grid has no faces.
  const std::vector<Mismatch>& GetMismatches() const { return mismatches_; }
  /// Their normals are (along the profile) x (along the centre).
  std::vector<VekFace*> GetFaces() const;
  /// Those whose borders cross.
  std::vector<VekFace*> GetTwistedFaces() const;

  const Course& GetProfile() const { return profile_; }
  const Course& GetCenter() const { return center_; }
  /// It runs with the profile's travel. Null where the section is a point.
  VekEdge* GetSection(int profile_stretch, int center_station) const;
  VekVertex* GetVertex(int profile_station, int center_station) const;
  /// Null where the stretch of the profile sweeps nothing along that of the centre.
  VekFace* GetFace(int profile_stretch, int center_stretch) const {
    return faces_[center_stretch * profile_.stretches.size() + profile_stretch];
  }

  void Report(VekNoxJournalList& journal) const;

 private:
  struct Use {
    int patch;
    Patch::Side side;
  };

  struct Slot {
    std::array<const VekCell*, 2> origins{};  ///< The centre's cell and the profile's.
    std::array<int, 2> nodes{};
    double allowed_gap = 0;
    bool is_section = false;
    std::vector<Use> uses;
    VekEdge* edge = nullptr;
  };

  /// Where the two sides of a corner cross along one curve, although the rails do not meet there: the sections of that
  /// station are the pieces of the curve, and the rails that leave it start at nodes of their own. Of an open profile,
  /// a piece at an outer rail may border one face alone.
  struct Seam {
    int station;
    int arriving;  ///< The stretches of the centre.
    int leaving;
    CornerSeam curve;
    std::vector<int> nodes = {};       ///< By split.
    std::vector<VekEdge*> edges = {};  ///< By piece.
  };

  /// Where the cut of a corner reaches past the patches next to it, along chains of the centre's stretches that meet
  /// at smooth vertices.
  struct Carry {
    int station;
    std::array<std::vector<int>, 2> chains;  ///< The centre's stretches on each side, from the corner outwards.
    CarriedCut cut;
    std::vector<int> nodes = {};             ///< By split.
    std::vector<VekEdge*> piece_edges = {};  ///< By piece.
  };

  /// A section between two patches that carried cuts leave in part: the parts that all of them leave.
  struct PartSection {
    int slot;
    std::vector<Use> uses;
    std::vector<std::array<double, 2>> fractions;
    std::vector<std::array<int, 2>> nodes;  ///< -1 for the slot's own.
    std::vector<VekEdge*> edges = {};
  };

  int NodeAt(int profile_station, int center_station) const;
  int SectionSlot(int profile_stretch, int center_station) const;
  int RailSlot(int profile_station, int center_stretch) const;
  /// By `Patch::Side`.
  std::array<int, 4> SlotsOf(int patch) const;
  bool HasBorder(const Slot& slot) const;

  /// At each vertex of the centre where its tangent turns.
  void TrimCorners();
  /// The corner at a station between two stretches of the centre, if it is a vertex there.
  std::optional<Corner> CornerAt(int arriving, int leaving) const;
  /// The stretch of the centre that ends at, or starts from, a station.
  std::optional<int> StretchAt(int station, bool ending) const;
  bool TurnsAt(int arriving, int leaving) const;
  bool IsTaken(int center_stretch) const;
  bool CarryAcross(const Corner& corner, int arriving, int leaving);
  /// A bound on how far from a corner its cut may reach along the centre; beyond any length where the centre turns
  /// back.
  double CutReach(const Corner& corner) const;
  void LayOutCarries();
  /// The station of the section between patches `patch - 1` and `patch` of a chain.
  int StationBetween(const Carry& carry, int side, int patch) const;
  void MakeCarryEdges(Carry& carry);
  void MakePartSectionEdges(PartSection& section);
  void RequireNoPointEdges();
  bool IsCarried(int patch) const;
  /// The loops of the faces of a patch that a carried cut shapes, from the edges along it.
  void ShapeCarriedPatch(int patch);
  void LayOutSlots();
  void LayOutSeams();
  void MakeSeamEdges(Seam& seam);
  /// The seam that a side of a patch runs along, if any.
  const Seam* SeamOf(int patch, Patch::Side side) const;
  void CloseUp(int empty_patch, const std::vector<bool>& bordered);
  void MergeSlots();
  void SeparateClosingPatches();
  bool EndsMeet(const Slot& slot) const;
  void MakeEdge(Slot& slot);
  VekVertex& MakeVertex(int node, const VekMathPoint& position);
  void MakeFace(int patch);

  VekGeoFactory& factory_;
  const Course& profile_;
  const Course& center_;
  std::vector<Patch> patches_;  ///< Centre stretch by centre stretch.
  std::vector<VekFace*> faces_;
  std::vector<Slot> slots_;
  std::vector<VekVertex*> vertices_;
  /// For the nodes beyond those of the grid: the centre's cell and the profile's.
  std::vector<std::array<const VekCell*, 2>> extra_nodes_;
  std::vector<Seam> seams_;
  std::vector<Carry> carries_;
  std::vector<PartSection> part_sections_;
  /// The patches that a corner's cut reached past, to be checked once both their ends are trimmed, with that corner.
  std::vector<std::pair<int, const VekCell*>> reaching_;
  /// The faces beyond the first of a patch that a carried cut splits, with their patch.
  std::vector<std::pair<int, VekFace*>> extra_faces_;
  /// By patch, where a carried cut shapes it: the loops of its faces, none where the cut takes it all.
  std::vector<std::vector<std::vector<VekOrientedEdge>>> carried_loops_;
  mutable VekDisjointSets same_slots_;
  mutable VekDisjointSets same_nodes_;
  std::vector<Mismatch> mismatches_;
};

}  // namespace vek::freeform
