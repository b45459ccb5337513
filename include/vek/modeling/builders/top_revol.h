#pragma once

#include <vek/math/axis.h>
#include <vek/topology/body.h>
#include <vek/topology/operator/top_operator.h>

#include <memory>

/// Turns a profile about the third direction of an axis system, between two angles in degrees counted from where it is.
/// Results, normals and journal are as for `VekTopPrism`. A full turn gives two faces for each edge.
///
/// Lines and arcs in a plane through the axis give planes, cylinders, cones, spheres and tori, each limited to its
/// edge, on a right-handed frame along the axis whose first direction points to the profile at the start angle.
/// Any other curve, and an arc whose centre is across the axis, gives a general surface of revolution.
/// A vertex on the axis is a pole and an edge on it gives no face. A profile that meets the axis inside an edge throws.
class VEK_API VekTopRevol final : public VekTopOperator {
 public:
  VEK_META_CLASS(VekTopRevol, VekTopOperator);

  VekTopRevol(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& profile, const VekMathAxis& axis,
              double start_angle, double end_angle);

 protected:
  int RunOperator() override;
  void RequireDefinitionOfInputAndOutputObjects() override;

 private:
  VekRef<const VekBody> profile_;
  VekMathAxis axis_;
  double start_angle_;
  double end_angle_;
};

VEK_API std::unique_ptr<VekTopRevol> VekCreateTopRevol(VekGeoFactory& factory, const VekTopData& top_data,
                                                       const VekBody& profile, const VekMathAxis& axis,
                                                       double start_angle, double end_angle);
