#pragma once

#include <vek/base/export.h>
#include <vek/geometry/geometry.h>
#include <vek/math/box.h>
#include <vek/topology/fwd.h>
#include <vek/topology/oriented.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

/// How much of one body lies on another, by shared cells and lying-on links.
enum class VekBodyRelation { kApart = 0, kPartlyLyingOn = 1, kLyingOn = 2 };

/// A list of domains: isolated vertices, wires, shells and lumps. It may share any of them, and any cell, with other
/// bodies. A new body is claimed for the caller, empty and open to edits.
class VEK_API VekBody final : public VekGeometry {
 public:
  VEK_GEOMETRY_CLASS(VekBody, VekGeometry, kBody);

  static VekBody* Create(VekGeoFactory& factory);
  /// A body that shares one domain, or several.
  static VekBody* Create(VekDomain& domain);
  static VekBody* Create(VekGeoFactory& factory, std::span<VekDomain* const> domains);
  /// A body that shares one cell, in a new domain of the fitting kind.
  static VekBody* Create(VekCell& cell, VekOrientation orientation = 1);

  // Building.

  /// Appends a domain, unless it is here already. A loop is refused.
  void AddDomain(VekDomain& domain);
  /// Takes a domain out. If nothing else holds it, it is claimed for the caller again.
  void RemoveDomain(VekDomain& domain);
  /// Ends the building. Throws "TopObInIncomplete" for an edge without curve or vertex, a face without loop, an open
  /// loop or a volume without shell.
  void Complete(VekBodyFreezeMode mode = VekBodyFreezeMode::kOn);
  /// While a body is frozen, every edit of it or of a domain or cell in it throws "TopObInFrozen". Names, attributes,
  /// junction statuses and lying-on links stay open to change.
  void Freeze() { frozen_ = true; }
  void Unfreeze() { frozen_ = false; }
  bool IsFrozen() const { return frozen_; }

  // Domains.

  int GetNbDomains() const { return static_cast<int>(domains_.size()); }
  bool IsEmpty() const { return domains_.empty(); }
  /// Ranks count from 1.
  VekDomain* GetDomain(int rank) const;
  /// The domain's rank, 0 when it is not listed. Constant time.
  int GetRank(const VekDomain& domain) const;
  std::vector<VekDomain*> GetDomains() const;
  std::vector<VekWire*> GetWires() const;
  std::vector<VekLump*> GetLumps() const;
  /// The skins and the shells of the volumes, in the order of the domains.
  std::vector<VekShell*> GetShells() const;
  /// The body's only domain if that is a wire, or a shell; otherwise null.
  VekWire* GetSingleWire() const;
  VekShell* GetSingleShell() const;

  // Cells. Each list takes linear time, and holds each cell once, in the order met when walking the domains.

  std::vector<VekCell*> GetCells(int dimension) const;
  /// Volumes, then faces, edges and vertices.
  std::vector<VekCell*> GetCells() const;
  std::vector<VekVertex*> GetVertices() const;
  std::vector<VekEdge*> GetEdges() const;
  std::vector<VekFace*> GetFaces() const;
  std::vector<VekVolume*> GetVolumes() const;
  /// The numbers of vertices, edges, faces and volumes.
  std::array<int, 4> GetCellCounts() const;
  /// The edges that bound exactly one face of the body.
  std::vector<VekEdge*> GetFreeEdges() const;
  /// Constant time.
  bool Contains(const VekCell& cell) const;

  // The body as a whole.

  /// The highest dimension of a domain; -1 for an empty body.
  int GetDimension() const;
  /// Whether there are domains and all have that dimension.
  bool IsHomogeneous() const;
  /// Whether a domain is a `VekPolyDomain`.
  bool IsPolyhedral() const;
  VekMathBox GetBoundingBox() const;
  /// The largest gap of any edge or vertex.
  double GetMaxGap() const;
  /// How the cells that the domains list lie on `support`.
  VekBodyRelation GetRelationTo(const VekBody& support) const;

  static VekGeometry* Read(VekObjectReader& reader);

 private:
  explicit VekBody(VekGeoFactory& factory);
  ~VekBody() override;

  VekGeometry* Clone(VekCloneManager& manager) const override;
  void Write(VekObjectWriter& writer) const override;
  void ListUsed(std::vector<const VekGeometry*>& used) const override;

  void RequireEditable() const;

  std::vector<VekRef<VekDomain>> domains_;
  bool frozen_ = false;
};

/// Names a body for traces and diagnoses. A null body is ignored, and has an empty name.
VEK_API void VekBodyPutName(VekBody* body, std::string_view name);
VEK_API std::string VekBodyGetName(const VekBody* body);
