#pragma once

#include <vek/math/plane.h>
#include <vek/topology/operator/top_operator.h>

#include <memory>
#include <vector>

class VekTopSilhouetteImpl;

/// The silhouette of bodies seen along a direction or from an eye point, cast as a shadow on a screen plane: planar
/// faces with holes.
///
/// Polyhedral bodies are cast triangle by triangle and the images united. Exact bodies are cast through their reflect
/// lines and edges, so that their shadow is bounded by exact curves; without a screen their run gives the visible
/// outline as 3D wires. Exact and polyhedral bodies together throw "TopOpInSilhouetteOperator_ERR_8302". A run
/// without a view and without a screen throws "TopOpInSilhouetteOperator_ERR_8301"; a view parallel to the screen,
/// or an eye on it, throws "TopOpInSilhouetteOperator_ERR_8305"; an eye inside the scene throws
/// "TopOpInSilhouetteOperator_ERR_8304".
class KORVEX_API VekTopSilhouette final : public VekTopOperator {
 public:
  VEK_META_CLASS(VekTopSilhouette, VekTopOperator);

  VekTopSilhouette(VekGeoFactory& factory, const VekTopData& top_data, const std::vector<const VekBody*>& bodies);
  ~VekTopSilhouette() override;

  /// The observer stands on the side of the plane's normal, or on the other one when `reverse_side` is set. With
  /// `external_only` only the outer silhouette is kept, so the shadow has no holes.
  void SetProjectionScreenForShadows(const VekMathPlane& plane, unsigned char reverse_side,
                                     unsigned char external_only);
  /// A conical view. Without a view, the screen's normal is the view direction.
  void SetViewPoint(const VekMathPoint& point);
  /// A cylindrical view: the direction points away from the observer.
  void SetViewDirection(const VekMathDirection& direction);

  static const VekString* GetDefaultOperatorId();
  const VekString* GetOperatorId() const override { return GetDefaultOperatorId(); }

  /// The view, the screen plane, the observer's side and the outer-only choice are recorded; the bodies are the
  /// declared inputs.
  VekRef<VekExtNoxReplay> IsRecordable(short& level, short& version) override;
  void WriteInput(VekNoxStream& stream) override;
  void Dump(VekNoxOutput& output) override;

 private:
  int RunOperator() override;
  void RequireDefinitionOfInputAndOutputObjects() override;

  std::unique_ptr<VekTopSilhouetteImpl> impl_;
};

/// The caller deletes the operator. A null factory or top data, or no body, throws "TopOpInInvalidInternalData".
KORVEX_API VekTopSilhouette* VekCreateTopSilhouette(VekGeoFactory* factory, const VekTopData* top_data,
                                                    const std::vector<const VekBody*>& bodies);
