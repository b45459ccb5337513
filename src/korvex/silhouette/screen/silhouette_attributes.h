#pragma once

// The bookkeeping of one silhouette run on the cells of its working bodies: on which side of an edge the matter lies,
// which cells an edge comes from, where other edges meet a silhouette edge, which silhouette types an edge carries,
// and which key cells meet a vertex. The run removes these attributes from its bodies before it returns: cells and
// attributes hold each other, and only that removal breaks the cycles.

#include <vek/base/status.h>
#include <vek/geometry/attribute.h>
#include <vek/geometry/geometry.h>
#include <vek/geometry/parameters.h>
#include <vek/topology/fwd.h>

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace korvex::silhouette {

/// Silhouette types, combined bit by bit.
enum VekSilhType : int {
  VekExternalSilhType = 1,
  VekInternalSilhType = 2,
  VekInnerSilhType = 4,
  VekUnknownSilhType = 8,  ///< also: no type yet
};
inline constexpr int kKnownSilhTypes = VekExternalSilhType | VekInternalSilhType | VekInnerSilhType;

/// Where a cut point lies on its edge.
enum VekSilhLocation : int { kAtStart = -1, kInside = 0, kAtEnd = 1 };

/// A side is kept in a signed field of four bits: -1 and +1 tell where the matter lies, 0 that it is not known, 2
/// that two answers disagree. A shadow edge starts with the pattern 8, which reads -8: no side at all.
constexpr int VekSilhSide(int value) { return ((value & 0xF) ^ 8) - 8; }
inline constexpr int kUnknownSide = 0;
inline constexpr int kContradictorySide = 2;
inline constexpr int kNoSide = VekSilhSide(8);
/// The two known sides: the matter on the left of the edge as the observer sees it along the edge, or on its right.
inline constexpr int kLeftSide = 1;
inline constexpr int kRightSide = -1;
constexpr bool IsKnownSide(int side) { return side == kLeftSide || side == kRightSide; }

/// How a stretch of silhouette is seen, in the hidden-line computer's codes.
enum VekSilhOcclusion : int {
  kVisibleStretch = 0,
  kSilhouetteGap = 1,  ///< not on the silhouette
  kHiddenStretch = 3,  ///< hidden by the matter of the scene
};

/// The identifiers, in the domain of the silhouette. Their attributes are never streamed.
const VekNoxAttrId& VekSilhEdgeBasicAttribId();
const VekNoxAttrId& VekSilhVtxBasicAttribId();

class VekSilh2DEdgeAttrib;
class VekSilhTypedEdgeAttrib;
class VekSilhShadowEdgeAttrib;
class VekSilhVtxLinkAttrib;

using Cells = std::vector<VekCell*>;
/// The cells on either side of a point along the other cell; either may be null.
using NeighbourPair = std::array<VekCell*, 2>;

/// Base of the edge family: at most one is on a cell.
class VekSilhEdgeBasicAttrib : public VekNoxAttribute {
 public:
  const VekNoxAttrId& GetAttrId() const override { return VekSilhEdgeBasicAttribId(); }

  virtual VekSilh2DEdgeAttrib* As2DEdge() { return nullptr; }
  virtual VekSilhTypedEdgeAttrib* AsTypedEdge() { return nullptr; }
  virtual VekSilhShadowEdgeAttrib* AsShadowEdge() { return nullptr; }
  /// The origin cells, in order and without repeats; a typed attribute lists those of its older ones first.
  virtual void CollectOriginCells(Cells& cells) const { GetOriginCells(cells); }
  /// Only this attribute's own origin cells.
  void GetOriginCells(Cells& cells) const;

  VekCell* GetOwner() const { return owner_; }
  int GetSide() const { return side_; }
  void SetSide(int side) { side_ = VekSilhSide(side); }

  /// The cell's attribute of the family, of any class, or null.
  static VekSilhEdgeBasicAttrib* Find(const VekCell& cell);
  static void Remove(VekCell& cell);

 protected:
  VekSilhEdgeBasicAttrib(VekCell& owner, const Cells& origins, int side);

 private:
  VekWeak<VekCell> owner_;
  int side_ = 0;
  std::vector<VekRef<VekCell>> origins_;
};

/// On a shadow edge: whether the shadow simplification keeps it.
class VekSilhShadowEdgeAttrib final : public VekSilhEdgeBasicAttrib {
 public:
  VekSilhShadowEdgeAttrib(VekCell& owner, const Cells& origins) : VekSilhEdgeBasicAttrib(owner, origins, 8) {}
  VekSilhShadowEdgeAttrib* AsShadowEdge() override { return this; }

  /// The cell's shadow attribute, made in place of another one of the family when it has none.
  static VekSilhShadowEdgeAttrib& Create(VekCell& cell, const Cells& origins);
  static VekSilhShadowEdgeAttrib* Get(const VekCell& cell);

  bool keep = false;
};

/// Where a key cell touches a silhouette edge.
struct VekSilhEdgeCutPoint {
  VekCrvParam param = 0;  ///< on the edge's curve
  VekRef<VekCell> key;
  VekRef<VekCell> first;   ///< before the point along the key's own cell
  VekRef<VekCell> second;  ///< after it
  double value = 0;        ///< the caller's, such as a depth along the view ray
  int location = kInside;
};

/// The state of a `VekSilhEdgeRun`.
enum VekSilhRunState : int { kRunWithoutTypedAttribute = -1, kRunTypedOrFree = 0, kRunClosing = 1 };

/// A typed piece of a silhouette edge between two cut points.
struct VekSilhEdgeRun {
  int state = 0;  ///< 1 closing an active run; 0 typed or free; -1 no typed attribute found
  int side = 0;
  int types = VekUnknownSilhType;
};

/// On a silhouette edge of the hidden-line body: how its image on the screen is cut by, and tied to, the projected
/// edges.
class VekSilh2DEdgeAttrib final : public VekSilhEdgeBasicAttrib {
 public:
  VekSilh2DEdgeAttrib(VekEdge& owner, const Cells& origins, int side, int occlusion);
  VekSilh2DEdgeAttrib* As2DEdge() override { return this; }

  /// The edge's attribute, made in place of another one of the family; `existed` tells whether it was there, and then
  /// its side is cleared when it differs from `side`.
  static VekSilh2DEdgeAttrib& Create(VekEdge& edge, const Cells& origins, int side, int occlusion, bool& existed);
  static VekSilh2DEdgeAttrib* Get(const VekCell& cell);
  /// Where the key cell lies on the edge: 0 when found, with its parameter, location and value; 1 when not, with the
  /// location telling which ends carry no vertex attribute (2 both, -1 the start, +1 the end, 0 neither).
  static VekStatus LocatePoint(const VekEdge& edge, const VekCell& key, VekCrvParam& param, int& location,
                               double& value);

  /// Records a key cell on the edge, at an inner point or at an end (`location`).
  VekStatus AddCutPoint(VekCrvParam param, int location, VekCell* key, double value,
                        const std::optional<NeighbourPair>& neighbours, bool keep_side);
  /// Records the two ends of another edge on this one.
  VekStatus AddCrossing(VekEdge& other, int orientation, const std::array<VekCrvParam, 2>& params,
                        const std::array<int, 2>& locations, const std::array<VekCell*, 2>& keys,
                        const std::array<double, 2>& values, bool keep_side);
  /// Cuts the edge at its cut points: the parameters of the cuts, and a run more than cuts, in the direction of the
  /// edge. Pieces whose types share no bit with `types_mask` (with 7: pieces without a typed neighbour) are left out
  /// of runs.
  VekStatus ComputeRuns(int types_mask, bool merge_same_side, std::vector<VekCrvParam>& params,
                        std::vector<VekSilhEdgeRun>& runs) const;

  int occlusion = kVisibleStretch;  ///< a `VekSilhOcclusion`, as the hidden-line computer gives it
  std::array<int, 2> end_sides = {0, 0};
  std::array<VekRef<VekSilhVtxLinkAttrib>, 2> links;
  std::array<VekRef<VekCell>, 2> end_neighbours;
  std::vector<VekSilhEdgeCutPoint> cut_points;

 private:
  VekEdge* Edge() const;
};

/// On an output or intermediate edge. Several may concern one edge: the newest is on it and holds the older ones.
class VekSilhTypedEdgeAttrib final : public VekSilhEdgeBasicAttrib {
 public:
  VekSilhTypedEdgeAttrib(VekCell& owner, const Cells& origins, int side, VekSilhEdgeBasicAttrib* origin,
                         VekSilhTypedEdgeAttrib* next);
  VekSilhTypedEdgeAttrib* AsTypedEdge() override { return this; }
  void CollectOriginCells(Cells& cells) const override;

  /// Stacks a new typed attribute on the cell, which derives from `origin` and copies its types when it is typed.
  static VekSilhTypedEdgeAttrib& Create(VekCell& cell, const Cells& origins, int side, VekSilhEdgeBasicAttrib* origin);
  /// From the newest: with a null `current`, the cell's typed attribute; otherwise the one older than it.
  static VekSilhTypedEdgeAttrib* Next(const VekCell& cell, const VekSilhTypedEdgeAttrib* current);

  // These apply to the attribute and to each older one.
  void IncrementCount();
  void MarkAll();
  void SetPersistentAll(bool persistent);
  void SetSideAll(int side);
  /// Also to the typed origins, and theirs.
  void SetTypesAll(int types);

  VekSilhEdgeBasicAttrib* GetOrigin() const { return origin_; }
  VekSilhTypedEdgeAttrib* GetNext() const { return next_; }

  int count = 0;
  int types = VekUnknownSilhType;
  bool persistent = true;
  bool mark = false;

 private:
  VekRef<VekSilhEdgeBasicAttrib> origin_;
  VekRef<VekSilhTypedEdgeAttrib> next_;
};

/// Base of the vertex family.
class VekSilhVtxBasicAttrib : public VekNoxAttribute {
 public:
  const VekNoxAttrId& GetAttrId() const override { return VekSilhVtxBasicAttribId(); }
  virtual VekSilhVtxLinkAttrib* AsLink() { return nullptr; }
  VekVertex* GetOwner() const { return owner_; }

  static VekSilhVtxBasicAttrib* Find(const VekVertex& vertex);
  static void Remove(VekVertex& vertex);

 protected:
  explicit VekSilhVtxBasicAttrib(VekVertex& owner) : owner_(&owner) {}

 private:
  VekWeak<VekVertex> owner_;
};

/// One entry for each key cell that meets a vertex. Only the first is on the vertex; the others hang on it.
class VekSilhVtxLinkAttrib final : public VekSilhVtxBasicAttrib {
 public:
  VekSilhVtxLinkAttrib(VekVertex& owner, VekCell& key, double value)
      : VekSilhVtxBasicAttrib(owner), value(value), key(&key) {}
  VekSilhVtxLinkAttrib* AsLink() override { return this; }

  static VekSilhVtxLinkAttrib* Find(const VekVertex& vertex, const VekCell& key);
  /// The entry of the key cell, appended when missing; a found entry keeps its value. `first` gets the vertex's
  /// first entry.
  static VekSilhVtxLinkAttrib& FindOrCreate(VekVertex& vertex, VekCell& key, double value,
                                            VekSilhVtxLinkAttrib** first = nullptr);

  double value = 0;
  VekRef<VekCell> key;
  VekRef<VekSilhVtxLinkAttrib> next;
};

/// Removes both families from the cells.
void CleanSilhouetteAttributes(const std::vector<VekCell*>& cells);

/// The cells that the edges come from, as their attributes of the edge family record them, without repeats; an edge
/// without such an attribute stands for itself.
Cells OriginCellsOf(std::span<VekEdge* const> edges);

/// The faces of the input bodies that the cells come from, as "face 4 of input body 1" or "faces 4, 9 and 12 of input
/// body 1", counted from 1 in the order of the bodies' faces; an edge or a vertex stands for the faces round it. Empty
/// when no cell lies in an input body.
std::string NameInputFaces(const std::vector<VekRef<VekCell>>& cells, const std::vector<VekRef<const VekBody>>& inputs);

}  // namespace korvex::silhouette
