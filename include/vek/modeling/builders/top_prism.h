#pragma once

#include <vek/math/vector.h>
#include <vek/topology/body.h>
#include <vek/topology/operator/top_operator.h>

#include <memory>

/// Moves a profile along a direction between two signed offsets. Each vertex domain gives a wire, each wire a shell and
/// each open shell a solid. A line gives a plane, and a circle that moves along its axis a cylinder. The normal of a
/// wire's shell is its tangent x the motion. The result shares nothing with the profile.
///
/// The journal leads from each profile cell to the cell that it traces, and to its copies at the start (information 1)
/// and at the end (2). A profile that runs along the direction throws.
class VEK_API VekTopPrism : public VekTopOperator {
 public:
  VEK_META_CLASS(VekTopPrism, VekTopOperator);

  VekTopPrism(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& profile,
              const VekMathVector& direction, double start, double end);

  /// Fills the profile's wires first (see `VekTopPlanarSkin`), so that they give solids. An open wire is closed by
  /// its chord.
  void SetProfileFilling(bool fill) { fill_ = fill; }
  bool GetProfileFilling() const { return fill_; }

  const VekBody& GetProfile() const { return *profile_; }
  const VekMathVector& GetDirection() const { return direction_; }
  /// The two offsets along the direction between which the profile moves.
  double GetStart() const { return start_; }
  double GetEnd() const { return end_; }

 protected:
  int RunOperator() override;
  void RequireDefinitionOfInputAndOutputObjects() override;
  /// The body that is moved, made from the profile during the run and claimed in its scope: the profile itself, or
  /// with filling on its wires closed and filled.
  virtual const VekBody& ProfileClose(const VekBody& profile);

 private:
  VekRef<const VekBody> profile_;
  VekMathVector direction_;
  double start_;
  double end_;
  bool fill_ = false;
};

VEK_API std::unique_ptr<VekTopPrism> VekCreateTopPrism(VekGeoFactory& factory, const VekTopData& top_data,
                                                       const VekBody& profile, const VekMathVector& direction,
                                                       double start, double end);
