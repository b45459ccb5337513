#pragma once

#include <vek/math/point.h>
#include <vek/modeling/projection/top_projection.h>

#include <memory>
#include <optional>
#include <vector>

class VekShortestPaths;
class VekVertex;

/// Projects points on a wire that lies on a shell, measuring along the shell: a solution is a point of the wire at
/// which the shortest path from the point arrives at a right angle. The result has a vertex, laid on the wire, for
/// each.
///
/// `Run` returns 99 when an input is missing or does not lie on the shell, and throws
/// "TopOpInGeodesicProjection_ERR_7105" when there is no solution or a path cannot be computed.
class KORVEX_API VekTopGeodesicProjection : public VekTopProjection {
 public:
  VEK_META_CLASS(VekTopGeodesicProjection, VekTopProjection);

  VekTopGeodesicProjection(VekGeoFactory* factory, const VekTopData* top_data, const VekBody* points,
                           const VekBody* wire, const VekBody* shell);
  ~VekTopGeodesicProjection() override;

  static const VekString* GetDefaultOperatorId();
  const VekString* GetOperatorId() const override { return GetDefaultOperatorId(); }

  void SetDomainToProject(VekDomain* domain) override;
  void SetDomainSupport(VekDomain* domain) override;
  /// Each run widens the limit by 0.5.
  void SetMaxDistance(double distance) override;
  /// The run then replaces the limit by the distance to the point of the wire that is nearest in space.
  void SetBestSolWanted(int wanted) override;

  /// 0 when it cannot be computed, and with null when there are several solutions and no limit.
  double GetDistance(VekDomain* domain = nullptr) override;
  /// With null, the line of the only or the best solution; with a domain, a new line when there are several solutions.
  VekBody* GetLine(VekDomain* domain = nullptr) override;
  double GetMaxDistance() override { return max_distance_; }

 protected:
  int RunOperator() override;
  void RequireDefinitionOfInputAndOutputObjects() override;

 private:
  struct Solution {
    VekRef<const VekVertex> origin;  ///< The caller's point.
    VekMathPoint point;
    VekRef<VekDomain> domain = nullptr;
  };

  struct Measure {
    double distance = 0;
    VekRef<VekBody> line = nullptr;
  };

  VekBody* LayDown(const VekBody& body, const VekBody& support) const;
  void FindPointsOnWire(const VekBody& points, const VekBody& wire);
  void ComputeRadiusForRelimitation(const VekBody& points, const VekBody& wire);
  void ComputeProjection(const VekVertex& point, const VekBody& wire);
  void SortSolution();
  void LaySolutions();
  std::vector<const Solution*> SelectSolutions();
  std::optional<Measure> MeasureTo(const VekVertex& origin, const VekDomain& domain) const;
  std::optional<Measure> MeasureTo(const VekDomain& domain) const;
  void BuildJournal(const Solution& solution) const;

  VekRef<const VekBody> points_;
  VekRef<const VekBody> wire_;
  VekRef<const VekBody> shell_;
  VekRef<VekDomain> domain_to_project_;
  VekRef<VekDomain> support_domain_;
  double max_distance_ = 0;
  bool is_limited_ = false;
  bool wants_best_ = false;
  std::unique_ptr<VekShortestPaths> paths_;
  std::vector<Solution> solutions_;
  Measure best_;
};
