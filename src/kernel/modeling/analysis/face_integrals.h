#pragma once

#include <vek/math/point.h>

class VekEdge;
class VekFace;

namespace vek::modeling {

/// A length, an area or a volume, with its first moment about some origin.
struct Mass {
  double amount = 0;
  VekMathVector moment;

  Mass& operator+=(const Mass& other) { return *this = {amount + other.amount, moment + other.moment}; }
  friend Mass operator*(double factor, const Mass& mass) { return {factor * mass.amount, factor * mass.moment}; }
};

struct FaceMass {
  Mass surface;
  /// Of the cone from the origin to the face, positive where the face's normal points away from the origin.
  Mass cone;
};

Mass IntegrateEdge(const VekEdge& edge, const VekMathPoint& origin);
FaceMass IntegrateFace(const VekFace& face, const VekMathPoint& origin);

}  // namespace vek::modeling
