#pragma once

#include <vek/base/text.h>
#include <vek/freeform/swept/sweep_settings.h>
#include <vek/geometry/nurbs_data.h>
#include <vek/geometry/operators/spline.h>

#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "freeform/swept/engine/sweep_path.h"
#include "freeform/swept/sections/guide_pairing.h"

namespace vek::freeform {

/// The guides and laws given are not a combination that defines a section.
[[noreturn]] void ThrowUndefinedSection(std::string_view reason);
/// They are, but no section meets them at that place.
[[noreturn]] void ThrowNoSection(const SweepPath& path, const SweepPlace& place, std::string_view reason);

/// Places in order along the master guide, the ends of every arc included, enough to show how a section changes.
std::vector<SweepPlace> SampleStations(const SweepPath& path);
/// A place just beside another on the same arc. It tells the shape of a section that has shrunk to a point.
SweepPlace StepInside(const SweepPath& path, const SweepPlace& place);

/// From 0 to 1 as its argument does, and level at both ends.
constexpr double SmoothStep(double t) { return t * t * (3 - 2 * t); }

/// A spline of three coordinates as a piece of a section.
VekNurbsCurveData ToCurveData(const VekSpline& spline);

/// The position of a point, a vertex, or a body that is one vertex.
std::optional<VekMathPoint> AsPoint(const VekGeometry& geometry);

/// Gives each section one point: of a curve in the section plane, of a curve paired with the master guide, or always
/// the same one.
class SectionGuide {
 public:
  SectionGuide(const SweepPath& path, const VekSectionGuide& guide, const VekCanonicProfileSweepInput& input);

  /// Null for a point.
  const VekFrFCompositeCurve* GetCurve() const { return curve_.Get(); }
  GuidePoint At(const SweepPlace& place) const;
  VekMathPoint PointAt(const SweepPlace& place) const { return At(place).point; }
  /// `order` is 1 where the section depends on the tangent too.
  void AddBreaks(int arc, std::vector<VekKnot>& breaks, int order) const;

 private:
  VekRef<const VekFrFCompositeCurve> curve_;
  std::variant<VekMathPoint, GuideTrack, GuidePairing> source_;
};

}  // namespace vek::freeform
