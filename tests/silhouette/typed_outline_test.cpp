#include <korvex/silhouette/top_silhouette.h>
#include <vek/geometry/curves.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "kit/errors.h"
#include "kit/measures.h"
#include "kit/validity.h"
#include "silhouette/silhouette_test.h"

namespace {

// The torus of radii 30 and 10 about (0, 0, 20), its axis tilted from z towards y, seen along -z: a torus is the
// envelope of the balls of radius 10 about its centre circle, so its footprint is the set of points within 10 of the
// ellipse that the centre circle casts, and its outline runs at 10 from that ellipse on either side. Which stretches
// of the outline the observer sees, and of which type each is, follows from these facts alone.
class TiltedTorus {
 public:
  static constexpr double kMajor = 30, kMinor = 10, kCentreHeight = 20;

  explicit TiltedTorus(double tilt_degrees) {
    const double tilt = tilt_degrees * std::numbers::pi / 180;
    axis_ = VekMathVector(0, std::sin(tilt), std::cos(tilt));
    second_ = axis_.Cross(VekMathVector(1, 0, 0));
  }

  const VekMathVector& Axis() const { return axis_; }
  VekMathPoint Centre() const { return {0, 0, kCentreHeight}; }

  /// Signed distance to the torus, negative inside.
  double Distance(const VekMathPoint& p) const {
    const VekMathVector q = p - Centre();
    const double along = q.Dot(axis_);
    const double across = (q - along * axis_).Norm();
    return std::hypot(across - kMajor, along) - kMinor;
  }

  /// The point of the outline that the centre circle's point at `angle` carries, on the outer (+1) or inner (-1) side
  /// of the image of that circle; `normal` is the unit normal of the image there, pointing out of the ellipse.
  VekMathPoint Outline(double angle, int side, VekMathVector* normal = nullptr) const {
    const VekMathVector tangent = -std::sin(angle) * kX + std::cos(angle) * second_;
    // The ellipse runs anticlockwise seen from above: its outward normal is the tangent turned clockwise.
    const VekMathVector out = VekMathVector(tangent.y, -tangent.x, 0) / std::hypot(tangent.x, tangent.y);
    if (normal) *normal = out;
    return CentreCircle(angle) + side * kMinor * out;
  }

  /// Whether nothing of the torus lies between the point and the observer. On an exact outline point, `at_fold` also
  /// hides the point where the torus bends towards the view line rather than away from it: just past a cusp of the
  /// image, where the view line enters the torus at once.
  bool Visible(const VekMathPoint& p, bool at_fold = false) const {
    const double h = 1e-3;
    const VekMathVector up(0, 0, h);
    if (at_fold && Distance(p + up) + Distance(p - up) - 2 * Distance(p) < 0) return false;
    // The distance is exact, so steps of its size never cross the surface; a point that grazes it is not hidden.
    for (double up = 0.05; up < 150;) {
      const double distance = Distance(p + VekMathVector(0, 0, up));
      if (distance < 1e-9) return false;
      up += std::max(distance, 1e-4);
    }
    return true;
  }

  /// Whether the vertical line through the point meets the solid torus: the point lies within 10 of the ellipse.
  bool Covered(const VekMathPoint& p) const { return DistanceToEllipse(p) < kMinor; }

  /// The type of the outline at the point, from the image: inner when the image is covered on both sides, else
  /// external when its bare side lies outside the ellipse, internal when inside.
  int TypeAt(double angle, int side) const {
    VekMathVector out;
    const VekMathPoint p = Outline(angle, side, &out);
    const double step = 1e-5;
    const bool beyond = Covered(p + step * side * out), within = Covered(p - step * side * out);
    if (beyond && within) return 4;
    return side > 0 ? 1 : 2;
  }

  /// A stretch of one outline, as (angle from, angle to, side), bounded to 1e-12.
  struct Stretch {
    double from, to;
    int side;
  };
  /// Every visible stretch, with its type.
  struct TypedStretch {
    Stretch stretch;
    int type;
  };
  std::vector<TypedStretch> Stretches() const {
    std::vector<TypedStretch> found;
    const auto label = [&](double angle, int side) {
      return Visible(Outline(angle, side), true) ? TypeAt(angle, side) : 0;
    };
    constexpr int kSamples = 720;
    for (int side : {1, -1}) {
      std::vector<double> changes;
      int at_high = label(0, side);
      for (int k = 0; k < kSamples; ++k) {
        double low = 2 * std::numbers::pi * k / kSamples, high = 2 * std::numbers::pi * (k + 1) / kSamples;
        const int at_low = at_high;
        at_high = label(high, side);
        if (at_low == at_high) continue;
        for (int halving = 0; halving < 40; ++halving) {
          const double middle = (low + high) / 2;
          (label(middle, side) == at_low ? low : high) = middle;
        }
        changes.push_back((low + high) / 2);
      }
      if (changes.empty()) {
        if (const int type = label(0, side)) found.push_back({{0, 2 * std::numbers::pi, side}, type});
        continue;
      }
      for (std::size_t i = 0; i < changes.size(); ++i) {
        const double from = changes[i];
        double to = i + 1 < changes.size() ? changes[i + 1] : changes[0] + 2 * std::numbers::pi;
        if (const int type = label((from + to) / 2, side)) found.push_back({{from, to, side}, type});
      }
    }
    return found;
  }

