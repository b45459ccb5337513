#pragma once

#include <vek/base/export.h>
#include <vek/geometry/geometry.h>
#include <vek/math/box.h>
#include <vek/topology/fwd.h>
#include <vek/topology/oriented.h>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

/// Where an adjacency question is asked. Cells are shared, so their neighbours depend on it. Pass a body, or a domain
/// (a shell, a wire), which need not be in any body.
class VEK_API VekTopContext {
 public:
  VekTopContext(const VekBody& body) : body_(&body) {}
  VekTopContext(const VekDomain& domain) : domain_(&domain) {}

  /// Whether the cell is held here, directly or as part of the boundary of a cell that is. Constant time.
  bool Contains(const VekCell& cell) const;
  bool Contains(const VekDomain& domain) const;

  /// Sorts cells of one dimension by where they first come here: by domain, then by rank.
  template <class T>
  void Sort(std::vector<T*>& cells) const {
    std::ranges::sort(cells, {}, [this](const T* cell) { return Locate(*cell); });
  }

 private:
  /// The ranks that lead from the context down to a cell or domain, padded with zeros.
  using Path = std::array<int, 8>;

  std::optional<Path> Locate(const VekCell& cell) const;
  std::optional<Path> Locate(const VekDomain& domain) const;

  const VekBody* body_ = nullptr;
  const VekDomain* domain_ = nullptr;
};

/// A vertex, an edge, a face or a volume. Any number of domains and bodies may share it.
///
/// A new cell is claimed for the caller. It gives that claim up when it is first put into something (a vertex into an
/// edge, any cell into a domain), and from then on lives as long as what holds it.
///
/// Queries that return several cells give them in an order that follows from the structure alone, so a copy of a body,
/// or one read from a stream, answers in the same order.
class VEK_API VekCell : public VekGeometry {
 public:
  VEK_GEOMETRY_CLASS(VekCell, VekGeometry, kCell);

  /// 0 for a vertex up to 3 for a volume.
  virtual int GetDimension() const = 0;
  /// A box that holds the whole cell and fits it closely, except for a face, where it may be that of its (u, v) box.
  virtual VekMathBox GetBoundingBox() const = 0;

  /// The cells of a lower dimension that bound this one, each once, in the order of its loops or shells.
  std::vector<VekCell*> GetBoundingCells(int dimension) const;
  /// The cells of a higher dimension that this one bounds in the context.
  std::vector<VekCell*> GetBoundedCells(int dimension, const VekTopContext& context) const;
  /// Whether `other` is this cell or part of its boundary.
  bool Includes(const VekCell& other) const;

  /// Every living domain that lists the cell, loops included, in no meaningful order.
  std::span<const VekPlace<VekDomain>> GetPlaces() const { return places_; }
  /// Whether a frozen body holds the cell.
  bool IsFrozen() const;

  // Lying on. A link records that this cell lies on a cell of another body; it does not keep that cell alive.

  /// Records that this cell lies on `support`. The caller also gives it its geometry there (a p-curve, a point).
  void AddSupport(const VekCell& support);
  /// Drops the link to one cell.
  void UnsetCutting(const VekCell& support);
  /// Drops the links to all cells of the context.
  void UnsetCutting(const VekTopContext& context);
  /// The living cells that this one is directly linked to, oldest link first.
  std::vector<VekCell*> GetSupports() const;
  /// The cells of the context that carry this one: itself when the context holds it, otherwise those reached by the
  /// shortest chains of links (a vertex on an edge that lies on a face lies on that face).
  std::vector<VekCell*> GetSupports(const VekTopContext& context) const;
  /// The carrying cell of lowest dimension, or null.
  VekCell* GetSupport(const VekTopContext& context) const;
  /// The faces of the context on whose inside or border this cell lies.
  std::vector<VekFace*> GetSupportFaces(const VekTopContext& context) const;

 protected:
  explicit VekCell(VekGeoFactory& factory);
  ~VekCell() override;

  /// Throws "TopObInFrozen" when a frozen body holds the cell.
  void RequireEditable() const;

  void CloneLinks(VekGeometry& image, const VekCloneManager& manager) const override;
  void WriteLinks(VekObjectWriter& writer) const;
  void ReadLinks(VekObjectReader& reader);

 private:
  friend class VekDomain;
  friend class VekEdge;

  /// Called when the cell is put into something: the first time, it gives up the caller's claim.
  void Adopt();

  std::vector<VekPlace<VekDomain>> places_;
  std::vector<VekWeak<VekCell>> supports_;
  bool adopted_ = false;
};
