#pragma once

#include <vek/freeform/swept/sweep_settings.h>
#include <vek/geometry/operators/spline.h>
#include <vek/geometry/surfaces/surface.h>

#include <array>
#include <span>

#include "freeform/swept/engine/guide_stretch.h"
#include "freeform/swept/engine/kink_blend.h"
#include "freeform/swept/engine/section_function.h"

namespace vek::freeform {

/// What all the strips of a sweep are made from.
struct SweepContext {
  VekGeoFactory& factory;
  const VekSweepSettings& settings;
  const SweepPath& path;
  const SectionFunction& sections;
  const VekFrFCompositeCurve& profile;  ///< The master profile.
  bool has_spine;
};

/// How a point of the section, and its first two derivatives along the section, combine the controls of a strip.
struct Probe {
  int first = 0;
  int count = 0;
  /// The highest order along the section that `weights` hold: the rows above it are not written.
  int orders = 2;
  std::array<std::array<double, VekSpline::kMaxDegree + 1>, 3> weights;

  /// From the homogeneous coordinates of the controls.
  VekMathPoint EvalPoint(std::span<const double> controls) const;
  /// From the controls followed by their first and second derivatives along the guide, which is v. Gives no mixed
  /// derivative.
  VekSurEvalResult Eval(std::span<const double> jets) const;
  /// The point, the derivative along the profile (du) and the one along the guide (dv), from the controls and their
  /// derivatives along the guide, as `Eval` gives them. Gives no second derivative.
  VekSurEvalResult EvalFirst(std::span<const double> controls, std::span<const double> rates) const;
  /// The derivative along the guide alone, as `Eval` gives it.
  VekMathVector EvalAlong(std::span<const double> controls, std::span<const double> rates) const;
};

/// The sections along one arc of the master guide, as functions of that arc's parameter t, and their fit.
///
/// A section is a combination of a few controls: its own poles, or four points that move with a carried profile. All
/// arcs of the profile share one fit, so neighbouring surfaces have the very same border.
class Strip {
 public:
  Strip(const SweepContext& context, GuideStretch stretch);

  const SweepContext& GetContext() const { return context_; }
  const GuideStretch& GetStretch() const { return stretch_; }
  const VekCrvLimits& GetLimits() const { return stretch_.arc.limits; }
  /// On an extension, the place where it starts.
  SweepPlace GetPlace(VekCrvParam t) const;

  /// The true controls, four homogeneous coordinates each.
  std::vector<double> EvalControls(VekCrvParam t) const;
  /// The controls within the tolerance.
  const VekSpline& GetFit() const { return *fit_; }
  /// The length of the stretch's arc, measured once for the fit.
  double GetArcLength() const { return arc_length_; }

  /// With the weights of the point and of its derivatives along the section up to `orders`: none are needed for the
  /// point and the derivative along the guide, the first for `Probe::EvalFirst`, both for `Probe::Eval`.
  Probe MakeProbe(const VekFrFCCvParam& on_profile, int orders = 2) const;
  /// The parameter of the section's spline.
  double ToSectionParam(const VekFrFCCvParam& on_profile) const;
  /// Increasing parameters of a profile arc, from limit to limit: `least` at least, and `per_span` for each span.
  std::vector<VekCrvParam> SampleProfile(int profile_arc, int least, int per_span) const;
  /// The same along a part of the guide.
  std::vector<VekCrvParam> SampleGuide(const VekCrvLimits& part, int least, int per_span) const;

  /// The surface of a profile arc over the fit, or over a part of it: u is the section's parameter and v is t.
  VekNurbsSurfaceData MakeSurfaceData(int profile_arc, const VekSpline& fit) const;
  /// A new, claimed curve of a profile arc at t. It has the parameter of the profile if that is carried, else that of
  /// the section's spline.
  VekCurve* CreateSectionCurve(int profile_arc, VekCrvParam t) const;
  bool IsCarried() const { return carried_ != nullptr; }

 private:
  /// Past an end of the given guide, the controls go on in a frame of the extension at the rate they had there.
  struct Extension {
    VekCrvParam start = 0;
    std::vector<VekMathPoint> points;
    std::vector<VekMathVector> rates;
    std::vector<double> weights;
  };

  void Lay(const Section& section);
  void BlendKinks();
  void EvalUnblended(const VekFrFCCvParam& on_guide, std::span<double> controls) const;
  void EvalGiven(const VekFrFCCvParam& on_guide, std::span<double> controls) const;
  void Eval(VekCrvParam t, std::span<double> controls) const;
  void Extend();
  Extension MakeExtension(VekCrvParam start, int outwards) const;
  std::vector<VekKnot> ListBreaks() const;
  double MeasureSection(std::span<const double> controls) const;
  void Fit();
  Probe MakePoleProbe(int profile_arc, int pole) const;
  void SetCarriedWeights(Probe& probe, int order, const VekMathVector& offset) const;

  const SweepContext& context_;
  GuideStretch stretch_;
  const CarriedSection* carried_;
  Section own_layout_;
  const Section* layout_ = nullptr;  // A section, for its knots and counts; a carried one where it was given.
  std::vector<int> first_controls_;  // For each arc of the profile, unless it is carried.
  std::vector<std::vector<double>> knot_sequences_;  // Of each arc of the layout, written out for its probes.
  int dimension_ = 0;
  VekMathPoint center_;  // A carried profile's controls are this point and those at `radius_` along the axes.
  double radius_ = 0;
  KinkBlend kinks_;
  VekFrFMovingFrameRef extension_frame_;
  std::array<Extension, 2> extensions_;
  std::optional<VekSpline> fit_;
  double arc_length_ = 0;
};

/// A new, claimed image of an arc under a similarity, with its parameter and its limits.
VekCurve* CreateMovedCurve(VekGeoFactory& factory, const VekFrFArc& arc, const VekMathTransformation& motion);

}  // namespace vek::freeform
