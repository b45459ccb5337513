#pragma once

#include <vek/base/export.h>
#include <vek/geometry/geometry.h>
#include <vek/math/box.h>
#include <vek/topology/fwd.h>
#include <vek/topology/oriented.h>

/// An ordered list of cells of one dimension, each with a sign. Any number of bodies may share a domain, and all of
/// them see its edits. Ranks count from 1; a rank out of range throws.
///
/// A new domain is claimed for the caller, and gives that claim up when it first enters a body, a face or a volume.
class VEK_API VekDomain : public VekGeometry {
 public:
  VEK_GEOMETRY_CLASS(VekDomain, VekGeometry, kDomain);

  /// A new, claimed domain of the same class with no cells. A polyhedral one shares the triangles.
  virtual VekDomain* CreateLike() const = 0;

  /// The dimension of its cells.
  int GetDimension() const { return dimension_; }
  /// The dimension of what the domain lies in: 2 for a loop, 3 (free in space) for any other.
  virtual int GetLocation() const { return 3; }
  /// Whether the domain has cells and no free border. A lump is closed, and a vertex domain is not.
  virtual bool IsClosed() const = 0;
  virtual VekMathBox GetBoundingBox() const;

  int GetNbCells() const { return static_cast<int>(entries_.size()); }
  VekCell* GetCell(int rank) const;
  VekOrientation GetOrientation(int rank) const;
  VekOrientedRange<VekCell> GetOrientedCells() const { return VekOrientedRange<VekCell>(entries_); }
  /// The first rank of the cell, 0 when it is not listed. Constant time.
  int GetRank(const VekCell& cell) const;
  /// The cell's sign here; unknown when it is not listed. Constant time.
  VekOrientation GetOrientationOf(const VekCell& cell) const;
  /// Whether the cell is listed, or bounds one that is. Constant time.
  bool Contains(const VekCell& cell) const;
  /// All cells of a dimension, listed or bounding, each once, in the order met when walking the domain.
  std::vector<VekCell*> GetCells(int dimension) const;
  /// The cells of a dimension on the free border: the ends of a wire; the free edges of a shell, or their vertices.
  std::vector<VekCell*> GetBorderCells(int dimension) const;

  /// Appends a cell of the domain's dimension. Constant time.
  void AddCell(VekCell& cell, VekOrientation orientation = 1);
  /// Inserts a cell so that it gets that rank.
  void InsertCell(int rank, VekCell& cell, VekOrientation orientation = 1);
  /// Takes a cell out, in time proportional to the cells after it. If nothing else holds it, it is claimed for the
  /// caller again.
  void RemoveCell(VekCell& cell);
  /// Puts a chain of cells in the place of one, wherever it is listed. Their order and signs are relative to that cell.
  void ReplaceCell(VekCell& cell, std::span<const VekOrientedCell> replacements);
  /// Replaces the whole list. Cells that nothing else holds go.
  void SetCells(std::span<const VekOrientedCell> cells);
  void SetOrientation(int rank, VekOrientation orientation);
  /// Changes every sign. A wire or loop also reverses its order; a closed one keeps its start vertex.
  void Reverse();

  /// The living bodies that list the domain, and the faces or volumes that it bounds.
  std::span<const VekPlace<VekBody>> GetPlacesInBodies() const { return bodies_; }
  std::span<const VekPlace<VekCell>> GetPlacesInCells() const { return bounded_; }
  /// Whether a frozen body holds the domain.
  bool IsFrozen() const;

 protected:
  VekDomain(VekGeoFactory& factory, int dimension);
  ~VekDomain() override;

  std::span<const VekDomainEntry> GetEntries() const { return entries_; }
  /// Replaces `count` entries, from the 0-based index `first` on. Every edit comes down to this.
  void Splice(std::size_t first, std::size_t count, std::vector<VekDomainEntry> entries);

  /// Fills a new domain with the images of the cells, or this new domain from a stream, and returns it.
  VekDomain* CloneCellsInto(VekDomain& image, VekCloneManager& manager) const;
  VekDomain* ReadCells(VekObjectReader& reader);
  void Write(VekObjectWriter& writer) const override;
  void ListUsed(std::vector<const VekGeometry*>& used) const override;

 private:
  friend class VekBody;
  friend class VekFace;
  friend class VekVolume;

  void Adopt();
  void RequireEditable() const;
  void RequireAcceptable(const VekDomainEntry& entry) const;
  std::size_t IndexOfRank(int rank) const;

  std::vector<VekDomainEntry> entries_;
  std::vector<VekPlace<VekBody>> bodies_;
  std::vector<VekPlace<VekCell>> bounded_;
  int dimension_;
  bool adopted_ = false;
};
