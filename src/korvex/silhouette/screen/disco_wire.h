#pragma once

// The regions that wires lying on one support surface bound: for every region the wires of its boundary, for every wire
// the region on each of its sides, and the wires that hang.

#include <vek/base/counted.h>
#include <vek/base/status.h>
#include <vek/geometry/fwd.h>
#include <vek/math/tolerance.h>
#include <vek/topology/fwd.h>
#include <vek/topology/tools/disconnect_engine.h>

#include <array>
#include <memory>
#include <vector>

#include "silhouette/level_flags.h"
#include "silhouette/screen/loop_utilities.h"

class VekSoftwareConfiguration;

namespace korvex::silhouette {

/// One record a wire; its address is the client of the wire's skin cell.
/// The code of a free wire: which of its ends is free, as bits of its start and its end.
enum FreeEnds : int { kNoFreeEnd = 0, kFreeStart = 1, kFreeEnd = 2, kBothEndsFree = kFreeStart | kFreeEnd };
inline bool StartIsFree(int code) { return code == kFreeStart || code == kBothEndsFree; }
inline bool EndIsFree(int code) { return code == kFreeEnd || code == kBothEndsFree; }

struct VekDiscoWireSkinCell {
  VekWire* wire = nullptr;
  VekDisconnectEngine::SkinCell* skin_cell = nullptr;
  bool hanging = false;
  bool left_out = false;  ///< kept out of the engine
  int side = 0;           ///< the caller's; a wire with a side is an outer skin cell
  int start = -1;         ///< in the vertex table
  int end = -1;
  int first_domain = -1;       ///< where the engine reports the wire with the region on its left
  int second_domain = -1;      ///< on its other side
  int twin = -1;               ///< the record of the wire that this one lies on, when it is left out for that
  bool twin_reversed = false;  ///< the twin runs the other way
};

/// The geometric call-backs of the engine, answered in the support's parameters. The "SilhouetteDiscoWireDumpLevel"
/// switch, read when the engine is made, traces the failing call-backs at 1 and every one from 2.
class VekDiscoWireEngine final : public VekDisconnectEngine {
 public:
  VekDiscoWireEngine(VekGeoFactory& factory, const VekSurface& support, int sign,
                     const VekSoftwareConfiguration* configuration, const VekTolerance& tolerance);

  /// Makes the wires of the records the current closed set: with the given orientations (1 forward, else backward)
  /// or chained. `side` gets the records' common side, 2 when they disagree.
  VekStatus SetCurrentSkinCells(const std::vector<VekDiscoWireSkinCell*>& records, const std::vector<int>* orientations,
                                int* side);
  /// 1 inside the current set, -1 outside, 0 when every tested point lay on its boundary.
  VekStatus LocateSkinCells(const std::vector<VekDiscoWireSkinCell*>& records, VekSilhPointPlace& result);
  VekStatus RunDisconnect();
  int GetNumberOfDomains() const { return domains_; }

 private:
  bool IsContainedCB(void* cell, const std::vector<void*>& set) override;
  bool IsSetEnclosingSkinCellsCB(const std::vector<void*>& set, const std::vector<int>& orientations,
                                 const std::vector<void*>& located) override;
  bool IsMatterInsideCB(const std::vector<void*>& set, const std::vector<int>& orientations) override;
  std::vector<VekDiscoWireSkinCell*> Records(const std::vector<void*>& set) const;
  bool Fail();
  /// Notes, as the cause of the failure, where the first of these wires lies when none of its points could be told
  /// inside or outside the current set.
  void NoteUndecided(const std::vector<VekDiscoWireSkinCell*>& records) const;
  /// Traces a call-back and the tags of the wires of its set by the dump level, and gives its answer back; it failed
  /// when `Fail` ran since `failures`.
  bool Traced(const char* name, const std::vector<void*>& set, int failures, bool answer) const;

