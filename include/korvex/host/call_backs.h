/*
 * Gives the free-form layer one object through which it reaches topology: it turns geometry and
 * composite curves into bodies, makes errors, reduces curves, compares and names bodies, and makes
 * localizers. Warnings take a separate path, through a kernel call-back object held inside this
 * one. Lifetime is counted by hand, from a first reference that belongs to whoever made the
 * object.
 */
#pragma once

#include <vek/freeform/host/call_backs.h>

/// This library's call-back object. It serves one operator, on that operator's thread. One that is made with `new` is
/// given up with `Release`; one that is a member goes with its owner, who then never releases the first reference.
class KORVEX_API VekKorvexCallBacks final : public VekFrFTopologyCallBacks {
 public:
  VEK_META_CLASS(VekKorvexCallBacks, VekFrFTopologyCallBacks);

  VekKorvexCallBacks();
  // A copy would take over a count of references that were made to another object, so copying is
  // ruled out.
  VekKorvexCallBacks(const VekKorvexCallBacks&) = delete;
  VekKorvexCallBacks& operator=(const VekKorvexCallBacks&) = delete;

  /// The hook that the library installs in the free-form layer.
  static void CreateOrRemove(VekFrFTopologyCallBacks*& call_backs);

  void ConstructsBodyFromGeometry(VekGeoFactory* factory, VekSoftwareConfiguration* configuration,
                                  VekGeometry* geometry, VekBody*& body) override;
  VekRef<VekError> CreateTopOpInError(const char* key, VekGeoFactory* factory, VekSoftwareConfiguration* configuration,
                                      const VekListPtrVekGeometry* location,
                                      const VekListPtrVekGeometry* context) override;
  // Both warning calls must go to the same inner object, so that a warning added here is the one
  // that `GetWarning` looks for.
  void AddWarning(VekNoxDiagnosis* warning) override { inner_.AddWarning(warning); }
  VekRef<VekNoxDiagnosis> GetWarning() override { return inner_.GetWarning(); }
  int AddRef(const void* holder = nullptr) override;
  int Release(const void* holder = nullptr) override;
  void CurvesReduction(VekGeoFactory* factory, VekSoftwareConfiguration* configuration,
                       const VekListPtrVekCurve& curves, const VekListPtrVekCrvLimits& limits, VekRawCollint& indices,
                       double deformation, double angle, VekListPtrVekCurve& reduced) override;

  void ConstructsBodyFromCCV(VekGeoFactory* factory, VekSoftwareConfiguration* configuration,
                             const VekFrFCompositeCurve* curve, VekBody*& body) override;
  VekRef<VekFrFCompositeCurve> CreateKVXCompositeCurve(VekGeoFactory* factory, const VekTopData* top_data,
                                                       const VekBody* wire, const VekBody* support,
                                                       bool accept_non_connex, bool ignore_outside, bool hybrid,
                                                       VekTopOperator* caller, bool warn_not_on_boundary) override;
  int DifferentBodies(VekSoftwareConfiguration* configuration, const VekBody* first, const VekBody* second,
                      double tolerance) override;
  void NameBody(VekBody* body, const VekUnicodeString& name, int number, bool with_tag) override;
  VekRef<VekExtNoxReplay> CreateFrFTopoVekExtNoxReplay() override;
  // Inside this class the name hides the free function `CreateLocalizer2DFrom3D`, which an
  // unqualified call here does not find. The lists are references, so unlike that function's they
  // cannot be null.
  VekLocalizer2DFrom3D* CreateLocalizer2DFrom3D(VekGeoFactory* factory, VekSoftwareConfiguration* configuration,
                                                const VekListPtrVekCell& cells,
                                                const VekListPtrVekCurve& curves) override;

 private:
  VekTopoOpeCallBacks inner_;
  // Starts at 1 for the maker's own reference: an `AddRef` takes it to 2 and the matching
  // `Release` back to 1, so balanced pairs never bring a member object to 0. A plain int, hence
  // the limit to one thread.
  int count_ = 1;
};
