#include "parting/grazing_curves.h"

#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/fitting.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/plane.h>
#include <vek/topology/tools/face_classifier.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>

namespace korvex::parting {
namespace {

// Cells of the parameter grid along each direction of a traced surface.
constexpr int kGridCells = 96;
// Samples that decide which stretches of an exact curve lie on the faces.
constexpr int kClipSamples = 256;
// Where the unit normal and the unit view are closer to perpendicular than this, the surface grazes the view.
constexpr double kGrazing = 1e-9;

struct SurfaceFaces {
  VekSurface* surface = nullptr;
  std::vector<const VekFace*> faces;
  std::vector<VekFaceClassifier> classifiers;

  bool Contains(const VekSurParam& uv) const {
    return std::any_of(classifiers.begin(), classifiers.end(),
                       [&](const VekFaceClassifier& classifier) { return classifier.Contains(uv); });
  }
};

std::vector<SurfaceFaces> GroupBySurface(const std::vector<const VekFace*>& faces) {
  std::vector<SurfaceFaces> groups;
  for (const VekFace* face : faces) {
    if (!face->GetSurface()) continue;
    auto group = std::find_if(groups.begin(), groups.end(),
                              [&](const SurfaceFaces& g) { return g.surface == face->GetSurface(); });
    if (group == groups.end()) group = groups.insert(groups.end(), SurfaceFaces{face->GetSurface(), {}, {}});
    group->faces.push_back(face);
    group->classifiers.emplace_back(*face);
  }
  return groups;
}

/// The cosine between the normal and the view; not a number where either is null.
double Cosine(const VekSurface& surface, const ViewField& view, const VekSurParam& uv) {
  const VekMathVector normal = surface.EvalNormal(uv);
  const VekMathVector along = view.At(surface.EvalPoint(uv));
  const double norms = normal.Norm() * along.Norm();
  return norms > 0 ? normal.Dot(along) / norms : std::numeric_limits<double>::quiet_NaN();
}

// ---- Exact curves, kept where they cross the faces.

/// The stretches of [low, high] whose points lie on the faces, each widened by one sample so that it crosses the
/// border; for a closed curve they may wrap past `high`.
std::vector<VekCrvLimits> StretchesOnFaces(const VekCurve& curve, const VekElementarySurface& surface,
                                           const SurfaceFaces& group, bool closed) {
  const VekCrvLimits limits = curve.GetLimits();
  const int count = kClipSamples;
  const double step = limits.Span() / count;
  std::vector<bool> inside(count + 1);
  for (int i = 0; i <= count; ++i) inside[i] = group.Contains(surface.GetParam(curve.EvalPoint(limits.low + i * step)));
  if (std::all_of(inside.begin(), inside.end(), [](bool in) { return in; })) return {limits};
  // On a closed curve, start the walk at a sample outside, so that no stretch is cut in two.
  int first = 0;
  if (closed) first = static_cast<int>(std::find(inside.begin(), inside.end(), false) - inside.begin());
  const int samples = closed ? count : count + 1;
  std::vector<VekCrvLimits> stretches;
  std::optional<int> start;
  for (int k = 0; k <= samples; ++k) {
    const int i = closed ? (first + k) % count : k;
    const bool in = k < samples && inside[i];
    if (in && !start) start = first + k;
    if (!in && start) {
      const double low = limits.low + (*start - 1) * step;
      const double high = limits.low + (first + k) * step;
      stretches.push_back(closed ? VekCrvLimits{low, high} : limits.Intersection({low, high}));
      start.reset();
    }
  }
  return stretches;
}

void KeepOnFaces(VekGeoFactory& factory, VekCurve& curve, const VekElementarySurface& surface,
                 const SurfaceFaces& group, bool closed, std::vector<VekCurve*>& curves) {
  const std::vector<VekCrvLimits> stretches = StretchesOnFaces(curve, surface, group, closed);
  if (stretches.size() == 1 && stretches.front() == curve.GetLimits()) {
    curves.push_back(&curve);
    return;
  }
  for (const VekCrvLimits& stretch : stretches) {
    VekCurve* piece = nullptr;
    if (const auto* circle = curve.As<VekCircle>()) {
      piece = factory.CreateCircle(circle->GetPlane(), circle->GetRadius(), circle->GetAngle(stretch.low),
                                   circle->GetAngle(stretch.high));
    } else {
      piece = factory.CreateLine(curve.EvalPoint(stretch.low), curve.EvalPoint(stretch.high));
    }
    curves.push_back(piece);
  }
  factory.Remove(&curve);
}

/// A sphere's points where n.v = 0 make a circle for any of the three views.
std::optional<std::pair<VekMathPlane, double>> SphereCircle(const VekSphere& sphere, const ViewField& view,
                                                            double resolution) {
  const VekMathPoint& center = sphere.GetCenter();
  const double radius = sphere.GetRadius();
  if (view.kind == ViewField::Kind::kEye) {
    // (P - c).(P - E) = 0 and |P - c| = R: the plane (P - c).(E - c) = R^2.
    const VekMathVector to_eye = view.eye - center;
    const double distance = to_eye.Norm();
    if (distance <= radius + resolution) return std::nullopt;
    const double offset = radius * radius / distance;
    const VekMathVector unit = to_eye / distance;
    return std::pair(VekMathPlane(center + offset * unit, unit), std::sqrt(radius * radius - offset * offset));
  }
  // n.(L + W x (c + R n)) = n.(L + W x c): the field acts on the sphere as one direction does.
  const VekMathVector along = view.kind == ViewField::Kind::kDirection ? view.direction : view.At(center);
  if (along.Norm() <= std::numeric_limits<double>::epsilon()) return std::nullopt;
  return std::pair(VekMathPlane(center, along.Normalized()), radius);
}

/// The two rulings of a cylinder along which a fixed direction grazes it.
std::vector<std::pair<VekMathPoint, VekMathPoint>> CylinderRulings(const VekCylinder& cylinder,
                                                                   const VekMathVector& direction) {
  const VekMathVector axis = cylinder.GetAxis().GetThirdDirection();
  const VekMathVector side = axis.Cross(direction.Normalized());
  if (side.Norm() <= kGrazing) return {};
  const VekMathVector unit = side.Normalized();
  const VekCrvLimits heights = cylinder.GetLimits().v;
  std::vector<std::pair<VekMathPoint, VekMathPoint>> rulings;
  for (const double sign : {1.0, -1.0}) {
    const VekSurParam uv = cylinder.GetParam(cylinder.GetAxis().GetOrigin() + sign * cylinder.GetRadius() * unit);
    rulings.emplace_back(cylinder.EvalPoint({uv.u, heights.low}), cylinder.EvalPoint({uv.u, heights.high}));
  }
  return rulings;
}

// ---- Traced curves.

/// The zero set of the cosine on a grid over the faces' parameter box, by marching squares. Crossings are found on
/// the grid lines to full precision, so that every point lies on the curve; cells with two crossings on each side are
/// resolved by the value at their centre.
class ZeroSetTracer {
 public:
  ZeroSetTracer(const SurfaceFaces& group, const ViewField& view) : group_(group), view_(view) {
    VekSurLimits box = group.faces.front()->Get2DBoundingBox();
    for (const VekFace* face : group.faces) {
      const VekSurLimits other = face->Get2DBoundingBox();
      box.u = box.u.Union(other.u);
      box.v = box.v.Union(other.v);
    }
    // Off the very border, where poles have no normal.
    box_ = {box.u.Inflated(-1e-9 * box.u.Span()), box.v.Inflated(-1e-9 * box.v.Span())};
  }

