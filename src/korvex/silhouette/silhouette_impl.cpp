#include "silhouette/silhouette_impl.h"

#include <korvex/silhouette/top_silhouette.h>
#include <vek/base/configuration.h>
#include <vek/base/environment.h>
#include <vek/base/levels.h>
#include <vek/base/output.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/operator/progress_bar.h>
#include <vek/topology/tools/topological_operator.h>

#include <vek/base/diagnosis.h>
#include <vek/base/error.h>
#include <vek/geometry/attribute.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces/elementary_surfaces.h>
#include <vek/math/box.h>
#include <vek/mesh/poly_body.h>
#include <vek/mesh/polygon_boolean.h>
#include <vek/modeling/builders/domains.h>
#include <vek/modeling/builders/planar_skin.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/modeling/hidden_line/shadow.h>
#include <vek/topology/domain.h>
#include <vek/topology/poly_domain.h>
#include <vek/topology/tools/top_tools.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "silhouette/exact/hidden_line_step.h"
#include "silhouette/oriented_wires.h"
#include "silhouette/screen/silhouette_attributes.h"

namespace korvex::silhouette {

namespace {

constexpr int kExternal = kVekExternalSilhType;
constexpr int kInternal = kVekInternalSilhType;
constexpr int kInner = kVekInnerSilhType;
constexpr int kUnknown = kVekUnknownSilhType;

[[noreturn]] void Fail(const char* key, const char* reason) { VekThrow<VekTopOpInError>(key, reason); }

}  // namespace

ScreenProjector::ScreenProjector(const SilhouetteSettings& settings) {
  if (!settings.screen_plane) {
    if (settings.view_mode == ViewMode::kUnknown)
      Fail("TopOpInSilhouetteOperator_ERR_8301", "the silhouette has no view");
    Fail("TopOpInSilhouetteOperator_ERR_8302", "a silhouette without a screen plane is not computed");
  }
  const ViewSetup view = ViewSetup::From(settings);
  mode_ = view.mode;
  screen_ = *settings.screen_plane;
  direction_ = view.direction;
  eye_ = view.eye;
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

namespace {

// The vertices of a polyhedral body, the same wherever faces share a position.
class VertexNumbers {
 public:
  int Of(const VekMathPoint& point) {
    return numbers_.try_emplace(Key{point.x, point.y, point.z}, static_cast<int>(numbers_.size())).first->second;
  }

 private:
  struct Key {
    double x, y, z;
    bool operator==(const Key&) const = default;
  };
  struct Hash {
    std::size_t operator()(const Key& key) const {
      const std::hash<double> hash;
      std::size_t seed = hash(key.x);
      seed ^= hash(key.y) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
      seed ^= hash(key.z) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
      return seed;
    }
  };
  std::unordered_map<Key, int, Hash> numbers_;
};

}  // namespace

std::optional<std::vector<std::vector<VekMathPoint2D>>> MeshShadowCaster::OutlineLoops(const ScreenProjector& projector,
                                                                                       const VekPolyBody& poly) {
  // The vertices where faces meet at exactly the same positions, each projected once.
  VertexNumbers numbers;
  std::vector<VekMathPoint2D> images;
  std::vector<std::array<int, 3>> triangles;
  for (int face = 1; face <= poly.GetNbFaces(); ++face) {
    const VekIPolyMesh& mesh = poly.GetFaceMesh(face);
    std::vector<int> vertex;
    vertex.reserve(mesh.GetPositions().size());
    for (const VekMathPoint& position : mesh.GetPositions()) {
      vertex.push_back(numbers.Of(position));
      if (vertex.back() == static_cast<int>(images.size())) images.push_back(projector.Project(position));
    }
    for (const auto& [a, b, c] : mesh.GetTriangles())
      triangles.push_back({vertex[a - 1], vertex[b - 1], vertex[c - 1]});
  }
  if (triangles.empty()) return std::nullopt;
  // Closed and consistently oriented: every side is run once each way, by two triangles, and by no other.
  const auto side = [](int from, int to) { return (static_cast<std::uint64_t>(from) << 32) | unsigned(to); };
  std::unordered_map<std::uint64_t, int> owner;
  owner.reserve(3 * triangles.size());
  for (std::size_t t = 0; t < triangles.size(); ++t) {
    for (int i = 0; i < 3; ++i) {
      const int from = triangles[t][i], to = triangles[t][(i + 1) % 3];
      if (from == to || !owner.try_emplace(side(from, to), static_cast<int>(t)).second) return std::nullopt;
    }
  }
  for (const auto& [key, t] : owner)
    if (!owner.contains((key << 32) | (key >> 32))) return std::nullopt;
  // Each line of sight crosses such a surface as often forwards as backwards, so the triangles turned forwards
  // already cover the whole shadow. Their union is where their windings add up to more than zero, and that sum is the
  // winding of the sides where they border the others: the sides inside cancel in pairs.
  std::vector<char> forwards(triangles.size());
  for (std::size_t t = 0; t < triangles.size(); ++t) {
    const auto& [a, b, c] = triangles[t];
    forwards[t] = VekPolyGetSignedArea(std::vector<VekMathPoint2D>{images[a], images[b], images[c]}) > 0;
  }
  std::unordered_map<int, std::vector<int>> next;
  for (std::size_t t = 0; t < triangles.size(); ++t) {
    if (!forwards[t]) continue;
    for (int i = 0; i < 3; ++i) {
      const int from = triangles[t][i], to = triangles[t][(i + 1) % 3];
      if (!forwards[owner.at(side(to, from))]) next[from].push_back(to);
    }
  }
  // As many of these sides leave a vertex as reach it, so a walk along unused ones ends where it began.
  std::vector<std::vector<VekMathPoint2D>> loops;
  for (auto& [start, ends] : next) {
    while (!ends.empty()) {
      std::vector<VekMathPoint2D>& loop = loops.emplace_back();
      int at = start;
      do {
        loop.push_back(images[at]);
        std::vector<int>& onwards = next.at(at);
        const int to = onwards.back();
        onwards.pop_back();
        at = to;
      } while (at != start);
    }
  }
  return loops;
}

VekPolyPolygon2D MeshShadowCaster::Cast(const ScreenProjector& projector, const std::vector<const VekBody*>& bodies) {
  // Every loop winds once counter-clockwise around what it covers.
  std::vector<std::vector<VekMathPoint2D>> loops;
  for (const VekBody* body : bodies) {
    for (const VekDomain* domain : body->GetDomains()) {
      const auto* facets = domain->As<VekPolyDomain>();
      if (!facets) Fail("TopOpInSilhouetteOperator_ERR_8302", "exact and polyhedral bodies cannot be cast together");
      const VekPolyBody& poly = facets->GetPolyBody();
      if (std::optional<std::vector<std::vector<VekMathPoint2D>>> outline = OutlineLoops(projector, poly)) {
        for (std::vector<VekMathPoint2D>& loop : *outline) loops.push_back(std::move(loop));
        continue;
      }
      for (int face = 1; face <= poly.GetNbFaces(); ++face) {
        const VekIPolyMesh& mesh = poly.GetFaceMesh(face);
        std::vector<VekMathPoint2D> positions;
        positions.reserve(mesh.GetPositions().size());
        for (const VekMathPoint& position : mesh.GetPositions()) positions.push_back(projector.Project(position));
        loops.reserve(loops.size() + mesh.GetTriangles().size());
        for (const auto& [a, b, c] : mesh.GetTriangles()) {
          std::vector<VekMathPoint2D> image = {positions[a - 1], positions[b - 1], positions[c - 1]};
          const double area = VekPolyGetSignedArea(image);
          if (area == 0) continue;  // An edge-on triangle covers nothing.
          if (area < 0) std::swap(image[1], image[2]);
          loops.push_back(std::move(image));
        }
      }
    }
  }
  std::optional<VekPolyPolygon2D> shadow =
      VekPolyPolygonWNBuilder2D::Run(loops, VekPolyPolygonWNBuilder2D::Rule::kPositive);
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
                                  const VekPolyPolygon2D& shadow, bool external_only, int* dropped) {
  const double resolution = factory.GetResolution();
  if (dropped) *dropped = 0;
  std::vector<const VekBody*> wires;
  for (int face = 1; face <= shadow.GetNbFaces(); ++face) {
    const std::vector<int>& loops = shadow.GetFaceLoops(face);
    for (std::size_t index = 0; index < (external_only ? 1 : loops.size()); ++index) {
      const std::optional<std::vector<VekMathPoint2D>> cleaned =
          WithoutTinySides(VekPolyDropStraightVertices(shadow.GetLoopPoints(loops[index]), resolution), resolution);
      if (!cleaned) {
        if (dropped) ++*dropped;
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

VekBody* ExactShadowCaster::Cast(VekGeoFactory& factory, const ViewSetup& view, const SilhouetteSettings& settings,
                                 const std::vector<const VekBody*>& bodies) {
  RequireInFrontOfEye(view, bodies);
  const VekMathPlane& plane = *settings.screen_plane;
  VekShadowScreen screen{plane, true, settings.ExternalOnly()};
  // The observer stands where the view comes from.
  screen.observer_on_normal_side = view.mode == ViewMode::kConical ? plane.SignedDistanceTo(view.eye) > 0
                                                                   : view.direction.Dot(plane.GetNormal()) < 0;
  return VekCreateExactShadow(factory, bodies, view.ToReflectView(), screen);
}

std::optional<VekMathPlane> ScreenOfBody::PlaneOf(const VekBody& screen) {
  if (const VekPlane* plane = VekTopBodyTools::GetInfinitePlanarBodySurface(screen)) return plane->GetMathPlane();
  return std::nullopt;
}

SilhouetteSettings ScreenOfBody::Resolve(const SilhouetteSettings& settings, double angular_resolution) {
  if (!settings.screen_body) return settings;
  SilhouetteSettings resolved = settings;
  resolved.screen_body = nullptr;
  const std::optional<VekMathPlane> plane = PlaneOf(*settings.screen_body);
  // A bounded screen face would have to be cut by the shadow; only an infinite plane takes it whole.
  if (!plane) Fail("TopOpInSilhouetteOperator_ERR_8301", "the screen body is not one infinite planar face");
  if (settings.view_mode == ViewMode::kConical)
    Fail("TopOpInSilhouetteOperator_ERR_8301", "a screen body is not seen from an eye point");
  const VekMathDirection normal = plane->GetNormal();
  if (settings.view_mode == ViewMode::kCylindrical) {
    const double cosine = std::abs(settings.view_direction.Dot(normal));
    if (cosine <= std::sin(angular_resolution))
      Fail("TopOpInSilhouetteOperator_ERR_8305", "the view runs parallel to the screen");
  } else if (settings.screen_view_side == 0) {
    Fail("TopOpInSilhouetteOperator_ERR_8301", "the silhouette has no view and the screen no observer side");
  }
  resolved.screen_plane = *plane;
  return resolved;
}

void ShadowOutput::RequireSelection(const SilhouetteSettings& settings, bool exact_run) {
  const int types = settings.selection_types;
  if (types == 0) return;
  if (!settings.HasScreen()) {
    // The outline in space is sorted into types only by the exact run.
    if ((types & 7) != 7 && !exact_run)
      VekThrow<VekTopOpIntError>("TopOpIntSilhouetteSelection",
                                 "without a screen the silhouettes are not sorted into types");
    return;
  }
  // A screen face cut by the projected silhouettes keeps those inside the shadow too; a cast shadow has none.
  if ((types & kInner) && !exact_run)
    VekThrow<VekTopOpIntError>("TopOpIntSilhouetteSelection", "silhouettes inside the shadow are not computed");
  if (settings.shadow_dim != 1 && (types & kInternal) && !(types & kExternal))
    VekThrow<VekTopOpIntError>("TopOpIntSilhouetteSelection", "the holes of a shadow alone make no face");
}

VekBody* ShadowOutput::Finish(VekGeoFactory& factory, const SilhouetteSettings& settings, VekBody* faces,
                              int type_key) {
  const int types = settings.selection_types == 0 ? kExternal | kInternal : settings.selection_types;
  if (settings.shadow_dim != 1) {
    if (type_key > 0) {
      for (VekShell* shell : faces->GetShells()) shell->PutValue(type_key, static_cast<int>(kExternal));
    }
    return faces;
  }
  // The wires of the loops that the selection keeps, on the faces' own edges.
  VekBody* wires = VekBody::Create(factory);
  std::vector<std::pair<VekDomain*, int>> typed;
  for (const VekFace* face : faces->GetFaces()) {
    for (const VekLoop* loop : face->GetLoops()) {
      const int type = face->GetLocationOf(*loop) > 0 ? kExternal : kInternal;
      if (!(types & type)) continue;
      std::vector<VekOrientedCell> edges;
      for (const VekOrientedEdge& edge : loop->GetOrientedEdges()) edges.push_back({edge.cell, edge.orientation});
      for (VekDomain* domain : VekCreateTopCreateDomains(*wires, std::span<const VekOrientedCell>(edges)))
        typed.emplace_back(domain, type);
    }
  }
  if (wires->IsEmpty()) {
    factory.Remove(wires, VekRemoveMode::kAlone);
    factory.Remove(faces, VekRemoveMode::kWithDependants);
    Fail("TopOpInSilhouetteOperator_ERR_8301", "no silhouette of the selected types bounds the shadow");
  }
  wires->Complete();
  if (type_key > 0) {
    for (auto& [domain, type] : typed) domain->PutValue(type_key, type);
  }
  factory.Remove(faces, VekRemoveMode::kAlone);
  return wires;
}

}  // namespace korvex::silhouette

using namespace korvex::silhouette;

VekTopSilhouetteImpl::~VekTopSilhouetteImpl() { RemoveTypeAttributes(); }

void VekTopSilhouetteImpl::SetProjectionScreenForShadows(const VekMathPlane& plane, bool reverse_side,
                                                         bool external_only) {
  settings_.screen_plane = plane;
  settings_.screen_body = nullptr;
  if (settings_.shadow_dim < 0) settings_.shadow_dim = 2;
  settings_.screen_view_side = reverse_side ? -1 : 1;
  if (external_only) settings_.selection_types = kExternal;
}

void VekTopSilhouetteImpl::SetProjectionScreenForShadows(const VekBody* screen, bool reverse_side, bool external_only) {
  if (settings_.shadow_dim < 0) settings_.shadow_dim = 2;
  settings_.screen_body = screen;
  settings_.screen_view_side = reverse_side ? -1 : 1;
  settings_.screen_plane.reset();
  if (external_only) settings_.selection_types = kExternal;
}

void VekTopSilhouetteImpl::SetShadowScreen(const VekBody* screen, int dimension, int side) {
  settings_.screen_body = screen;
  settings_.shadow_dim = dimension;
  settings_.screen_view_side = side;
  settings_.screen_plane.reset();
}

void VekTopSilhouetteImpl::GetOutputDomainType(const VekDomain* domain, int& type) const {
  type = kUnknown;
  if (!domain) return;
  const int selection = settings_.selection_types;
  if (selection == kExternal || selection == kInternal || selection == kInner) {
    type = selection;
    return;
  }
  if (type_attribute_key_ > 0) {
    if (const std::optional<int> stored = domain->GetValue<int>(type_attribute_key_)) type = *stored;
  }
}

int VekTopSilhouetteImpl::TypeKey() {
  if (!settings_.store_output_types) return 0;
  if (type_attribute_key_ == 0) type_attribute_key_ = VekGiveUniqueAttributeKey();
  return type_attribute_key_;
}

void VekTopSilhouetteImpl::RemoveTypeAttributes() {
  if (type_attribute_key_ > 0 && typed_result_) {
    for (VekDomain* domain : typed_result_->GetDomains()) domain->RemoveRawAttribute(type_attribute_key_);
  }
  typed_result_ = nullptr;
}

int VekTopSilhouetteImpl::RunOperator() {
  VekBody* result = Run(Factory(), GetTopData());
  SetResult(result);
  return 0;
}

void VekTopSilhouetteImpl::RequireDefinitionOfInputAndOutputObjects() {
  for (const VekBody* body : input_bodies_) AddInputObject(body);
  if (settings_.screen_body) AddInputObject(settings_.screen_body);
}

VekBody* VekTopSilhouetteImpl::Run(VekGeoFactory& factory, const VekTopData& top_data) {
  RemoveTypeAttributes();
  state_ = {};
  attached_error_ = nullptr;  // one left by a run that a platform call ended is not this run's
  if (input_bodies_.empty()) Fail("TopOpInSilhouetteOperator_ERR_8301", "the silhouette has no body");
  bool poly = true, exact = true;
  for (const VekBody* body : input_bodies_) {
    if (!body) Fail("TopOpInSilhouetteOperator_ERR_8301", "an input body is null");
    poly = poly && MeshShadowCaster::Accepts(*body);
    exact = exact && ExactShadowCaster::Accepts(*body);
  }
  // A screen body that is not one infinite plane is cut by the shadow through the exact run.
  const bool screen_split = exact && settings_.screen_body && !ScreenOfBody::PlaneOf(*settings_.screen_body);
  ShadowOutput::RequireSelection(settings_, screen_split || (exact && !settings_.HasScreen()));
  if (screen_split) return RunExactPipeline(factory, top_data);
  state_.settings = ScreenOfBody::Resolve(settings_, factory.GetResolution(VekResolutionKind::kAngle));
  state_.working_bodies = input_bodies_;
  VekBody* result = nullptr;
  if (poly) {
    result = RunPolyOperator(factory, top_data);
  } else {
    if (!exact) {
      ViewSetup::From(state_.settings);  // The view's own errors come first.
      Fail("TopOpInSilhouetteOperator_ERR_8302", "exact and polyhedral bodies cannot be cast together");
    }
    result = RunExact(factory);
  }
  if (!state_.settings.HasScreen()) return result;
  const int key = TypeKey();
  result = ShadowOutput::Finish(factory, state_.settings, result, key);
  if (key > 0) typed_result_ = result;
  return result;
}

VekBody* VekTopSilhouetteImpl::RunExact(VekGeoFactory& factory) {
  const SilhouetteSettings& settings = state_.settings;
  const ViewSetup view = ViewSetup::From(settings);
  if (!settings.screen_plane) return RunOutline(factory);
  return ExactShadowCaster::Cast(factory, view, settings, state_.working_bodies);
}

VekBody* VekTopSilhouetteImpl::RunOutline(VekGeoFactory& factory) { return RunExactPipeline(factory, GetTopData()); }

void VekTopSilhouetteImpl::AttachError(VekRef<VekError> error) {
  if (!error) return;
  if (attached_error_ && attached_error_ != error)
    VekNoxOutput::GetOut() << "Silhouette: the error " << attached_error_->GetKey() << " is lost for "
                           << error->GetKey() << "\n";
  attached_error_ = std::move(error);
}

int VekTopSilhouetteImpl::SilhouetteLevelFor(short kernel_level, bool stitching, int forced) {
  if (forced != 0) return forced;
  if (kernel_level >= VekNoxVersionLevel_Projection_GapOver100Resolution) return 8;
  if (kernel_level >= VekNoxVersionLevel_Silhouette_Level7) return 7;
  if (kernel_level >= VekNoxVersionLevel_Silhouette_Level6) return 6;
  if (kernel_level >= VekNoxVersionLevel_Silhouette_Level5 || stitching) return 5;
  if (kernel_level >= VekNoxVersionLevel_Silhouette_Level4) return 4;
  if (kernel_level >= VekNoxVersionLevel_Silhouette_Level3) return 3;
  if (kernel_level >= VekNoxVersionLevel_Silhouette_Level2) return 2;
  return 0;
}

int VekTopSilhouetteImpl::GetSilhouetteDebug() {
  static const int debug = VekMathDebug::GetInt("SilhouetteDebug");
  return debug;
}

bool VekTopSilhouetteImpl::MarkProgress(int value) {
  VekNoxProgressBar* bar = GetProgressBar();
  return !bar || bar->SetProgress(value, 100);
}
