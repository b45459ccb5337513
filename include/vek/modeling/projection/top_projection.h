#pragma once

#include <vek/topology/operator/top_operator.h>

/// What projections have in common, whether they measure through space or along a shell. Each domain of the result is
/// one solution.
class VEK_API VekTopProjection : public VekTopOperator {
 public:
  VEK_META_CLASS(VekTopProjection, VekTopOperator);

  /// Uses only one domain of the body to project, or of the support; null for all.
  virtual void SetDomainToProject(VekDomain* domain) = 0;
  virtual void SetDomainSupport(VekDomain* domain) = 0;
  /// Leaves out the solutions that are farther. A value that is not positive is ignored.
  virtual void SetMaxDistance(double distance) = 0;
  /// Keeps the nearest solutions only.
  virtual void SetBestSolWanted(int wanted) = 0;

  /// The distance to a domain of the result; with null, to the only or the best solution.
  virtual double GetDistance(VekDomain* domain = nullptr) = 0;
  /// The line along which that distance is measured, claimed for the caller; null when there is none.
  virtual VekBody* GetLine(VekDomain* domain = nullptr) = 0;
  virtual double GetMaxDistance() = 0;

 protected:
  VekTopProjection(VekGeoFactory* factory, const VekTopData* top_data) : VekTopOperator(factory, top_data) {}
};