  /// The length of the stretch in space, or of its image on a horizontal screen.
  double Length(const Stretch& stretch, bool on_screen) const {
    constexpr int kSteps = 20000;
    double length = 0;
    VekMathPoint last = Outline(stretch.from, stretch.side);
    for (int k = 1; k <= kSteps; ++k) {
      const VekMathPoint p = Outline(stretch.from + (stretch.to - stretch.from) * k / kSteps, stretch.side);
      length += on_screen ? std::hypot(p.x - last.x, p.y - last.y) : p.DistanceTo(last);
      last = p;
    }
    return length;
  }

  /// The area of the part of the rectangle [x0, x1] x [y0, y1] that the footprint covers, `filled` with the hole:
  /// column by column, the union of the chords that the discs about the ellipse's points cut from it.
  double CoveredArea(double x0, double x1, double y0, double y1, bool filled) const {
    constexpr int kDiscs = 20000, kColumns = 1500;
    std::vector<VekMathPoint> centres;
    for (int k = 0; k < kDiscs; ++k) {
      const VekMathPoint c = CentreCircle(2 * std::numbers::pi * k / kDiscs);
      if (c.x > x0 - kMinor && c.x < x1 + kMinor) centres.push_back(c);
    }
    const double b = kMajor * axis_.z;  // the ellipse's half axis along y
    double area = 0;
    std::vector<std::pair<double, double>> chords;
    for (int i = 0; i < kColumns; ++i) {
      const double x = x0 + (x1 - x0) * (i + 0.5) / kColumns;
      chords.clear();
      for (const VekMathPoint& c : centres) {
        const double across = kMinor * kMinor - (x - c.x) * (x - c.x);
        if (across > 0) chords.emplace_back(c.y - std::sqrt(across), c.y + std::sqrt(across));
      }
      if (filled && std::abs(x) < kMajor) {
        const double half = b * std::sqrt(1 - x * x / (kMajor * kMajor));
        chords.emplace_back(-half, half);
      }
      std::sort(chords.begin(), chords.end());
      double length = 0, reached = y0;
      for (const auto& [from, to] : chords) {
        const double start = std::max(from, reached), end = std::min(to, y1);
        if (end > start) length += end - start;
        reached = std::max(reached, std::min(to, y1));
      }
      area += length * (x1 - x0) / kColumns;
    }
    return area;
  }

  /// Whether the torus holds matter just beside the outline point on the observer's left of the direction, close to
  /// the point's depth, and none on its right: the side by which an outline is oriented.
  bool MatterOnTheLeft(const VekMathPoint& p, const VekMathVector& direction) const {
    const VekMathVector left = VekMathVector(-direction.y, direction.x, 0) / std::hypot(direction.x, direction.y);
    const auto matter_near = [&](const VekMathPoint& q) {
      for (double dz = -0.5; dz <= 0.5; dz += 1e-3)
        if (Distance(q + VekMathVector(0, 0, dz)) < 0) return true;
      return false;
    };
    return matter_near(p + 1e-3 * left) && !matter_near(p - 1e-3 * left);
  }

 private:
  VekMathPoint CentreCircle(double angle) const {
    return Centre() + kMajor * (std::cos(angle) * kX + std::sin(angle) * second_);
  }
  double DistanceToEllipse(const VekMathPoint& p) const {
    const auto distance = [&](double angle) {
      const VekMathPoint c = CentreCircle(angle);
      return std::hypot(c.x - p.x, c.y - p.y);
    };
    constexpr int kSamples = 360;
    const double step = 2 * std::numbers::pi / kSamples;
    std::vector<double> sampled(kSamples);
    for (int k = 0; k < kSamples; ++k) sampled[k] = distance(k * step);
    double best = 1e300;
    for (int k = 0; k < kSamples; ++k) {
      if (sampled[k] > sampled[(k + 1) % kSamples] || sampled[k] > sampled[(k + kSamples - 1) % kSamples]) continue;
      double low = (k - 1) * step, high = (k + 1) * step;  // golden section about a local least sample
      for (int halving = 0; halving < 50; ++halving) {
        const double a = high - (high - low) * 0.6180339887498949, b = low + (high - low) * 0.6180339887498949;
        if (distance(a) < distance(b)) {
          high = b;
        } else {
          low = a;
        }
      }
      best = std::min(best, distance((low + high) / 2));
    }
    return best;
  }

