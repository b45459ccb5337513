/*
 * Gives the kernel its topology call-backs: CreateOrRemove is the hook that makes or drops the
 * object, and the other methods answer the kernel's requests. Body construction from geometry,
 * error creation and curve reduction go unchanged to an inner object; composite curves, body
 * comparison, naming, the factory and the localizer are handled by calls into the rest of the
 * library. The object is reference counted and deletes itself, so it has to live on the heap.
 */
#include <korvex/host/call_backs.h>

#include <korvex/curve/topological_localizer.h>
#include <korvex/services/korvex_factory.h>
#include <korvex/wire/composite_curve_creator.h>
#include <korvex/wire/wire_conversion.h>
#include <vek/topology/replay/bodies_mapping.h>

VekKorvexCallBacks::VekKorvexCallBacks() { SetCreateOrRemoveDebugAutomaticVekFrFTopologyCallBacks(CreateOrRemove); }

// Works as a toggle on the caller's pointer: a set pointer is released and cleared, a null one
// receives a new object.
void VekKorvexCallBacks::CreateOrRemove(VekFrFTopologyCallBacks*& call_backs) {
  if (call_backs) {
    // The pointer is cleared before Release runs, so it no longer refers to the object when that
    // call deletes it.
    std::exchange(call_backs, nullptr)->Release();
  } else {
    call_backs = new VekKorvexCallBacks;
  }
}

void VekKorvexCallBacks::ConstructsBodyFromGeometry(VekGeoFactory* factory, VekSoftwareConfiguration* configuration,
                                                    VekGeometry* geometry, VekBody*& body) {
  inner_.ConstructsBodyFromGeometry(factory, configuration, geometry, body);
}

VekRef<VekError> VekKorvexCallBacks::CreateTopOpInError(const char* key, VekGeoFactory* factory,
                                                        VekSoftwareConfiguration* configuration,
                                                        const VekListPtrVekGeometry* location,
                                                        const VekListPtrVekGeometry* context) {
  return inner_.CreateTopOpInError(key, factory, configuration, location, context);
}

int VekKorvexCallBacks::AddRef(const void*) { return count_++; }

int VekKorvexCallBacks::Release(const void*) {
  // The count is kept in a local because the member cannot be read once the object has deleted
  // itself.
  const int count = --count_;
  if (count == 0) delete this;
  return count;
}

void VekKorvexCallBacks::CurvesReduction(VekGeoFactory* factory, VekSoftwareConfiguration* configuration,
                                         const VekListPtrVekCurve& curves, const VekListPtrVekCrvLimits& limits,
                                         VekRawCollint& indices, double deformation, double angle,
                                         VekListPtrVekCurve& reduced) {
  inner_.CurvesReduction(factory, configuration, curves, limits, indices, deformation, angle, reduced);
}

void VekKorvexCallBacks::ConstructsBodyFromCCV(VekGeoFactory* factory, VekSoftwareConfiguration* configuration,
                                               const VekFrFCompositeCurve* curve, VekBody*& body) {
  // Cleared first, so a missing factory or curve leaves the caller with null and not with an old
  // body.
  body = nullptr;
  if (!factory || !curve) return;
  // The converter receives the address of this local, which therefore has to be declared before it
  // and outlive its run.
  const VekTopData top_data(configuration);
  VekFrFConvertCCVToWire converter(factory, &top_data, curve, VekBodyFreezeMode::kOff);
  converter.Run();
  body = converter.GetBody();
}

VekRef<VekFrFCompositeCurve> VekKorvexCallBacks::CreateKVXCompositeCurve(
    VekGeoFactory* factory, const VekTopData* top_data, const VekBody* wire, const VekBody* support,
    bool accept_non_connex, bool ignore_outside, bool hybrid, VekTopOperator* caller, bool warn_not_on_boundary) {
  // The leading :: selects the free function; without it the name would find this method, which
  // would call itself.
  return ::CreateKVXCompositeCurve(factory, top_data, wire, support, accept_non_connex, ignore_outside, hybrid, caller,
                                   warn_not_on_boundary);
}

int VekKorvexCallBacks::DifferentBodies(VekSoftwareConfiguration*, const VekBody* first, const VekBody* second,
                                        double tolerance) {
  // A null body gives 0, the same answer as two bodies without a difference.
  return first && second && VekFindDifference(first, second, tolerance) ? 1 : 0;
}

void VekKorvexCallBacks::NameBody(VekBody* body, const VekUnicodeString& name, int number, bool with_tag) {
  if (!body) return;
  VekUnicodeString text = name;
  // Number 0 means no number: "Rib" with number 3 and tag 12 becomes "Rib3_tag=12", and with
  // number 0 "Rib_tag=12".
  if (number != 0) text += VekText(number);
  if (with_tag) text += VekText("_tag=", body->GetPersistentTag());
  VekBodyPutName(body, text);
}

VekRef<VekExtNoxReplay> VekKorvexCallBacks::CreateFrFTopoVekExtNoxReplay() { return VekMakeRef<VekKorvexFactory>(); }

VekLocalizer2DFrom3D* VekKorvexCallBacks::CreateLocalizer2DFrom3D(VekGeoFactory* factory,
                                                                  VekSoftwareConfiguration* configuration,
                                                                  const VekListPtrVekCell& cells,
                                                                  const VekListPtrVekCurve& curves) {
  return VekCreateLocalizer2DFrom3D(factory, configuration, &cells, &curves);
}
