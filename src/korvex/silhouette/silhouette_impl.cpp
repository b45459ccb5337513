#include "silhouette/silhouette_impl.h"

#include <vek/base/error.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/mesh/poly_body.h>
#include <vek/mesh/polygon_boolean.h>
#include <vek/modeling/builders/planar_skin.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/topology/domain.h>
#include <vek/topology/poly_domain.h>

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

}  // namespace korvex::silhouette

using namespace korvex::silhouette;

VekBody* VekTopSilhouetteImpl::Run(VekGeoFactory& factory, const VekTopData& top_data) {
  state_ = {};
  bool poly = true;
  for (const VekBody* body : input_bodies_) poly = poly && MeshShadowCaster::Accepts(*body);
  if (!poly) {
    ScreenProjector check(settings_);  // The view's own errors come first.
    Fail("TopOpInSilhouetteOperator_ERR_8302", "the silhouette of exact bodies is not computed");
  }
  return RunPoly(factory, top_data);
}

VekBody* VekTopSilhouetteImpl::RunPoly(VekGeoFactory& factory, const VekTopData& top_data) {
  const ScreenProjector projector(settings_);
  state_.shadow = MeshShadowCaster::Cast(projector, input_bodies_);
  return ShadowBodyBuilder::Build(factory, top_data, projector.GetScreen(), *state_.shadow, settings_.external_only);
}
