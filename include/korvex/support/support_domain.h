#pragma once

#include <vek/base/export.h>
#include <vek/base/list.h>
#include <vek/mesh/poly_body.h>

/// One support: its closed volume and, on request, the surfaces at its top and its bottom, all facing out of the
/// volume. It does not depend on the generator that made it.
///
/// Every getter adds a reference, which the caller releases, and answers null for what the domain does not have. A mesh
/// is made on the first request and is the same object from then on.
class KORVEX_API VekAdMfgVolSupportDomain {
 public:
  virtual ~VekAdMfgVolSupportDomain();

  virtual VekPolyBody* GetTopSurface() = 0;
  virtual VekPolyBody* GetBottomSurface() = 0;
  virtual VekPolyBody* GetVolume() = 0;
  virtual VekIPolyMesh* GetTopSurfaceMesh() = 0;
  virtual VekIPolyMesh* GetBottomSurfaceMesh() = 0;
  virtual VekIPolyMesh* GetVolumeMesh() = 0;
};

/// Does not own its domains.
using VekListPtrVekAdMfgVolSupportDomain = VekList<VekAdMfgVolSupportDomain*>;

/// The domain takes over one reference of each body that is not null. The caller deletes it.
KORVEX_API VekAdMfgVolSupportDomain* VekCreateSupportDomain(VekPolyBody* top, VekPolyBody* bottom, VekPolyBody* volume);
KORVEX_API VekAdMfgVolSupportDomain* VekCreateSupportDomain(VekPolyBody* volume);
