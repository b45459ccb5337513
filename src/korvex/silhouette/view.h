#pragma once

#include <korvex/silhouette/top_silhouette.h>
#include <vek/base/counted.h>
#include <vek/base/status.h>
#include <vek/geometry/operators/distance.h>
#include <vek/math/plane.h>
#include <vek/math/point.h>
#include <vek/math/vector.h>
#include <vek/topology/fwd.h>

#include <optional>

#include "parting/view_field.h"

namespace korvex::silhouette {

using parting::ViewMode;

/// What the caller asked for; a run uses up only the screen plane, and keeps a view that it takes from a screen to
/// itself.
/// What a shadow on a screen is made of: the exported setter's values.
enum ShadowDimension : int { kShadowNotSet = -1, kShadowWires = 1, kShadowFaces = 2 };

struct SilhouetteSettings {
  parting::ViewSettings view;
  /// At most one of the two screens is set.
  std::optional<VekMathPlane> screen_plane;
  VekRef<const VekBody> screen_body;    ///< held, so that it outlives the caller's own hold
  int shadow_dim = kShadowNotSet;       ///< a `ShadowDimension`; faces when never set
  int screen_view_side = 0;             ///< +1 the observer on the screen normal's side, -1 on the other, 0 never set.
  int selection_types = 0;              ///< `VekSilhouetteType` bits; 0 every type
  int store_output_types = 0;           ///< non-zero: output domains carry their silhouette type
  bool reflect_lines_disabled = false;  ///< the input bodies are not split along their reflect lines

  bool HasScreen() const { return screen_plane || screen_body; }
  /// The outer outlines only: the selection keeps the external type and not the internal one.
  bool ExternalOnly() const {
    return selection_types != 0 && (selection_types & kVekExternalSilhType) &&
           !(selection_types & kVekInternalSilhType);
  }
};

/// The view of a run, settled once from the settings and the screen: along a direction or from an eye point. Every
/// step of the run that looks at the scene takes this one.
struct ViewSetup {
  ViewMode mode = ViewMode::kUnknown;
  VekMathVector direction;  ///< cylindrical: points away from the observer
  VekMathPoint eye;         ///< conical

  static ViewSetup Along(const VekMathVector& direction) { return {ViewMode::kCylindrical, direction, {}}; }
  static ViewSetup FromEye(const VekMathPoint& eye) { return {ViewMode::kConical, {}, eye}; }

  /// The unit direction of sight through `point`, away from the observer; (1, 0, 0) at the eye itself. Fails in the
  /// unknown mode, leaving `sight` as it was.
  VekStatus GetViewDirectionAt(const VekMathPoint& point, VekMathVector& sight) const;
};

/// The nearest approach of an edge to the line of sight through `point` along the unit vector `sight`, a segment that
/// reaches `half_length` to either side of the point: its parameter runs from 0 at `point - half_length * sight`.
/// The segment is made in the factory and removed on every way out; kernel errors of the distance pass on.
VekCurveApproach ApproachOfSightLine(VekGeoFactory& factory, const VekEdge& edge, const VekMathPoint& point,
                                     const VekMathVector& sight, double half_length);

}  // namespace korvex::silhouette