  /// Chains of points on the zero set, in (u, v).
  std::vector<std::vector<VekSurParam>> Trace() {
    Sample();
    if (Grazes()) return {};
    ConnectCells();
    return Chains();
  }

 private:
  static constexpr int kN = kGridCells;

  VekSurParam Node(int i, int j) const { return {box_.u.At(double(i) / kN), box_.v.At(double(j) / kN)}; }
  double& Value(int i, int j) { return values_[i * (kN + 1) + j]; }
  double Value(int i, int j) const { return values_[i * (kN + 1) + j]; }
  double Cos(const VekSurParam& uv) const { return Cosine(*group_.surface, view_, uv); }
  static bool Positive(double value) { return value >= 0; }

  void Sample() {
    values_.resize((kN + 1) * (kN + 1));
    for (int i = 0; i <= kN; ++i)
      for (int j = 0; j <= kN; ++j) Value(i, j) = Cos(Node(i, j));
  }

  bool Grazes() const {
    return std::all_of(values_.begin(), values_.end(),
                       [](double v) { return std::isnan(v) || std::abs(v) < kGrazing; });
  }

  /// Id of the grid edge from node (i, j) along u (0) or v (1); -1 when its ends do not differ in sign.
  int Crossing(int i, int j, int along) {
    const int i2 = i + (along == 0), j2 = j + (along == 1);
    const double a = Value(i, j), b = Value(i2, j2);
    if (std::isnan(a) || std::isnan(b) || Positive(a) == Positive(b)) return -1;
    const int id = (along * (kN + 1) + i) * (kN + 1) + j;
    if (!points_.count(id)) points_[id] = Bisect(Node(i, j), Node(i2, j2), a);
    return id;
  }

