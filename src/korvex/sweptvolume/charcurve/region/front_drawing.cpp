/*
 * Turns the fronts of an integration into coloured wires and patches in a separate container and
 * saves that as a model file. The points are first copied out of the fronts and moved into the
 * frame; a local scene then builds the bodies, counts them and is saved before it closes. Errors
 * are caught at two levels: a refused body is merely left out, while any other kernel error ends
 * the drawing with a message.
 */
#include "sweptvolume/charcurve/region/front_drawing.h"

#include <vek/base/environment.h>
#include <vek/base/error.h>
#include <vek/base/output.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/nurbs_data.h>
#include <vek/geometry/surfaces/nurbs_surface.h>
#include <vek/modeling/builders/curve_spans.h>
#include <vek/modeling/builders/top_skin.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/occt/debug_save.h>
#include <vek/topology/body.h>

#include <atomic>
#include <cstdint>
#include <optional>

#include "sweptvolume/charcurve/base/solution_front.h"

namespace korvex::sweptvolume {

namespace {

using Color = std::array<std::uint32_t, 3>;
constexpr Color kFrontColor{255, 0, 0};
constexpr Color kJoinColor{0, 160, 0};
constexpr Color kPatchColor{0, 0, 255};

/// The drawing's own factory, closed with it.
class Scene {
 public:
  explicit Scene(double resolution) : factory_(VekNoxDebug::VekCreateNoxContainer(resolution)) {}
  ~Scene() { VekNoxDebug::VekCloseNoxContainer(factory_); }
  // The destructor closes the container, so a copy would close it twice.
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  VekGeoFactory& Factory() const { return *factory_; }
  int Drawn() const { return drawn_; }

  /// The polyline through the points, points within the resolution of the last kept one left out.
  void Polyline(const std::vector<VekMathPoint>& points, const Color& color) {
    const double r = factory_->GetResolution();
    std::vector<VekCurveSpan> spans;
    std::vector<VekRef<VekCurve>> lines;  // the factory's claims, dropped once the wire holds the lines
    std::size_t from = 0;
    for (std::size_t k = 1; k < points.size(); ++k) {
      // Measured from the last kept point, not from the previous one, so that many tiny steps
      // still add up: with steps of 0.4 r the first line ends at the third step, 1.2 r away.
      if (points[from].DistanceTo(points[k]) <= r) continue;
      VekCurve* line = factory_->CreateLine(points[from], points[k]);
      // The reference is taken before the factory lets go of the line, which therefore has an
      // owner until the wire is made.
      lines.emplace_back(line);
      factory_->Remove(line);
      spans.push_back(VekSpanOf(*line));
      from = k;
    }
    if (spans.empty()) return;
    // What the kernel refuses is left out of the drawing.
    VekCatch([&] { Keep(VekCreateWire(*factory_, VekTopData(), std::move(spans)), color); });
  }

  /// The bilinear patch with corners p00, p10 along its first parameter and p01, p11 at its far side.
  void Patch(const VekMathPoint& p00, const VekMathPoint& p10, const VekMathPoint& p01, const VekMathPoint& p11,
             const Color& color) {
    const double r = factory_->GetResolution();
    // A side no longer than the resolution would give a degenerate patch, so such a quadrilateral
    // is skipped.
    if (p00.DistanceTo(p10) <= r || p01.DistanceTo(p11) <= r || p00.DistanceTo(p01) <= r || p10.DistanceTo(p11) <= r) {
      return;
    }
    VekCatch([&] {
      VekNurbsSurfaceData data;
      data.u_knots = VekKnotVector::Bezier(1);
      data.v_knots = VekKnotVector::Bezier(1);
      // The index is 2 * u + v, which puts p01 at 1 and p10 at 2.
      data.points = {p00, p01, p10, p11};  // u major
      VekSurface* surface = factory_->CreateNurbsSurface(data);
      const std::unique_ptr<VekTopSkin> skin = VekCreateTopSkin(*factory_, VekTopData(), *surface);
      skin->Run();
      Keep(skin->GetResult(), color);
    });
  }

 private:
  void Keep(VekBody* body, const Color& color) {
    if (!body) return;
    VekNoxDebug::PutColor(*body, color[0], color[1], color[2]);
    ++drawn_;
  }

  VekGeoFactory* factory_;
  // Counts the bodies that were really made; at 0 no file is written.
  int drawn_ = 0;
};

}  // namespace

std::string NoxVswpDrawFronts(const std::vector<const NoxVswpSolutionFront*>& fronts,
                              const VekMathTransformation& frame, double resolution) {
  if (!VekCX_NNox::GetDebug(kVswpDrawFrontsSwitch) || fronts.empty()) return {};
  // The leaves of every front, carried into the frame; midpoints only measure errors between them.
  std::vector<std::vector<VekMathPoint>> leaves;
  for (const NoxVswpSolutionFront* front : fronts) {
    std::vector<VekMathPoint>& points = leaves.emplace_back();
    for (const NoxVswpSolutionPt* p = front->First(); p; p = p->Next()) {
      if (!p->data.inactive && !p->midpoint) points.push_back(frame * VekMathPoint(p->data.X()));
    }
  }
  std::string path;
  const VekRef<VekError> error = VekCatch([&] {
    Scene scene(resolution);
    for (std::size_t j = 0; j < leaves.size(); ++j) {
      scene.Polyline(leaves[j], kFrontColor);
      // Leaves are paired by index, which needs equal counts: with 5, 5 and 7 leaves only the
      // first two fronts are joined, by 5 lines and 4 patches. The last front has no next one, and
      // testing that first keeps the index in range.
      if (j + 1 == leaves.size() || leaves[j + 1].size() != leaves[j].size()) continue;
      const std::vector<VekMathPoint>& here = leaves[j];
      const std::vector<VekMathPoint>& next = leaves[j + 1];
      for (std::size_t i = 0; i < here.size(); ++i) {
        scene.Polyline({here[i], next[i]}, kJoinColor);
        if (i + 1 < here.size()) scene.Patch(here[i], here[i + 1], next[i], next[i + 1], kPatchColor);
      }
    }
    if (scene.Drawn() == 0) return;
    // Shared by all calls in the process, so that each save gets its own number, from 1 up; a
    // failed save uses one up too.
    static std::atomic<int> saves = 0;
    const std::string file = VekText(VekGetEnv("VekDebugSaveDir").value_or("."), "/", kVswpDrawFrontsSwitch, "_",
                                     ++saves, VekNoxDebug::kModelFileExtension);
    // The path is set only after a successful save, so an empty result tells the caller that there
    // is no file to open.
    if (VekNoxDebug::Save(scene.Factory(), file)) path = file;
  });
  if (error) VekNoxOutput::GetOut() << "Drawing the envelope fronts failed: " << error->GetMessage() << "\n";
  return path;
}

}  // namespace korvex::sweptvolume
