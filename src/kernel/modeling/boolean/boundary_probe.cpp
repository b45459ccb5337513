/*
 * Tests the outcome of a Boolean operation on points taken from the operands' own faces. Each lump
 * becomes a Solid, and for a sample on one of them the probe asks the others on which side of them
 * it lies. Those answers and the type of the operation tell whether the point should bound the
 * result, and its measured distance to the result must agree. Samples whose side is unclear are
 * dropped, so that only a plain contradiction throws.
 */
#include "modeling/boolean/boundary_probe.h"

#include <vek/base/text.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/distance.h>
#include <vek/math/box.h>
#include <vek/modeling/analysis/body_distance.h>
#include <vek/topology/tools/face_classifier.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <deque>
#include <optional>

#include "occt/failure.h"

namespace vek::modeling {
namespace {

enum class Side { kOutside, kInside, kUnclear };

// One lump of an operand.
class Solid {
 public:
  Solid(VekLump& lump, bool is_of_first)
      : body_(*VekBody::Create(lump)), box_(lump.GetBoundingBox()), is_of_first_(is_of_first) {}

  const VekBody& Body() const { return body_; }
  const VekMathBox& Box() const { return box_; }
  bool IsOfFirst() const { return is_of_first_; }

  // By the outward normal at the nearest point; on an edge, by the sum of the two.
  Side Locate(const VekMathPoint& point, double margin) const {
    if (!box_.IsContaining(point, margin)) return Side::kOutside;
    if (!nearest_) nearest_.emplace(body_);
    const auto [foot, support] = nearest_->Nearest(point);
    // A foot within the margin leaves the side open, and turning it away here also keeps
    // Normalized() below from getting a zero vector.
    if (foot.DistanceTo(point) < margin || support->GetDimension() == 0) return Side::kUnclear;
    VekMathVector normal;
    for (const VekFace* face : support->GetSupportFaces(body_)) {
      normal += face->GetOutwardNormal(VekCreateDistanceMin(foot, *face->GetSurface(), face->Get2DBoundingBox()).param,
                                       body_);
    }
    // The sum is not of unit length: off the edge of a cube along (1, 1, 0) it is (1, 1, 0), the
    // cosine is 1.41 and the point outside. At a knife edge the two normals nearly cancel out, and
    // the point stays unclear.
    const double cosine = normal.Dot((point - foot).Normalized());
    return std::abs(cosine) < 0.5 ? Side::kUnclear : cosine < 0 ? Side::kInside : Side::kOutside;
  }

 private:
  const VekBody& body_;
  VekMathBox box_;
  bool is_of_first_;
  mutable std::optional<VekDistanceMinPtBody> nearest_;
};

std::vector<VekMathPoint> SamplesOf(const VekFace& face) {
  const VekFaceClassifier classifier(face);
  const VekSurLimits box = face.Get2DBoundingBox();
  std::vector<VekMathPoint> points;
  for (const double u : {0.17, 0.48, 0.81}) {
    for (const double v : {0.19, 0.52, 0.83}) {
      // The grid spans the bounding box, not the face, so a narrow face may yield few points or
      // none and then goes unprobed.
      if (classifier.Locate(box.At(u, v)).position == VekFacePosition::kInside)
        points.push_back(face.GetPoint(box.At(u, v)));
    }
  }
  return points;
}

class BoundaryProbe {
 public:
  BoundaryProbe(VekDynBooleanType type, const VekBody& first, const VekBody& second, const VekBody& result)
      : type_(type), result_(result), margin_(result.GetFactory().GetTolerance().CoarseLength()) {
    for (VekLump* lump : first.GetLumps()) solids_.emplace_back(*lump, true);
    for (VekLump* lump : second.GetLumps()) solids_.emplace_back(*lump, false);
    if (!result.IsEmpty()) on_result_.emplace(result);
  }

  void Run() const {
    for (const Solid& solid : solids_) {
      for (const VekFace* face : solid.Body().GetFaces()) {
        if (IsKeptAndAlone(*face, solid)) continue;
        for (const VekMathPoint& point : SamplesOf(*face)) Probe(point, solid);
      }
    }
  }

 private:
  bool IsKeptAndAlone(const VekFace& face, const Solid& own) const {
    // Faces of an intersection, and those of the second operand of a removal, should vanish where
    // they are clear of the other operand, so they never take this shortcut.
    if (!result_.Contains(face) || !IsBoundary(own, false)) return false;
    const VekMathBox box = face.GetBoundingBox();
    return std::ranges::none_of(solids_,
                                [&](const Solid& other) { return &other != &own && other.Box().IsIntersecting(box); });
  }

  // Whether a point on the boundary of one operand bounds the result.
  bool IsBoundary(const Solid& own, bool is_in_other) const {
    // A removal keeps what the first operand has outside the second, and what the second has
    // inside the first.
    if (type_ == VekDynBooleanType::kRemoval) return is_in_other != own.IsOfFirst();
    return is_in_other == (type_ == VekDynBooleanType::kIntersection);
  }

  void Probe(const VekMathPoint& point, const Solid& own) const {
    bool is_in_other = false;
    for (const Solid& other : solids_) {
      const Side side = &other == &own ? Side::kOutside : other.Locate(point, margin_);
      // A point inside another lump of its own operand says nothing about the operation, so it is
      // dropped like an unclear one.
      if (side == Side::kUnclear || (side == Side::kInside && other.IsOfFirst() == own.IsOfFirst())) return;
      is_in_other |= side == Side::kInside;
    }
    const double distance = on_result_ ? on_result_->DistanceTo(point) : VekMathInfinite;
    // The two limits differ on purpose: a point that should be there may be off by half the
    // margin, while one that should be gone fails only if it lies practically on the result. An
    // empty result is infinitely far, so it fails at the first point that should bound it.
    if (IsBoundary(own, is_in_other) ? distance > margin_ / 2 : distance < VekMathLooseEpsilon * margin_) {
      occt::FailAlgorithm(VekText("an intersection was missed near (", point.x, ", ", point.y, ", ", point.z, ")"));
    }
  }

  VekDynBooleanType type_;
  const VekBody& result_;
  double margin_;
  std::deque<Solid> solids_;
  std::optional<VekDistanceMinPtBody> on_result_;
};

}  // namespace

void RequireExpectedBoundary(VekDynBooleanType type, const VekBody& first, const VekBody& second,
                             const VekBody& result) {
  const VekFactoryScope scratch(result.GetFactory());
  BoundaryProbe(type, first, second, result).Run();
}

}  // namespace vek::modeling
