#pragma once

#include <vek/freeform/coupling/coupling.h>

#include <vector>

/// Couples sections by length ratio between their ends and the imposed lines. The w of a line is the mean, over the
/// sections, of the fraction of length at which it meets them, so lines may share their point on some sections.
class VEK_API VekFrFImposedPointsCoupling : public VekFrFCoupling {
 public:
  /// Without `precise`, fractions of length are measured by the older mapping of each section.
  explicit VekFrFImposedPointsCoupling(std::span<const VekFrFCompositeCurveRef> sections, bool precise = true);

  VekFrFCouplingKind GetKind() const override { return VekFrFCouplingKind::kImposedPoints; }
  std::optional<VekFrFCCvParam> Eval(double w, int section) const override;
  std::optional<double> InvEval(int section, const VekFrFCCvParam& place) const override;
  void AddCouplingLine(VekFrFCouplingLine line) override;
  std::span<const VekFrFCouplingLine> GetCouplingLines() const override { return lines_; }
  /// The w of each imposed line.
  virtual std::vector<double> GetLineParameters() const;

  /// The stretch of a section that is coupled, whose start must come before its end; by default all of it.
  const VekFrFCCvLimits& GetLimits(int section) const { return GetStretch(section).limits; }
  /// -1 when w runs from the end of that stretch to its start.
  VekOrientation GetOrientation(int section) const { return GetStretch(section).orientation; }
  /// Both are refused once a line was imposed.
  void SetLimits(int section, const VekFrFCCvLimits& limits);
  void SetOrientation(int section, VekOrientation orientation);

 protected:
  /// A line as the fraction of each section's stretch at which it lies, with their mean.
  struct Station {
    double mean = 0;
    std::vector<double> fractions;
  };

  ~VekFrFImposedPointsCoupling() override;

  /// The imposed lines, between a station at the starts and one at the ends.
  const std::vector<Station>& GetStations() const { return stations_; }
  VekFrFCCvParam ToPlace(int section, double fraction) const;
  /// Nothing outside the section's stretch.
  std::optional<double> ToFraction(int section, const VekFrFCCvParam& place) const;
  /// The resolution, as a fraction of the section's stretch.
  double GetFractionTolerance(int section) const;
  /// Called when a stretch or the lines have changed.
  virtual void Invalidate() {}

 private:
  struct Stretch {
    VekFrFCCvLimits limits;
    VekMathInterval range{0, 1};  ///< the limits in the section's own w
    VekOrientation orientation = kVekPositive;
  };

  const Stretch& GetStretch(int section) const;
  Stretch& EditStretch(int section);

  std::vector<Stretch> stretches_;
  std::vector<VekFrFCouplingLine> lines_;
  std::vector<Station> stations_;
};

VEK_API VekRef<VekFrFImposedPointsCoupling> CreateImposedPointsCoupling(
    std::span<const VekFrFCompositeCurveRef> sections, bool precise = true);
