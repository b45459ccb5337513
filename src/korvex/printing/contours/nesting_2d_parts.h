#pragma once

#include "printing/contours/part_contours.h"
#include "printing/print_setup_part.h"

#include <korvex/nesting/nesting_part.h>

#include <optional>
#include <vector>

/// The candidate turns about Z of a part in 2-D nesting, from its orientation constraint: {0} for none listed;
/// otherwise 0 first when the list does not start with it, then the list unless it starts with a full turn. A list
/// in eighths of a turn up to the half turn is completed to the full turn.
std::vector<double> GetAllowedRotationAngles(const VekPrintSetupPart& part);

/// The candidate angles at which the contour, turned, is shorter than the tray in X and in Y, less those at which it
/// looks as it does at an angle already kept.
std::vector<double> RetainRotationAngles(const VekNestingGeometryContext& context, const VekNestingPolygonSet& contour,
                                         const std::vector<double>& candidates, const VekMathBox& tray);

/// The 2-D part of exact bodies nested by contour: the contour of the bodies moved by the part's orientation, with the
/// angles retained for the tray; nothing when the contour is empty or no angle fits. With `layers` the part's height
/// range is that of its oriented bodies. The moved copies made to find the contour are removed from the factory.
/// `footprint_area`, when given, receives the area of the bodies' footprint, holes left out and without spacing.
std::optional<VekNesting2DPart> BuildBodyNestingPart(const VekPartContours& contours, VekGeoFactory& factory,
                                                     const VekNestingGeometryContext& context,
                                                     const VekPrintSetupPart& part, int part_id, const VekMathBox& tray,
                                                     double distance_between_parts, bool fill_holes, bool layers,
                                                     double* footprint_area = nullptr);

/// The regions of the tray closed to parts: the shadow of every exclusion body, not grown, and, when there are
/// nesting zones, the tray outside their union. Made afresh for each run.
struct VekTrayExclusions {
  std::vector<VekNestingPolygonSet> contours;
  std::vector<VekMathBox> boxes;

  static VekTrayExclusions Compute(const VekPartContours& contours, const VekNestingGeometryContext& context,
                                   const std::vector<VekBody*>& exclusion_bodies,
                                   const std::vector<VekBody*>& zone_bodies, const VekMathBox& tray);
  /// All of them as one set, for the strategies; empty when there are none.
  VekNestingPolygonSet Unite(const VekNestingGeometryContext& context) const;
};
