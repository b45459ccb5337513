#include "modeling/thick/smooth_skin.h"

#include <vek/geometry/clone_manager.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/transformation.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <vector>

namespace vek::thick {
namespace {

// Along an edge its curves are compared at this many steps; offset curves and p-curves are smooth between them.
constexpr int kGapSteps = 32;

/// The largest distance between `reference` and `member` along `limits` of the reference's parameter, `map` leading
/// to the member's.
double GapAlong(const VekCurve& reference, const VekCurve& member, const VekParamMap& map, const VekCrvLimits& limits) {
  // A line, and a line in the parameters of a plane, move affinely: the length of the vector between them is convex
  // and greatest at an end.
  const auto* pline = member.As<VekPLine>();
  const bool affine = reference.As<VekLine>() && pline && pline->GetSurface().As<VekPlane>() && map.IsAffine();
  double gap = 0;
  for (int k = 0; k <= kGapSteps; k += affine ? kGapSteps : 1) {
    const double t = limits.At(static_cast<double>(k) / kGapSteps);
    gap = std::max(gap, reference.EvalPoint(t).DistanceTo(member.EvalPoint(map.Map(t))));
  }
  return gap;
}

/// `outer` after `inner`, both affine.
VekParamMap Composed(const VekParamMap& outer, const VekParamMap& inner) {
  return VekParamMap::Affine(outer.GetFactor() * inner.GetFactor(), outer.Map(inner.GetShift()));
}

class SkinBuilder {
 public:
  SkinBuilder(VekGeoFactory& factory, double distance, double resolution)
      : factory_(factory), distance_(distance), resolution_(resolution) {}

  std::optional<SmoothSkin> Build(const VekShell& shell) {
    const auto oriented_faces = shell.GetOrientedFaces();
    // Sized for a shell of four-sided faces, which has about two edges a face.
    const std::size_t count = oriented_faces.size();
    surfaces_.reserve(count);
    offsets_.reserve(count);
    moved_.reserve(count);
    faces_along_.reserve(2 * count + 4);
    std::vector<VekOrientedFace> faces;
    faces.reserve(count);
    for (const auto [face, sign] : oriented_faces) {
      if (!MakeSurface(*face, sign)) return std::nullopt;
      for (const auto [edge, side] : face->GetOrientedEdges()) {
        FacesAlong& along = faces_along_[edge];
        if (along.Size() == 0) edges_.push_back(edge);
        if (along.Size() == 2 || std::ranges::find(along, face) != along.end()) return std::nullopt;
        along.Add(face);
      }
    }
    edges_of_.reserve(edges_.size());
    vertices_.reserve(edges_.size());
    for (const VekEdge* edge : edges_) {
      if (!MakeEdge(*edge)) return std::nullopt;
    }
    if (!VerticesClose()) return std::nullopt;
    SmoothSkin skin;
    skin.face_of.reserve(count);
    for (const auto [face, sign] : oriented_faces) {
      VekFace& image = *VekFace::Create(*surfaces_.at(face), face->GetSense());
      for (const VekLoop* loop : face->GetLoops()) {
        std::vector<VekOrientedEdge> edges;
        for (const auto [edge, side] : loop->GetOrientedEdges()) edges.push_back({edges_of_.at(edge), side});
        image.AddLoop(edges);
      }
      faces.push_back({&image, sign});
      skin.face_of.emplace(face, &image);
    }
    skin.body = VekBody::Create(*VekShell::Create(factory_, faces));
    skin.body->Complete();
    return skin;
  }

 private:
  // The face's surface moved along the face's normal, as the shell orients it: the surface's own normal times the
  // face's sense and its sign in the shell. A surface that two faces would move apart has no one image, nor one with
  // a pole.
  bool MakeSurface(const VekFace& face, VekOrientation sign) {
    VekSurface& surface = *face.GetSurface();
    if (!surface.As<VekPlane>() && !surface.As<VekNurbsSurface>()) return false;
    // Round a pole the normal may turn, and the parallel surface's border there is then no point.
    if (!surface.GetPoles(resolution_).empty()) return false;
    const double offset = distance_ * sign * face.GetSense();
    auto [found, is_new] = moved_.try_emplace(&surface, offset, nullptr);
    if (is_new) {
      found->second.second = factory_.CreateParallelSurface(surface, offset);
    } else if (found->second.first != offset) {
      return false;
    }
    surfaces_[&face] = found->second.second;
    offsets_[&face] = offset;
    return true;
  }

  VekVertex& VertexAt(const VekVertex& vertex, const VekMathPoint& position) {
    auto [found, is_new] = vertices_.try_emplace(&vertex, nullptr);
    if (is_new) found->second = VekVertex::Create(factory_, position);
    return *found->second;
  }

