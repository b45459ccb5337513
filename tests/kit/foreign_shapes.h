#pragma once

#include <string>

/// Shapes made by Open CASCADE itself, which have the seams, poles and closed edges that other programs' files do.
enum class ForeignShape {
  kCircle,    ///< of radius 4
  kCylinder,  ///< of radius 2 and height 5
  kCone,      ///< of radius 3 and height 6, with its apex
  kSphere,    ///< of radius 3
  kTorus,     ///< of radii 10 and 3
  kTube,      ///< of radii 5 and 3 and height 10, along z from the origin
};

enum class ForeignForm {
  kAnalytic,
  kNurbs,
  kDrilled,  ///< along x, so that one hole lies across the seam and another half-way round
  kTurned,   ///< the circle and the tube only: their circles run from pi to 3 pi, as some programs write them
};

/// Writes a shape to a BREP file, and returns its area as Open CASCADE measures it.
double WriteForeignShape(ForeignShape shape, ForeignForm form, const std::string& path);
