#pragma once

#include <optional>
#include <vector>

#include "curve/clean/edge_roles.h"

namespace korvex::clean {

/// A wire, read for the curves improvement.
struct Extraction {
  // One entry for each edge.
  std::vector<EdgeRole> roles;
  std::vector<std::optional<int>> piece_of_edge;  ///< none for a fill edge, or one that went into its neighbour's piece

  // One entry for each piece.
  std::vector<VekCurvesImprovement::Piece> pieces;
  std::vector<VekFace*> faces;  ///< empty without a shell

  std::vector<VekRef<const VekCurve>> fixed_curves;
  std::vector<VekCurvesImprovement::FixedParameter> fixed_parameters;
  double hole_size = -1;
};

/// On the p-curves of the shell, if there is one.
Extraction ExtractWireGeometry(const Context& context, const VekWire& wire, const FixedCells& fixed);

/// The arc of each edge, on the reference curve or on the p-curve of its face.
std::vector<VekFrFArc> ExtractWireCurves(const Context& context, const VekWire& wire);
std::vector<VekFrFArc> ExtractWirePCurves(const Context& context, const VekWire& wire);

/// The face of the shell under each edge: the first of two, or null.
std::vector<VekFace*> FindSupportFacesOfWire(const VekWire& wire, const VekBody& shell);

}  // namespace korvex::clean
