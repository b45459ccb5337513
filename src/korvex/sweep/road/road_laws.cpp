/*
 * Turns the laws of a road into numbers at a spine parameter w. Lengths, angles and offsets go
 * through one private step that maps w onto the domain and applies the debug factor of their kind.
 * Lists are then summed, or chained into steps from which one equivalent slope is taken. Angles
 * are returned in degrees.
 */
#include "sweep/road/road_laws.h"

#include <vek/math/constants.h>

#include <cmath>
#include <numeric>

namespace korvex::sweep {

// The range tests rest on the order of the enumerators, so a type inserted at the wrong place
// would be scaled as the wrong kind.
RoadLaws::Kind RoadLaws::KindOf(RoadLaw type) {
  if (type == RoadLawRotate) return Kind::kCode;
  if (type == RoadLawOffset) return Kind::kOffset;
  const bool is_angle = type <= RoadLawAngle2 || type == RoadLawMainAngle ||
                        (type >= RoadLawExtraAngle1 && type <= RoadLawMidTravelAngle2);
  return is_angle ? Kind::kAngle : Kind::kLength;
}

std::vector<VekLaw*> RoadLaws::Collect(std::span<const RoadLaw> singles) const {
  std::vector<VekLaw*> laws;
  for (const RoadLaw type : singles) laws.push_back(Single(type));
  for (const RoadLaw type : kRoadListLaws) laws.insert(laws.end(), ListOf(type).begin(), ListOf(type).end());
  std::erase(laws, nullptr);
  return laws;
}

double RoadLaws::EvalLaw(const VekLaw& law, Kind kind, double w) const {
  const double value = law.Eval(domain.low + domain.Length() * w);
  if (kind == Kind::kAngle) return value * factors.angle;
  // An offset factor of 1 counts as not set: with a length factor of 10 the offset also grows 10
  // times, whereas an offset factor of 5 replaces the 10.
  if (kind == Kind::kOffset && factors.offset != 1) return value * factors.offset;
  return kind == Kind::kCode ? value : value * factors.length;
}

double RoadLaws::Eval(RoadLaw type, double w) const {
  if (type == RoadLawExtraAngle1 || type == RoadLawExtraAngle2) {
    if (const auto steps =
            EvalMultiPoint(type == RoadLawExtraAngle1 ? RoadLawExtraWidth1 : RoadLawExtraWidth2, type, w)) {
      // Zero height is settled first, so that a zone without any width gives 0 and not 0 / 0.
      if (steps->empty() || steps->back().height == 0) return 0;
      // Only the slope counts, so a zone of negative width keeps the angle of its pieces.
      return VekRadiansToDegrees(std::atan(steps->back().height / steps->back().width));
    }
  } else if (!ListOf(type).empty()) {
    const std::vector<double> lengths = EvalListOfLength(type, w);
    return std::accumulate(lengths.begin(), lengths.end(), 0.0);
  }
  return Single(type) ? EvalLaw(*Single(type), KindOf(type), w) : 0;
}

std::vector<double> RoadLaws::EvalListOfLength(RoadLaw type, double w) const {
  std::vector<double> lengths;
  for (const VekLaw* law : ListOf(type)) {
    if (law) lengths.push_back(EvalLaw(*law, Kind::kLength, w));
  }
  return lengths;
}

std::optional<std::vector<RoadLaws::Step>> RoadLaws::EvalMultiPoint(RoadLaw widths, RoadLaw angles, double w) const {
  if (ListOf(angles).empty() || ListOf(angles).size() != ListOf(widths).size()) return std::nullopt;
  std::vector<Step> steps;
  Step reached;
  for (std::size_t i = 0; i < ListOf(widths).size(); ++i) {
    if (!ListOf(widths)[i] || !ListOf(angles)[i]) continue;
    const double width = EvalLaw(*ListOf(widths)[i], Kind::kLength, w);
    // The totals run on from piece to piece: widths 2 and 3 at 45 and 0 degrees give the steps (2,
    // 2) and (5, 2), from which Eval gets atan(2 / 5), about 21.8 degrees.
    reached.width += width;
    reached.height += width * std::tan(VekDegreesToRadians(EvalLaw(*ListOf(angles)[i], Kind::kAngle, w)));
    steps.push_back(reached);
  }
  return steps;
}

VekSweepSolverEngineRoadInt::RoadDesignRotate RoadLaws::EvalRotateLaw(double w) const {
  constexpr double kMargin = 1e-4;
  if (!Single(RoadLawRotate)) return RoadRotateCenter;
  // Near an end the law is read slightly inside, at 0.0001 for w = 0, so a value that holds just
  // at the end does not decide the pivot.
  const double inside = std::abs(w) < kMargin ? w + kMargin : std::abs(w - 1) < kMargin ? w - kMargin : w;
  // A constant law may give a hair less than its value.
  const double code = std::trunc(Single(RoadLawRotate)->Eval(inside) + 100 * VekMathEpsilon);
  const bool is_code = code >= +RoadRotateCenter && code <= +RoadRotateSide2EdgeMirrored;
  return is_code ? static_cast<VekSweepSolverEngineRoadInt::RoadDesignRotate>(static_cast<int>(code))
                 : RoadRotateCenter;
}

}  // namespace korvex::sweep
