#pragma once

#include <vek/topology/fwd.h>
#include <vek/topology/operator/top_data.h>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

/// Pairs the cells of two bodies, which may be in different factories, and so tells whether they are the same body:
/// the same domains, made of cells at the same places, wires running and shells facing the same way. The order of
/// domains and faces, the classes of curves and surfaces and their parameters do not matter.
class VEK_API VekBodiesMapping {
 public:
  VekBodiesMapping(const VekBody& first, const VekBody& second);
  ~VekBodiesMapping();

  /// By default the resolution of the first body's factory.
  void SetTolerance(double tolerance) { tolerance_ = tolerance; }
  void Run();

  bool AreDifferent() const { return difference_.has_value(); }
  /// The first difference met, in words; empty when there is none.
  std::string GetDifference() const { return difference_.value_or(""); }
  /// The cell of the second body that was paired with a vertex, edge or face of the first, or null.
  const VekCell* GetImage(const VekCell& cell) const;

 private:
  VekRef<const VekBody> first_;
  VekRef<const VekBody> second_;
  double tolerance_;
  std::optional<std::string> difference_;
  std::unordered_map<const VekCell*, const VekCell*> images_;
};

VEK_API std::unique_ptr<VekBodiesMapping> VekCreateBodiesMapping(const VekBody& first, const VekBody& second);

/// The first difference between two bodies, if any. Either may be null; a tolerance of 0 is the resolution.
VEK_API std::optional<std::string> VekFindDifference(const VekBody* first, const VekBody* second, double tolerance = 0);
