#pragma once

#include <vek/freeform/coupling/coupling.h>

#include <span>
#include <vector>

/// Couples sections by length ratio between their ends and the imposed lines. The w of a line is the mean, over the
/// sections, of the fraction of length at which it meets them, so lines may share their point on some sections.
///
/// The imposed lines are also its coupling points, numbered from 0 by increasing w. By option, the vertices of the
/// sections between two lines are coupled too, rank by rank. Once fixed, the coupling takes no further change.
class VEK_API VekFrFImposedPointsCoupling : public VekFrFCoupling {
 public:
  /// How the places between two imposed lines are paired.
  enum class Option {
    kByLength = 0,
    /// The inner vertices of the sections, rank by rank, and by length between them. Sections with unequal numbers of
    /// vertices between two lines are refused with "FrFOpeInCouplingVertices".
    kByVertices = 1,
  };
  enum class State {
    kFree = 0,
    /// Lines, points, options, limits and orientations are refused with the input error 0x20007 "CouplingState".
    kFixed = 1,
  };

  /// Without `precise`, fractions of length are measured by the older mapping of each section.
  explicit VekFrFImposedPointsCoupling(std::span<const VekFrFCompositeCurveRef> sections, bool precise = true);

  VekFrFCouplingKind GetKind() const override { return VekFrFCouplingKind::kImposedPoints; }
  std::optional<VekFrFCCvParam> Eval(double w, int section) const override;
  std::optional<double> InvEval(int section, const VekFrFCCvParam& place) const override;
  void AddCouplingLine(VekFrFCouplingLine line) override;
  std::span<const VekFrFCouplingLine> GetCouplingLines() const override { return lines_; }
  /// The w of each imposed line.
  virtual std::vector<double> GetLineParameters() const;
  /// The w of every place where the pairing changes pace: the imposed lines and, by vertices, the vertices.
  std::vector<double> GetStationParameters() const;

  int GetNbCouplingPoints() const { return static_cast<int>(lines_.size()); }
  /// `index` from 0 replaces that point, and the number of points adds one; `places` holds one place per section.
  /// Another index, or another number of places, is the input error 0x20003 "CouplingPoint"; a point that crosses
  /// another is refused as a line is, and changes nothing.
  void SetCouplingPoint(int index, std::span<const VekFrFCCvParam> places);
  /// One place per section. Another index is the input error 0x20003 "CouplingPoint".
  const VekFrFCouplingLine& GetCouplingPoint(int index) const;
  Option GetOption() const { return option_; }
  void SetOption(Option option);
  State GetState() const { return state_; }
  void SetState(State state) { state_ = state; }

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

  /// Where the pairing changes pace, between a station at the starts and one at the ends: the imposed lines and, by
  /// vertices, the vertices between them.
  const std::vector<Station>& GetStations() const { return paced_; }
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
  void RequireFree() const;
  /// The stations of the imposed lines and, by vertices, those of the vertices between them. Throws, changing
  /// nothing, when the sections have unequal numbers of vertices between two lines.
  void UpdateStations();
  /// The fractions of the section's stretch at its inner vertices, in increasing order.
  std::vector<double> VertexFractions(int section) const;

  std::vector<Stretch> stretches_;
  std::vector<VekFrFCouplingLine> lines_;
  std::vector<Station> stations_;  ///< of the imposed lines
  std::vector<Station> paced_;
  Option option_ = Option::kByLength;
  State state_ = State::kFree;
};

VEK_API VekRef<VekFrFImposedPointsCoupling> CreateImposedPointsCoupling(
    std::span<const VekFrFCompositeCurveRef> sections, bool precise = true);