  // The edge on the first face's parallel surface: on a plane its curve translated, which keeps the edge curve's
  // parameter; else its p-curve there, on the p-curve's parameter. The p-curve on each face is copied onto that face's
  // parallel surface as it stands.
  bool MakeEdge(const VekEdge& edge) {
    const VekEdgeCurve& curve = *edge.GetCurve();
    const FacesAlong& along = faces_along_.at(&edge);
    struct Side {
      VekPCurve* pcurve;
      VekParamMap map;  ///< from the edge curve's parameter
    };
    std::vector<Side> sides;
    sides.reserve(along.Size());
    for (const VekFace* face : along) {
      const std::optional<VekPCurveSpan> span = edge.GetPCurveOn(*face);
      if (!span) return false;
      const std::optional<VekParamMap> map = curve.GetAffineMap(*span->curve);
      if (!map) return false;
      sides.push_back({span->curve->CopyOnto(*surfaces_.at(face)), *map});
    }
    const VekFace& first = **along.begin();
    VekCurve& leaf = curve.GetLeafCurve();
    VekCurve* reference = nullptr;
    VekParamMap to_reference;  // from the edge curve's parameter
    if (const auto* plane = first.GetSurface()->As<VekPlane>(); plane && !leaf.As<VekPCurve>()) {
      const VekMathVector shift =
          plane->EvalNormal(sides.front().pcurve->EvalUV(sides.front().map.Map(edge.GetStartParam()))) *
          offsets_.at(&first);
      reference = TranslatorBy(shift).ComputeImage(&leaf);
    } else {
      reference = sides.front().pcurve;
      to_reference = sides.front().map;
    }
    VekSimCurve& image = *factory_.CreateSimCurve(*reference);
    const VekParamMap from_reference = to_reference.Inverse();
    const VekCrvLimits limits = to_reference.Map(edge.GetLimits());
    for (const Side& side : sides) {
      if (side.pcurve == reference) continue;
      const VekParamMap map = Composed(side.map, from_reference);
      const double gap = GapAlong(*reference, *side.pcurve, map, limits);
      if (!(gap <= resolution_)) return false;
      image.AddCurve(*side.pcurve, map, gap);
    }
    const double start = to_reference.Map(edge.GetStartParam()), end = to_reference.Map(edge.GetEndParam());
    VekVertex& start_vertex = VertexAt(*edge.GetStartVertex(), reference->EvalPoint(start));
    VekVertex& end_vertex = VertexAt(*edge.GetEndVertex(), reference->EvalPoint(end));
    edges_of_[&edge] = VekEdge::Create(image, start, end, &start_vertex, &end_vertex);
    return true;
  }

  // One for each shift, which the faces of one plane share.
  VekTransfoManager& TranslatorBy(const VekMathVector& shift) {
    std::unique_ptr<VekTransfoManager>& translator = translators_[{shift.x, shift.y, shift.z}];
    if (!translator)
      translator = std::make_unique<VekTransfoManager>(VekMathTransformation::Translation(shift), factory_);
    return *translator;
  }

  // Each vertex stands where its first edge ends; the ends of the others must meet it within the resolution.
  bool VerticesClose() const {
    for (const VekEdge* edge : edges_) {
      const VekEdge& image = *edges_of_.at(edge);
      for (const VekVertex* vertex : image.GetVertices()) {
        if (!(image.GetPointAt(*vertex).DistanceTo(vertex->GetPosition()) <= resolution_)) return false;
      }
    }
    return true;
  }

  /// The faces along an edge of the shell, in the order met: no more than two, or the skin is not made.
  class FacesAlong {
   public:
    std::size_t Size() const { return count_; }
    void Add(const VekFace* face) { faces_.at(count_++) = face; }
    const VekFace* const* begin() const { return faces_.data(); }
    const VekFace* const* end() const { return faces_.data() + count_; }

   private:
    std::array<const VekFace*, 2> faces_{};
    std::size_t count_ = 0;
  };

  VekGeoFactory& factory_;
  double distance_;
  double resolution_;
  std::unordered_map<const VekSurface*, std::pair<double, VekSurface*>> moved_;  ///< offset and parallel surface
  std::unordered_map<const VekFace*, VekSurface*> surfaces_;
  std::unordered_map<const VekFace*, double> offsets_;
  std::vector<const VekEdge*> edges_;  ///< in the order the shell's faces first use them
  std::unordered_map<const VekEdge*, FacesAlong> faces_along_;
  std::unordered_map<const VekEdge*, VekEdge*> edges_of_;
  std::unordered_map<const VekVertex*, VekVertex*> vertices_;
  std::map<std::array<double, 3>, std::unique_ptr<VekTransfoManager>> translators_;
};

}  // namespace

std::optional<SmoothSkin> MakeSmoothSkin(VekGeoFactory& factory, const VekBody& shell, double distance,
                                         double resolution) {
  const std::vector<VekShell*> shells = shell.GetShells();
  if (shells.size() != 1 || distance == 0) return std::nullopt;
  VekFactoryScope scope(factory);
  std::optional<SmoothSkin> skin = SkinBuilder(factory, distance, resolution).Build(*shells.front());
  if (skin) scope.Keep(skin->body);
  return skin;
}

}  // namespace vek::thick
