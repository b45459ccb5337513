/*
 * Tests whether a body has the form an operator asks for, each test building on the one before:
 * one dimension within a range, then a single cell, then a single flat face. The first two either
 * return false or throw, as must_hold says, while the last returns the face's plane or nothing.
 */
#include <vek/topology/tools/check_type.h>

#include <vek/base/error.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/recognition.h>
#include <vek/geometry/surfaces/elementary_surfaces.h>
#include <vek/topology/topology.h>

namespace {

bool Refuse(const VekBody* body, std::string message, bool must_hold) {
  // A null body gets its own error, but just when the condition must hold; otherwise it is simply
  // false.
  if (!must_hold) return false;
  if (!body) VekThrow<VekTopOpInError>("TopOpInNull", "an input body is null");
  VekThrow<VekTopOpInError>("TopOpInInvalidType", std::move(message));
}

/// The plane of a free-form surface that is flat over a rectangle, tried on a grid in every patch.
std::optional<VekMathPlane> RecognizePlane(const VekSurface& surface, const VekSurLimits& box) {
  const auto grid = [&](VekSurDirection direction) {
    const std::vector<double> knots = surface.GetKnots(direction, box[direction]);
    // Many patches need fewer samples each: 2 knots give 1 + 8 = 9 values, 9 knots give 1 + 8 * 3
    // = 25. Starting k at 1 keeps shared knots from being sampled twice.
    const int steps = knots.size() > 8 ? 3 : 8;
    std::vector<double> values = {knots.front()};
    for (std::size_t i = 1; i < knots.size(); ++i) {
      for (int k = 1; k <= steps; ++k) values.push_back(VekCrvLimits{knots[i - 1], knots[i]}.At(double(k) / steps));
    }
    return values;
  };
  std::vector<VekMathPoint> points;
  const std::vector<double> v_values = grid(VekSurDirection::kV);
  for (const double u : grid(VekSurDirection::kU)) {
    for (const double v : v_values) points.push_back(surface.EvalPoint({u, v}));
  }
  return VekRecognizePlane(points, surface.GetFactory().GetResolution());
}

}  // namespace

bool VekTopCheckType::IsBodyOneDimensionValid(const VekBody* body, int lowest, int highest, bool must_hold) {
  if (body && body->IsHomogeneous() && body->GetDimension() >= lowest && body->GetDimension() <= highest) return true;
  return Refuse(body, VekText("an input body must have one dimension, from ", lowest, " to ", highest), must_hold);
}

bool VekTopCheckType::IsBodyOneDimensionSingleCell(const VekBody* body, int lowest, int highest, bool must_hold) {
  if (!IsBodyOneDimensionValid(body, lowest, highest, must_hold)) return false;
  if (body->GetNbDomains() == 1 && body->GetDomain(1)->GetNbCells() == 1) return true;
  return Refuse(body, "an input body must be made of a single cell", must_hold);
}

std::optional<VekMathPlane> VekTopCheckType::IsBodyShellMonoPlanar(const VekBody* body) {
  if (!IsBodyOneDimensionSingleCell(body, 2, 2, false)) return std::nullopt;
  const VekFace& face = *body->GetSingleShell()->GetFace(1);
  const VekSurLimits box = face.Get2DBoundingBox();
  const auto* canonical = face.GetSurface()->As<VekPlane>();
  const std::optional<VekMathPlane> plane =
      canonical ? canonical->GetMathPlane() : RecognizePlane(*face.GetSurface(), box);
  // The plane is returned as it is when its normal points to the body's outward side at the middle
  // of the face's box.
  if (!plane || plane->GetNormal().Dot(face.GetOutwardNormal(box.Middle(), *body)) > 0) return plane;
  // Negating one direction turns the normal round: x cross y is z, x cross -y is -z.
  return VekMathPlane::FromOrthonormal(plane->GetOrigin(), plane->GetFirstDirection(), -plane->GetSecondDirection());
}
