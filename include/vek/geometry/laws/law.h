#pragma once

#include <vek/geometry/geometry.h>
#include <vek/geometry/parameters.h>
#include <vek/math/interval.h>

#include <optional>
#include <vector>

/// How a law follows the scale of the model when it is copied: as these powers of the factor on lengths.
struct VekLawScaleOption {
  int value_exponent = 0;  ///< 0 for an angle or a ratio, 1 for a length, 2 for an area
  int param_exponent = 0;
};

/// A real function of one parameter, usually w in [0, 1]. Outside its limits it keeps its end values.
class VEK_API VekLaw : public VekGeometry {
 public:
  VEK_GEOMETRY_CLASS(VekLaw, VekGeometry, kLaw);

  virtual VekCrvLimits GetLimits() const = 0;
  /// Stretches the law onto other limits; the values stay.
  virtual void Reparametrise(const VekCrvLimits& limits) = 0;

  double Eval(double w, VekKnotSide side = VekKnotSide::kInside) const { return EvalDerivative(w, 0, side); }
  double EvalDerivative(double w, int order = 1, VekKnotSide side = VekKnotSide::kInside) const;

  /// The inner parameters at which the law changes formula and has `max_continuity` continuous derivatives at most,
  /// in order. The continuity is measured: -1 where the value jumps, 0 at a corner, 1, or 2 for anything better.
  std::vector<VekKnot> GetBreaks(int max_continuity = 1) const;
  /// The least and the greatest value.
  VekMathInterval GetRange() const;
  bool IsConstant(double tolerance = 0) const { return GetRange().Length() <= tolerance; }

  const std::optional<VekLawScaleOption>& GetScaleOption() const { return scale_option_; }
  void SetScaleOption(const VekLawScaleOption& option) {
    scale_option_ = option;
    NoteEdit();
  }

  /// What CreatePart makes of a law: its values from `from` to `to`, times `factor`, on `limits`. It runs backwards
  /// when `from` is the greater.
  struct Part {
    double from;
    double to;
    VekCrvLimits limits;
    double factor = 1;
  };
  /// A new, claimed law with the same scale option. Splitting, inverting and scaling are all cases of this.
  VekLaw* CreatePart(VekGeoFactory& factory, const Part& part) const;

  VekGeometry* Clone(VekCloneManager& manager) const final;

 protected:
  explicit VekLaw(VekGeoFactory& factory) : VekGeometry(factory) {}

  /// `w` is within the limits. Between two nodes the law is a polynomial of degree 3 at most.
  virtual double EvalInside(double w, int order, bool from_left) const = 0;
  /// The limits and, in order between them, the parameters at which the law changes formula.
  virtual std::vector<double> GetNodes() const = 0;
  virtual VekLaw* MakePart(VekGeoFactory& factory, const Part& part) const = 0;

  void WriteScaleOption(VekObjectWriter& writer) const;
  void ReadScaleOption(VekObjectReader& reader);

 private:
  friend class VekCompositeLaw;

  std::optional<VekLawScaleOption> scale_option_;
};
