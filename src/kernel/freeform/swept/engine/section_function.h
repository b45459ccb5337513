#pragma once

#include <vek/geometry/nurbs_data.h>
#include <vek/math/transformation.h>

#include <functional>
#include <optional>
#include <vector>

#include "freeform/swept/engine/sweep_path.h"

namespace vek::freeform {

/// A section in space: one clamped spline for each arc of the master profile, running as that profile does. It may
/// shrink to a point.
using Section = std::vector<VekNurbsCurveData>;

/// However loose the tolerance, an approximation stays within this share of the length of the section, so that a thin
/// tube keeps its area.
inline constexpr double kShapeTolerance = 1e-5;

/// The normal curvature that surfaces are meant to have across a curve at one of its places.
struct CurvatureAcross {
  VekMathVector normal;  ///< the unit normal along which `curvature` is signed
  VekMathVector across;  ///< the tangent direction across the curve
  double curvature = 0;
};

/// A curve that the surfaces are meant to hold.
struct HeldCurve {
  VekRef<const VekFrFCompositeCurve> curve;  ///< Null keeps the place of an input that they do not hold.
  /// Optional: the normal, in either sense, that they are meant to have at a place of the curve.
  std::function<std::optional<VekMathVector>(const VekFrFCCvParam&)> normal = {};
  /// Optional: the curvature that they are meant to continue across the curve at a place of it.
  std::function<std::optional<CurvatureAcross>(const VekFrFCCvParam&)> curvature = {};
  /// Optional: the w of the section that the curve defines, as for a profile.
  std::optional<double> w = {};
};

/// What the checker measures, in the order of its indices.
struct HeldCurves {
  std::vector<HeldCurve> guides;
  std::vector<HeldCurve> profiles;
};

/// What a kind of sweep gives the engine: a section for every place of a path.
class SectionFunction {
 public:
  virtual ~SectionFunction() = default;

  /// All sections along one arc of the master guide have the same knots, and weights or none; the knots have the same
  /// limits on every arc. Poles and positive weights change continuously with the place. It is asked in no set order,
  /// a few times for each span of the surfaces.
  virtual Section Eval(const SweepPlace& place) const = 0;
  /// Appends, in any order, the breaks that laws, other guides or profiles add to those of the path. A break that is
  /// left out only costs spans.
  virtual void AddBreaks(int /*arc*/, std::vector<VekKnot>& /*breaks*/) const {}

  /// The caller's master profile. Without one the engine makes it of a section, on the section's own parameters.
  virtual const VekFrFCompositeCurve* GetProfile() const { return nullptr; }
  /// The parameter of a section's spline at a place of the caller's profile. By default the limits of the profile's arc
  /// go linearly onto those of the knots.
  virtual std::optional<double> ToSectionParam(const VekFrFCCvParam& /*on_profile*/) const { return std::nullopt; }
  /// Where the caller's profile lies; by default at the start.
  virtual double GetProfileW() const { return 0; }

  /// The frame that carries the section.
  virtual VekMathAxis GetAxis(const SweepPath& path, const SweepPlace& place) const { return path.GetAxis(place); }
  virtual HeldCurves GetHeldCurves() const { return {}; }
  /// Whether the engine looks for exact surfaces (elementary ones, extrusions, revolutions) on straight and circular
  /// arcs. It finds them from the sections alone.
  virtual bool WantsExactSurfaces() const { return true; }
};

/// A section that is the caller's profile under a similarity. The engine then fits the motion and not each pole.
class CarriedSection : public SectionFunction {
 public:
  /// From the profile to its place; it may shrink it to a point.
  virtual VekMathTransformation GetMotion(const SweepPlace& place) const = 0;
  /// The axis of the profile that the motion takes onto the frames.
  virtual VekMathAxis GetProfileAxis() const = 0;

  Section Eval(const SweepPlace& place) const final;
  const VekFrFCompositeCurve* GetProfile() const final { return profile_.Get(); }
  /// The profile where it was given, as polynomial splines.
  const Section& GetSplines() const { return splines_; }

 protected:
  explicit CarriedSection(const VekFrFCompositeCurve& profile) : profile_(&profile) {}

  /// Ends the construction of a kind. Wherever the motion takes them, the splines are within `tolerance` of the
  /// profile, by default a tenth of the resolution.
  void ConvertProfile(const SweepPath& path, std::optional<double> tolerance);

 private:
  VekRef<const VekFrFCompositeCurve> profile_;
  Section splines_;
};

}  // namespace vek::freeform
