#include "silhouette/silhouette_impl.h"

#include <vek/base/error.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/math/box.h>
#include <vek/mesh/poly_body.h>
#include <vek/mesh/polygon_boolean.h>
#include <vek/modeling/builders/planar_skin.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/modeling/hidden_line/shadow.h>
#include <vek/topology/domain.h>
#include <vek/topology/poly_domain.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cmath>

namespace korvex::silhouette {

namespace {

constexpr double kGrazingCosine = 1e-9;

[[noreturn]] void Fail(const char* key, const char* reason) { VekThrow<VekTopOpInError>(key, reason); }

}  // namespace

ScreenProjector::ScreenProjector(const SilhouetteSettings& settings) : mode_(settings.view_mode) {
  if (!settings.screen_plane) {
    if (mode_ == ViewMode::kUnknown) Fail("TopOpInSilhouetteOperator_ERR_8301", "the silhouette has no view");
    Fail("TopOpInSilhouetteOperator_ERR_8302", "a silhouette without a screen plane is not computed");
  }
  screen_ = *settings.screen_plane;
  const VekMathDirection normal = screen_.GetNormal();
  switch (mode_) {
    case ViewMode::kUnknown:
      mode_ = ViewMode::kCylindrical;
      direction_ = settings.screen_view_side < 0 ? VekMathVector(normal) : -normal;
      break;
    case ViewMode::kCylindrical:
      direction_ = settings.view_direction;
      if (std::abs(direction_.Dot(normal)) < kGrazingCosine)
        Fail("TopOpInSilhouetteOperator_ERR_8305", "the view runs parallel to the screen");
      break;
    case ViewMode::kConical:
      eye_ = settings.view_point;
      if (std::abs(screen_.SignedDistanceTo(eye_)) <= 0)
        Fail("TopOpInSilhouetteOperator_ERR_8305", "the eye lies on the screen");
      break;
  }
}

VekMathPoint2D ScreenProjector::Project(const VekMathPoint& point) const {
  const VekMathDirection normal = screen_.GetNormal();
  if (mode_ == ViewMode::kCylindrical) {
    const double t = screen_.SignedDistanceTo(point) / direction_.Dot(normal);
    return screen_.GetCoordinates(point - t * direction_);
  }
  // On the ray from the eye through the point; the point must lie between the eye's plane and beyond it, ahead.
  const double eye_height = screen_.SignedDistanceTo(eye_);
  const double point_height = screen_.SignedDistanceTo(point);
  const double ahead = eye_height - point_height;
  if (!(ahead * eye_height > 0))
    Fail("TopOpInSilhouetteOperator_ERR_8304", "a point of the scene is not in front of the eye");
  const double t = eye_height / ahead;
  return screen_.GetCoordinates(eye_ + t * (point - eye_));
}

VekPolyPolygon2D MeshShadowCaster::Cast(const ScreenProjector& projector, const std::vector<const VekBody*>& bodies) {
  std::vector<std::vector<VekMathPoint2D>> images;
  for (const VekBody* body : bodies) {
    for (const VekDomain* domain : body->GetDomains()) {
      const auto* facets = domain->As<VekPolyDomain>();
      if (!facets) Fail("TopOpInSilhouetteOperator_ERR_8302", "exact and polyhedral bodies cannot be cast together");
      const VekPolyBody& poly = facets->GetPolyBody();
      for (int face = 1; face <= poly.GetNbFaces(); ++face) {
        const VekIPolyMesh& mesh = poly.GetFaceMesh(face);
        std::vector<VekMathPoint2D> positions;
        positions.reserve(mesh.GetPositions().size());
        for (const VekMathPoint& position : mesh.GetPositions()) positions.push_back(projector.Project(position));
        images.reserve(images.size() + mesh.GetTriangles().size());
        for (const auto& [a, b, c] : mesh.GetTriangles()) {
          std::vector<VekMathPoint2D> image = {positions[a - 1], positions[b - 1], positions[c - 1]};
          if (VekPolyGetSignedArea(image) == 0) continue;  // An edge-on triangle covers nothing.
          images.push_back(std::move(image));
        }
      }
    }
  }
  std::optional<VekPolyPolygon2D> shadow = VekPolyUniteLoops(images);
  if (!shadow) VekThrow<VekTopOpIntError>("TopOpIntSilhouetteShadow", "the images of the triangles cannot be united");
  return std::move(*shadow);
}

namespace {

// The loop without the vertices that lie within `resolution` of the one kept before them; nothing when what is left
// holds no area beyond that.
std::optional<std::vector<VekMathPoint2D>> WithoutTinySides(std::vector<VekMathPoint2D> points, double resolution) {
  std::vector<VekMathPoint2D> kept;
  for (const VekMathPoint2D& point : points) {
    if (kept.empty() || point.DistanceTo(kept.back()) >= resolution) kept.push_back(point);
  }
  while (kept.size() > 1 && kept.back().DistanceTo(kept.front()) < resolution) kept.pop_back();
  double perimeter = 0;
  for (std::size_t i = 0; i < kept.size(); ++i) perimeter += kept[i].DistanceTo(kept[(i + 1) % kept.size()]);
  if (kept.size() < 3 || std::abs(VekPolyGetSignedArea(kept)) <= resolution * perimeter) return std::nullopt;
  return kept;
}

}  // namespace

VekBody* ShadowBodyBuilder::Build(VekGeoFactory& factory, const VekTopData& top_data, const VekMathPlane& screen,
                                  const VekPolyPolygon2D& shadow, bool external_only) {
  const double resolution = factory.GetResolution();
  std::vector<const VekBody*> wires;
  for (int face = 1; face <= shadow.GetNbFaces(); ++face) {
    const std::vector<int>& loops = shadow.GetFaceLoops(face);
    for (std::size_t index = 0; index < (external_only ? 1 : loops.size()); ++index) {
      const std::optional<std::vector<VekMathPoint2D>> cleaned =
          WithoutTinySides(shadow.GetLoopPoints(loops[index]), resolution);
      if (!cleaned) {
        if (index == 0) break;  // A face thinner than the resolution goes with its holes.
        continue;
      }
      const std::vector<VekMathPoint2D>& points = *cleaned;
      std::vector<VekCurveSpan> sides;
      for (std::size_t i = 0; i < points.size(); ++i) {
        const VekMathPoint start = screen.EvalPoint(points[i]);
        const VekMathPoint end = screen.EvalPoint(points[(i + 1) % points.size()]);
        sides.push_back(VekSpanOf(*factory.CreateLine(start, end)));
      }
      wires.push_back(VekCreateWire(factory, top_data, sides));
    }
  }
  if (wires.empty()) Fail("TopOpInSilhouetteOperator_ERR_8302", "the bodies cast no shadow on the screen");
  return &VekCreateTopPlanarSkin(factory, top_data, wires)->RunForResult();
}

ViewSetup ViewSetup::From(const SilhouetteSettings& settings) {
  ViewSetup view;
  view.mode = settings.view_mode;
  view.direction = settings.view_direction;
  view.eye = settings.view_point;
  if (!settings.screen_plane) {
    if (view.mode == ViewMode::kUnknown) Fail("TopOpInSilhouetteOperator_ERR_8301", "the silhouette has no view");
    return view;
  }
  const VekMathDirection normal = settings.screen_plane->GetNormal();
  switch (view.mode) {
    case ViewMode::kUnknown:
      view.mode = ViewMode::kCylindrical;
      view.direction = settings.screen_view_side < 0 ? VekMathVector(normal) : -normal;
      break;
    case ViewMode::kCylindrical:
      if (std::abs(VekMathDirection(view.direction).Dot(normal)) < kGrazingCosine)
        Fail("TopOpInSilhouetteOperator_ERR_8305", "the view runs parallel to the screen");
      break;
    case ViewMode::kConical:
      if (std::abs(settings.screen_plane->SignedDistanceTo(view.eye)) <= 0)
        Fail("TopOpInSilhouetteOperator_ERR_8305", "the eye lies on the screen");
      break;
  }
  return view;
}

void ExactShadowCaster::RequireInFrontOfEye(const ViewSetup& view, const std::vector<const VekBody*>& bodies) {
  if (view.mode != ViewMode::kConical) return;
  // The scene's samples: its vertices and three points of every edge, all ahead of the eye toward its centre.
  std::vector<VekMathPoint> samples;
  VekMathBox box;
  for (const VekBody* body : bodies) {
    for (const VekVertex* vertex : body->GetVertices()) samples.push_back(vertex->GetPosition());
    for (const VekEdge* edge : body->GetEdges()) {
      const VekCrvLimits limits = edge->GetLimits();
      for (double fraction : {0.25, 0.5, 0.75}) samples.push_back(edge->GetCurve()->EvalPoint(limits.At(fraction)));
    }
    box.AddInside(body->GetBoundingBox());
  }
  const VekMathVector ahead = box.GetCenter() - view.eye;
  const bool behind = ahead.Norm() <= 0 || std::any_of(samples.begin(), samples.end(), [&](const VekMathPoint& p) {
                        return (p - view.eye).Dot(ahead) <= 0;
                      });
  if (behind) Fail("TopOpInSilhouetteOperator_ERR_8304", "the eye lies inside the scene");
}

namespace {

VekReflectView ReflectViewOf(const ViewSetup& view) {
  return view.mode == ViewMode::kConical ? VekReflectView::From(view.eye) : VekReflectView::Along(view.direction);
}

}  // namespace

VekBody* ExactShadowCaster::Cast(VekGeoFactory& factory, const ViewSetup& view, const SilhouetteSettings& settings,
                                 const std::vector<const VekBody*>& bodies) {
  RequireInFrontOfEye(view, bodies);
  const VekMathPlane& plane = *settings.screen_plane;
  VekShadowScreen screen{plane, true, settings.external_only};
  // The observer stands where the view comes from.
  screen.observer_on_normal_side = view.mode == ViewMode::kConical ? plane.SignedDistanceTo(view.eye) > 0
                                                                   : view.direction.Dot(plane.GetNormal()) < 0;
  return VekCreateExactShadow(factory, bodies, ReflectViewOf(view), screen);
}

VekBody* ExactShadowCaster::Outline(VekGeoFactory& factory, const ViewSetup& view,
                                    const std::vector<const VekBody*>& bodies) {
  RequireInFrontOfEye(view, bodies);
  return VekCreateVisibleSilhouette(factory, bodies, ReflectViewOf(view));
}

}  // namespace korvex::silhouette

