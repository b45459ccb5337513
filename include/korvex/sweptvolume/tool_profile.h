#pragma once

#include <vek/base/export.h>
#include <vek/freeform/motion/axisym_tool.h>
#include <vek/math/plane.h>
#include <vek/math/point2d.h>
#include <vek/math/tolerance.h>

#include <memory>
#include <optional>
#include <vector>

class VekBody;
class VekGeoFactory;
class VekTopData;

// The tool of a volumetric sweep: a half profile about the x axis, x along the axis and y the distance from it, in
// tool coordinates. The definitions made here turn about the origin along (1, 0, 0), with the profile in the direction
// (0, 1, 0). Input errors throw the "VekKVXVolSwp..." keys of the catalogue "VekKorvex".

/// The half profile P1..PN (P1 and PN on the axis, the first and last sides square to the chord P1 PN), each corner
/// away from the axis rounded with its radius: one radius for all, or one per inner point. A single radius is spread
/// over the inner points in `radii`.
KORVEX_API std::unique_ptr<VswpAxisymBodyDef> VolumetricSweepConvertProfileData(
    const std::vector<VekMathPoint2D>& points, std::vector<double>& radii, double t, const VekTolerance& tolerance);
/// The polyline through the points, unchecked.
KORVEX_API std::unique_ptr<VswpAxisymBodyDef> VolumetricSweepConvertProfileData(
    const std::vector<VekMathPoint2D>& points, double t, const VekTolerance& tolerance);

/// The corner points and radii of a definition's cleaned profile (0 at sharp corners off the axis), from its lowest
/// point on the axis, with its axis.
struct VswpProfileData {
  VekMathPoint axis_origin;
  VekMathVector axis_direction;
  std::vector<VekMathPoint2D> points;
  std::vector<double> radii;
};
KORVEX_API VswpProfileData VolumetricSweepConvertProfileData(const VswpAxisymBodyDef& definition, double t,
                                                             const VekTolerance& tolerance);

/// A planar wire of lines and circles drawn in the reference plane, whose first direction is the tool's axis. The
/// target plane is not used.
KORVEX_API std::unique_ptr<VswpAxisymBodyDef> VolumetricSweepConvertProfileData(const VekBody& wire,
                                                                                const VekMathPlane& reference,
                                                                                const VekMathPlane& target, double t,
                                                                                const VekTolerance& tolerance);

/// The round of radius r at corner A between the sides from S and to B: its tangent points, centre and sense.
/// Nothing when S, A and B are aligned.
struct VswpRoundedCorner {
  VekMathPoint2D first;   ///< on the side from S
  VekMathPoint2D second;  ///< on the side to B
  VekMathPoint2D center;
  bool clockwise;  ///< a right turn from S through A to B
};
KORVEX_API std::optional<VswpRoundedCorner> RoundProfileCorner(const VekMathPoint2D& s, const VekMathPoint2D& a,
                                                               const VekMathPoint2D& b, double r, double t);

/// The tool body, the full turn of its profile face about the definition's axis (with `profile_only`, the profile
/// wire), from the region of interest when asked; a and b are the loop's tolerance and the shortest straight side.
/// Null when it cannot be built. With a journal, every face (every edge of a wire) is reported created, numbered
/// from 1.
KORVEX_API VekBody* VolumetricSweepCreateAxiSym(VekGeoFactory& factory, const VekTopData& top_data,
                                                const VswpRotSurfDef& definition, bool region_of_interest, double a,
                                                double b, bool profile_only);
KORVEX_API VekBody* VolumetricSweepCreateAxiSym(VekGeoFactory& factory, const VekTopData& top_data,
                                                const VswpRotSurfDef& definition, bool region_of_interest,
                                                double tolerance);
/// The planar profile face, or with `wire` the profile wire, in the plane of the axis and the profile direction.
KORVEX_API VekBody* VolumetricSweepCreateAxiSymProfile(VekGeoFactory& factory, const VekTopData& top_data,
                                                       const VswpRotSurfDef& definition, bool region_of_interest,
                                                       double a, double b, bool wire);
KORVEX_API VekBody* VolumetricSweepCreateAxiSymProfile(VekGeoFactory& factory, const VekTopData& top_data,
                                                       const VswpRotSurfDef& definition, bool region_of_interest,
                                                       double tolerance);
