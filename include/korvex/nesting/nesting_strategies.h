#pragma once

#include <korvex/nesting/nesting_strategy.h>

#include <map>
#include <random>
#include <utility>
#include <vector>

/// Parts reduced to their boxes, packed bottom-left along a skyline in an order, with quarter turns, that a genetic
/// search improves. Its random engine is seeded alike for every run, so equal inputs give equal placements.
class KORVEX_API VekNestingBoxStrategy : public VekNestingStrategy {
 public:
  explicit VekNestingBoxStrategy(const VekNestingStrategy& base) : VekNestingStrategy(base) {}
  /// Whether boxes may be turned a quarter turn; they may by default.
  void SetQuarterTurns(bool allowed) { quarter_turns_ = allowed; }
  std::vector<VekNestingPlacement> Run() override;

 private:
  bool quarter_turns_ = true;
};

/// The true contours placed one instance after another at vertices of their feasible regions: bottom-left (mode 0) or
/// by least loss of feasible area (mode 1). After each placement the holes of the placed part are filled.
class KORVEX_API VekNestingContourStrategy : public VekNestingStrategy {
 public:
  enum Mode { kBottomLeft = 0, kBestFit = 1 };

  explicit VekNestingContourStrategy(const VekNestingStrategy& base, int mode = kBottomLeft);
  VekNestingContourStrategy(VekNestingContourStrategy&&) noexcept;
  VekNestingContourStrategy& operator=(VekNestingContourStrategy&&) noexcept;
  ~VekNestingContourStrategy() override;

  void SetMode(int mode) { mode_ = mode; }
  int GetMode() const { return mode_; }
  /// Instances placed so far, by part.
  const std::vector<int>& GetPlacedCounts() const { return placed_; }
  std::vector<VekNestingPlacement> Run() override;

 private:
  struct Candidate;
  struct HoleLayout;
  using Regions = std::vector<VekNestingPolygonSet>;

  int Slot(int part, int angle_index) const;
  void UpdateRegions(const Regions& regions, int part, int angle_index, const VekMathVector& translation,
                     Regions& next) const;
  bool BottomLeft(const Regions& regions, Candidate& candidate) const;
  bool BestFit(const Regions& regions, Candidate& candidate) const;
  void Slide(const Regions& regions, Candidate& candidate) const;
  void FillHoles(int part, int angle_index, const VekMathTransformation& placed,
                 std::vector<VekNestingPlacement>& placements);

  int mode_;
  std::vector<int> offsets_;
  std::vector<int> placed_;
  std::map<std::pair<int, int>, HoleLayout> hole_layouts_;
};

/// Small patterns of one part, alone or paired with a turned copy where the pair fills its box densely, repeated in
/// columns and rows over the tray; for two parts, one part's pattern and then the other's in the space left.
class KORVEX_API VekNestingBoxPatternStrategy : public VekNestingStrategy {
 public:
  explicit VekNestingBoxPatternStrategy(const VekNestingStrategy& base) : VekNestingStrategy(base) {}
  std::vector<VekNestingPlacement> Run() override;

  struct Instance {
    int part = 0;
    int angle_index = 0;
    VekMathVector offset;  // of its reference point from the pattern's
  };
  using Pattern = std::vector<Instance>;
  struct Info {
    VekMathPoint low;  // of the pattern's box
    double step_x = 0, step_y = 0, width = 0, height = 0;
    bool valid = false;  // false when no step repeats it without overlap
  };

  int FindSmallestBoxAngle(int part) const;
  std::vector<Pattern> MakePairPatterns(int part, int base_angle) const;
  Info GetPatternInfo(const Pattern& pattern) const;
  /// Returns the cell where the instances ran out, or the last one.
  std::pair<int, int> TilePattern(const Pattern& pattern, const Info& info, const VekMathBox& box,
                                  std::vector<VekNestingPlacement>& placements, std::vector<int>& counters) const;
  std::vector<VekNestingPlacement> TileTwoPatterns(const Pattern& first, const Info& first_info, const Pattern& second,
                                                   const Info& second_info) const;

 private:
  bool Overlaps(const Pattern& pattern, const VekMathVector& step) const;
  std::vector<VekNestingPlacement> RunOnePart() const;
  std::vector<VekNestingPlacement> RunTwoParts() const;
};
