#pragma once

#include <vek/base/text.h>
#include <vek/math/point.h>
#include <vek/math/vector.h>

/// Tells how a quad between two rings of a fillet wall is shaped, seen along the wall direction, from four exact
/// orientation tests. A and B are the ends of an edge of one ring (B follows A), C and D the points of the other ring
/// with the same indices. The points are held by pointer and read anew at every `Classify`.
class VekFilletQuadClassifier {
 public:
  /// The codes that `Classify` answers.
  enum Code {
    kOk = 0,
    kFlipped = 1,
    kConcaveAFlipped = 2,
    kConcaveDFlipped = 3,
    kDelta1 = 4,
    kConcaveA = 6,
    kConcaveD = 7,
    kBInsideADC = 8,
    kBInsideACD = 9,
    kCInsideP = 10,
    kCInsideM = 11,
    kDelta2 = 12,
    kDelta3 = 13,
    kDelta4 = 14,
    kABAndADCNegative = 15,
    kCDAndADCNegative = 16,
    kUnhandled = 17,
  };

  /// `threshold` is the sign threshold, at least 0 and below 1. `direction_at_b` is kept with the quad; the tests use
  /// the direction at A for all four orientations.
  VekFilletQuadClassifier(double threshold, const VekMathPoint* a, const VekMathPoint* b, const VekMathPoint* c,
                          const VekMathPoint* d, const VekMathVector* direction_at_a,
                          const VekMathVector* direction_at_b);

  int Classify();
  const VekString& GetLabel() const { return label_; }
  static bool IsAcceptable(int code) { return code == 0 || code == 6 || code == 7 || code == 17; }

 private:
  VekString label_;
  const VekMathPoint* a_;
  const VekMathPoint* b_;
  const VekMathPoint* c_;
  const VekMathPoint* d_;
  const VekMathVector* direction_at_a_;
  [[maybe_unused]] const VekMathVector* direction_at_b_;
  double threshold_;
};
