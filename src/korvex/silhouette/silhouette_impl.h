#pragma once

#include <vek/math/plane.h>
#include <vek/mesh/polygon2d.h>
#include <vek/topology/body.h>
#include <vek/topology/operator/top_operator.h>

#include <memory>
#include <optional>
#include <vector>

namespace korvex::silhouette {

enum class ViewMode { kUnknown = 0, kCylindrical = 1, kConical = 2 };

/// What the caller asked for; a run never changes it.
struct SilhouetteSettings {
  ViewMode view_mode = ViewMode::kUnknown;
  VekMathPoint view_point;
  VekMathDirection view_direction;
  std::optional<VekMathPlane> screen_plane;
  int screen_view_side = 0;  ///< +1 the observer on the screen normal's side, -1 on the other, 0 never set.
  bool external_only = false;
};

/// How a point of the scene reaches the screen: along the view direction, or on the ray from the eye.
class ScreenProjector {
 public:
  /// Throws 8301 without any view or screen, 8305 for a view parallel to the screen or an eye on it.
  explicit ScreenProjector(const SilhouetteSettings& settings);

  const VekMathPlane& GetScreen() const { return screen_; }
  /// The image on the screen in its own coordinates; throws 8304 for a point that is not in front of the eye.
  VekMathPoint2D Project(const VekMathPoint& point) const;

 private:
  ViewMode mode_;
  VekMathPlane screen_;
  VekMathVector direction_;
  VekMathPoint eye_;
};

/// The shadow of polyhedral bodies: the union of the images of all their triangles.
class MeshShadowCaster {
 public:
  static bool Accepts(const VekBody& body) { return body.IsPolyhedral(); }
  static VekPolyPolygon2D Cast(const ScreenProjector& projector, const std::vector<const VekBody*>& bodies);
};

/// The view of a run, settled once from the settings: along a direction or from an eye point, toward a screen.
struct ViewSetup {
  ViewMode mode = ViewMode::kCylindrical;
  VekMathVector direction;  ///< cylindrical: points away from the observer
  VekMathPoint eye;         ///< conical
  /// Throws 8301 without a view or screen, 8305 for a view parallel to the screen or an eye on it.
  static ViewSetup From(const SilhouetteSettings& settings);
};

/// The shadow and the outline of exact bodies, made of their reflect lines and edges.
class ExactShadowCaster {
 public:
  static bool Accepts(const VekBody& body) { return !body.IsPolyhedral(); }
  /// Throws 8304 when some of the scene lies at or behind the eye.
  static void RequireInFrontOfEye(const ViewSetup& view, const std::vector<const VekBody*>& bodies);
  static VekBody* Cast(VekGeoFactory& factory, const ViewSetup& view, const SilhouetteSettings& settings,
                       const std::vector<const VekBody*>& bodies);
  /// Without a screen: the visible outline as 3D wires.
  static VekBody* Outline(VekGeoFactory& factory, const ViewSetup& view, const std::vector<const VekBody*>& bodies);
};

/// Makes the result body from a shadow: one planar face per region, on the screen.
class ShadowBodyBuilder {
 public:
  static VekBody* Build(VekGeoFactory& factory, const VekTopData& top_data, const VekMathPlane& screen,
                        const VekPolyPolygon2D& shadow, bool external_only);
};

/// What one run finds; a new run starts from a fresh one.
struct SilhouetteRunState {
  std::optional<VekPolyPolygon2D> shadow;
};

}  // namespace korvex::silhouette

/// The whole state of a silhouette computation: the caller's settings, the run's own state and the engines that it
/// steers.
class VekTopSilhouetteImpl {
 public:
  explicit VekTopSilhouetteImpl(std::vector<const VekBody*> bodies) : input_bodies_(std::move(bodies)) {}

  korvex::silhouette::SilhouetteSettings& Settings() { return settings_; }
  const std::vector<const VekBody*>& GetInputBodies() const { return input_bodies_; }
  const korvex::silhouette::SilhouetteRunState& GetRunState() const { return state_; }

  /// The result body, or throws a kernel error.
  VekBody* Run(VekGeoFactory& factory, const VekTopData& top_data);

 private:
  VekBody* RunPoly(VekGeoFactory& factory, const VekTopData& top_data);
  VekBody* RunExact(VekGeoFactory& factory);

  std::vector<const VekBody*> input_bodies_;
  korvex::silhouette::SilhouetteSettings settings_;
  korvex::silhouette::SilhouetteRunState state_;
};
