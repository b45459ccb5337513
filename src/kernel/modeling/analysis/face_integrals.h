#pragma once

#include <vek/math/point.h>

#include <cmath>

class VekEdge;
class VekFace;
class VekShell;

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

/// What a closed shell encloses, from a coarse rule, each amount with a bound on its error: enough to tell a sign or to
/// compare with a threshold where the bound allows it, a fifth of the cost of measuring.
struct Enclosure {
  double volume = 0;  // positive where the faces, as the shell uses them, face away from what they enclose
  double volume_error = 0;
  double area = 0;
  double area_error = 0;

  /// Whether the volume is surely of its sign; not where the bound cannot tell, nor for a value that is not a number.
  bool IsSignSure() const { return std::abs(volume) > 2 * volume_error; }
};

/// Where the estimate's rule starts. On every knot span its value comes, on smooth faces, within about 1e-9 relative
/// of the measure, which callers may rely on; on pieces of a few spans each it only tells a sign or a comparison, but
/// faces of many spans cost a fraction.
enum class EstimateStart { kEverySpan, kFewSpans };

Mass IntegrateEdge(const VekEdge& edge, const VekMathPoint& origin);
FaceMass IntegrateFace(const VekFace& face, const VekMathPoint& origin);
Enclosure EstimateEnclosure(const VekShell& shell, const VekMathPoint& origin, EstimateStart start);

}  // namespace vek::modeling
