/*
 * Names the shape of a quad by the signs of four orientation tests, written as a four-letter
 * string and looked up in a table. Classify reads the points through the stored pointers, turns
 * edges and direction into unit vectors, tests them, and returns the code of the matching row. It
 * leaves the row's text in label_, so the label belongs to the latest Classify call and is empty
 * before the first.
 */
#include "support/fillet/fillet_quad_classifier.h"

#include <vek/math/exact_arithmetic.h>

#include <array>
#include <cstdio>
#include <string_view>

namespace {

// A dot in a pattern stands for a zero sign and is no wildcard, so a row matches one combination
// only. The rows are distinct, hence their order does not matter.
struct PatternEntry {
  std::string_view pattern;
  int code;
  std::string_view text;
};

// Signs of abc, adc, abd and bcd.
constexpr std::array kPatterns = {
    PatternEntry{"+++-", 0, " OK"},
    PatternEntry{"-++-", 6, " OK (Concave A)"},
    PatternEntry{"++++", 7, " OK (Concave D)"},
    PatternEntry{".+.-", 0, " OK (A = B)"},
    PatternEntry{"+.+.", 0, " OK (C = D)"},
    PatternEntry{"---+", 1, " KO (Flipped)"},
    PatternEntry{"+--+", 2, " KO (Concave A Flipped)"},
    PatternEntry{"----", 3, " KO (Concave D Flipped)"},
    PatternEntry{"++--", 8, " KO (B Inside (ADC))"},
    PatternEntry{"--++", 9, " KO (B Inside (ACD))"},
    PatternEntry{"-+-+", 10, " KO (C Inside P)"},
    PatternEntry{"+-+-", 11, " KO (C Inside M)"},
    PatternEntry{"-+--", 4, " KO (Delta 1)"},
    PatternEntry{"++-+", 12, " KO (Delta 2)"},
    PatternEntry{"--+-", 13, " KO (Delta 3)"},
    PatternEntry{"+-++", 14, " KO (Delta 4)"},
    PatternEntry{".-.+", 15, " KO (A = B and ADC < 0)"},
    PatternEntry{"-.-.", 16, " KO (C = D and ADC < 0) "},
    PatternEntry{"-+.-", 0, " OK (A in CD) "},
    PatternEntry{"++..", 0, " OK (B=D)"},
    PatternEntry{"..+-", 0, " OK (A=C)"},
    PatternEntry{"....", 0, " OK (Flat) "},
};

}  // namespace

VekFilletQuadClassifier::VekFilletQuadClassifier(double threshold, const VekMathPoint* a, const VekMathPoint* b,
                                                 const VekMathPoint* c, const VekMathPoint* d,
                                                 const VekMathVector* direction_at_a,
                                                 const VekMathVector* direction_at_b)
    : a_(a),
      b_(b),
      c_(c),
      d_(d),
      direction_at_a_(direction_at_a),
      direction_at_b_(direction_at_b),
      threshold_(threshold) {}

int VekFilletQuadClassifier::Classify() {
  const VekMathPoint& a = *a_;
  const VekMathPoint& b = *b_;
  const VekMathPoint& c = *c_;
  const VekMathPoint& d = *d_;
  const auto unit = [](const VekMathVector& v) { return VekMathPoint(v.Normalized()); };
  // bcd is tested with dc and bd, since bc = bd + dc gives bc x bd = dc x bd. For a (0,0), b
  // (1,0), c (0,1) and d (1,1) the first three cross products are positive and the last is
  // negative, the shape of "+++-".
  const VekMathPoint ab = unit(b - a), ac = unit(c - a), ad = unit(d - a), bd = unit(d - b), dc = unit(c - d);
  const VekMathPoint u = unit(*direction_at_a_);
  const VekMathPoint origin;
  const int orientations[4] = {VekPolyExactArithmetic::Orientation3D(origin, ab, ac, u),
                               VekPolyExactArithmetic::Orientation3D(origin, ad, ac, u),
                               VekPolyExactArithmetic::Orientation3D(origin, ab, ad, u),
                               VekPolyExactArithmetic::Orientation3D(origin, dc, bd, u)};
  std::string pattern;
  // The orientations are integers, so a threshold from 0 to just below 1 splits them into
  // positive, negative and zero.
  for (const int o : orientations) pattern += o > threshold_ ? '+' : o < -threshold_ ? '-' : '.';
  for (const PatternEntry& entry : kPatterns) {
    if (entry.pattern != pattern) continue;
    label_ = entry.code == kBInsideACD ? std::string(entry.text) : pattern + std::string(entry.text);
    return entry.code;
  }
  // Combinations without a row, such as "+---" or "-+++", end here with the raw values in the
  // label; IsAcceptable lets their code 17 pass.
  label_ = pattern + VekText(" (unhandled)", " abc ", orientations[0], " adc ", orientations[1], " abd ",
                             orientations[2], " bcd ", orientations[3]);
  return kUnhandled;
}
