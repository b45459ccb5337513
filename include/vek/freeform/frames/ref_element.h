#pragma once

#include <vek/base/meta_class.h>
#include <vek/freeform/composite/composite_curve.h>

#include <memory>
#include <optional>

/// What a sweep measures angles and slopes against: a surface or a shell, seen through its normals.
class VEK_API VekFrFRefElement : public VekNoxVirtual {
 public:
  VEK_META_CLASS(VekFrFRefElement, VekNoxVirtual);

  /// The normal at the element's point that is nearest to a point; nothing where it has none.
  virtual std::optional<VekMathDirection> GetNormal(const VekMathPoint& point) const = 0;
  /// The normal beneath a place of a guide.
  virtual std::optional<VekMathDirection> GetNormalAlong(const VekFrFCompositeCurve& guide,
                                                         const VekFrFCCvParam& place) const;
  /// The plane with that normal through the guide's point, whose first direction follows the guide.
  std::optional<VekMathPlane> GetTangentPlane(const VekFrFCompositeCurve& guide, const VekFrFCCvParam& place) const;
};

/// A surface, within its maximal limits, with its own normal. A guide's p-curve on it is used where there is one.
VEK_API std::unique_ptr<VekFrFRefElement> CreateGeomRefElement(const VekSurface& surface);

/// The support of a composite curve that was laid on a shell, along that curve and with the shell's normals. Every arc
/// must have a support curve.
VEK_API std::unique_ptr<VekFrFRefElement> CreateSupportRefElement(const VekFrFCompositeCurve& laid);
