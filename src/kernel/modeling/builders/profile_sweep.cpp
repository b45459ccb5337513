/*
 * Sweeps a profile along a translation or a rotation, raising each cell by one dimension: points
 * trace edges, edges trace faces and skins trace solids. Two placed copies of the profile are made
 * first. Sides are then bounded by those copies and by the rails that the vertices trace, and an
 * open motion closes its solids with the copies as caps. Cells that the motion leaves in place are
 * shared by both copies and trace nothing. The rails and sides are kept by profile cell, so
 * neighbours share them and the journal can be filled once the body is built.
 */
#include "modeling/builders/profile_sweep.h"

#include <vek/base/ordered_map.h>
#include <vek/geometry/clone_manager.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/surfaces.h>
#include <vek/modeling/builders/domains.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <memory>

#include "modeling/builders/edge_geometry.h"
#include "modeling/builders/input_errors.h"

namespace vek::modeling {
namespace {

// All lie strictly inside the range, so the ends of an edge need a test of their own where they
// matter.
constexpr double kSampleFractions[] = {0.5, 0.07, 0.29, 0.68, 0.94};

/// Builds the cells that a profile traces. Copies of it stand at two stations: the ends of an open motion, or the start
/// and the middle of a closed one. A step leads from a station to the next.
class ProfileSweep {
 public:
  // Station 0 must be placed first, because station 1 takes over its fixed cells. The profile and
  // the motion are held by reference and must outlive this object.
  ProfileSweep(VekGeoFactory& factory, const VekBody& profile, const UniformMotion& motion)
      : factory_(factory), profile_(profile), motion_(motion), steps_(motion.IsClosed() ? 2 : 1) {
    PlaceStation(0);
    PlaceStation(1);
  }

  VekBody& MakeBody() {
    VekBody& result = *VekBody::Create(factory_);
    for (const VekDomain* domain : profile_.GetDomains()) {
      if (const auto* point = domain->As<VekVertexDomain>()) {
        result.AddDomain(MakeWire(*point->GetVertex()));
      } else if (const auto* wire = domain->As<VekWire>()) {
        // A wire can give several shells.
        for (VekShell* shell : MakeShells(MakeSides(wire->GetOrientedEdges().ToVector(), 1))) result.AddDomain(*shell);
      } else {
        // `SweepProfile` admits no dimension above 2, so what is neither a vertex domain nor a
        // wire is a shell.
        result.AddDomain(MakeSolid(*domain->As<VekShell>()));
      }
    }
    return result;
  }

  // Must follow `MakeBody`, which fills `sides_` and `rails_`.
  void Report(VekNoxJournalList& journal, const VekBody& result) const {
    for (const auto& [edge, faces] : sides_) journal.ReportCreation(edge, faces);
    for (const auto& [vertex, edges] : rails_) {
      if (!edges.empty()) journal.ReportCreation(vertex, edges);
    }
    for (const VekCell* cell : profile_.GetCells()) {
      for (const int station : {0, 1}) {
        const VekCell& copy = At(station, *cell);
        // A fixed cell is the same object at both stations and is reported only once, with info 1.
        const bool is_repeated = station == 1 && &copy == &At(0, *cell);
        // Copies that did not become part of the body, such as the faces of a skin that went full
        // turn, are left out.
        if (result.Contains(copy) && !is_repeated) journal.ReportCreation(cell, copy, VekNoxJournalInfo(station + 1));
      }
    }
  }

 private:
  // With an extent of 6, an open motion has stations at 0 and 6, a closed one at 0, 3 and 6.
  double GetS(int station) const { return motion_.GetExtent() * station / steps_; }

  template <class T>
  T& At(int station, const T& original) const {
    // Station 2 of a closed motion is station 0 again, so the last step ends on the very cells
    // where the first began.
    return *stations_[station % 2]->ReadImage(&original);
  }

