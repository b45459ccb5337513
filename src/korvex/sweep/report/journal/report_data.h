#pragma once

#include <vek/base/ordered_map.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/operator/top_data.h>
#include <vek/topology/topology.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace korvex::sweep {

/// The rules that each version of the report added to those before it.
struct ReportRules {
  explicit ReportRules(int report_version) : version(report_version) {}

  int version;
  bool old_journal = version == 0;
  /// Guides are told by the numbers on the profile's vertices, ranks follow orientations, and clones carry numbers.
  bool follows_numbers = version >= 2;
  bool all_vertex_origins = version >= 3;
  bool accepts_many_origins = version >= 4;
  bool completes_missing_entries = version >= 5;
  bool signs_implicit_ends = version >= 6;
  bool searches_functional_guides = version >= 7;
  bool searches_upward = version >= 8;
  bool all_face_origins = version >= 8;
  bool all_edge_origins = version >= 9;
  bool multi_domain = version >= 10;
  bool intermediate_profiles = version >= 11;
  bool precise_profile_vertices = version >= 12;
  bool reverses_wire_numbers = version >= 14;
  bool relimitation_faces = version >= 15;
  bool copies_face_numbers = version >= 16;
  bool top_and_bottom_faces = version >= 17;
};

/// A prepared guide or profile.
struct SweptWire {
  VekRef<VekBody> body;
  int orientation = 1;
  int rank = 0;      // Of a guide, along the profiles.
  bool used = true;  // Of a profile.
};

/// All that a report has been told.
struct ReportData {
  /// The caller's edges and end vertices that a prepared cell comes from.
  std::vector<VekCell*> FindInitialCells(int kind, const VekCell& cell);
  /// The number that the prepro journal holds on a cell, or 0.
  int NumberOf(const VekCell& cell) const;
  /// The wires of a body, with the borders of its shells in their places.
  const std::vector<VekRef<VekWire>>& GetWires(const VekBody& body);
  void InitInternalReports();
  VekNoxJournalList* GetInternalPreproReport();
  /// Notes in the trace that something could not be looked up.
  void Warning() const;
  static bool Traces();

  VekTopData top_data;
  ReportRules rules{1};
  std::unique_ptr<VekNoxJournalList> preparation;
  std::unique_ptr<VekNoxJournalList> prepro;
  std::unique_ptr<VekNoxJournalList> extruder;
  std::unique_ptr<VekNoxJournalList> locked_prepro;
  int lock_count = 0;

  std::vector<VekRef<VekBody>> initial_guides;
  std::vector<VekRef<VekBody>> initial_profiles;
  std::vector<SweptWire> final_guides;
  std::vector<SweptWire> final_profiles;
  std::vector<SweptWire> functional_guides;
  VekRef<VekBody> master_guide;
  VekRef<VekBody> master_profile;
  VekRef<VekBody> implicit_profile;
  VekRef<VekBody> result;
  std::array<VekRef<VekGeometry>, 2> limits;
  bool reverse_profile_order = false;
  bool is_loft = false;
  VekOrderedSet<const VekCell*> cut_vertices;
  std::vector<VekRef<VekCell>> held_cut_vertices;

  /// For guides and for profiles; made on first use.
  std::array<std::optional<VekOrderedSet<const VekCell*>>, 2> initial_cells;

 private:
  struct WiresOfBody {
    VekRef<const VekBody> body;
    std::vector<VekRef<VekWire>> wires;
  };

  std::unordered_map<const VekBody*, WiresOfBody> wires_;
};

/// The wires of a body, with the borders of its shells in their places.
std::vector<VekRef<VekWire>> CollectWires(const VekBody& body);

}  // namespace korvex::sweep
