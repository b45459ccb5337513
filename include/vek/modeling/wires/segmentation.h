#pragma once

#include <vek/topology/body.h>
#include <vek/topology/operator/top_operator.h>
#include <vek/topology/vertex.h>

#include <array>
#include <memory>
#include <unordered_map>
#include <vector>

enum class VekHybSegmentationMode {
  kCut = 0,
  kCutAndTrim = 1,  ///< An open wire with two cuts or more also loses what lies beyond the outermost.
};

/// Cuts the edges of wires at the vertices of other bodies, in n log n time. Each wire stays one domain and shares the
/// cells that are not cut; pieces keep their edge curve and their lying-on links.
///
/// A cut falls where its vertex has a point on the edge's curve, otherwise at the nearest point of the wires. Cuts
/// within the resolution of each other or of a vertex are one. The journal leads from each edge to its pieces and from
/// a cutting vertex to the new one. A vertex farther than the coarse length from the wires throws "TopOpInNotLyingOn",
/// a wire that is trimmed to a point "TopOpInHybOpNullWireComputed_ERR_7562", and one that is trimmed to edges without
/// length "TopOpInHybOpNullEdgeInComputedWire_ERR_7563".
class VEK_API VekHybSegmentation final : public VekTopOperator {
 public:
  VEK_META_CLASS(VekHybSegmentation, VekTopOperator);

  /// Null bodies among the cuts are passed over.
  VekHybSegmentation(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& wires,
                     const std::vector<const VekBody*>& cuts, VekHybSegmentationMode mode);

  /// Opens the closed wire on which these two of the cutting vertices fall: it keeps the stretch that runs from the
  /// first to the second, which is all of it when they fall together.
  void SetClosedWireLimits(const VekVertex& from, const VekVertex& to) { closed_limits_ = {&from, &to}; }

  /// The vertex of the result at a cutting vertex; null for any other vertex.
  VekVertex* GetCorrespondingCell(const VekVertex& cut) const;

 protected:
  int RunOperator() override;
  void RequireDefinitionOfInputAndOutputObjects() override;

 private:
  VekRef<const VekBody> wires_;
  std::vector<VekRef<const VekBody>> cuts_;
  VekHybSegmentationMode mode_;
  std::array<VekRef<const VekVertex>, 2> closed_limits_;
  std::unordered_map<const VekVertex*, VekWeak<VekVertex>> corresponding_;
};

VEK_API std::unique_ptr<VekHybSegmentation> CreateHybSegmentation(
    VekGeoFactory& factory, const VekTopData& top_data, const VekBody& wires, const std::vector<const VekBody*>& cuts,
    VekHybSegmentationMode mode = VekHybSegmentationMode::kCut);

/// A segmentation at the vertices of one body.
VEK_API std::unique_ptr<VekHybSegmentation> VekCreateTopDisconnectWire(VekGeoFactory& factory,
                                                                       const VekTopData& top_data, const VekBody& wires,
                                                                       const VekBody& points);

/// A new body, claimed for the caller and open to edits, in which each closed wire starts at the first vertex of
/// `points` that is on it; an edge is cut if need be. Null when no vertex is on a closed wire.
VEK_API VekBody* VekTopInsertClosureVertex(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& wires,
                                           const VekBody& points);