  bool IsFixed(const VekMathPoint& point) const { return motion_.IsFixed(point); }
  bool IsFixed(const VekVertex& vertex) const { return IsFixed(At(0, vertex).GetPosition()); }
  bool IsFixed(const VekEdge& edge) const {
    const VekEdge& placed = At(0, edge);
    const auto stays = [&](double fraction) { return IsFixed(placed.GetPoint(placed.GetLimits().At(fraction))); };
    // The ends alone do not settle it: an arc with both ends on the axis still moves.
    return IsFixed(*edge.GetStartVertex()) && IsFixed(*edge.GetEndVertex()) &&
           std::ranges::all_of(kSampleFractions, stays);
  }

  void PlaceStation(int station) {
    stations_[station] = std::make_unique<VekTransfoManager>(motion_.GetPlacement(GetS(station)), factory_);
    VekTransfoManager& manager = *stations_[station];
    // The shared cells must be registered before the run, so that the manager uses them as images
    // instead of making second copies.
    if (station > 0) ShareFixedCells(manager);
    for (const VekDomain* domain : profile_.GetDomains()) manager.Add(*domain);
    manager.Run();
  }

  void ShareFixedCells(VekTransfoManager& manager) const {
    for (const VekVertex* vertex : profile_.GetVertices()) {
      if (IsFixed(*vertex)) manager.Add(*vertex, &At(0, *vertex));
    }
    for (const VekEdge* edge : profile_.GetEdges()) {
      if (IsFixed(*edge)) manager.Add(*edge, &At(0, *edge));
    }
  }

  /// The edges that a vertex traces, one a step; none for a pole.
  std::vector<VekEdge*> GetRail(const VekVertex& vertex) {
    // Both sides that meet at a vertex must get the same rail edges, or the faces would not be
    // joined. The empty list of a pole is kept as well.
    if (const auto* known = rails_.Find(&vertex)) return *known;
    std::vector<VekEdge*> edges;
    if (!IsFixed(vertex)) {
      const UniformMotion::Rail rail = motion_.MakeRail(At(0, vertex).GetPosition());
      VekEdgeCurve& curve = *factory_.CreateSimCurve(*rail.curve);
      // The steps lie one after the other on one curve: with scale 2 and stations 0, 3 and 6 the
      // edges run from 0 to 6 and from 6 to 12.
      for (int step = 0; step < steps_; ++step) {
        edges.push_back(VekEdge::Create(curve, rail.scale * GetS(step), rail.scale * GetS(step + 1), &At(step, vertex),
                                        &At(step + 1, vertex)));
      }
    }
    return rails_[&vertex] = edges;
  }

  VekWire& MakeWire(const VekVertex& vertex) {
    VekWire& wire = *VekWire::Create(factory_);
    for (VekEdge* edge : GetRail(vertex)) wire.AddCell(*edge);
    if (wire.GetNbEdges() == 0) ThrowBadGeometry("a point on the axis traces nothing");
    return wire;
  }

  // `direction` is -1 to walk the edges backwards, which turns the normals of the sides over.
  // Edges that stay in place give no face.
  std::vector<VekOrientedFace> MakeSides(const std::vector<VekOrientedEdge>& edges, int direction) {
    std::vector<VekOrientedFace> faces;
    for (const auto [edge, sign] : edges) {
      if (IsFixed(*edge)) continue;
      if (edge->IsClosed()) ThrowInvalidType("a closed edge cannot be swept without a seam");
      const auto travel = static_cast<VekOrientation>(sign * direction);
      const UniformMotion::Side side = motion_.MakeSide(At(0, *edge), travel);
      // Must come before `FindSense`, which reads the p-curve of the placed edge on this surface.
      AddPCurves(*edge, side);
      const VekOrientation sense = FindSense(At(0, *edge), travel, *side.surface);
      for (int step = 0; step < steps_; ++step) {
        VekFace& face = *VekFace::Create(*side.surface, sense);
        face.AddLoop(MakeLoop(*edge, travel, step));
        faces.push_back({&face, 1});
        sides_[edge].push_back(&face);
      }
    }
    return faces;
  }

