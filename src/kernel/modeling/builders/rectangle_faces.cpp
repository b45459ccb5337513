/*
 * Covers a rectangle in the parameters of a surface with one to four faces. A direction is cut in
 * two where the rectangle closes on itself, so that no edge has to be a closed one. The
 * constructor checks both directions and then fixes their divisions, which everything after it
 * reads. Faces ask for their edges by grid position and for their vertices by place in space, so
 * neighbours and the two sides of a seam get the same cells.
 */
#include "modeling/builders/rectangle_faces.h"

#include <vek/geometry/clone_manager.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/topology/topology.h>

#include <map>
#include <tuple>

#include "modeling/builders/input_errors.h"

namespace vek::modeling {
namespace {

constexpr VekSurDirection kU = VekSurDirection::kU;
constexpr VekSurDirection kV = VekSurDirection::kV;
// Both 0 and 1 are included, so the borders themselves are tested as well.
constexpr double kSampleFractions[] = {0, 0.13, 0.29, 0.5, 0.62, 0.77, 0.91, 1};

/// The parameters with `along` in the direction `running` and `across` in the other.
VekSurParam MakeParam(VekSurDirection running, double along, double across) {
  return running == kU ? VekSurParam{along, across} : VekSurParam{across, along};
}

class RectangleGrid {
 public:
  RectangleGrid(VekSurface& surface, const VekSurLimits& limits)
      : factory_(surface.GetFactory()), surface_(surface), limits_(limits), resolution_(factory_.GetResolution()) {
    // Both directions are checked before either is divided.
    for (const VekSurDirection direction : {kU, kV}) Check(direction);
    for (const VekSurDirection direction : {kU, kV}) divisions_[direction == kV] = Divide(direction);
  }

  std::vector<VekOrientedFace> MakeFaces() {
    std::vector<VekOrientedFace> faces;
    for (int j = 0; j < Along(kV).count; ++j) {
      for (int i = 0; i < Along(kU).count; ++i) faces.push_back({&MakeFace(i, j), 1});
    }
    return faces;
  }

 private:
  struct Division {
    int count = 1;
    bool wraps = false;  ///< The two ends of the direction are one border.
  };

  const Division& Along(VekSurDirection direction) const { return divisions_[direction == kV]; }
  // Limits from 0 to 6 cut in two give lines at 0, 3 and 6.
  double GridLine(VekSurDirection direction, int index) const {
    return limits_[direction].At(static_cast<double>(index) / Along(direction).count);
  }

  // Compares places in space, not parameters, which is what reveals seams and poles.
  bool Coincide(const VekSurParam& a, const VekSurParam& b) const {
    return surface_.EvalPoint(a).DistanceTo(surface_.EvalPoint(b)) <= resolution_;
  }

  // True where a stretch of the border collapses, as at the pole of a sphere.
  bool IsPoint(VekSurDirection running, const VekCrvLimits& range, double across) const {
    return std::ranges::all_of(kSampleFractions, [&](double fraction) {
      return Coincide(MakeParam(running, range.low, across), MakeParam(running, range.At(fraction), across));
    });
  }

  // The collapse test runs across the middle, because a border may be a pole in a valid rectangle.
  // A periodic direction may start anywhere but not span more than one period; any other must stay
  // within the surface's own limits.
  void Check(VekSurDirection direction) const {
    const VekCrvLimits& range = limits_[direction];
    if (!limits_.IsValid() || IsPoint(direction, range, limits_[VekOtherDirection(direction)].Middle())) {
      ThrowBadGeometry("the limits of the skin enclose no area");
    }
    const auto period = surface_.GetPeriod(direction);
    if (period ? range.Span() > *period + resolution_
               : !surface_.GetMaxLimits()[direction].Contains(range, resolution_)) {
      ThrowBadGeometry("the surface does not reach from ", range.low, " to ", range.high);
    }
  }

