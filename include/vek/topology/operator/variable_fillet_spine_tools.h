#pragma once

#include <vek/base/configuration.h>
#include <vek/base/counted.h>
#include <vek/base/export.h>
#include <vek/base/list.h>
#include <vek/geometry/fwd.h>
#include <vek/topology/fwd.h>

/// What the variable-radius fillet asks for the spine it runs along: a smooth wire built from a chain of edges. An
/// operator library supplies it; the fillet finds it by name.
class VEK_API VekVariableFilletSpineTools {
 public:
  VekVariableFilletSpineTools(VekGeoFactory* factory, VekSoftwareConfiguration* configuration)
      : factory_(factory), configuration_(configuration) {}
  VekVariableFilletSpineTools(const VekVariableFilletSpineTools&) = default;
  VekVariableFilletSpineTools& operator=(const VekVariableFilletSpineTools&) = default;
  virtual ~VekVariableFilletSpineTools() = default;

  /// A new wire body in the factory, claimed for the caller, or null when none can be made. With `free_ends` 0 the
  /// spine keeps the tangents of the wire at its ends. It lies within `max_deformation` of the wire.
  virtual VekBody* CreateSpineBody(VekBody* wire, unsigned char free_ends, double max_deformation) = 0;
  /// Cells of the wire that the spine is to keep as they are.
  virtual void SetCellsToFix(VekList<VekCell*>& cells) = 0;

  VekGeoFactory* GetFactory() const { return factory_; }
  VekSoftwareConfiguration* GetSoftwareConfiguration() const { return configuration_.Get(); }

 private:
  VekGeoFactory* factory_;
  VekRef<VekSoftwareConfiguration> configuration_;
};
