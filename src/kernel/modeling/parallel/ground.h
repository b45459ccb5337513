#pragma once

#include <vek/modeling/geodesic/geodesic_path.h>
#include <vek/topology/fwd.h>

#include <memory>
#include <optional>

namespace vek::modeling {

/// A point of the support with its outward normal and, at the end of a walk, the heading there.
struct Stance {
  VekShellPoint place;
  VekMathVector normal;
  VekMathVector heading = {};
  /// The face that the walk came from. Where that changes, walks pass a vertex on either side and may end far apart.
  const VekFace* previous_face = nullptr;

  const VekMathPoint& GetPoint() const { return place.point; }
  VekMathVector GetRight() const { return heading.Cross(normal); }
};

/// The support of a parallel, as something to walk straight on.
class Ground {
 public:
  /// Faces that all lie in one plane become that plane: it has no borders, and its stances have no face.
  static std::unique_ptr<Ground> Of(const VekBody& support);
  virtual ~Ground() = default;

  /// The nearest point of the face's surface.
  virtual Stance StandOn(VekFace& face, const VekMathPoint& point) = 0;
  /// Nothing when the walk leaves the support.
  virtual std::optional<Stance> Walk(const Stance& start, const VekMathVector& direction, double length) = 0;
  /// Whether a stance is on that face, or on its border.
  virtual bool IsOn(VekFace* face, const Stance& stance) = 0;
  /// The length of the straight walk between two points that are near each other; infinite when none is found.
  virtual double Measure(const Stance& start, const VekMathPoint& end) = 0;
};

}  // namespace vek::modeling
