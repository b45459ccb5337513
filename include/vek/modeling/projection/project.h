#pragma once

#include <vek/math/point.h>
#include <vek/modeling/projection/simplify_tool.h>
#include <vek/modeling/projection/top_projection.h>

#include <memory>
#include <optional>
#include <vector>

/// Projects points and wires on the faces of a support, or points on its wires: along the normals of the support, or
/// both ways along a direction.
///
/// Every image is a solution: each foot at which the distance is locally least, or each crossing of the direction. A
/// wire gives a domain for each connected image, which runs as the wire does and lies on the support as after a
/// lay-down. Where no normal or ray meets the support there is no image; with none at all there is no result. The
/// distance of a wire is its largest. The journal leads from an input cell and the cell under its image to that image.
class VEK_API VekTopEuclideanProjection : public VekTopProjection {
 public:
  VEK_META_CLASS(VekTopEuclideanProjection, VekTopProjection);

  VekTopEuclideanProjection(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& body,
                            const VekBody& support, const VekMathDirection* direction = nullptr);
  ~VekTopEuclideanProjection() override;

  void SetDomainToProject(VekDomain* domain) override;
  void SetDomainSupport(VekDomain* domain) override;
  void SetMaxDistance(double distance) override;
  /// Drops each solution whose middle comes from a place that has a nearer image in another.
  void SetBestSolWanted(int wanted) override { best_only_ = wanted != 0; }
  /// Has each wire cleaned, within the resolution, by a clone of the tool before it is projected.
  void SetSimplifyTool(const VekSimplifyParallelTool& tool) { simplify_tool_ = tool.Clone(); }
  bool HasSimplifyTool() const { return simplify_tool_ != nullptr; }

  /// With null, the least. A domain that is no solution throws "TopOpInInvalidType".
  double GetDistance(VekDomain* domain = nullptr) override;
  VekBody* GetLine(VekDomain* domain = nullptr) override;
  /// 0 when there is no limit.
  double GetMaxDistance() override { return max_distance_; }

 protected:
  int RunOperator() override;
  void RequireDefinitionOfInputAndOutputObjects() override;

 private:
  /// A domain of the result, with the point of it that is farthest from its origin.
  struct Solution {
    const VekDomain* domain;
    VekMathPoint origin;
    VekMathPoint image;
    double GetDistance() const { return origin.DistanceTo(image); }
  };

  const VekDomain& Simplify(VekDomain& domain);
  const Solution& GetSolution(const VekDomain* domain) const;

  VekRef<const VekBody> body_;
  VekRef<const VekBody> support_;
  std::optional<VekMathDirection> direction_;
  VekRef<VekDomain> domain_to_project_;
  VekRef<VekDomain> support_domain_;
  double max_distance_ = 0;
  bool best_only_ = false;
  std::unique_ptr<VekSimplifyParallelTool> simplify_tool_;
  std::vector<Solution> solutions_;
};

using VekHybProject = VekTopEuclideanProjection;

/// A projection that starts with only the nearest solutions wanted, so the far side of a solid gets no image.
class VEK_API VekTopSmartProject final : public VekHybProject {
 public:
  VEK_META_CLASS(VekTopSmartProject, VekTopEuclideanProjection);

  VekTopSmartProject(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& body, const VekBody& support,
                     const VekMathDirection* direction = nullptr);
};

VEK_API std::unique_ptr<VekHybProject> VekCreateTopProject(VekGeoFactory& factory, const VekTopData& top_data,
                                                           const VekBody& body, const VekBody& support,
                                                           const VekMathDirection* direction = nullptr);
VEK_API std::unique_ptr<VekTopSmartProject> VekCreateTopSmartProject(VekGeoFactory& factory, const VekTopData& top_data,
                                                                     const VekBody& body, const VekBody& support,
                                                                     const VekMathDirection* direction = nullptr);
