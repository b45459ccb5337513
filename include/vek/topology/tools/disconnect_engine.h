#pragma once

#include <vek/base/export.h>

#include <memory>
#include <vector>

/// The regions of a planar arrangement known only by its topology: skin cells (curves, each from a start vertex to an
/// end vertex) and the vertices where they meet. All geometry comes from the call-backs, so that the client decides
/// what "inside" means on its surface.
///
/// The cells are taken block by block: a block holds the cells that lie on common cycles, and blocks meet at single
/// vertices or through cells that lie on no cycle. A region is bounded by one outer loop and by the outer loops of the
/// blocks that lie inside it; cells that bound no region on either side hang in the region that holds them. The
/// outside is bounded by the outer loops of the blocks that lie in no region. The faces of a block are found by adding
/// its paths one by one to a first cycle, so that the work grows with the cells times the faces, not with the cycles.
class VEK_API VekDisconnectEngine {
 public:
  struct SkinCell;
  struct DisconnectCell;
  /// One cell of a region's boundary, in loop order.
  struct BoundaryCell {
    SkinCell* cell = nullptr;
    int loop = 0;          ///< equal along a loop, different between loops, negative for a hanging cell
    bool on_left = false;  ///< the region lies on the left of the cell, as the cell runs
  };

  VekDisconnectEngine();
  virtual ~VekDisconnectEngine();
  VekDisconnectEngine(const VekDisconnectEngine&) = delete;
  VekDisconnectEngine& operator=(const VekDisconnectEngine&) = delete;

  SkinCell* AddSkinCell(void* client);
  /// A cell whose side the client knows; it is treated as any other, and reported as such.
  SkinCell* AddOuterSkinCell(void* client);
  /// The cells that meet at one vertex; `ends[i]` is set when the vertex is the end of cell i, clear when it is its
  /// start.
  void AddConnection(int count, SkinCell* const* cells, const int* ends);

  /// The number of regions; -1 when it cannot be computed or a call-back failed.
  int Disconnect();
  int GetNumberOfDisconnectCells() const;
  /// From 0.
  DisconnectCell* GetDisconnectCell(int index) const;
  const std::vector<BoundaryCell>& GetBoundary(const DisconnectCell& region) const;
  const std::vector<BoundaryCell>& GetOuterBoundary() const;
  void* GetSkinCellClientId(const SkinCell& cell) const;
  bool IsOuterSkinCell(const SkinCell& cell) const;

 protected:
  /// Whether the cell lies inside the closed loop of `set`, taken in chain order.
  virtual bool IsContainedCB(void* cell, const std::vector<void*>& set) = 0;
  /// Whether the loop of `set`, each cell forward (1) or backward (-1), encloses the located cells.
  virtual bool IsSetEnclosingSkinCellsCB(const std::vector<void*>& set, const std::vector<int>& orientations,
                                         const std::vector<void*>& located) = 0;
  /// Whether the loop of `set`, each cell forward (1) or backward (-1), has its inside on its left.
  virtual bool IsMatterInsideCB(const std::vector<void*>& set, const std::vector<int>& orientations) = 0;
  /// A call-back that cannot answer calls this; `Disconnect` then fails.
  void ReportFailure() { failed_ = true; }

 private:
  struct State;
  std::unique_ptr<State> state_;
  bool failed_ = false;
};
