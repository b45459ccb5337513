// The dump scenes of print set-up: containers into which boxes, points, lines, polygons and bodies are drawn in colours
// and saved as model files.
#include <korvex/nesting/nesting_polygon.h>
#include <korvex/nesting/orbit_no_fit_polygon.h>
#include <korvex/printing/print_setup_debug.h>
#include <vek/base/error.h>
#include <vek/geometry/clone_manager.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/modeling/builders/solid_cuboid.h>
#include <vek/modeling/builders/top_vertex.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/topology/body.h>

namespace {

// The scene begun and the counters of saved files. Dumps are made from one thread at a time.
struct SceneState {
  // Null while no scene is begun. The drawing methods that work on the scene test it first and
  // draw nothing then, so callers may draw without asking whether dumps are wanted.
  VekGeoFactory* factory = nullptr;
  // Numbers the files that `EndDump` saves; the no-fit polygon dumps count on their own.
  int scene_saves = 0;
  int nfp_dumps = 0;
};

// The state is built at the first call and shared by the scene methods, so whatever is drawn
// between `StartDump` and the save lands in one container.
SceneState& Scene() {
  static SceneState state;
  return state;
}

// A null body is accepted, so that the image of a clone or the result of a builder can be passed
// on unchecked.
void Colour(VekBody* body, const VekPrintSetupDebug::Color& color) {
  if (body) VekNoxDebug::PutColor(*body, color[0], color[1], color[2]);
}

// The counter moves on with each path made, whether or not the save succeeds: with the name "NFP"
// the first file ends in NFP0 and the next in NFP1, before the extension.
std::string ModelPath(const std::string& name, int& counter) {
  return VekPrintSetupDebug::GetFullPath(name) + std::to_string(counter++) + VekNoxDebug::kModelFileExtension;
}

std::vector<VekMathPoint> Moved(const std::vector<VekMathPoint>& points, const VekMathVector& by) {
  std::vector<VekMathPoint> moved;
  moved.reserve(points.size());
  for (const VekMathPoint& p : points) moved.push_back(p + by);
  return moved;
}

}  // namespace

// A scene still open is closed without being saved before the new one begins.
void VekPrintSetupDebug::StartDump() {
  VekNoxDebug::VekCloseNoxContainer(Scene().factory);
  Scene().factory = VekNoxDebug::VekCreateNoxContainer(0.001);
}

void VekPrintSetupDebug::EndDump(const std::string& name) {
  // The scene is tested before the path is made, so that a call without a scene uses up no number.
  if (Scene().factory) SaveDumpAs(ModelPath(name, Scene().scene_saves));
}

// Takes the path as it is, without a number, and closes the scene after saving: what is to be in
// the file must be drawn before.
void VekPrintSetupDebug::SaveDumpAs(const std::string& path) {
  SceneState& scene = Scene();
  if (!scene.factory) return;
  VekNoxDebug::Save(*scene.factory, path);
  VekNoxDebug::VekCloseNoxContainer(scene.factory);
}

VekGeoFactory* VekPrintSetupDebug::GetDumpFactory() { return Scene().factory; }

void VekPrintSetupDebug::AddObject(const VekBody& object, const Color& color) {
  VekGeoFactory* const factory = Scene().factory;
  if (!factory) return;
  // The clone is made in the scene's factory, so the colour goes on the copy and the caller's body
  // keeps its own.
  VekCloneManager clones(*factory);
  Colour(clones.ComputeImage(&object), color);
}

void VekPrintSetupDebug::Add3DBox(const VekMathBox& box, const Color& color) {
  VekGeoFactory* const factory = Scene().factory;
  if (!factory || box.IsEmpty()) return;
  const VekMathPoint& l = box.GetLow();
  const VekMathPoint& h = box.GetHigh();
  const VekTopData top_data;
  // The cuboid is given by its low corner and the ends of the three edges that leave it: for a box
  // from (0, 0, 0) to (2, 3, 4) these are (2, 0, 0), (0, 3, 0) and (0, 0, 4).
  const std::unique_ptr<VekSolidCuboid> cuboid =
      VekTopCreateSolidCuboid(*factory, top_data, l, {h.x, l.y, l.z}, {l.x, h.y, l.z}, {l.x, l.y, h.z});
  // A flat box makes no solid: the scene goes without it.
  if (VekCatch([&] { cuboid->Run(); })) return;
  Colour(cuboid->GetResult(), color);
}

