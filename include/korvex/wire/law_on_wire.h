#pragma once

#include <vek/topology/operator/top_operator.h>

#include <span>
#include <vector>

class VekCompositeLaw;

/// Turns values given per edge or per vertex of a wire into a law of its arc length, normalised to [0, 1].
/// `Run` returns 1 when there are too few values; surplus ones are not used.
class KORVEX_API VekCreateLawOnWire : public VekTopOperator {
 public:
  VEK_META_CLASS(VekCreateLawOnWire, VekTopOperator);

  VekCreateLawOnWire(VekGeoFactory* factory, const VekTopData* top_data, const VekBody* wire);
  ~VekCreateLawOnWire() override;

  static const VekString* GetDefaultOperatorId();
  const VekString* GetOperatorId() const override { return GetDefaultOperatorId(); }

  /// A piecewise constant law: one value for each edge, in wire order.
  void SetValueForConstantLaw(const double* values, int count);
  /// A piecewise linear law: one value for each vertex, from the start of the wire to its end.
  void SetValueForLinearLaw(const double* values, int count);

  /// The law, claimed for the caller; null before a successful run.
  VekCompositeLaw* GetLaw();

 protected:
  int RunOperator() override;
  void RequireDefinitionOfInputAndOutputObjects() override;

 private:
  enum class Kind { kConstant = 0, kLinear = 1 };

  void SetValues(Kind kind, const double* values, int count);

  VekRef<const VekBody> wire_;
  Kind kind_ = Kind::kConstant;
  std::vector<double> values_;
  VekRef<VekCompositeLaw> law_;
};
