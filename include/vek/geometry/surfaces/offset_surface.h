#pragma once

#include <vek/geometry/surfaces/surface.h>

/// basis(u, v) + offset x the basis's unit normal. The offset of an offset surface refers to the first basis.
/// Third derivatives would need the fourth of the basis, and are taken from differences of the second.
class VEK_API VekOffsetSurface : public VekSurface {
 public:
  VEK_GEOMETRY_CLASS(VekOffsetSurface, VekSurface, kOffsetSurface);

  VekSurface& GetBasisSurface() const { return *basis_; }
  double GetOffset() const { return offset_; }

  std::optional<double> GetPeriod(VekSurDirection direction) const override { return basis_->GetPeriod(direction); }
  std::vector<VekKnot> GetInnerKnots(VekSurDirection direction, const VekCrvLimits& limits) const override;
  VekIsoShape GetIsoShape(VekSurDirection running) const override;
  void ListUsed(std::vector<const VekGeometry*>& used) const override;

  static VekGeometry* Read(VekObjectReader& reader);

 private:
  VekOffsetSurface(VekGeoFactory& factory, VekSurface& basis, double offset, const VekSurLimits& limits);

  VekSurEvalResult Evaluate(const VekSurParam& param, int order, Before before) const override;
  VekSurLimits GetDomain() const override { return basis_->GetMaxLimits(); }
  VekGeometry* Clone(VekCloneManager& manager) const override;
  void Write(VekObjectWriter& writer) const override;

  VekRef<VekSurface> basis_;
  double offset_;
};