void VekPrintSetupDebug::AddBox(const VekMathBox& box, const Color& color) {
  VekGeoFactory* const factory = Scene().factory;
  if (!factory || box.IsEmpty()) return;
  const VekMathPoint& l = box.GetLow();
  const VekMathPoint& h = box.GetHigh();
  // The rectangle lies at z = 0 whatever the heights of the box.
  CreateWireFromPointList(*factory, {{l.x, l.y, 0}, {h.x, l.y, 0}, {h.x, h.y, 0}, {l.x, h.y, 0}}, true, color);
}

void VekPrintSetupDebug::AddGrid(const VekMathBox& box, int n, const Color& color) {
  if (!Scene().factory || box.IsEmpty() || n < 1) return;
  const VekMathPoint& l = box.GetLow();
  const VekMathPoint& h = box.GetHigh();
  // There are n cells each way and so n + 1 lines: with x from 0 to 10 and n = 4 the step is 2.5
  // and the lines stand at 0, 2.5, 5, 7.5 and 10.
  const double dx = (h.x - l.x) / n, dy = (h.y - l.y) / n;
  std::vector<double> x, y;
  for (int i = 0; i < n; ++i) {
    x.push_back(l.x + i * dx);
    y.push_back(l.y + i * dy);
  }
  // The last coordinate is the box's own limit instead of a sum of steps, so rounding cannot shift
  // the border line.
  x.push_back(h.x);
  y.push_back(h.y);
  AddGrid(x, y, h.z, n + 1, color);
}

void VekPrintSetupDebug::AddGrid(const std::vector<double>& x, const std::vector<double>& y, double z, int count,
                                 const Color& color) {
  // `count` is the number of lines in each direction. Both lists must hold that many coordinates,
  // as the loops index up to `count - 1`; further entries are ignored.
  if (!Scene().factory || count < 1 || x.size() < static_cast<std::size_t>(count) ||
      y.size() < static_cast<std::size_t>(count))
    return;
  // Lines along X run from the first to the last x used, so the coordinates should be in order for
  // the lines to span the grid.
  for (int j = 0; j < count; ++j) AddLine({x[0], y[j], z}, {x[count - 1], y[j], z}, color);
  for (int i = 0; i < count; ++i) AddLine({x[i], y[0], z}, {x[i], y[count - 1], z}, color);
}

void VekPrintSetupDebug::AddLine(const VekMathPoint& a, const VekMathPoint& b, const Color& color) {
  if (VekGeoFactory* const factory = Scene().factory) CreateWireFromPointList(*factory, {a, b}, false, color);
}

void VekPrintSetupDebug::AddPoint(const VekMathPoint& point, const Color& color) {
  VekGeoFactory* const factory = Scene().factory;
  if (!factory) return;
  VekBody* vertex = nullptr;
  if (VekCatch([&] { vertex = VekCreateVertex(*factory, VekTopData(), point); })) return;
  Colour(vertex, color);
}

void VekPrintSetupDebug::AddLines(const std::vector<VekMathPoint>& points, const Color& color) {
  if (VekGeoFactory* const factory = Scene().factory) CreateWireFromPointList(*factory, points, false, color);
}

void VekPrintSetupDebug::AddPolygon(const std::vector<VekMathPoint2D>& points, const Color& color) {
  std::vector<VekMathPoint> points_3d;
  points_3d.reserve(points.size());
  for (const VekMathPoint2D& p : points) points_3d.emplace_back(p.x, p.y, 0);
  AddPolygon(points_3d, color);
}

