#pragma once

#include <vek/base/export.h>
#include <vek/geometry/fwd.h>
#include <vek/geometry/parameters.h>
#include <vek/math/axis.h>
#include <vek/math/point2d.h>

#include <optional>
#include <vector>

/// The family of straight lines that rules a surface, named by the parameter that is constant along them.
enum class VekRulingDirection {
  kNone = 0,       ///< not developable
  kConstantU = 1,  ///< the rulings are the curves of constant u
  kConstantV = 2,  ///< the rulings are the curves of constant v
  kPlanar = 3,     ///< flat: both families are rulings
};

/// Whether a surface is developable over `limits`, by its geometry and not its class: the iso-curves of one direction
/// are straight within `tolerance`, and the tangent plane stays the same along each of them (no Gaussian curvature).
/// A doubly ruled saddle, a sphere or a torus answers kNone.
VEK_API VekRulingDirection VekRecognizeDevelopable(const VekSurface& surface, const VekSurLimits& limits,
                                                   double tolerance);

/// The isometric map of a developable surface into the plane: lengths along the surface, angles and areas are kept,
/// and the side towards which the surface's normal (along Su x Sv) points is the side of +z of the plane. Each ruling
/// goes to a straight segment. The image is built by integrating the turn of the rulings along the surface, so
/// free-form surfaces that are developable within the tolerance are mapped as exactly as planes and cylinders.
///
/// A surface that is not developable over the limits throws "TopOpInSurfaceUnfoldImpossible_ERR_7664".
class VEK_API VekRuledSurfaceDevelopment {
 public:
  VekRuledSurfaceDevelopment(const VekSurface& surface, const VekSurLimits& limits, double tolerance);

  VekRulingDirection GetRulingDirection() const { return direction_; }
  const VekSurLimits& GetLimits() const { return limits_; }

  /// The image of a point of the surface; (u, v) may lie a little outside the limits.
  VekMathPoint2D Develop(const VekSurParam& param) const;
  /// The (u, v) of the surface point whose image this is; nothing for a point outside the developed limits.
  std::optional<VekSurParam> Wrap(const VekMathPoint2D& image) const;

 private:
  struct Node {
    double s = 0;                // along the directrix
    double angle = 0, turn = 0;  // of the ruling's image, and its derivative in s
    VekMathPoint2D origin;       // image of the directrix
    VekMathVector2D speed;       // its derivative in s
  };
  struct Local {
    double turn = 0;               // the rate at which the ruling turns in the tangent plane
    double along = 0, across = 0;  // the directrix's speed along the ruling and across it
  };

  Local Measure(double s) const;
  Node Interpolate(double s) const;
  /// The signed length along the ruling at s from the directrix to the point of parameter t.
  double Along(double s, double t) const;
  double RulingParamAt(double s, double length) const;
  VekSurParam Param(double s, double t) const;

  const VekSurface& surface_;
  VekSurLimits limits_;
  VekRulingDirection direction_;
  VekSurDirection spread_;  // the parameter that changes from ruling to ruling
  std::vector<Node> nodes_;
};

/// A curve of the surface laid into the plane of `frame` (its first two directions carry x and y of the development):
/// a new, claimed line where the image is straight, else a cubic spline through the images, refined until it keeps
/// within the tolerance of the development. `shift` is added to the p-curve's (u, v), as a face's trim gives it on a
/// closed surface.
VEK_API VekCurve* VekDevelopPCurve(VekGeoFactory& factory, const VekRuledSurfaceDevelopment& development,
                                   const VekPCurve& curve, const VekCrvLimits& limits, const VekMathAxis& frame,
                                   const VekSurParam& shift = {});

/// The opposite: a curve that lies in the plane of `frame`, over the developed surface, carried onto the surface as a
/// new, claimed p-curve on `surface`, which is the developed one. Throws "TopOpInLayDownNotOnSkin_ERR_6450" when a
/// point of the curve is off the developed surface.
VEK_API VekPCurve* VekWrapCurve(VekGeoFactory& factory, const VekRuledSurfaceDevelopment& development,
                                VekSurface& surface, const VekCurve& curve, const VekCrvLimits& limits,
                                const VekMathAxis& frame);
