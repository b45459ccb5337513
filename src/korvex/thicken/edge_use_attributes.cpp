/*
 * Records on an edge which surface or edge its side wall should use, and makes the kinds of record
 * findable by name. VekAttachEdgeUse picks the kind from the runtime type of the geometry and
 * clears the edge of all three kinds before it attaches the new one. While the library loads, the
 * constants at the end create the identifiers and enter one creator per binder in the dictionary.
 * A binder made that way has no state and answers with the class name it was entered under.
 */
#include "thicken/edge_use_attributes.h"

#include <vek/base/dictionary.h>
#include <vek/base/error.h>
#include <vek/geometry/domain_binder.h>

#include <string>
#include <vector>

// The local static is built on the first call, so the identifier is ready even for code that asks
// during another file's static initialisation.
const VekNoxAttrId& VekEdgeUseEdgeAttrSchmurz::GetId() {
  static const VekNoxAttrId id("VekEdgeUseEdgeAttr");
  return id;
}

const VekNoxAttrId& VekEdgeUseGeometryAttrSchmurz::GetId() {
  static const VekNoxAttrId id("VekEdgeUseGeometryAttr");
  return id;
}

const VekNoxAttrId& VekEdgeUseSurfaceAttrSchmurz::GetId() {
  static const VekNoxAttrId id("VekEdgeUseSurfaceAttr");
  return id;
}

VekRef<VekEdgeUseAttrSchmurz> VekAttachEdgeUse(VekEdge* edge, VekGeometry* geometry) {
  VekRef<VekEdgeUseAttrSchmurz> made;
  // Null geometry fails this test and the next and ends in the throw. The throw comes before the
  // edge is touched, so a refused call leaves an earlier imposition in place.
  if (VekSurface* surface = geometry ? geometry->As<VekSurface>() : nullptr) {
    made = VekMakeRef<VekEdgeUseSurfaceAttrSchmurz>(edge, surface);
  } else if (VekEdge* use_edge = geometry ? geometry->As<VekEdge>() : nullptr) {
    made = VekMakeRef<VekEdgeUseEdgeAttrSchmurz>(edge, use_edge);
  } else {
    VekThrow<VekKorvexInputError>(VekKorvexInputError::kBadInput,
                                  std::vector<std::string>{"Bad use-surface specification"});
  }
  if (edge) {
    // One imposition per edge: the last one given holds.
    edge->RemoveAttribute(VekEdgeUseEdgeAttrSchmurz::GetId());
    // Removal goes by identifier, so all three kinds are named: clearing just the new attribute's
    // kind would miss an earlier one of another kind.
    edge->RemoveAttribute(VekEdgeUseGeometryAttrSchmurz::GetId());
    edge->RemoveAttribute(VekEdgeUseSurfaceAttrSchmurz::GetId());
    edge->PutAttribute(made);
  }
  return made;
}

namespace {

// Each kind answers, to whoever meets it, the name of its class.
class VekEdgeUseEdgeAttrSchmurzExt final : public VekINoxDomainBinder {
 public:
  VEK_META_CLASS(VekEdgeUseEdgeAttrSchmurzExt, VekINoxDomainBinder);
  const char* GetDomainName() const override { return "VekEdgeUseEdgeAttrSchmurz"; }
};

class VekEdgeUseGeometryAttrSchmurzExt final : public VekINoxDomainBinder {
 public:
  VEK_META_CLASS(VekEdgeUseGeometryAttrSchmurzExt, VekINoxDomainBinder);
  const char* GetDomainName() const override { return "VekEdgeUseGeometryAttrSchmurz"; }
};

class VekEdgeUseSurfaceAttrSchmurzExt final : public VekINoxDomainBinder {
 public:
  VEK_META_CLASS(VekEdgeUseSurfaceAttrSchmurzExt, VekINoxDomainBinder);
  const char* GetDomainName() const override { return "VekEdgeUseSurfaceAttrSchmurz"; }
};

}  // namespace

VekRef<VekBaseUnknown> CreateBOAVekINoxDomainBinderVekEdgeUseEdgeAttrSchmurzExt(VekBaseUnknown*) {
  return VekMakeRef<VekEdgeUseEdgeAttrSchmurzExt>();
}
VekRef<VekBaseUnknown> CreateBOAVekINoxDomainBinderVekEdgeUseGeometryAttrSchmurzExt(VekBaseUnknown*) {
  return VekMakeRef<VekEdgeUseGeometryAttrSchmurzExt>();
}
VekRef<VekBaseUnknown> CreateBOAVekINoxDomainBinderVekEdgeUseSurfaceAttrSchmurzExt(VekBaseUnknown*) {
  return VekMakeRef<VekEdgeUseSurfaceAttrSchmurzExt>();
}

namespace {

// The identifiers exist from the library's load, so that a reader can find the kinds by name at once.
[[maybe_unused]] const VekNoxAttrId& kEdgeId = VekEdgeUseEdgeAttrSchmurz::GetId();
[[maybe_unused]] const VekNoxAttrId& kGeometryId = VekEdgeUseGeometryAttrSchmurz::GetId();
[[maybe_unused]] const VekNoxAttrId& kSurfaceId = VekEdgeUseSurfaceAttrSchmurz::GetId();

// The first string must stay equal to what the binder's GetDomainName returns. It is the class
// name, not the identifier's name, which lacks the Schmurz ending.
const VekFillDictionary kEdgeBinder("VekEdgeUseEdgeAttrSchmurz", "VekINoxDomainBinder",
                                    CreateBOAVekINoxDomainBinderVekEdgeUseEdgeAttrSchmurzExt);
const VekFillDictionary kGeometryBinder("VekEdgeUseGeometryAttrSchmurz", "VekINoxDomainBinder",
                                        CreateBOAVekINoxDomainBinderVekEdgeUseGeometryAttrSchmurzExt);
const VekFillDictionary kSurfaceBinder("VekEdgeUseSurfaceAttrSchmurz", "VekINoxDomainBinder",
                                       CreateBOAVekINoxDomainBinderVekEdgeUseSurfaceAttrSchmurzExt);

}  // namespace
