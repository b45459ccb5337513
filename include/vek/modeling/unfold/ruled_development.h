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
  kPlanar = 3,     ///< flat: every straight line of it is a ruling
  kSkew = 4,       ///< developable, with rulings that are iso-curves of neither direction
};

/// Whether a surface is developable over `limits`, by its geometry and not its class: the iso-curves of one direction
/// are straight within `tolerance`, and the tangent plane stays the same along each of them (no Gaussian curvature).
/// Failing that, a surface whose tangent planes are all one plane is planar however its parameters run, and one whose
/// Gaussian curvature keeps the angle defect over the patch within `tolerance` (|K| times the cube of its size) is
/// ruled across its iso-curves. A doubly ruled saddle, a sphere or a torus answers kNone.
VEK_API VekRulingDirection VekRecognizeDevelopable(const VekSurface& surface, const VekSurLimits& limits,
                                                   double tolerance);

/// The isometric map of a developable surface into the plane: lengths along the surface, angles and areas are kept,
/// and the side towards which the surface's normal (along Su x Sv) points is the side of +z of the plane. Each ruling
/// goes to a straight segment. The image is built by integrating the turn of the rulings along the surface, so
/// free-form surfaces that are developable within the tolerance are mapped as exactly as planes and cylinders. Where
/// the rulings are no iso-curves (kSkew, or a plane whose iso-curves bend), the image is integrated from the metric
/// instead: a frame carried parallel over the surface gives each tangent its image, whatever the rulings.
///
/// A surface that is not developable over the limits throws "TopOpInSurfaceUnfoldImpossible_ERR_7664".
///
/// A `stretch` other than 1 lays the surface stretched by that factor across its rulings: lengths along the rulings
/// are kept and lengths across them multiplied, as a bend is laid as long as a fibre that lies off the modelled
/// surface. It needs rulings that are iso-curves of one direction (a curved face): elsewhere it throws
/// "TopOpInTooComplexOperation_ERR_6139", and a stretch that is not positive "TopOpIntInvalidInput".
/// How a torus bend is laid flat: as a band of `width` along the image of the edge it is laid along (the laid edge),
/// which is an iso-curve of `along` at one limit of the other parameter. Lengths along the laid edge are kept; every
/// iso-curve across the band goes to a straight segment of the band's width, square to the laid edge's image. The laid
/// edge's image is a line, or an arc of `curvature`, positive when the arc turns towards the band.
struct VekTorusBand {
  VekSurDirection along = VekSurDirection::kU;
  bool laid_at_high = false;  // the laid edge lies at the high limit of the other parameter
  double width = 0;
  double curvature = 0;
};

class VEK_API VekRuledSurfaceDevelopment {
 public:
  VekRuledSurfaceDevelopment(const VekSurface& surface, const VekSurLimits& limits, double tolerance,
                             double stretch = 1);
  /// A torus face laid as a band. Throws "TopOpInSurfaceUnfoldImpossible_ERR_7664" when the surface is no torus, the
  /// limits close a ring, the width is not positive, or the band is wider than the radius of the laid edge's image
  /// on the band's side, where it would fold over itself.
  VekRuledSurfaceDevelopment(const VekSurface& surface, const VekSurLimits& limits, const VekTorusBand& band);

  VekRulingDirection GetRulingDirection() const { return direction_; }
  const VekSurLimits& GetLimits() const { return limits_; }
  double GetStretch() const { return stretch_; }
  /// The band of a torus laid flat; nothing for a development.
  const std::optional<VekTorusBand>& GetBand() const { return band_; }
  /// The length of the image of the iso-curve of the band between two of its points that share one parameter.
  double BandLength(const VekSurParam& from, const VekSurParam& to) const;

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

  /// The metric development: the image's angle and point at a node of a grid over the limits.
  struct GridNode {
    double angle = 0;
    VekMathPoint2D image;
  };
  struct Metric {
    double angle_u = 0, angle_v = 0;   // the rate at which Su's image turns along u and v
    VekMathVector2D image_u, image_v;  // the images of Su and Sv before that turn
  };
  Metric MeasureMetric(const VekSurParam& param) const;
  /// Carries (angle, image) from `from` to `to` along the straight segment between them in (u, v).
  GridNode Carry(const GridNode& start, const VekSurParam& from, const VekSurParam& to, int steps) const;
  GridNode DevelopMetric(const VekSurParam& param) const;
  /// The band's coordinates of a point: along the laid edge's length, and across from it.
  double BandAlong(const VekSurParam& param) const;
  double BandAcross(const VekSurParam& param) const;
  VekMathPoint2D DevelopBand(const VekSurParam& param) const;
  std::optional<VekSurParam> WrapBand(const VekMathPoint2D& image) const;
  std::optional<VekSurParam> WrapMetric(const VekMathPoint2D& image) const;
  void BuildMetricGrid();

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
  double stretch_ = 1;
  std::vector<Node> nodes_;
  bool metric_ = false;
  VekCrvLimits grid_u_, grid_v_;
  int cells_u_ = 0, cells_v_ = 0;
  std::vector<GridNode> grid_;  // (i, j) at i * (cells_v_ + 1) + j
  std::optional<VekTorusBand> band_;
  double band_speed_ = 0;  // the laid edge's length per unit of its parameter
  double band_side_ = 1;   // -1 when the band is mirrored to keep the side of the surface's normal up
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
