#pragma once

// Bounds from the control net of a polynomial surface that prove an offset cannot fold over.

#include <Geom_Surface.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <vector>

namespace vek::thick {

/// A box of surface parameters, closed.
struct ParamBox {
  double u0, u1, v0, v1;
  bool Holds(double u, double v) const { return u0 <= u && u <= u1 && v0 <= v && v <= v1; }
};

/// A bound on the size of every principal curvature of the polynomial patch of these poles (rows along u, columns
/// along v), anywhere on the patch: from the net's differences, |k| <= max|S2| (max|Su|^2 + max|Sv|^2) / m^2, where
/// m is the least Bernstein coefficient of (Su x Sv) . n along one unit direction n. Infinite where m is not
/// positive, so that the tangent plane may turn through a right angle or degenerate.
double CurvatureBound(const TColgp_Array2OfPnt& poles);

/// What the control net of a surface proves of an offset's folds: boxes of parameters where no principal curvature
/// reaches 1 / |distance|, and boxes where it does not prove that.
class FoldProof {
 public:
  /// Whether the offset cannot fold at (u, v): a clear box holds it, and no box the net does not prove does. At a
  /// knot the curvature may be that of either span, so both must be clear.
  bool Proves(double u, double v) const;

  std::vector<ParamBox> clear, unproven;
};

/// The proof over [u0, u1] x [v0, v1] for an offset by `distance`, halving a polynomial patch a few times where the
/// whole patch does not prove it. It proves nothing where the surface is not a polynomial spline.
FoldProof ProveClearOfFold(const Handle(Geom_Surface) & surface, const ParamBox& range, double distance);

}  // namespace vek::thick
