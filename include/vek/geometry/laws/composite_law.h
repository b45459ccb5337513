#pragma once

#include <vek/geometry/laws/law.h>

#include <vector>

/// Laws end to end. Each is held, not copied, and is stretched over its own interval of the whole; the value may jump
/// from one to the next.
class VEK_API VekCompositeLaw final : public VekLaw {
 public:
  VEK_GEOMETRY_CLASS(VekCompositeLaw, VekLaw, kCompositeLaw);

  /// `bounds` increase, and are one more than the laws.
  VekCompositeLaw(VekGeoFactory& factory, std::vector<double> bounds, std::vector<VekRef<VekLaw>> laws);

  const std::vector<double>& GetBounds() const { return bounds_; }
  const std::vector<VekRef<VekLaw>>& GetLaws() const { return laws_; }

  VekCrvLimits GetLimits() const override { return {bounds_.front(), bounds_.back()}; }
  void Reparametrise(const VekCrvLimits& limits) override;

  void ListUsed(std::vector<const VekGeometry*>& used) const override;
  void Write(VekObjectWriter& writer) const override;
  static VekGeometry* Read(VekObjectReader& reader);

 private:
  double EvalInside(double w, int order, bool from_left) const override;
  std::vector<double> GetNodes() const override;
  VekLaw* MakePart(VekGeoFactory& factory, const Part& part) const override;

  VekCrvLimits IntervalOf(size_t index) const { return {bounds_[index], bounds_[index + 1]}; }

  std::vector<double> bounds_;
  std::vector<VekRef<VekLaw>> laws_;
};