  Division Divide(VekSurDirection direction) const {
    const VekCrvLimits& range = limits_[direction];
    const auto across = [&](double fraction) { return limits_[VekOtherDirection(direction)].At(fraction); };
    const auto ends_meet = [&](double fraction) {
      return Coincide(MakeParam(direction, range.low, across(fraction)),
                      MakeParam(direction, range.high, across(fraction)));
    };
    // Opposite ends meet all the way, as on a full cylinder: two halves that share the seam.
    if (std::ranges::all_of(kSampleFractions, ends_meet)) return {2, true};
    // Here the ends meet on one border only, which would be a closed edge. A pole also has meeting
    // ends but needs no cut, so it is excluded.
    const auto is_loop = [&](double fraction) {
      return ends_meet(fraction) && !IsPoint(direction, range, across(fraction));
    };
    return {is_loop(0) || is_loop(1) ? 2 : 1, false};
  }

  VekFace& MakeFace(int i, int j) {
    // An edge has one p-curve on a surface, and only a period can take it to the far border.
    const auto needs_copy = [&](VekSurDirection direction, int index) {
      // Concerns the second half on a surface that is closed but not periodic. Its far border is
      // the seam edge, which already has a p-curve at the near border, so the face gets a copy of
      // the surface to hold another.
      return index > 0 && Along(direction).wraps && !surface_.GetPeriod(direction);
    };
    VekSurface& surface =
        needs_copy(kU, i) || needs_copy(kV, j) ? *VekCloneManager(factory_).ComputeImage(&surface_) : surface_;

    // Counter-clockwise in (u, v): low v, high u, high v backwards, low u backwards.
    std::vector<VekOrientedEdge> loop = {{GetEdge(surface, kU, i, j), 1},
                                         {GetEdge(surface, kV, j, i + 1), 1},
                                         {GetEdge(surface, kU, i, j + 1), -1},
                                         {GetEdge(surface, kV, j, i), -1}};
    // Poles have no edge; the neighbouring sides meet there in one vertex.
    std::erase_if(loop, [](const VekOrientedEdge& side) { return !side.cell; });
    if (loop.size() < 2) ThrowBadGeometry("the limits of the skin enclose no area");
    VekFace& face = *VekFace::Create(surface);
    face.AddLoop(loop);
    return face;
  }

  /// The edge of that step along that grid line, with a p-curve on `surface`; null for a pole.
  VekEdge* GetEdge(VekSurface& surface, VekSurDirection running, int step, int line) {
    const VekSurDirection other = VekOtherDirection(running);
    const VekCrvLimits range{GridLine(running, step), GridLine(running, step + 1)};
    const double across = GridLine(other, line);
    if (IsPoint(running, range, across)) return nullptr;

    VekEdge*& edge = edges_[{running, step, Along(other).wraps ? line % Along(other).count : line}];
    if (edge && edge->GetPCurveOn(surface)) return edge;
    // The p-curve's parameter is the running surface parameter itself, so a second p-curve added
    // to the same edge agrees with the first point by point.
    VekPLine& border = *factory_.CreatePLine(surface, MakeParam(running, 0, across), MakeParam(running, 1, 0), range);
    if (edge) {
      edge->GetCurve()->AddCurve(border);
    } else {
      VekVertex& start = GetVertex(border.GetStartPoint());
      edge = VekEdge::Create(border, range.low, range.high, &start, &GetVertex(border.GetEndPoint()));
    }
    return edge;
  }

  // Finds an earlier vertex within the resolution, which joins edges at corners, seams and poles.
  VekVertex& GetVertex(const VekMathPoint& position) {
    for (VekVertex* vertex : vertices_) {
      if (vertex->GetPosition().DistanceTo(position) <= resolution_) return *vertex;
    }
    return *vertices_.emplace_back(VekVertex::Create(factory_, position));
  }

  VekGeoFactory& factory_;
  VekSurface& surface_;
  VekSurLimits limits_;
  double resolution_;
  Division divisions_[2];
  std::map<std::tuple<VekSurDirection, int, int>, VekEdge*> edges_;
  std::vector<VekVertex*> vertices_;
};

}  // namespace

std::vector<VekOrientedFace> MakeRectangleFaces(VekSurface& surface, const VekSurLimits& limits) {
  return RectangleGrid(surface, limits).MakeFaces();
}

}  // namespace vek::modeling
