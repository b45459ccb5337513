#pragma once

#include <vek/freeform/composite/mapping.h>

#include <optional>
#include <span>
#include <vector>

enum class VekFrFCouplingKind { kImposedPoints = 1, kIntersect = 2, kDevelop = 3 };

/// Places that are coupled with each other, one on each section.
using VekFrFCouplingLine = std::vector<VekFrFCCvParam>;

/// Pairs the points of several composite curves, the sections (counted from 0), through a common w in [0, 1].
class VEK_API VekFrFCoupling : public VekNoxRefCounted {
 public:
  virtual VekFrFCouplingKind GetKind() const = 0;

  int GetNbCompositeCurves() const { return static_cast<int>(sections_.size()); }
  /// The very curve that was given.
  VekFrFCompositeCurve& GetCompositeCurve(int section) const;
  const VekFrFCompositeCurveMapping& GetMapping(int section) const;

  /// The place of a section at w; nothing when that falls outside the section.
  virtual std::optional<VekFrFCCvParam> Eval(double w, int section) const = 0;
  /// The w of a place of a section; nothing when no w leads there.
  virtual std::optional<double> InvEval(int section, const VekFrFCCvParam& place) const = 0;
  std::optional<VekMathPoint> EvalPoint(double w, int section) const;

  /// The plane that holds the places at w, for a coupling that has one.
  virtual std::optional<VekMathPlane> GetPlane(double w) const;

  /// Imposes a line, in any order. One that crosses another is refused with VekFrFOpeInputError, and so is any line by
  /// a coupling of kind kIntersect.
  virtual void AddCouplingLine(VekFrFCouplingLine line);
  /// The imposed lines by increasing w.
  virtual std::span<const VekFrFCouplingLine> GetCouplingLines() const;

 protected:
  /// There must be a section at least, and none may be null. Without `precise` the sections get the older mapping.
  explicit VekFrFCoupling(std::span<const VekFrFCompositeCurveRef> sections, bool precise = true);
  ~VekFrFCoupling() override;

 private:
  std::size_t CheckedIndex(int section) const;

  std::vector<VekFrFCompositeCurveRef> sections_;
  std::vector<VekFrFCompositeCurveMapping> mappings_;
};

using VekFrFCouplingRef = VekRef<VekFrFCoupling>;
