#pragma once

#include <vek/base/meta_class.h>
#include <vek/geometry/fwd.h>
#include <vek/topology/fwd.h>

#include <span>
#include <vector>

/// Computes the sections of a sweep from guides and laws of its own.
class VEK_API VekSweepSolverEngine : public VekNoxVirtual {
 public:
  VEK_META_CLASS(VekSweepSolverEngine, VekNoxVirtual);

  /// The laws at whose breaks the guides must be cut.
  struct Laws {
    std::vector<VekLaw*> laws;
    bool span_whole_guide =
        true;  ///< They run along the whole first guide, not only what is left of it after relimiting.
  };

  virtual Laws GetLaws() = 0;
  /// The stretch of the laws that is left after the guides were relimited.
  virtual void SetMinWLawMaxWLaw(double low, double high) = 0;
  /// Tells which prepared body stands for each of the caller's guides.
  virtual void SetNewGuides(std::span<VekBody* const> given, std::span<VekBody* const> prepared) = 0;
};

/// What a geometric sweep asks for its sections, in place of interpolating profiles.
class VEK_API VekSectionSolverEngine : public VekNoxVirtual {
 public:
  VEK_META_CLASS(VekSectionSolverEngine, VekNoxVirtual);

  /// The engine that this one wraps, or null.
  virtual VekSweepSolverEngine* GetSweepSolverEngine() { return nullptr; }
};
