/*
 * Lets a polyhedral body stand as a domain of dimension 2 or 3. The domain keeps no cells of its
 * own here: its box, its copies and its stored form all come from the poly body.
 */
#include <vek/topology/poly_domain.h>

#include <vek/geometry/clone_manager.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/object_stream.h>
#include <vek/mesh/conversion.h>
#include <vek/mesh/mesh_stream.h>

#include "topology/model/checks.h"

VEK_REGISTER_GEOMETRY(VekPolyDomain);

VekPolyDomain::VekPolyDomain(VekGeoFactory& factory, VekPolyBody& poly_body, int dimension)
    : VekDomain(factory, dimension), poly_body_(&poly_body) {}

// The constructor takes any dimension, so the check here is what keeps others out; copying and
// reading come through here as well.
VekPolyDomain* VekPolyDomain::Create(VekGeoFactory& factory, VekPolyBody& poly_body, int dimension) {
  if (dimension != 2 && dimension != 3) vek::topology::ThrowInvalid("a polyhedral domain has dimension 2 or 3");
  return factory.Make<VekPolyDomain>(poly_body, dimension);
}

VekMathBox VekPolyDomain::GetBoundingBox() const { return poly_body_->GetBoundingBox(); }

// The new domain refers to the same poly body, whereas Clone gives its domain a copied one.
VekDomain* VekPolyDomain::CreateLike() const { return Create(GetFactory(), *poly_body_, GetDimension()); }

VekGeometry* VekPolyDomain::Clone(VekCloneManager& manager) const {
  const VekMathTransformation* motion = manager.GetTransformation();
  const VekRef<VekPolyBody> copy = VekPolyBodyCopier::DoCopy(*poly_body_, motion ? *motion : VekMathTransformation());
  return Create(manager.GetFactory(), *copy, GetDimension());
}

// Read takes the two items in this order, the dimension first.
void VekPolyDomain::Write(VekObjectWriter& writer) const {
  writer.WriteInt(GetDimension());
  VekWritePolyBody(writer.GetStream(), *poly_body_);
}

VekGeometry* VekPolyDomain::Read(VekObjectReader& reader) {
  const int dimension = reader.ReadInt(2, 3);
  return Create(reader.GetFactory(), *VekReadPolyBody(reader.GetStream()), dimension);
}
