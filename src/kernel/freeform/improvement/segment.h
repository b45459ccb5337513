#pragma once

#include <vek/freeform/composite/arc.h>
#include <vek/freeform/improvement/curves_improvement.h>
#include <vek/geometry/operators/length.h>

#include "freeform/improvement/chart.h"

#include <vector>

namespace vek::freeform {

/// A displacement that starts at one end of a segment and dies away, with two derivatives, over a length.
struct Bend {
  enum class Kind {
    kShift,  ///< moves the end by the amount and keeps its derivatives
    kRound,  ///< moves the end by the amount along a cubic, as rounding a kink does
    kTurn,   ///< adds the amount to the first derivative
    kCurl,   ///< adds the amount to the second derivative
    kTilt,   ///< moves the end by the amount and keeps a line straight; its reach is the whole line
  };

  /// The largest displacement for an amount of 1.
  static double Peak(Kind kind, double reach);

  Kind kind;
  VekFrFArcEnd end;
  double reach;
  VekMathVector amount;
};

/// How readily a curve is bent; the enumerators are ordered.
using Freedom = VekCurvesImprovement::FixLevel;

/// A stretch of a given curve that has no inner corner, seen by its length s in the direction of travel, and its bends.
class Segment {
 public:
  Segment(int piece, VekCurvesImprovement::Piece stretch, Chart chart, int support, Freedom freedom);

  /// The rank of the given curve, from 0.
  int GetPiece() const { return piece_; }
  const VekCurvesImprovement::Piece& GetStretch() const { return stretch_; }
  const Chart& GetChart() const { return chart_; }
  /// Its number with the localizer, or 0.
  int GetSupport() const { return support_; }
  Freedom GetFreedom() const { return freedom_; }
  double GetLength() const { return arc_length_.GetLength(); }

  double LengthOf(VekFrFArcEnd end) const { return end == VekFrFArcEnd::kStart ? 0 : GetLength(); }
  /// s at a distance from an end.
  double Inward(VekFrFArcEnd end, double distance) const {
    return end == VekFrFArcEnd::kStart ? distance : GetLength() - distance;
  }
  VekCrvParam ParamAt(double s) const;
  double LengthAt(VekCrvParam param) const;

  /// In the chart, with the bends.
  VekMathVector PlaceAt(double s) const;
  Jet JetAt(VekFrFArcEnd end) const;
  /// In space, without them.
  VekMathPoint GivenPointAt(double s) const;
  /// The derivative of the curvature vector by s, without the bends.
  VekMathVector CurvatureRateAt(VekFrFArcEnd end) const;

  std::vector<Bend> bends;
  /// Whether a bend mends a real defect. Others only remove rounding noise, in case the curve is rebuilt anyway.
  bool is_changed = false;

 private:
  Jet GivenJetAt(VekFrFArcEnd end) const;
  Jet BendsAt(double s) const;
  VekKnotSide SideOf(VekCrvParam param) const;

  int piece_;
  VekCurvesImprovement::Piece stretch_;
  Chart chart_;
  int support_;
  Freedom freedom_;
  VekArcLength arc_length_;
};

}  // namespace vek::freeform
