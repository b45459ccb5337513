#pragma once

#include <vek/math/axis.h>
#include <vek/math/plane.h>
#include <vek/topology/body.h>
#include <vek/topology/operator/top_operator.h>

#include <array>
#include <functional>
#include <memory>

/// Makes an operator whose run gives the shadow of `body` on `screen`, seen along the screen's normal, as planar faces
/// whose outer loops are its outline; null when it cannot.
using VekRevolSilhouetteCreator = std::function<std::unique_ptr<VekTopOperator>(
    VekGeoFactory& factory, const VekTopData& top_data, const VekBody& body, const VekMathPlane& screen)>;

/// What a revolve takes from outside the kernel for its angle computation.
class VEK_API VekTopRevolExtension {
 public:
  void SetSilhouetteCreator(VekRevolSilhouetteCreator creator) { silhouette_creator_ = std::move(creator); }
  const VekRevolSilhouetteCreator& GetSilhouetteCreator() const { return silhouette_creator_; }

 private:
  VekRevolSilhouetteCreator silhouette_creator_;
};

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

  /// The extension, null until `CreateExtension`.
  VekTopRevolExtension* GetExtension() const { return extension_.get(); }
  /// The extension, made now when there is none.
  VekTopRevolExtension& CreateExtension();

  /// The angles in degrees between which `body` lies about the axis, counted as the revolve's angles are: counter-
  /// clockwise about the third direction, from the half-plane through the axis that holds the profile. The first is in
  /// [0, 360), the second above it and less than a turn beyond. The body is seen along the axis through the extension's
  /// silhouette: its extreme angles are where a half-plane through the axis touches it, on the outline of its shadow.
  /// Without a silhouette function throws "TopOpInNull"; a body that reaches the axis or lies round it, and so has no
  /// such angles, or a profile on the axis, throws "TopOpIntBadGeometry".
  std::array<double, 2> GetAngles(const VekBody& body);

 protected:
  int RunOperator() override;
  void RequireDefinitionOfInputAndOutputObjects() override;

 private:
  VekRef<const VekBody> profile_;
  VekMathAxis axis_;
  double start_angle_;
  double end_angle_;
  std::unique_ptr<VekTopRevolExtension> extension_;
};

VEK_API std::unique_ptr<VekTopRevol> VekCreateTopRevol(VekGeoFactory& factory, const VekTopData& top_data,
                                                       const VekBody& profile, const VekMathAxis& axis,
                                                       double start_angle, double end_angle);