  static inline const VekMathVector kX{1, 0, 0};
  VekMathVector axis_, second_;
};

class TypedOutline : public SilhouetteTest {};

TEST_F(TypedOutline, OfATiltedTorusHasTheTypesAndLengthsThatTheFootprintGives) {
  // At 30 degrees the outline bounds the footprint and its hole; at 60 the inner outline crosses itself near the
  // ends of the long axis, and a short stretch from the crossing to a cusp lies over the tube behind (inner); at 80
  // the hole has closed and the near tube's inner outline lies over the far tube.
  const VekBody& bounded = Face(Rectangle({-100, -100, -50}, 200, 200));
  const VekBody& endless = ScreenBody(-50);
  struct Screen {
    const char* name;
    const VekBody* body;
  };
  for (const double tilt : {30.0, 60.0, 80.0}) {
    const TiltedTorus model(tilt);
    const VekBody& torus = Torus(model.Centre(), model.Axis(), TiltedTorus::kMajor, TiltedTorus::kMinor);
    const std::vector<TiltedTorus::TypedStretch> all = model.Stretches();
    for (const int type : {1, 2, 4}) {
      std::vector<TiltedTorus::Stretch> stretches;
      for (const TiltedTorus::TypedStretch& typed : all)
        if (typed.type == type) stretches.push_back(typed.stretch);
      for (const Screen& screen :
           {Screen{"no screen", nullptr}, {"a bounded face", &bounded}, {"an endless plane", &endless}}) {
        SCOPED_TRACE(std::to_string(tilt) + " degrees, type " + std::to_string(type) + ", " + screen.name);
        const Operator op = Silhouette({&torus});
        if (screen.body) {
          op->SetShadowScreen(screen.body, 1, 1);
        } else {
          op->SetViewDirection({0, 0, -1});
        }
        op->SetSilhouetteSelectionMode(type, 1);
        double expected = 0;
        for (const TiltedTorus::Stretch& stretch : stretches) expected += model.Length(stretch, screen.body != nullptr);
        if (stretches.empty()) {
          EXPECT_THAT([&] { op->Run(); }, ThrowsKey("TopOpInSilhouetteOperator_ERR_8301"));
          EXPECT_EQ(op->GetResult(), nullptr);
          continue;
        }
        VekBody& wires = Run(op);
        ASSERT_THAT(wires, IsValidBody());
        // Near a cusp of the image the outline runs along the view: a small error there in the image is a larger one in
        // space.
        EXPECT_NEAR(Length(wires), expected, (screen.body ? 1e-5 : 1e-4) * expected);
        if (screen.body) continue;
        // In space, each piece is visible outline of that type, oriented by the matter beside it.
        for (const VekWire* wire : wires.GetWires()) {
          for (const VekOrientedEdge& edge : wire->GetOrientedEdges()) {
            for (const double fraction : {0.25, 0.5, 0.75}) {
              const double param = edge->GetLimits().At(fraction);
              const VekMathPoint p = edge->GetPoint(param);
              EXPECT_NEAR(model.Distance(p), 0, 1e-6);
              EXPECT_TRUE(model.Visible(p));
              EXPECT_TRUE(model.MatterOnTheLeft(p, edge->GetTangent(param, edge.orientation)));
            }
          }
        }
      }
    }
  }
}

}  // namespace

