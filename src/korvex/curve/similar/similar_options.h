#pragma once

#include <vek/topology/body.h>

#include <array>

namespace korvex::curve {

/// What the caller asks of the start or of the end of a similar curve.
struct SimilarEnd {
  VekRef<const VekBody> reference;
  /// The point as it was given, and as the operator keeps it.
  VekRef<const VekBody> given_point;
  VekRef<const VekBody> point;
  /// What the point lies on; null for a free one.
  VekRef<const VekBody> curve;
  int continuity = 1;
};

struct SimilarOptions {
  VekRef<const VekBody> base;
  std::array<SimilarEnd, 2> ends;
  int trim_mode = 0;
  int wire_to_trim = 0;

  bool IsOnBase(const SimilarEnd& end) const { return end.curve.Get() == base.Get(); }
  bool IsOnReference(const SimilarEnd& end) const { return end.curve && end.curve.Get() == end.reference.Get(); }
};

}  // namespace korvex::curve