  VekSurParam Bisect(VekSurParam low, VekSurParam high, double low_value) const {
    for (int k = 0; k < 60; ++k) {
      const VekSurParam middle = (low + high) * 0.5;
      const double value = Cos(middle);
      if (std::isnan(value)) break;
      if (Positive(value) == Positive(low_value)) {
        low = middle;
      } else {
        high = middle;
      }
    }
    return (low + high) * 0.5;
  }

  void Link(int a, int b) {
    links_[a].push_back(b);
    links_[b].push_back(a);
  }

  void ConnectCells() {
    for (int i = 0; i < kN; ++i) {
      for (int j = 0; j < kN; ++j) {
        // Round the cell from its low corner: bottom, right, top, left.
        const int sides[4] = {Crossing(i, j, 0), Crossing(i + 1, j, 1), Crossing(i, j + 1, 0), Crossing(i, j, 1)};
        std::vector<int> found;
        for (const int side : sides)
          if (side >= 0) found.push_back(side);
        if (found.size() == 2) {
          Link(found[0], found[1]);
        } else if (found.size() == 4) {
          const double centre = Cos((Node(i, j) + Node(i + 1, j + 1)) * 0.5);
          if (Positive(centre) == Positive(Value(i, j))) {
            Link(sides[0], sides[1]);  // round the corner (i + 1, j)
            Link(sides[2], sides[3]);  // round the corner (i, j + 1)
          } else {
            Link(sides[0], sides[3]);
            Link(sides[1], sides[2]);
          }
        }
      }
    }
  }

  std::vector<std::vector<VekSurParam>> Chains() const {
    std::vector<std::vector<VekSurParam>> chains;
    std::map<int, bool> visited;
    const auto walk = [&](int start) {
      std::vector<VekSurParam> chain;
      int previous = -1, current = start;
      while (current >= 0 && !visited[current]) {
        visited[current] = true;
        chain.push_back(points_.at(current));
        int next = -1;
        for (const int neighbour : links_.at(current))
          if (neighbour != previous && !visited[neighbour]) next = neighbour;
        // A loop closes onto its start.
        if (next < 0 && links_.at(current).size() == 2 && chain.size() > 2) {
          for (const int neighbour : links_.at(current))
            if (neighbour == start) chain.push_back(points_.at(start));
        }
        previous = current;
        current = next;
      }
      if (chain.size() >= 2) chains.push_back(std::move(chain));
    };
    for (const auto& [id, neighbours] : links_)
      if (neighbours.size() == 1 && !visited[id]) walk(id);
    for (const auto& [id, neighbours] : links_)
      if (!visited[id]) walk(id);
    return chains;
  }