namespace {

TEST_F(TypedOutline, InnerOutlinesLeaveTheShadowFacesWhole) {
  // Two balls of radius 10 whose images are 12 apart, the second one 25 higher: its outline is seen whole, the stretch
  // over the first ball inside the shadow (inner), and the shadow is the union of two discs. A bounded screen face
  // cut by the outlines gives the same faces whether the inner outlines are asked for or not; so does one that lies
  // wholly inside the shadow, where outlines meet at the rim of the upper ball or end loose in the tilted torus's.
  const double lens = 200 * std::acos(0.6) - 6 * 16;
  const VekBody& low = Sphere(kOrigin, 10);
  const VekBody& high = Sphere({12, 0, 25}, 10);
  const VekBody& torus = Torus({0, 0, 20}, {0, std::sin(kPi / 3), std::cos(kPi / 3)}, 30, 10);
  const VekBody& wide = Face(Rectangle({-100, -100, -50}, 200, 200));
  const VekBody& in_the_tube = Face(Rectangle({-32, -2, -50}, 4, 4));
  const VekBody& under_the_low_ball = Face(Rectangle({-7, -2, -50}, 4, 4));
  const VekBody& under_both = Face(Rectangle({4, -2, -50}, 4, 4));
  const VekBody& beside_the_rim = Face(Rectangle({-1, -1, -50}, 2, 2));
  const VekBody& ball_over_torus = Sphere({35, 0, 0}, 12);
  struct Case {
    const char* name;
    std::vector<const VekBody*> bodies;
    const VekBody& screen;
    double area;
  };
  const Case cases[] = {
      {"two balls on a wide face", {&low, &high}, wide, 2 * kPi * 100 - lens},
      {"the torus on a face inside its shadow", {&torus}, in_the_tube, 16},
      {"two balls on a face under the low one", {&low, &high}, under_the_low_ball, 16},
      {"two balls on a face under both", {&low, &high}, under_both, 16},
      {"two balls on a face nearest the upper one's rim", {&low, &high}, beside_the_rim, 4},
      {"the torus and a ball on a face inside the shadow", {&torus, &ball_over_torus}, in_the_tube, 16},
  };
  for (const Case& c : cases) {
    for (const int types : {3, 5, 7}) {
      SCOPED_TRACE(std::string(c.name) + ", types " + std::to_string(types));
      const Operator op = Silhouette(c.bodies);
      op->SetShadowScreen(&c.screen, 2, 1);
      op->SetSilhouetteSelectionMode(types, 1);  // with the types stored, every selection types the outlines
      const VekRef<VekError> error = VekCatch([&] { op->Run(); });
      ASSERT_FALSE(error) << error->GetKey();
      ASSERT_THAT(*op->GetResult(), IsValidBody());
      EXPECT_NEAR(Area(*op->GetResult()), c.area, 1e-6 * c.area);
    }
  }
  // Inner outlines alone bound no shadow: nothing tells which of the screen they lie in is covered.
  for (const std::vector<const VekBody*>& bodies : {std::vector<const VekBody*>{&torus}, {&low, &high}}) {
    EXPECT_TRUE(FailsCleanly(
        [&] {
          const Operator op = Silhouette(bodies);
          op->SetShadowScreen(&wide, 2, 1);
          op->SetSilhouetteSelectionMode(4, 1);
          op->Run();
        },
        "TopOpInSilhouetteOperator_ERR_8301"));
  }
}

}  // namespace

namespace {

TEST_F(TypedOutline, CutsBoundedScreensWhereverTheyLieUnderTheTiltedTorus) {
  // Screens crossed by the outline, lying inside the shadow, in its hole or beside it: the faces are the part of each
  // screen that the footprint covers (with its hole filled when only the external outline is asked for).
  const TiltedTorus model(60);
  const VekBody& torus = Torus(model.Centre(), model.Axis(), TiltedTorus::kMajor, TiltedTorus::kMinor);
  struct Case {
    const char* name;
    double x0, x1, y0, y1;
  };
  const Case cases[] = {
      {"across the near and far tubes", 0, 10, -10, 10},
      {"across the end of the tube", 25, 45, -5, 5},
      {"over the crossing of the inner outline", 15, 25, -3, 3},
      {"inside the tube", -32, -28, -2, 2},
      {"in the hole", -3, 3, -2, 2},
      {"beside the shadow", 60, 70, 60, 70},
  };
  for (const Case& c : cases) {
    const VekBody& screen = Face(Rectangle({c.x0, c.y0, -50}, c.x1 - c.x0, c.y1 - c.y0));
    const double with_hole = model.CoveredArea(c.x0, c.x1, c.y0, c.y1, false);
    const double filled = model.CoveredArea(c.x0, c.x1, c.y0, c.y1, true);
    for (const int types : {1, 3, 7}) {
      SCOPED_TRACE(std::string(c.name) + ", types " + std::to_string(types));
      const double expected = types == 1 ? filled : with_hole;
      const auto cast = [&] {
        Operator op = Silhouette({&torus});
        op->SetShadowScreen(&screen, 2, 1);
        op->SetSilhouetteSelectionMode(types, 0);
        return op;
      };
      if (expected == 0) {
        EXPECT_TRUE(FailsCleanly([&] { cast()->Run(); }, "TopOpInSilhouetteOperator_ERR_8301"));
        continue;
      }
      VekBody& shadow = Run(cast());
      ASSERT_THAT(shadow, IsValidBody());
      EXPECT_NEAR(Area(shadow), expected, 1e-5 * expected);
    }
  }
}

}  // namespace
