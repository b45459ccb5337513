#include <vek/base/diagnosis.h>
#include <vek/base/error.h>
#include <vek/base/scope_exit.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces/elementary_surfaces.h>
#include <vek/mesh/poly_body.h>
#include <vek/mesh/polygon2d.h>
#include <vek/mesh/polygon_boolean.h>
#include <vek/modeling/builders/curve_spans.h>
#include <vek/modeling/builders/domains.h>
#include <vek/modeling/builders/planar_skin.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/modeling/hidden_line/poly_silhouette.h>
#include <vek/topology/domain.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/poly_domain.h>
#include <vek/topology/tools/top_tools.h>
#include <vek/topology/topology.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <new>
#include <unordered_map>

#include "modeling/hidden_line/line_of_sight.h"

namespace {

// The silhouette types of a selection and of the output domains, as bits.
enum SilhouetteType : int { kExternal = 1, kInternal = 2, kInner = 4 };
// The shadow's dimension that asks for its wires.
constexpr int kWiresDimension = 1;
/// Below this cosine a view runs along a screen plane.
constexpr double kGrazingCosine = 1e-9;

[[noreturn]] void Fail(const char* key, const char* reason) { VekThrow<VekTopOpInError>(key, reason); }
[[noreturn]] void FailSelection(const char* reason) {
  VekThrow<VekTopOpIntError>("TopOpIntSilhouetteSelection", reason);
}

/// How a point of the scene reaches the screen: along the view direction, or on the ray from the eye.
class Projector {
 public:
  /// From an eye, a point counts as in front of it only beyond `resolution`, across the eye's plane parallel to the
  /// screen, toward the screen: nearer, its image would lie farther out than any length the factory holds.
  Projector(const VekMathPlane& screen, bool from_eye, const VekMathVector& direction, const VekMathPoint& eye,
            double resolution = 0)
      : screen_(screen), from_eye_(from_eye), direction_(direction), eye_(eye), resolution_(resolution) {
    toward_ = screen.SignedDistanceTo(eye) > 0 ? -VekMathVector(screen.GetNormal()) : VekMathVector(screen.GetNormal());
  }

  const VekMathPlane& GetScreen() const { return screen_; }
  /// The image on the screen in its own coordinates; throws 8304 for a point that is not in front of the eye.
  VekMathPoint2D Project(const VekMathPoint& point) const {
    if (from_eye_ && !((point - eye_).Dot(toward_) > resolution_))
      VekThrow<VekTopOpInError>("TopOpInSilhouetteOperator_ERR_8304",
                                "a point of the scene is not in front of the eye");
    return screen_.GetCoordinates(vek::hidden_line::ImageOnPlane(screen_.GetOrigin(), screen_.GetNormal(), direction_,
                                                                 from_eye_ ? &eye_ : nullptr, point));
  }