  const VekSurface& support_;
  int sign_;
  bool strict_;
  DiscoWireDumpFlags dump_;
  int failures_ = 0;
  VekTolerance tolerance_;
  VekStatus status_ = kVekOk;
  int domains_ = 0;
  VekTopLoopUtilOper loops_;
  std::vector<VekWire*> current_wires_;
  std::vector<int> current_orientations_;
};

/// Splits wires lying on a support into domains. Counted: made with one hold, gone with the last.
class VekTopDiscoWireOper : public VekNoxRefCounted {
 public:
  /// The wires are the body's wire domains unless given; `sides`, one a wire, is ignored when its size differs.
  static VekRef<VekTopDiscoWireOper> Create(const VekBody* body, const std::vector<VekWire*>* wires,
                                            const std::vector<int>* sides, const VekSurface* support, int sign,
                                            const VekSoftwareConfiguration* configuration,
                                            const VekTolerance& tolerance);

  /// Keeps the hanging wires in the engine.
  void KeepHangingWires() { keep_hanging_ = true; }
  /// 0 success, 1 no domain found, 0x80004005 failure.
  VekStatus Run();
  int GetNumberOfDomains() const;
  VekStatus SetCurrentDomain(int index);
  VekStatus ResetCurrentDomain();
  VekStatus NextDomain(int& index);

  /// One wire of the boundary of a domain.
  struct BoundaryWire {
    VekWire* wire = nullptr;
    int orientation = 0;  ///< 1 or -1; `DomainWires::kHanging` for a hanging wire
    int loop = -1;        ///< from 0 in a domain, from 1 for the outer boundary; -1 hanging
    int neighbour = -1;   ///< the domain on the wire's other side
  };
  struct DomainWires {
    /// The orientation of a hanging wire.
    static constexpr int kHanging = 0;
    std::vector<BoundaryWire> wires;

    /// The wires with their orientations and loop numbers, as the loop utilities read them.
    VekSilhWireLoops AsLoops() const;
  };
  /// The boundary of the current domain, or the outer boundary when none is current.
  VekStatus GetDomainWires(bool with_hanging, DomainWires& boundary) const;
  std::vector<VekWire*> GetHangingWires() const;
  /// Where exactly one wire ends, from the last vertex of the table to the first.
  std::vector<VekVertex*> GetFreeVertices() const;
  /// The free wires, each with its `FreeEnds` code.
  VekStatus GetFreeWires(std::vector<VekWire*>& wires, std::vector<int>& codes, bool free_ends_only) const;

  const std::vector<std::unique_ptr<VekDiscoWireSkinCell>>& GetRecords() const { return records_; }

 private:
  struct Vertex {
    VekVertex* vertex = nullptr;
    int ends = 0;
    int remaining = 0;
    std::vector<int> records;
  };

  VekTopDiscoWireOper(const VekBody& body, std::vector<VekWire*> wires, const std::vector<int>* sides,
                      const VekSurface& support, int sign, const VekSoftwareConfiguration* configuration,
                      const VekTolerance& tolerance);
  VekStatus Build();
  VekStatus Prune();
  /// Leaves out each wire that lies on an earlier one between the same two vertices.
  void LeaveOutTwins();
  /// Whether every sampled point of `wire` lies within the resolution of `other` on the support.
  bool LiesOn(const VekWire& wire, const VekWire& other) const;
  VekStatus Disconnect();
  int Code(const VekDiscoWireSkinCell& record) const;

  const VekBody& body_;
  std::vector<VekWire*> wires_;
  std::vector<int> sides_;
  const VekSurface& support_;
  int sign_;
  const VekSoftwareConfiguration* configuration_;
  VekTolerance tolerance_;
  bool keep_hanging_ = false;
  std::vector<std::unique_ptr<VekDiscoWireSkinCell>> records_;
  std::vector<Vertex> vertices_;
  int largest_remaining_ = 0;
  int hanging_count_ = 0;
  std::unique_ptr<VekDiscoWireEngine> engine_;
  int current_ = -1;
  VekStatus status_ = kVekFalse;
};

}  // namespace korvex::silhouette
