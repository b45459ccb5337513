#pragma once

#include <array>
#include <functional>
#include <initializer_list>

#include "freeform/swept/engine/section_function.h"
#include "freeform/swept/sections/section_slope.h"

namespace vek::freeform {

/// The guides and laws of a computed section, read along a path. The path and the input must outlive it.
struct SectionInputs {
  /// What may be given besides the limit guides.
  enum Extra {
    kMiddle,
    kFunctional,
    kSlopes,
    kCurvature,
    kAngles,
    kRadius,
    kSecondRadius,
    kLengths,
    kRho,
    kLimiters,
    kCone
  };

  SectionInputs(const SweepPath& path, const VekCanonicProfileSweepInput& given);
  SectionInputs(const SectionInputs&) = delete;
  SectionInputs& operator=(const SectionInputs&) = delete;

  bool Has(Extra extra) const;
  /// Throws when something was given that `section` has no use for.
  void AllowOnly(std::string_view section, std::initializer_list<Extra> allowed) const;
  /// Throws when a guide is a point, which the section planes do not hold.
  void RequireCurves(std::string_view section) const;
  /// Whether there is a reference element, or the master guide lies on a support.
  bool HasReference() const { return given.reference || given.master_guide->HasSupport(); }
  /// The slope of a guide against that reference, at the first angle law if `with_angle`.
  SectionSlope MakeReferenceSlope(const SectionGuide& guide, bool with_angle) const;
  /// The limit guides in order, with the middle guide, if any, between the two of them.
  std::vector<const SectionGuide*> GetGuidesOnSection() const;
  /// -1 when a slope mostly points away from another guide, else +1.
  double FindSense(const SectionSlope& slope, const SectionGuide& from, const SectionGuide& to) const;

  void AddBreaks(int arc, std::vector<VekKnot>& breaks) const;
  /// Whether a law has different values on the two sides of a junction.
  bool LawJumps(const SweepPlace& before, const SweepPlace& after) const;

  const SweepPath& path;
  const VekCanonicProfileSweepInput& given;
  std::vector<SweepPlace> stations;

  std::vector<SectionGuide> limits;
  std::optional<SectionGuide> middle;
  std::optional<SectionGuide> functional;
  std::array<std::optional<SectionSlope>, 2> slopes;
  std::vector<LawTrack> angles;
  std::vector<LawTrack> radii;
  std::vector<LawTrack> lengths;
  LawTrack rho;
};

/// The section at a place, on knots from 0 to 1. It refers to the inputs that it was made from.
using SectionShape = std::function<Section(const SweepPlace&)>;

/// What a kind makes of its inputs.
struct SectionFamily {
  int solution_count = 1;
  /// The solutions count from 0.
  std::function<SectionShape(int solution)> solve;

  static SectionFamily Single(SectionShape shape) {
    return {1, [shape = std::move(shape)](int) { return shape; }};
  }
};

SectionFamily MakeSegments(const SectionInputs& inputs);
SectionFamily MakeCircles(const SectionInputs& inputs);
SectionFamily MakeConics(const SectionInputs& inputs);
SectionFamily MakeInterpolations(const SectionInputs& inputs);
SectionFamily MakeBlends(const SectionInputs& inputs);

}  // namespace vek::freeform