  const SurfaceFaces& group_;
  const ViewField& view_;
  VekSurLimits box_;
  std::vector<double> values_;
  std::map<int, VekSurParam> points_;
  std::map<int, std::vector<int>> links_;
};

using Polyline = std::vector<VekMathPoint>;

/// The runs of a chain that lie on the faces, each with one point more on either side, in space.
std::vector<Polyline> PartsOnFaces(const SurfaceFaces& group, const std::vector<VekSurParam>& chain) {
  std::vector<bool> inside(chain.size());
  for (std::size_t i = 0; i < chain.size(); ++i) inside[i] = group.Contains(chain[i]);
  std::vector<Polyline> parts;
  Polyline part;
  for (std::size_t i = 0; i < chain.size(); ++i) {
    const bool near = inside[i] || (i > 0 && inside[i - 1]) || (i + 1 < chain.size() && inside[i + 1]);
    if (near) {
      part.push_back(group.surface->EvalPoint(chain[i]));
    } else {
      if (part.size() >= 2) parts.push_back(std::move(part));
      part.clear();
    }
  }
  if (part.size() >= 2) parts.push_back(std::move(part));
  return parts;
}

/// Joins polylines whose ends meet, as happens across the border of a closed surface's parameter box.
std::vector<Polyline> Stitch(std::vector<Polyline> lines, double tolerance) {
  bool joined = true;
  while (joined) {
    joined = false;
    for (std::size_t a = 0; a < lines.size() && !joined; ++a) {
      for (std::size_t b = 0; b < lines.size() && !joined; ++b) {
        if (a == b) continue;
        Polyline& first = lines[a];
        Polyline& second = lines[b];
        if (first.back().DistanceTo(second.front()) <= tolerance) {
        } else if (first.back().DistanceTo(second.back()) <= tolerance) {
          std::reverse(second.begin(), second.end());
        } else if (first.front().DistanceTo(second.front()) <= tolerance) {
          std::reverse(first.begin(), first.end());
        } else {
          continue;
        }
        first.insert(first.end(), second.begin() + 1, second.end());
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(b));
        joined = true;
      }
    }
  }
  return lines;
}

void AddSplines(VekGeoFactory& factory, std::vector<Polyline> lines, std::vector<VekCurve*>& curves) {
  const double resolution = factory.GetResolution();
  for (Polyline& line : Stitch(std::move(lines), 10 * resolution)) {
    // Points closer than the resolution would only make the spline wave.
    Polyline points{line.front()};
    for (const VekMathPoint& point : line)
      if (point.DistanceTo(points.back()) > resolution) points.push_back(point);
    const bool closed = points.size() > 3 && points.back().DistanceTo(points.front()) <= 10 * resolution;
    if (closed) points.pop_back();
    if (points.size() < 2) continue;
    curves.push_back(VekInterpolateCurve(factory, points, {.periodic = closed}));
  }
}

}  // namespace

std::vector<VekCurve*> FindGrazingCurves(VekGeoFactory& factory, const VekBody&, const ViewField& view,
                                         const std::vector<const VekFace*>& faces) {
  std::vector<VekCurve*> curves;
  std::vector<Polyline> traced;
  const double resolution = factory.GetResolution();
  for (const SurfaceFaces& group : GroupBySurface(faces)) {
    const VekSurface& surface = *group.surface;
    const bool fixed = view.kind != ViewField::Kind::kMotion;
    if (surface.As<VekPlane>() && fixed) continue;  // n.v is the same all over
    if (const auto* sphere = surface.As<VekSphere>()) {
      if (const auto circle = SphereCircle(*sphere, view, resolution)) {
        KeepOnFaces(factory, *factory.CreateCircle(circle->first, circle->second), *sphere, group, true, curves);
      }
      continue;
    }
    if (const auto* cylinder = surface.As<VekCylinder>(); cylinder && view.kind == ViewField::Kind::kDirection) {
      for (const auto& [start, end] : CylinderRulings(*cylinder, view.direction))
        KeepOnFaces(factory, *factory.CreateLine(start, end), *cylinder, group, false, curves);
      continue;
    }
    for (const std::vector<VekSurParam>& chain : ZeroSetTracer(group, view).Trace()) {
      for (Polyline& part : PartsOnFaces(group, chain)) traced.push_back(std::move(part));
    }
  }
  AddSplines(factory, std::move(traced), curves);
  return curves;
}

}  // namespace korvex::parting
