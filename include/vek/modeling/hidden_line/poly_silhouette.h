#pragma once

#include <vek/math/plane.h>
#include <vek/math/point.h>
#include <vek/math/vector.h>
#include <vek/topology/body.h>
#include <vek/topology/operator/top_operator.h>

#include <optional>
#include <utility>
#include <vector>

/// The shadow of polyhedral bodies on a plane: the union of the images of their triangles, as planar faces with holes
/// on the screen, or as the closed wires that bound them, each typed 1 (external: an outer loop) or 2 (internal: a
/// hole).
///
/// The screen is a plane or a body of one infinite planar face. The view is a direction (pointing away from the
/// observer) or an eye point; without either the bodies are seen along the screen's normal, from the observer's side.
/// The result is modelled as planar faces and straight edges: planar modelling must be enabled. In lying-on mode 1 the
/// wires are the edges of the shadow's faces, with their curves on the screen; in mode 0 they are free wires.
///
/// The journal reports each cell of the result as made from the domains of the bodies.
///
/// Errors: no body, a body that is not polyhedral, no screen, or a screen body that is not one infinite planar face:
/// "TopOpInSilhouetteOperator_ERR_8301" (and without a view, for a screen without an observer side); a view parallel to
/// the screen or an eye on it: "TopOpInSilhouetteOperator_ERR_8305"; a point of the scene not in front of the eye:
/// "TopOpInSilhouetteOperator_ERR_8304"; no shadow: "TopOpInSilhouetteOperator_ERR_8302"; silhouettes inside the
/// shadow, which a union does not give, or holes alone as faces: "TopOpIntSilhouetteSelection"; no wire of the
/// selected types: 8301. With the warning mode on, loops thinner than the resolution, which are lost, warn
/// "TopOpInSilhouetteOperatorWarning_ERR_8303".
class VEK_API VekGMPolySilhouetteTopOper final : public VekTopOperator {
 public:
  VEK_META_CLASS(VekGMPolySilhouetteTopOper, VekTopOperator);

  VekGMPolySilhouetteTopOper(VekGeoFactory& factory, const VekTopData& top_data,
                             const std::vector<const VekBody*>& bodies);

  /// The observer stands on the side of the plane's normal, or on the other one when `reverse_side` is set.
  void SetProjectionScreenForShadows(const VekMathPlane& plane, bool reverse_side);
  /// The same on the plane of a screen body.
  void SetProjectionScreenForShadows(const VekBody* screen, bool reverse_side);
  /// A screen body with the shadow's dimension (1 wires, otherwise faces) and the observer's side of its normal (+1,
  /// -1, or 0 when a view is given).
  void SetShadowScreen(const VekBody* screen, int dimension, int side);
  void SetViewPoint(const VekMathPoint& eye);
  void SetViewDirection(const VekMathVector& direction);
  /// Bits 1 external, 2 internal, 4 inner, 8 unknown; 0 keeps every type.
  void SetSilhouetteSelectionMode(int types) { selection_ = types; }
  void EnableWireMode() { wires_ = true; }
  void SetLyingOnMode(int mode) { lying_on_ = mode; }
  void EnablePlanarModeling() { planar_ = true; }

  /// The type of a wire of the last result: 1 external, 2 internal. `type` is left as it is for any other domain.
  void GetOutputDomainType(const VekDomain* domain, int& type) const;

 protected:
  int RunOperator() override;
  void RequireDefinitionOfInputAndOutputObjects() override;

 private:
  enum class ViewKind { kNone, kDirection, kEye };

  /// Completes the result, reports each of its cells as made from the bodies, and keeps it.
  int Deliver(VekBody& result);

  std::vector<VekRef<const VekBody>> bodies_;
  std::optional<VekMathPlane> screen_;
  VekRef<const VekBody> screen_body_;
  int side_ = 0;  ///< +1 the observer on the screen normal's side, -1 on the other, 0 unknown
  ViewKind view_ = ViewKind::kNone;
  VekMathVector direction_;
  VekMathPoint eye_;
  int selection_ = 0;
  bool wires_ = false;
  int lying_on_ = 0;
  bool planar_ = false;
  /// The wires of the last result with their types; held, so that a domain is never taken for another.
  std::vector<std::pair<VekRef<const VekDomain>, int>> types_;
};

/// Null, with the null report, without a factory or top data.
VEK_API VekGMPolySilhouetteTopOper* VekCreatePolySilhouetteTopOper(VekGeoFactory* factory, const VekTopData* top_data,
                                                                   const std::vector<const VekBody*>& bodies);

class VekPolyBody;

/// The measures of the union of the images of triangles along a direction, on a plane across it.
struct VekMeshShadowMeasures {
  double area = 0;
  double border_length = 0;  ///< of all its loops, outer ones and holes
};

/// The measures of the shadow that the triangles of the polyhedral bodies cast along `direction`, which is not null.
/// Throws a kernel error when the images cannot be united.
VEK_API VekMeshShadowMeasures VekMeasureMeshShadow(const std::vector<const VekPolyBody*>& polys,
                                                   const VekMathVector& direction);
