#pragma once

#include "freeform/swept/sections/section_inputs.h"

namespace vek::freeform {

/// The sections of a segment, circle, conic, interpolation or blend sweep. The path and the input must outlive them.
class ComputedSections final : public SectionFunction {
 public:
  /// `solution` counts from 1; 0 takes the first that exists all along the path. Throws when there is none.
  ComputedSections(const SweepPath& path, const VekCanonicProfileSweepInput& input, int solution, double smooth_angle);

  Section Eval(const SweepPlace& place) const override;
  void AddBreaks(int arc, std::vector<VekKnot>& breaks) const override { inputs_.AddBreaks(arc, breaks); }
  HeldCurves GetHeldCurves() const override;

 private:
  /// By how much each pole of each piece is moved at one end of an arc, to meet the arc beside it.
  using Shift = std::vector<std::vector<VekMathVector>>;

  void Choose(const SectionFamily& family, int solution);
  void Adopt(SectionShape shape);
  void BridgeJunction(int before, int after, double largest_angle);

  SectionInputs inputs_;
  SectionShape shape_;
  std::vector<double> sizes_;                 // The greatest length of each piece, which its parameter spans.
  std::vector<std::array<Shift, 2>> shifts_;  // By arc, at its start and at its end; mostly empty.
};

}  // namespace vek::freeform
