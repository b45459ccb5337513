/*
 * Bundles the top, bottom and volume bodies of one support and serves each as a body or as a mesh.
 * A Shape takes hold of its body at construction and makes the mesh when first asked for it. Both
 * creating functions end in the same class; the shorter one leaves top and bottom without a body.
 */
#include <korvex/support/support_domain.h>
#include <vek/mesh/conversion.h>

#include "support/holds.h"

namespace korvex::support {
namespace {

class VekAdMfgVolSupportDomainImpl final : public VekAdMfgVolSupportDomain {
 public:
  VekAdMfgVolSupportDomainImpl(VekPolyBody* top, VekPolyBody* bottom, VekPolyBody* volume)
      : top_(top), bottom_(bottom), volume_(volume) {}

  VekPolyBody* GetTopSurface() override { return top_.GetBody(); }
  VekPolyBody* GetBottomSurface() override { return bottom_.GetBody(); }
  VekPolyBody* GetVolume() override { return volume_.GetBody(); }
  VekIPolyMesh* GetTopSurfaceMesh() override { return top_.GetMesh(); }
  VekIPolyMesh* GetBottomSurfaceMesh() override { return bottom_.GetMesh(); }
  VekIPolyMesh* GetVolumeMesh() override { return volume_.GetMesh(); }

 private:
  class Shape {
   public:
    explicit Shape(VekPolyBody* body) : body_(TakeOver(body)) {}

    VekPolyBody* GetBody() const { return HandOut(body_); }
    VekIPolyMesh* GetMesh() {
      // Kept for later calls; a conversion that yields nothing is tried again next time.
      if (body_ && !mesh_) mesh_ = VekPolyBodyToPolyMeshConverter::Run(*body_);
      return HandOut(mesh_);
    }

   private:
    VekRef<VekPolyBody> body_;
    VekRef<VekIPolyMesh> mesh_;
  };

  Shape top_;
  Shape bottom_;
  Shape volume_;
};

}  // namespace
}  // namespace korvex::support

VekAdMfgVolSupportDomain::~VekAdMfgVolSupportDomain() = default;

VekAdMfgVolSupportDomain* VekCreateSupportDomain(VekPolyBody* top, VekPolyBody* bottom, VekPolyBody* volume) {
  // Null when memory for the domain runs out, which callers must check.
  return new (std::nothrow) korvex::support::VekAdMfgVolSupportDomainImpl(top, bottom, volume);
}

VekAdMfgVolSupportDomain* VekCreateSupportDomain(VekPolyBody* volume) {
  return VekCreateSupportDomain(nullptr, nullptr, volume);
}
