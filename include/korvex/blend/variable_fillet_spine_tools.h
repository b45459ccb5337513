#pragma once

#include <vek/base/export.h>
#include <vek/topology/operator/variable_fillet_spine_tools.h>

#include <vector>

/// The spine of a variable-radius fillet: the wire, cleaned to curvature continuity within the deformation allowed,
/// its edges merged where they continue each other. Kinks of any angle are rounded and gaps up to 0.1 closed.
class KORVEX_API VekKorvexVariableFilletSpineTools final : public VekVariableFilletSpineTools {
 public:
  VekKorvexVariableFilletSpineTools(VekGeoFactory* factory, VekSoftwareConfiguration* configuration)
      : VekVariableFilletSpineTools(factory, configuration) {}
  VekKorvexVariableFilletSpineTools(const VekKorvexVariableFilletSpineTools&) = default;
  VekKorvexVariableFilletSpineTools& operator=(const VekKorvexVariableFilletSpineTools&) = default;
  ~VekKorvexVariableFilletSpineTools() override = default;

  /// Null without a factory or a wire, and when the wire cannot be cleaned within the deformation, which is at least
  /// the factory's resolution; never an error for that.
  VekBody* CreateSpineBody(VekBody* wire, unsigned char free_ends, double max_deformation) override;
  /// A list that is not empty replaces the cells kept before; an empty one changes nothing. The cells are not held.
  void SetCellsToFix(VekList<VekCell*>& cells) override;

  static VekKorvexVariableFilletSpineTools* VekCreateKorvexVariableFilletSpineTools(
      VekGeoFactory* factory, VekSoftwareConfiguration* configuration);

 private:
  std::vector<VekCell*> cells_to_fix_;
};

/// The same as `VekKorvexVariableFilletSpineTools::VekCreateKorvexVariableFilletSpineTools`, by its plain name. The
/// caller deletes the object.
extern "C" KORVEX_API VekVariableFilletSpineTools* VekKorvexVariableFilletSpineToolsCreate(
    VekGeoFactory* factory, VekSoftwareConfiguration* configuration);