using namespace korvex::silhouette;

VekBody* VekTopSilhouetteImpl::Run(VekGeoFactory& factory, const VekTopData& top_data) {
  state_ = {};
  bool poly = true, exact = true;
  for (const VekBody* body : input_bodies_) {
    poly = poly && MeshShadowCaster::Accepts(*body);
    exact = exact && ExactShadowCaster::Accepts(*body);
  }
  if (poly) return RunPoly(factory, top_data);
  if (!exact) {
    ViewSetup::From(settings_);  // The view's own errors come first.
    Fail("TopOpInSilhouetteOperator_ERR_8302", "exact and polyhedral bodies cannot be cast together");
  }
  return RunExact(factory);
}

VekBody* VekTopSilhouetteImpl::RunExact(VekGeoFactory& factory) {
  const ViewSetup view = ViewSetup::From(settings_);
  if (!settings_.screen_plane) return ExactShadowCaster::Outline(factory, view, input_bodies_);
  return ExactShadowCaster::Cast(factory, view, settings_, input_bodies_);
}

VekBody* VekTopSilhouetteImpl::RunPoly(VekGeoFactory& factory, const VekTopData& top_data) {
  const ScreenProjector projector(settings_);
  state_.shadow = MeshShadowCaster::Cast(projector, input_bodies_);
  return ShadowBodyBuilder::Build(factory, top_data, projector.GetScreen(), *state_.shadow, settings_.external_only);
}
