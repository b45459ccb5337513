/*
 * Provides the ground on which parallels are walked and measured. If all faces lie in one plane,
 * FlatGround answers with straight lines in that plane; otherwise CurvedGround shoots paths across
 * the faces through a ShellAtlas. Both work with stances, a place with its normal and, after a
 * walk, a heading. The flat kind leaves the face of a place null, so code that serves both kinds
 * cannot count on one.
 */
#include "modeling/parallel/ground.h"

#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces.h>
#include <vek/topology/tools/face_classifier.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <unordered_map>

#include "modeling/geodesic/aiming.h"

namespace vek::modeling {
namespace {

class FlatGround final : public Ground {
 public:
  FlatGround(const VekBody& support, const VekMathPlane& plane) : support_(support), plane_(plane) {}

  Stance StandOn(VekFace& face, const VekMathPoint& point) override {
    return {{nullptr, {}, plane_.Project(point)}, face.GetOutwardNormal({}, support_)};
  }
  // The plane counts as unbounded: no walk ends at a border of the support, and there is always a
  // result.
  std::optional<Stance> Walk(const Stance& start, const VekMathVector& direction, double length) override {
    const VekMathVector heading = plane_.Project(direction).Normalized();
    return Stance{{nullptr, {}, start.GetPoint() + length * heading}, start.normal, heading};
  }
  bool IsOn(VekFace*, const Stance&) override { return true; }
  double Measure(const Stance& start, const VekMathPoint& end) override { return start.GetPoint().DistanceTo(end); }

 private:
  const VekBody& support_;
  VekMathPlane plane_;
};

class CurvedGround final : public Ground {
 public:
  explicit CurvedGround(const VekBody& support) : atlas_(support) {}

  Stance StandOn(VekFace& face, const VekMathPoint& point) override { return At(atlas_.LocateOn(face, point)); }

  std::optional<Stance> Walk(const Stance& start, const VekMathVector& direction, double length) override {
    // So short a walk skips the shot and keeps the given direction as its heading.
    if (length <= atlas_.GetTolerance().LengthEpsilon()) return Stance{start.place, start.normal, direction};
    const Shot shot = atlas_.Shoot(start.place, direction, length);
    if (shot.path.is_cut_short || atlas_.FindDeparture(shot)) return std::nullopt;
    Stance end = At(shot.path.GetEndPlace());
    end.heading = shot.path.GetEnd().tangent;
    // rbegin()[1] is the last leg but one: legs on A, B, C end on C with B as previous_face. A
    // single leg has no such entry, hence the test.
    if (shot.path.legs.size() > 1) end.previous_face = shot.path.legs.rbegin()[1].face;
    return end;
  }

  bool IsOn(VekFace* face, const Stance& stance) override {
    if (stance.place.face == face) return true;
    // A stance on a shared border names just one face. For another face, the point must be within
    // ten times SmallLength() of its foot there, and that foot must not be outside the face.
    const double tolerance = 10 * atlas_.GetTolerance().SmallLength();
    const VekShellPoint foot = atlas_.LocateOn(*face, stance.GetPoint());
    if (foot.point.DistanceTo(stance.GetPoint()) > tolerance) return false;
    const VekFaceClassifier& classifier = classifiers_.try_emplace(face, *face).first->second;
    return classifier.Locate(foot.uv, tolerance).position != VekFacePosition::kOutside;
  }

  double Measure(const Stance& start, const VekMathPoint& end) override {
    const VekMathVector chord = end - start.GetPoint();
    // A chord this short gives no usable direction to aim along.
    if (chord.Norm() <= atlas_.GetTolerance().Resolution()) return chord.Norm();
    const auto target = atlas_.Locate(end);
    const std::optional<Shot> shot = target ? Aim(atlas_, start.place, target->first, chord) : std::nullopt;
    // Infinity stands for no path found, so a test for being too near, as in BaseWire::IsTooNear,
    // does not count such a point.
    return shot ? shot->path.GetLength() : VekMathInfinite;
  }

 private:
  Stance At(const VekShellPoint& place) const {
    return {place, place.face->GetOutwardNormal(place.uv, atlas_.GetShell())};
  }

  ShellAtlas atlas_;
  std::unordered_map<const VekFace*, VekFaceClassifier> classifiers_;
};

std::optional<VekMathPlane> FindCommonPlane(const VekBody& support) {
  const std::vector<VekFace*> faces = support.GetFaces();
  if (!std::ranges::all_of(faces, [](const VekFace* face) { return face->GetSurface()->As<VekPlane>(); })) {
    return std::nullopt;
  }
  const VekMathPlane plane = faces.front()->GetSurface()->As<VekPlane>()->GetMathPlane();
  const VekTolerance& tolerance = support.GetFactory().GetTolerance();
  const auto is_in_plane = [&](const VekFace* face) {
    // One point of each face is enough once the normals are parallel, since both surfaces are
    // planes.
    return face->GetNormal({}).IsParallel(plane.GetNormal(), tolerance.SmallAngle()) &&
           plane.DistanceTo(face->GetPoint(face->Get2DBoundingBox().Middle())) <= tolerance.SmallLength();
  };
  return std::ranges::all_of(faces, is_in_plane) ? std::optional(plane) : std::nullopt;
}

}  // namespace

std::unique_ptr<Ground> Ground::Of(const VekBody& support) {
  if (const auto plane = FindCommonPlane(support)) return std::make_unique<FlatGround>(support, *plane);
  return std::make_unique<CurvedGround>(support);
}

}  // namespace vek::modeling
