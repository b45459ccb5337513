#pragma once

#include <vek/freeform/frames/ref_element.h>
#include <vek/topology/fwd.h>

#include <memory>

class VekDistanceMinPtBody;
class VekTopData;

/// The reference element of a shell of several faces. Its normals are the outward ones of the nearest face, unless an
/// evaluator is set. The shell must not be edited while the element lives.
class KORVEX_API VekFrFTopoRefElementCx2 final : public VekFrFRefElement {
 public:
  VEK_META_CLASS(VekFrFTopoRefElementCx2, VekFrFRefElement);

  /// Null top data throws `VekKorvexInputError` 0x20003.
  VekFrFTopoRefElementCx2(const VekTopData* top_data, const VekBody& shell);
  ~VekFrFTopoRefElementCx2() override;

  std::optional<VekMathDirection> GetNormal(const VekMathPoint& point) const override;
  /// Where the guide runs on a sharp edge or ends on one, the face that its arc lies on decides.
  std::optional<VekMathDirection> GetNormalAlong(const VekFrFCompositeCurve& guide,
                                                 const VekFrFCCvParam& place) const override;

  const VekBody& GetBody() const { return *shell_; }
  const VekFrFRefElement* GetEvaluator() const { return evaluator_; }
  /// An element that answers in this one's place, such as that of a guide laid on the shell. It is not owned.
  void SetEvaluator(const VekFrFRefElement* evaluator) { evaluator_ = evaluator; }

 private:
  VekRef<const VekBody> shell_;
  std::unique_ptr<VekDistanceMinPtBody> distance_;
  const VekFrFRefElement* evaluator_ = nullptr;
};

/// The reference element of a surface, a face or a body of one shell; the caller deletes it. A face, and a shell of one
/// face, stand for their surface. Anything else, and null, throws `VekKorvexInputError`.
KORVEX_API VekFrFRefElement* CreateTopoRefElement(VekGeoFactory* factory, const VekTopData* top_data,
                                                  const VekGeometry* geometry);