void VekPrintSetupDebug::AddPolygon(const std::vector<VekMathPoint>& points, const Color& color) {
  // The first point need not be repeated at the end, since the closed wire gets its last segment
  // from `CreateWireFromPointList`.
  if (VekGeoFactory* const factory = Scene().factory) CreateWireFromPointList(*factory, points, true, color);
}

void VekPrintSetupDebug::AddPolygon(const VekNestingPolygon& polygon, const Color& color) {
  AddPolygon(polygon.GetPoints(), color);
}

void VekPrintSetupDebug::AddPolygon(const VekNestingPolygonSet& set, const Color& color) {
  for (const VekNestingPolygonSetMember& member : set.GetMembers()) AddPolygon(member.polygon, color);
}

void VekPrintSetupDebug::AddPolyMesh(const VekIPolyMesh&, const Color&) {}

VekBody* VekPrintSetupDebug::CreateWireFromPointList(VekGeoFactory& factory, const std::vector<VekMathPoint>& points,
                                                     bool closed, const Color& color) {
  const double r = factory.GetResolution();
  const std::size_t n = points.size();
  std::vector<VekCurveSpan> spans;
  std::vector<VekRef<VekCurve>> lines;  // the factory's claims, dropped once the wire holds the lines
  // Joins each kept point to the next one farther away than the resolution and skips those
  // between. With a resolution of 0.001, the points x = 0, 0.0005 and 1 give a single line from 0
  // to 1.
  for (std::size_t start = 0; start < n;) {
    std::size_t j = start + 1;
    while (j < n && points[start].DistanceTo(points[j]) <= r) ++j;
    // The list is used up. If `start` is still 0, no point lies apart from the first and there is
    // nothing to close; a square whose first point is repeated at the end stops here with its four
    // sides.
    if (j == n) {
      // The closing segment, back to the first point, unless the list ends there.
      if (!closed || start == 0 || points[start].DistanceTo(points[0]) <= r) break;
      j = 0;
    }
    VekCurve* line = factory.CreateLine(points[start], points[j]);
    lines.emplace_back(line);
    // The claim in `lines` is taken before the removal, so that the line outlives it until the
    // wire has been run.
    factory.Remove(line);
    spans.push_back(VekSpanOf(*line));
    // Only the closing segment sets `j` to 0, so the loop ends here instead of going round again.
    if (j == 0) break;
    start = j;
  }
  if (spans.empty()) return nullptr;
  const VekTopData top_data;
  const std::unique_ptr<VekTopWire> wire = VekCreateTopWire(factory, top_data, std::move(spans));
  if (closed) wire->CloseWire();
  // A wire the kernel refuses is left out of the scene.
  if (VekCatch([&] { wire->Run(); })) return nullptr;
  VekBody* const body = wire->GetResult();
  Colour(body, color);
  return body;
}

void VekPrintSetupDebug::DumpNoFitPolygon(VekGeoFactory& factory, const VekSoftwareConfiguration* configuration,
                                          const std::vector<VekMathPoint>& stationary,
                                          const std::vector<VekMathPoint>& orbiting) {
  // Draws into the factory given and not into the scene, so it needs no `StartDump`.
  VekNoFitPolygonGenerator generator(&factory, configuration, stationary, orbiting);
  generator.Run();
  CreateWireFromPointList(factory, Moved(orbiting, generator.GetNFPResultTransfo()), true, {8, 15, 8});
  VekMathVector sum;
  // Each translation starts where the previous one ended, so they are summed: (1, 0) followed by
  // (0, 2) draws copies moved by (1, 0) and by (1, 2).
  for (const VekMathVector& translation : generator.GetAllResultTransfo()) {
    sum += translation;
    CreateWireFromPointList(factory, Moved(orbiting, sum), true, {15, 1, 1});
  }
  CreateWireFromPointList(factory, stationary, true, {1, 15, 15});
  VekNoxDebug::Save(factory, ModelPath("NFP", Scene().nfp_dumps));
}
