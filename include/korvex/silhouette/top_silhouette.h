#pragma once

#include <vek/math/plane.h>
#include <vek/topology/operator/top_operator.h>

#include <vector>

class VekDomain;
class VekTopSilhouetteImpl;

/// The types of silhouette that a selection keeps and that output domains carry, as bits.
enum VekSilhouetteType : int {
  kVekExternalSilhType = 1,  ///< the outer outline of the shadow
  kVekInternalSilhType = 2,  ///< the outline of a hole of the shadow
  kVekInnerSilhType = 4,     ///< a silhouette seen inside the shadow
  kVekUnknownSilhType = 8,
};

/// The silhouette of bodies seen along a direction or from an eye point, cast as a shadow on a screen: planar faces
/// with holes, or the wires that bound them.
///
/// Polyhedral bodies are cast triangle by triangle and the images united, by the kernel's polyhedral silhouette
/// operator; a screen with an observer side is then looked at along its normal unless an eye is given. Exact bodies are
/// cast through their reflect lines and edges, so that their shadow is bounded by exact curves; without a screen their
/// run gives the visible outline as 3D wires, oriented with the body on the observer's left. Exact and polyhedral
/// bodies together throw "TopOpInSilhouetteOperator_ERR_8302". A run without a view and without a screen throws
/// "TopOpInSilhouetteOperator_ERR_8301"; a view parallel to the screen, or an eye on it, throws
/// "TopOpInSilhouetteOperator_ERR_8305"; an eye inside the scene throws "TopOpInSilhouetteOperator_ERR_8304".
///
/// Setters may come in any order; the last one wins, and the screen setters replace each other.
class KORVEX_API VekTopSilhouette final : public VekTopOperator {
 public:
  VEK_META_CLASS(VekTopSilhouette, VekTopOperator);

  VekTopSilhouette(VekGeoFactory& factory, const VekTopData& top_data, const std::vector<const VekBody*>& bodies);
  ~VekTopSilhouette() override;

  /// The observer stands on the side of the plane's normal, or on the other one when `reverse_side` is set. With
  /// `external_only` only the outer silhouette is kept, so the shadow has no holes. Faces, unless wires were asked.
  void SetProjectionScreenForShadows(const VekMathPlane& plane, unsigned char reverse_side,
                                     unsigned char external_only);
  /// The same on a screen body, which must be one infinite planar face.
  void SetProjectionScreenForShadows(const VekBody* screen, unsigned char reverse_side, unsigned char external_only);
  /// The shadow as the wires that bound it, rather than as faces.
  void EnableWireMode();
  /// A conical view. Without a view, the screen's normal is the view direction.
  void SetViewPoint(const VekMathPoint& point);
  /// A cylindrical view: the direction points away from the observer.
  void SetViewDirection(const VekMathDirection& direction);
  /// The bodies are not split along their reflect lines before the hidden-line pass; their silhouette is still found.
  void DisableReflectLineComputation();
  /// A screen body with the shadow's dimension (1 wires, 2 faces) and the observer's side of its normal (+1 or -1).
  void SetShadowScreen(const VekBody* screen, int dimension, int side);
  /// `types` is a sum of `VekSilhouetteType` bits, 0 for every type; with `store` set every output domain carries its
  /// type, which `GetOutputDomainType` reads.
  void SetSilhouetteSelectionMode(int types, int store);
  /// The silhouette type of a domain of the result: the selection when it names one type, else the stored type; 8
  /// (unknown) when neither is known or no domain is given.
  void GetOutputDomainType(const VekDomain* domain, int& type) const;

  static const VekString* GetDefaultOperatorId();
  const VekString* GetOperatorId() const override { return GetDefaultOperatorId(); }

  /// The view, the screen, the observer's side, the selection and the output choices are recorded; the bodies, then
  /// the screen body, are the declared inputs.
  VekRef<VekExtNoxReplay> IsRecordable(short& level, short& version) override;
  /// After the base's part: the result's domains and their silhouette types.
  void DumpOutput(VekNoxOutput& output) override;

  /// Whether the platform may hand polyhedral inputs to this operator: on a screen plane or a body of one infinite
  /// planar face, with the selection 0, 1 or 3, other selections too when the switch
  /// "VekTopSilhouette_ProjectionModeExtendedToPoly" is set, and always from its value 2 on.
  bool Is_PolyInputs_Allowed() const;
  /// Whether the inputs may be polyhedral with this screen: never as soon as one input is exact; with a polyhedral
  /// screen body only from the switch's value 2 on.
  bool Is_MixedPolyExactInputs_Allowed() const;

 private:
  VekTopSilhouetteImpl& Impl() const;
};

/// The caller deletes the operator. Null, with the null report, without a factory or top data. An empty list builds an
/// operator, whose run fails.
KORVEX_API VekTopSilhouette* VekCreateTopSilhouette(VekGeoFactory* factory, const VekTopData* top_data,
                                                    const std::vector<const VekBody*>& bodies);
/// The same for one body; null also for a null body.
KORVEX_API VekTopSilhouette* VekCreateTopSilhouette(VekGeoFactory* factory, const VekTopData* top_data,
                                                    const VekBody* body);
/// The same for a list given by pointer; null also for a null list.
KORVEX_API VekTopSilhouette* VekCreateTopSilhouette(VekGeoFactory* factory, const VekTopData* top_data,
                                                    const std::vector<const VekBody*>* bodies);
