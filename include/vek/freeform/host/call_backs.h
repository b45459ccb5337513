#pragma once

// Through these objects the free-form operators, which work on geometry alone, reach topological services.

#include <vek/base/error.h>
#include <vek/geometry/fwd.h>
#include <vek/geometry/parameters.h>
#include <vek/topology/fwd.h>

#include <deque>

class VekExtNoxReplay;
class VekFrFCompositeCurve;
class VekLocalizer2DFrom3D;
class VekSoftwareConfiguration;
class VekTopData;
class VekTopOperator;

using VekListPtrVekCrvLimits = VekList<VekCrvLimits*>;

/// The services that the kernel's own topological operators can give. Objects handed out are claimed for the caller.
class VEK_API VekGeoCallBacks : public VekNoxVirtual {
 public:
  VEK_META_CLASS(VekGeoCallBacks, VekNoxVirtual);

  /// The body of a point, a curve, a surface or a cell; a body stands for itself. Null for anything else.
  virtual void ConstructsBodyFromGeometry(VekGeoFactory* factory, VekSoftwareConfiguration* configuration,
                                          VekGeometry* geometry, VekBody*& body) = 0;
  /// An input error whose diagnosis shows the bodies of the geometries. Either list may be null.
  virtual VekRef<VekError> CreateTopOpInError(const char* key, VekGeoFactory* factory,
                                              VekSoftwareConfiguration* configuration,
                                              const VekListPtrVekGeometry* location,
                                              const VekListPtrVekGeometry* context) = 0;
  virtual void AddWarning(VekNoxDiagnosis* warning) = 0;
  /// Takes the oldest warning that was not read yet; null when there is none.
  virtual VekRef<VekNoxDiagnosis> GetWarning() = 0;

  /// The creator holds the first reference. Returns the count as it was before. The holder is not read.
  virtual int AddRef(const void* holder = nullptr) = 0;
  /// Returns the new count; at 0 the object deletes itself.
  virtual int Release(const void* holder = nullptr) = 0;

  /// Merges the curves of a chain where they are tangent within `angle` (radians), moving it by `deformation` at most.
  /// Null limits are the curve's own. `indices` gets for each curve the rank of the reduced curve that it went into.
  /// Every reduced curve runs with the chain between its current limits.
  virtual void CurvesReduction(VekGeoFactory* factory, VekSoftwareConfiguration* configuration,
                               const VekListPtrVekCurve& curves, const VekListPtrVekCrvLimits& limits,
                               VekRawCollint& indices, double deformation, double angle,
                               VekListPtrVekCurve& reduced) = 0;
};

/// Those services as the kernel gives them.
class VEK_API VekTopoOpeCallBacks : public VekGeoCallBacks {
 public:
  VEK_META_CLASS(VekTopoOpeCallBacks, VekGeoCallBacks);

  void ConstructsBodyFromGeometry(VekGeoFactory* factory, VekSoftwareConfiguration* configuration,
                                  VekGeometry* geometry, VekBody*& body) override;
  VekRef<VekError> CreateTopOpInError(const char* key, VekGeoFactory* factory, VekSoftwareConfiguration* configuration,
                                      const VekListPtrVekGeometry* location,
                                      const VekListPtrVekGeometry* context) override;
  void AddWarning(VekNoxDiagnosis* warning) override;
  VekRef<VekNoxDiagnosis> GetWarning() override;
  int AddRef(const void* holder = nullptr) override;
  int Release(const void* holder = nullptr) override;
  void CurvesReduction(VekGeoFactory* factory, VekSoftwareConfiguration* configuration,
                       const VekListPtrVekCurve& curves, const VekListPtrVekCrvLimits& limits, VekRawCollint& indices,
                       double deformation, double angle, VekListPtrVekCurve& reduced) override;

 private:
  std::deque<VekRef<VekNoxDiagnosis>> warnings_;
  int count_ = 1;
};

/// With the services that only the library of advanced operators can give.
class VEK_API VekFrFTopologyCallBacks : public VekGeoCallBacks {
 public:
  VEK_META_CLASS(VekFrFTopologyCallBacks, VekGeoCallBacks);

  /// The wire body of a composite curve; null without a curve or a factory.
  virtual void ConstructsBodyFromCCV(VekGeoFactory* factory, VekSoftwareConfiguration* configuration,
                                     const VekFrFCompositeCurve* curve, VekBody*& body) = 0;
  /// The composite curve of a wire on a support, which may be null.
  virtual VekRef<VekFrFCompositeCurve> CreateKVXCompositeCurve(VekGeoFactory* factory, const VekTopData* top_data,
                                                               const VekBody* wire, const VekBody* support,
                                                               bool accept_non_connex, bool ignore_outside, bool hybrid,
                                                               VekTopOperator* caller, bool warn_not_on_boundary) = 0;
  /// 1 when there are two bodies and they differ by more than the tolerance, for which 0 is the resolution.
  virtual int DifferentBodies(VekSoftwareConfiguration* configuration, const VekBody* first, const VekBody* second,
                              double tolerance) = 0;
  /// The name is followed by the number unless that is 0 and, on request, by "_tag=" and the body's tag.
  virtual void NameBody(VekBody* body, const VekUnicodeString& name, int number, bool with_tag) = 0;
  virtual VekRef<VekExtNoxReplay> CreateFrFTopoVekExtNoxReplay() = 0;
  /// The localizer of these curves on the faces among the cells. The caller deletes it.
  virtual VekLocalizer2DFrom3D* CreateLocalizer2DFrom3D(VekGeoFactory* factory, VekSoftwareConfiguration* configuration,
                                                        const VekListPtrVekCell& cells,
                                                        const VekListPtrVekCurve& curves) = 0;
};

/// Given a null pointer it makes a call-back object; given an object it releases it and clears the pointer.
using VekCreateOrRemoveCallBacks = void (*)(VekFrFTopologyCallBacks*& call_backs);

/// Installs the process-wide hook through which the free-form layer gets a call-back object of its own.
VEK_API void SetCreateOrRemoveDebugAutomaticVekFrFTopologyCallBacks(VekCreateOrRemoveCallBacks hook);
/// Calls that hook; nothing happens while none is installed.
VEK_API void CreateOrRemoveDebugAutomaticVekFrFTopologyCallBacks(VekFrFTopologyCallBacks*& call_backs);
