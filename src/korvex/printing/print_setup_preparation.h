#pragma once

#include "printing/jobs/nesting_3d_part.h"
#include "printing/print_setup_definition.h"
#include "printing/print_setup_results.h"

#include <korvex/nesting/nesting_context.h>
#include <korvex/nesting/nesting_part.h>
#include <korvex/nesting/nesting_polygon.h>
#include <vek/geometry/factory.h>
#include <vek/mesh/poly_body.h>

#include <vector>

/// Moves the faces of a box outwards by distance x factor, inwards for a negative product.
void VekInflateBox(double distance, double factor, VekMathBox& box);

/// The parts made ready for a run: oriented, tessellated at the sag, measured, and built into the parts and obstacles
/// that a nesting takes. The orientation pass writes the parts' orientations and the instances' transformations and
/// values; everything else only reads the definition.
class VekPrintSetupPreparation {
 public:
  VekPrintSetupPreparation(VekGeoFactory* factory, VekSoftwareConfiguration* configuration,
                           VekPrintSetupDefinition& definition, VekPrintSetupResults& results)
      : factory_(factory), configuration_(configuration), definition_(definition), results_(results) {}

  /// The orientation pass. With `smallest_extent_vertical`, each oriented part is turned to stand on its larger sides.
  void ComputePartOrientations(bool smallest_extent_vertical);
  /// An exact body tessellated at the sag, as exact parts are; null when the body gives no facets.
  VekRef<VekPolyBody> TessellateBody(const VekBody& body) const;
  /// Each part record's own volume: a box's, or that of the tessellated bodies or of the mesh.
  std::vector<double> ComputePartVolumes() const;
  std::vector<VekNesting3DPart> Build3DNestingParts(bool mesh_mode, double h) const;
  /// With `by_contour`, parts of exact bodies are nested by the contour of their shadow, else by their box.
  /// `tray` is where the grown contours must fit; `areas` receives each part record's footprint area without spacing.
  std::vector<VekNesting2DPart> Build2DNestingParts(const VekNestingGeometryContext& context, bool layers,
                                                    bool by_contour, const VekMathBox& tray,
                                                    std::vector<double>& areas) const;
  /// The regions of the tray closed to parts by the exclusion bodies and the nesting zones, made afresh for each run.
  VekNestingPolygonSet BuildTrayExclusions(const VekNestingGeometryContext& context) const;
  std::vector<VekNesting3DPart> BuildExclusionParts(bool mesh_mode) const;

 private:
  /// The box of a part as the orientation pass left it.
  VekMathBox ComputeOrientedBox(const VekPrintSetupPart& part) const;

  VekGeoFactory* factory_;
  VekSoftwareConfiguration* configuration_;
  VekPrintSetupDefinition& definition_;
  VekPrintSetupResults& results_;
};