  // Goes along the edge at this step, up the rail at its end, back along the edge at the next step
  // and down the rail at its start. A fixed vertex has no rail, so the loop has three edges, or
  // two when both ends are fixed.
  std::vector<VekOrientedEdge> MakeLoop(const VekEdge& edge, VekOrientation travel, int step) {
    std::vector<VekOrientedEdge> loop = {{&At(step, edge), travel}};
    if (const auto rail = GetRail(*edge.GetEndVertex(travel)); !rail.empty()) loop.push_back({rail[step], 1});
    loop.push_back(VekOrientedEdge{&At(step + 1, edge), travel}.Reversed());
    if (const auto rail = GetRail(*edge.GetStartVertex(travel)); !rail.empty()) loop.push_back({rail[step], -1});
    return loop;
  }

  void AddPCurves(const VekEdge& edge, const UniformMotion::Side& side) {
    // Along either kind of border, (edge curve parameter, s) is origin + t x velocity.
    const auto add = [&](VekEdgeCurve& curve, const VekCrvLimits& limits, VekSurParam origin, VekSurParam velocity) {
      if (side.map) {
        curve.AddCurve(
            *factory_.CreatePLine(*side.surface, side.map->Map(origin), side.map->MapVector(velocity), limits));
      } else {
        AddProjection(curve, limits, *side.surface->As<VekPlane>());
      }
    };
    // The edge's own parameter t maps to (t, s). Nothing is added for the end of a closed motion,
    // whose border is the curve of station 0 again.
    for (const int station : {0, 1}) add(*At(station, edge).GetCurve(), edge.GetLimits(), {0, GetS(station)}, {1, 0});
    for (const VekVertex* vertex : edge.GetVertices()) {
      const std::vector<VekEdge*> rail = GetRail(*vertex);
      if (rail.empty()) continue;
      const double end = rail.back()->GetEndParam();
      // All steps share one curve, so a single p-curve covers the whole rail. Its parameter is
      // scale x s: with scale 2 and extent 3 `end` is 6, the velocity is 0.5, and t = 6 gives s =
      // 3.
      add(*rail.front()->GetCurve(), {0, end}, {edge.GetParamAt(*vertex), 0}, {0, motion_.GetExtent() / end});
    }
  }

  /// The sense in which the surface's normal is the profile's tangent x the motion.
  VekOrientation FindSense(const VekEdge& placed, VekOrientation travel, const VekSurface& surface) const {
    const VekPCurveSpan trace = *placed.GetPCurveOn(surface, travel);
    // The sample with the clearest answer decides, since the tangent may run along the motion at
    // single points without making the side degenerate.
    double best = 0;
    for (const double fraction : kSampleFractions) {
      const VekCrvParam param = trace.At(fraction);
      // The orientation turns the tangent to the direction of travel.
      const VekMathVector tangent = trace.curve->EvalTangent(param) * trace.orientation;
      const VekMathVector normal = tangent.Cross(motion_.GetVelocity(trace.curve->EvalPoint(param)).Normalized());
      const double agreement = normal.Dot(surface.EvalNormal(trace.curve->EvalUV(param)));
      if (std::abs(agreement) > std::abs(best)) best = agreement;
    }
    if (std::abs(best) <= VekMathLooseEpsilon) ThrowBadGeometry("an edge of the profile runs along the motion");
    return best > 0 ? kVekPositive : kVekNegative;
  }

  std::vector<VekShell*> MakeShells(const std::vector<VekOrientedFace>& faces) const {
    if (faces.empty()) ThrowBadGeometry("the profile traces no face");
    std::vector<VekShell*> shells;
    for (const auto& group : VekGroupFaces(faces)) shells.push_back(VekShell::Create(factory_, group));
    return shells;
  }