 private:
  VekMathPlane screen_;
  bool from_eye_;
  VekMathVector direction_;
  VekMathPoint eye_;
  double resolution_;
  VekMathVector toward_;  // the screen's unit normal, from the eye's side toward the screen
};

struct TypedWire {
  VekBody* wire;
  int type;
};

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

// Loops that wind once counter-clockwise around the body's shadow, and around no other point. Nothing unless each side
// of a triangle is shared, where faces meet at exactly the same positions, with exactly one other triangle, which runs
// it the other way. A closed, consistently oriented body gives only the images of its outline, the sides between its
// triangles turned forwards and the others.
std::optional<std::vector<std::vector<VekMathPoint2D>>> OutlineLoops(const Projector& projector,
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

// Whether every point lies on the line through the first one and the one farthest from it.
bool IsOnALine(const std::vector<VekMathPoint2D>& points) {
  if (points.size() < 3) return true;
  const VekMathPoint2D& first = points.front();
  const VekMathPoint2D* far = &first;
  for (const VekMathPoint2D& point : points)
    if (point.DistanceTo(first) > far->DistanceTo(first)) far = &point;
  const double length = far->DistanceTo(first);
  if (!(length > 0)) return true;
  const double ux = (far->x - first.x) / length, uy = (far->y - first.y) / length;
  for (const VekMathPoint2D& point : points)
    if (std::abs((point.x - first.x) * uy - (point.y - first.y) * ux) > 1e-12 * length) return false;
  return true;
}

// Loops whose winding number is, at every point off them, the number of triangles of the body whose images cover
// it: each image turned counter-clockwise is such a loop for its triangle, and the sides that two of them run both
// ways cancel, so that only the outline, the borders and the folds of the image are left, joined into loops. Triangles
// that meet only at exactly the same positions share their sides; an edge-on image covers nothing, but its sides
// cancel those of its neighbours all the same.
std::vector<std::vector<VekMathPoint2D>> CoverLoops(const Projector& projector, const VekPolyBody& poly) {
  VertexNumbers numbers;
  std::vector<VekMathPoint2D> images;
  const auto side = [](int from, int to) { return (static_cast<std::uint64_t>(from) << 32) | unsigned(to); };
  const auto reversed = [](std::uint64_t key) { return (key << 32) | (key >> 32); };
  // The sides run once more one way than the other, with that count.
  std::unordered_map<std::uint64_t, int> runs;
  for (int face = 1; face <= poly.GetNbFaces(); ++face) {
    const VekIPolyMesh& mesh = poly.GetFaceMesh(face);
    std::vector<int> vertex;
    vertex.reserve(mesh.GetPositions().size());
    for (const VekMathPoint& position : mesh.GetPositions()) {
      vertex.push_back(numbers.Of(position));
      if (vertex.back() == static_cast<int>(images.size())) images.push_back(projector.Project(position));
    }
    runs.reserve(runs.size() + 3 * mesh.GetTriangles().size());
    for (const auto& [a, b, c] : mesh.GetTriangles()) {
      std::array<int, 3> corners = {vertex[a - 1], vertex[b - 1], vertex[c - 1]};
      if (VekPolyGetSignedArea(
              std::vector<VekMathPoint2D>{images[corners[0]], images[corners[1]], images[corners[2]]}) < 0)
        std::swap(corners[1], corners[2]);
      for (int i = 0; i < 3; ++i) {
        const int from = corners[i], to = corners[(i + 1) % 3];
        if (from == to) continue;
        const auto back = runs.find(reversed(side(from, to)));
        if (back != runs.end()) {
          if (--back->second == 0) runs.erase(back);
        } else {
          ++runs[side(from, to)];
        }
      }
    }
  }
  // As many of the sides left leave a vertex as reach it, so a walk along unused ones ends where it began.
  std::unordered_map<int, std::vector<int>> next;
  for (const auto& [key, count] : runs)
    for (int k = 0; k < count; ++k) next[static_cast<int>(key >> 32)].push_back(static_cast<int>(key & 0xffffffffu));
  std::vector<std::vector<VekMathPoint2D>> loops;
  for (auto& [start, ends] : next) {
    while (!ends.empty()) {
      std::vector<VekMathPoint2D> loop;
      int at = start;
      do {
        loop.push_back(images[at]);
        std::vector<int>& onwards = next.at(at);
        const int to = onwards.back();
        onwards.pop_back();
        at = to;
      } while (at != start);
      // A loop along one line, left by edge-on images, covers nothing.
      if (!IsOnALine(loop)) loops.push_back(std::move(loop));
    }
  }
  return loops;
}

// The union of the images of the triangles of the polyhedral bodies.
VekPolyPolygon2D CastPolyBodies(const Projector& projector, const std::vector<const VekPolyBody*>& polys) {
  const auto fail = [] {
    VekThrow<VekTopOpIntError>("TopOpIntSilhouetteShadow", "the images of the triangles cannot be united");
  };
  // The shadow of each one, from loops that wind once counter-clockwise around what they cover.
  std::vector<VekPolyPolygon2D> parts;
  for (const VekPolyBody* poly : polys) {
    const std::optional<std::vector<std::vector<VekMathPoint2D>>> outline = OutlineLoops(projector, *poly);
    const std::vector<std::vector<VekMathPoint2D>> loops = outline ? *outline : CoverLoops(projector, *poly);
    std::optional<VekPolyPolygon2D> part =
        VekPolyPolygonWNBuilder2D::Run(loops, VekPolyPolygonWNBuilder2D::Rule::kPositive);
    if (!part) fail();
    if (!part->IsEmpty()) parts.push_back(std::move(*part));
  }
  if (parts.empty()) return VekPolyPolygon2D();
  // United in pairs, so that each union is as large as the regions that it joins rather than as all the loops: the
  // copies of one body collapse at the first round, and many bodies cost about n log n.
  while (parts.size() > 1) {
    std::vector<VekPolyPolygon2D> united;
    for (std::size_t k = 0; k + 1 < parts.size(); k += 2) {
      std::optional<VekPolyPolygon2D> pair =
          VekPolyPolygonBooleanOper2D(parts[k], parts[k + 1]).Run(VekPolyBooleanCode::kUnion);
      if (!pair) fail();
      united.push_back(std::move(*pair));
    }
    if (parts.size() % 2 != 0) united.push_back(std::move(parts.back()));
    parts = std::move(united);
  }
  return std::move(parts.front());
}

// The union of the images of the bodies' triangles.
VekPolyPolygon2D Cast(const Projector& projector, const std::vector<VekRef<const VekBody>>& bodies) {
  std::vector<const VekPolyBody*> polys;
  for (const VekBody* body : bodies) {
    for (const VekDomain* domain : body->GetDomains()) {
      const auto* facets = domain->As<VekPolyDomain>();
      if (!facets) Fail("TopOpInSilhouetteOperator_ERR_8301", "a body of a mesh shadow is not polyhedral");
      polys.push_back(&facets->GetPolyBody());
    }
  }
  return CastPolyBodies(projector, polys);
}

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

// Adds the wires of the shadow's loops to `wires`, the holes too unless `external_only`, each with its type; loops
// thinner than the resolution are counted in `dropped`.
void BuildWires(VekGeoFactory& factory, const VekTopData& top_data, const VekMathPlane& screen,
                const VekPolyPolygon2D& shadow, bool external_only, std::vector<TypedWire>& wires, int& dropped) {
  const double resolution = factory.GetResolution();
  dropped = 0;
  for (int face = 1; face <= shadow.GetNbFaces(); ++face) {
    const std::vector<int>& loops = shadow.GetFaceLoops(face);
    for (std::size_t index = 0; index < (external_only ? 1 : loops.size()); ++index) {
      const std::optional<std::vector<VekMathPoint2D>> cleaned =
          WithoutTinySides(VekPolyDropStraightVertices(shadow.GetLoopPoints(loops[index]), resolution), resolution);
      if (!cleaned) {
        ++dropped;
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
      wires.push_back({VekCreateWire(factory, top_data, sides), index == 0 ? kExternal : kInternal});
    }
  }
  if (wires.empty()) Fail("TopOpInSilhouetteOperator_ERR_8302", "the bodies cast no shadow on the screen");
}
}  // namespace

VekGMPolySilhouetteTopOper::VekGMPolySilhouetteTopOper(VekGeoFactory& factory, const VekTopData& top_data,
                                                       const std::vector<const VekBody*>& bodies)
    : VekTopOperator(factory, top_data), bodies_(bodies.begin(), bodies.end()) {}

void VekGMPolySilhouetteTopOper::SetProjectionScreenForShadows(const VekMathPlane& plane, bool reverse_side) {
  screen_ = plane;
  screen_body_ = nullptr;
  side_ = reverse_side ? -1 : 1;
}

void VekGMPolySilhouetteTopOper::SetProjectionScreenForShadows(const VekBody* screen, bool reverse_side) {
  screen_.reset();
  screen_body_ = screen;
  side_ = reverse_side ? -1 : 1;
}

void VekGMPolySilhouetteTopOper::SetShadowScreen(const VekBody* screen, int dimension, int side) {
  screen_.reset();
  screen_body_ = screen;
  wires_ = dimension == kWiresDimension;
  side_ = side;
}

void VekGMPolySilhouetteTopOper::SetViewPoint(const VekMathPoint& eye) {
  view_ = ViewKind::kEye;
  eye_ = eye;
}

void VekGMPolySilhouetteTopOper::SetViewDirection(const VekMathVector& direction) {
  view_ = ViewKind::kDirection;
  direction_ = direction;
}

void VekGMPolySilhouetteTopOper::GetOutputDomainType(const VekDomain* domain, int& type) const {
  for (const auto& [wire, wire_type] : types_) {
    if (domain && wire.Get() == domain) type = wire_type;
  }
}

void VekGMPolySilhouetteTopOper::RequireDefinitionOfInputAndOutputObjects() {
  for (const VekBody* body : bodies_) AddInputBody(body);
  if (screen_body_) AddInputBody(screen_body_.Get());
}

int VekGMPolySilhouetteTopOper::RunOperator() {
  types_.clear();
  if (!planar_)
    VekThrow<VekTopOpIntError>("TopOpIntNoImplementation", "a mesh shadow is modelled as planar faces only");
  if (bodies_.empty()) Fail("TopOpInSilhouetteOperator_ERR_8301", "the mesh shadow has no body");
  for (const VekBody* body : bodies_) {
    if (!body || !body->IsPolyhedral())
      Fail("TopOpInSilhouetteOperator_ERR_8301", "a body of a mesh shadow is not polyhedral");
  }
  // The screen, and the grazing limit of a view along it: an infinite plane taken from a body is as fine as the
  // factory's angles.
  double grazing = kGrazingCosine;
  VekMathPlane screen;
  if (screen_) {
    screen = *screen_;
  } else if (screen_body_) {
    const VekPlane* plane = VekTopBodyTools::GetInfinitePlanarBodySurface(*screen_body_);
    if (!plane) Fail("TopOpInSilhouetteOperator_ERR_8301", "the screen body is not one infinite planar face");
    screen = plane->GetMathPlane();
    grazing = std::sin(Factory().GetResolution(VekResolutionKind::kAngle));
  } else {
    Fail("TopOpInSilhouetteOperator_ERR_8301", "the mesh shadow has no screen");
  }
  const VekMathDirection normal = screen.GetNormal();
  VekMathVector direction = direction_;
  switch (view_) {
    case ViewKind::kNone:
      if (side_ == 0)
        Fail("TopOpInSilhouetteOperator_ERR_8301", "the silhouette has no view and the screen no observer side");
      direction = side_ < 0 ? VekMathVector(normal) : -normal;
      break;
    case ViewKind::kDirection:
      if (!(direction.Norm() > 0) || std::abs(VekMathDirection(direction).Dot(normal)) <= grazing)
        Fail("TopOpInSilhouetteOperator_ERR_8305", "the view runs parallel to the screen");
      break;
    case ViewKind::kEye:
      if (std::abs(screen.SignedDistanceTo(eye_)) <= 0)
        Fail("TopOpInSilhouetteOperator_ERR_8305", "the eye lies on the screen");
      break;
  }
  // What the selection keeps: a union of images has outer loops and holes, never a silhouette inside the shadow.
  const int types = selection_ == 0 ? kExternal | kInternal : selection_;
  if (types & kInner) FailSelection("silhouettes inside the shadow of a mesh are not computed");
  if (!wires_ && !(types & kExternal)) {
    if (types & kInternal) FailSelection("the holes of a shadow alone make no face");
    Fail("TopOpInSilhouetteOperator_ERR_8301", "no silhouette of the selected types bounds the shadow");
  }
  const bool external_only = !(types & kInternal);

  // The steps report nothing: each cell of the result is made from the bodies.
  const VekTopData quiet = GetTopData().WithoutJournal();
  const Projector projector(screen, view_ == ViewKind::kEye, direction, eye_, Factory().GetResolution());
  const VekPolyPolygon2D shadow = Cast(projector, bodies_);
  int dropped = 0;
  std::vector<TypedWire> loops;
  // The loops' own bodies go on every way out; what the result keeps of them stays with it.
  const VekScopeExit remove_loops([&] {
    for (const TypedWire& loop : loops) Factory().Remove(loop.wire, VekRemoveMode::kWithDependants);
  });
  BuildWires(Factory(), quiet, screen, shadow, external_only, loops, dropped);
  if (dropped > 0 && GetWarningMode() == VekNoxWarning::kOn) {
    // Loops thinner than the resolution are lost to the shadow: say so.
    AppendWarning(VekMakeRef<VekNoxDiagnosis>("TopOpInSilhouetteOperatorWarning_ERR_8303").Get());
  }
  // The wires' types, held by the operator only once the result is delivered: until then a failure leaves nothing
  // of the run alive, the result's wires neither.
  std::vector<std::pair<VekRef<const VekDomain>, int>> typed;
  if (wires_ && lying_on_ == 0) {
    // Free wires, straight from the loops.
    VekBody& result = *VekBody::Create(Factory());
    for (const TypedWire& loop : loops) {
      if (types & loop.type) {
        for (VekDomain* domain : loop.wire->GetDomains()) {
          result.AddDomain(*domain);
          typed.emplace_back(domain, loop.type);
        }
      }
    }
    if (result.IsEmpty()) {
      Factory().Remove(&result, VekRemoveMode::kAlone);
      Fail("TopOpInSilhouetteOperator_ERR_8301", "no silhouette of the selected types bounds the shadow");
    }
    const int status = Deliver(result);
    types_ = std::move(typed);
    return status;
  }
  std::vector<const VekBody*> contours;
  for (const TypedWire& loop : loops) contours.push_back(loop.wire);
  VekBody* faces = &VekCreateTopPlanarSkin(Factory(), quiet, contours)->RunForResult();
  if (!wires_) return Deliver(*faces);
  // Lying on the screen: the wires are the faces' own edges, as the selection keeps their loops.
  VekBody& result = *VekBody::Create(Factory());
  for (const VekFace* face : faces->GetFaces()) {
    for (const VekLoop* loop : face->GetLoops()) {
      const int type = face->GetLocationOf(*loop) > 0 ? kExternal : kInternal;
      if (!(types & type)) continue;
      std::vector<VekOrientedCell> edges;
      for (const VekOrientedEdge& edge : loop->GetOrientedEdges()) edges.push_back({edge.cell, edge.orientation});
      for (VekDomain* domain : VekCreateTopCreateDomains(result, std::span<const VekOrientedCell>(edges)))
        typed.emplace_back(domain, type);
    }
  }
  if (result.IsEmpty()) {
    Factory().Remove(&result, VekRemoveMode::kAlone);
    Factory().Remove(faces, VekRemoveMode::kWithDependants);
    Fail("TopOpInSilhouetteOperator_ERR_8301", "no silhouette of the selected types bounds the shadow");
  }
  Factory().Remove(faces, VekRemoveMode::kWithDependants);
  const int status = Deliver(result);
  types_ = std::move(typed);
  return status;
}

int VekGMPolySilhouetteTopOper::Deliver(VekBody& result) {
  result.Complete();
  if (VekNoxJournalList* journal = GetJournal()) {
    std::vector<const VekDomain*> origins;
    for (const VekBody* body : bodies_) {
      for (const VekDomain* domain : body->GetDomains()) origins.push_back(domain);
    }
    for (const VekCell* cell : result.GetCells()) journal->ReportCreation(origins, cell);
  }
  SetResult(&result);
  return 0;
}

VekGMPolySilhouetteTopOper* VekCreatePolySilhouetteTopOper(VekGeoFactory* factory, const VekTopData* top_data,
                                                           const std::vector<const VekBody*>& bodies) {
  if (!factory || !top_data) {
    VekNoxnull();
    return nullptr;
  }
  VekGMPolySilhouetteTopOper* op = new (std::nothrow) VekGMPolySilhouetteTopOper(*factory, *top_data, bodies);
  if (!op) VekNoxnull();
  return op;
}

VekMeshShadowMeasures VekMeasureMeshShadow(const std::vector<const VekPolyBody*>& polys,
                                           const VekMathVector& direction) {
  const VekMathDirection along(direction);
  const Projector projector(VekMathPlane(VekMathPoint(0, 0, 0), along), false, VekMathVector(along), {});
  const VekPolyPolygon2D shadow = CastPolyBodies(projector, polys);
  VekMeshShadowMeasures measures;
  if (shadow.IsEmpty()) return measures;
  measures.area = VekPolyGetArea(shadow);
  for (int loop = 1; loop <= shadow.GetNbLoops(); ++loop) {
    const std::vector<VekMathPoint2D> points = shadow.GetLoopPoints(loop);
    for (std::size_t k = 0; k < points.size(); ++k) {
      const VekMathPoint2D& from = points[k];
      const VekMathPoint2D& to = points[(k + 1) % points.size()];
      measures.border_length += std::hypot(to.x - from.x, to.y - from.y);
    }
  }
  return measures;
}
