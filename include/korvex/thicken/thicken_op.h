#pragma once

#include <vek/base/list.h>
#include <vek/geometry/fwd.h>
#include <vek/modeling/boolean/boolean.h>
#include <vek/modeling/dyn_limit.h>
#include <vek/topology/fwd.h>
#include <vek/topology/operator/top_operator.h>

#include <memory>

class VekThickenOpImpl;

/// The thicken: the solid that fills the space between a shell offset by a first and by a second value, signed along
/// the faces' normals. Faces may have their own pair (`Append`); the solid may be combined with an operand body
/// (`SetBooleanOperation`). The journal leads from each input face to its offset faces and from each free border edge
/// to its side wall. Offsets closer than the resolution throw "TopOpInShellTooThinThickness_ERR_6585".
///
/// The operator id is "VekThickenOpImpl", and the recorded operator is its implementation. Create it with
/// `VekCreateThickenOp`, set options, `Run`, `GetResult`; the caller deletes it.
class KORVEX_API VekThickenOp : public VekTopOperator {
 public:
  VEK_META_CLASS(VekThickenOp, VekTopOperator);
  /// The meta-class, as `GetMetaClass` gives it; `VekThicken` shares it.
  static const VekMetaClass& StaticMetaClass() { return MetaObject(); }

  VekThickenOp(VekGeoFactory* factory, VekBody* body, double offset1, double offset2, VekNoxJournalList* journal);
  VekThickenOp(VekGeoFactory* factory, VekBody* body, double offset1, double offset2, const VekTopData* top_data);
  VekThickenOp(VekGeoFactory* factory, VekBody* body, double offset1, VekNoxJournalList* journal);
  VekThickenOp(VekGeoFactory* factory, VekBody* body, VekNoxJournalList* journal);
  ~VekThickenOp() override;

  static const VekString* GetDefaultOperatorId();
  const VekString* GetOperatorId() const override;
  VekBody* GetResult() override;
  using VekTopOperator::GetResult;
  void SetSoftwareConfiguration(VekSoftwareConfiguration* configuration) override;

  /// Each face gets its own pair of offsets; the smaller comes first unless the one-step volume is on.
  void Append(const VekListPtrVekFace& faces, double offset1, double offset2);
  /// Only these shells of the body are thickened.
  void ComputeOnlyOnDomains(const VekListPtrVekDomain& domains);
  /// After the thickening, the operand combined with the solid: union, intersection or difference (operand minus
  /// solid). Another type runs no Boolean.
  void SetBooleanOperation(VekDynBooleanType type, VekBody* operand, VekNoxJournalList* journal);
  /// The one-step volume; in any case sharp-border mode 1 and no side-ribbon simplification.
  void SetCleverRibbonComputation(short mode);
  void SetNoSimplify();
  void SetSharpBorderMode(short mode);
  /// Attaches to `edge` the surface or edge that the wall along it is to use; it has no geometric effect. Any other
  /// geometry, or none, throws "Bad use-surface specification".
  void SetSurfaceForEdge(VekEdge* edge, VekGeometry* geometry);
  /// The Boolean's result, claimed for the caller; null when none ran.
  VekBody* GetBooleanResult();
  /// Taken for the sake of the interface that offers it, and without effect: a thickening has no limits.
  void SetLimit(VekDynLimit /*end*/, VekDynLimitType /*type*/, VekGeometry* /*limit*/) {}

  VekThickenOpImpl* GetImpl() const { return impl_.get(); }

 protected:
  int RunOperator() override;
  void RequireDefinitionOfInputAndOutputObjects() override;

  std::unique_ptr<VekThickenOpImpl> impl_;
};

/// The thicken with the approximation settings of the offset.
class KORVEX_API VekThicken : public VekThickenOp {
 public:
  VekThicken(VekGeoFactory* factory, VekBody* body, double offset1, double offset2, const VekTopData* top_data);

  /// The approximating offset: mode 1 puts the skins' free-form faces on B-spline surfaces continuous to C1 within
  /// the C1 tolerance of the exact offset, mode 2 to C2 within the C2 tolerance; a tolerance not given is the
  /// resolution. The post-processing flag is not built: a run with it set throws
  /// "TopOpIntThickenApproximationNotAvailable". Another mode, a tolerance with the mode 0 or the other continuity's
  /// tolerance throws "TopOpInInvalidValue" from the run.
  void SetApproxOffsetMode(short mode, short post_process);
  void SetToleranceForApproxC1(double tolerance);
  void SetToleranceForApproxC2(double tolerance);
};

/// The meta-class of `VekThickenOp`.
KORVEX_API const VekMetaClass& VekThickenOp_MetaClass();

/// Null when the factory or the body is null.
KORVEX_API VekThickenOp* VekCreateThickenOp(VekGeoFactory* factory, VekTopData* top_data, VekBody* body, double offset1,
                                            double offset2);
KORVEX_API VekThicken* VekCreateThicken(VekGeoFactory* factory, VekTopData* top_data, VekBody* body, double offset1,
                                        double offset2);