  /// +1 when the shell moves towards its outward normal.
  VekOrientation FindAdvance(const VekShell& shell) const {
    VekCrvLimits range;
    for (const auto [original, sign] : shell.GetOrientedFaces()) {
      const VekFace& face = At(0, *original);
      for (const VekEdge* edge : face.GetEdges()) {
        for (const double fraction : kSampleFractions) {
          const VekSurParam uv = face.GetParamOn(*edge, edge->GetLimits().At(fraction));
          // A fixed point has no velocity, hence no direction to compare with.
          if (IsFixed(face.GetPoint(uv))) continue;
          const double advance = sign * face.GetNormal(uv).Dot(motion_.GetVelocity(face.GetPoint(uv)).Normalized());
          range = range.Union({advance, advance});
        }
      }
    }
    const bool forwards = range.high > VekMathLooseEpsilon;
    // Equal flags cover both failures. Advances from -0.3 to 0.9 set both, as the skin turns its
    // other side to the motion; advances all near 0 set neither, as it only slides along itself.
    // From 0.2 to 0.9 only `forwards` is set, which gives +1.
    if (forwards == (range.low < -VekMathLooseEpsilon)) {
      ThrowBadGeometry("the profile must face the motion with one side all over");
    }
    return forwards ? kVekPositive : kVekNegative;
  }

  void AddCaps(const VekShell& shell, VekOrientation advance, std::vector<VekOrientedFace>& faces) const {
    for (const int station : {0, 1}) {
      for (const auto [face, sign] : shell.GetOrientedFaces()) {
        // Both caps must face out of the solid: the end cap along the motion, the start cap
        // against it.
        faces.push_back({&At(station, *face), static_cast<VekOrientation>(sign * (station ? advance : -advance))});
      }
    }
    // A fixed edge is one edge on both caps, which lie on different surfaces, so it also needs a
    // p-curve on that of station 1.
    for (const VekFace* face : shell.GetFaces()) {
      for (const VekEdge* edge : face->GetEdges()) {
        if (IsFixed(*edge)) CopyPCurve(At(0, *edge), *At(0, *face).GetSurface(), *At(1, *face).GetSurface());
      }
    }
  }

  VekLump& MakeSolid(const VekShell& shell) {
    const VekOrientation advance = FindAdvance(shell);
    // Only the free edges trace sides; an edge between two faces of the skin would sweep through
    // the inside of the solid.
    std::vector<VekOrientedFace> faces = MakeSides(shell.GetFreeEdges(), advance);
    // After a full turn the start and end faces coincide inside the solid, so they are no border.
    if (!motion_.IsClosed()) AddCaps(shell, advance, faces);
    std::vector<VekShell*> shells = MakeShells(faces);
    // The others are the voids that a full turn makes of holes and notches.
    const auto size = [](const VekShell* candidate) { return candidate->GetBoundingBox().Diagonal(); };
    // Puts the outer shell first. A void lies within it, so the outer one has the largest box.
    if (shells.size() > 1) std::iter_swap(shells.begin(), std::ranges::max_element(shells, {}, size));
    return *VekLump::Create(factory_, shells);
  }

  VekGeoFactory& factory_;
  const VekBody& profile_;
  const UniformMotion& motion_;
  int steps_;
  std::unique_ptr<VekTransfoManager> stations_[2];
  // Keyed by the cells of the profile, not by their placed copies; an empty list marks a pole.
  VekOrderedMap<const VekVertex*, std::vector<VekEdge*>> rails_;
  VekOrderedMap<const VekEdge*, std::vector<VekFace*>> sides_;
};

}  // namespace

VekBody& SweepProfile(VekGeoFactory& factory, const VekBody& profile, const UniformMotion& motion,
                      VekNoxJournalList* journal) {
  // `MakeBody` relies on this check when it treats each remaining domain as a shell.
  if (profile.IsEmpty() || profile.GetDimension() > 2 || profile.IsPolyhedral()) {
    ThrowInvalidType("a profile is made of points, wires and skins");
  }
  ProfileSweep sweep(factory, profile, motion);
  VekBody& result = sweep.MakeBody();
  if (journal) sweep.Report(*journal, result);
  return result;
}

}  // namespace vek::modeling
