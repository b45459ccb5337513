// The tri-tangent corner against circles computed in closed form: on inputs made of circular arcs and segments every
// tangent circle touches one arc or segment of each input, so the circles tangent to those are all there are.

#include <korvex/corner/topological_corner.h>

#include <vek/base/configuration.h>
#include <vek/base/levels.h>
#include <vek/geometry/curves.h>
#include <vek/math/constants.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "kit/fixtures.h"

namespace {

/// An arc or a segment of an input, run in the input's direction, as the closed form sees it.
struct Element {
  bool arc = true;
  VekMathPoint center;      ///< Of an arc; the start of a segment.
  double radius = 0;        ///< Of an arc; the length of a segment.
  int turn = 1;             ///< An arc's: +1 counter-clockwise, -1 clockwise.
  double from = 0;          ///< The angle of an arc's start about its centre.
  double sweep = 0;         ///< The angle an arc turns through, unsigned.
  VekMathVector direction;  ///< Of a segment, unit.
};

struct Tangent {
  VekMathPoint center;
  double radius = 0;
  std::array<VekMathPoint, 3> contacts;
};

/// A curve of G1-joined circular arcs, turning by the given angles (left > 0) with the given radii, as one NURBS edge
/// of rational quadratic arcs.
struct ArcChain {
  VekNurbsCurveData data;
  std::vector<Element> elements;
};

ArcChain Chain(VekMathPoint start, double heading, const std::vector<double>& radii, const std::vector<double>& turns) {
  ArcChain chain;
  std::vector<double> knots = {0};
  std::vector<int> multiplicities = {3};
  VekMathPoint at = start;
  VekMathVector tangent(std::cos(heading), std::sin(heading), 0);
  chain.data.points.push_back(at);
  chain.data.weights.push_back(1);
  double length = 0;
  for (std::size_t i = 0; i < radii.size(); ++i) {
    const double r = radii[i], phi = turns[i];
    const int turn = phi > 0 ? 1 : -1;
    const VekMathVector left(-tangent.y, tangent.x, 0);
    const VekMathPoint center = at + turn * r * left;
    const VekMathVector arm = at - center;
    const double c = std::cos(phi), s = std::sin(phi);
    const VekMathPoint end = center + VekMathVector(c * arm.x - s * arm.y, s * arm.x + c * arm.y, 0);
    chain.data.points.push_back(at + r * std::tan(std::abs(phi) / 2) * tangent);
    chain.data.weights.push_back(std::cos(phi / 2));
    chain.data.points.push_back(end);
    chain.data.weights.push_back(1);
    chain.elements.push_back({true, center, r, turn, std::atan2(arm.y, arm.x), std::abs(phi), {}});
    length += r * std::abs(phi);
    knots.push_back(length);
    multiplicities.push_back(2);
    tangent = VekMathVector(c * tangent.x - s * tangent.y, s * tangent.x + c * tangent.y, 0);
    at = end;
  }
  multiplicities.back() = 3;
  chain.data.knots = {2, knots, multiplicities};
  return chain;
}

/// The contact of a circle (centre x, radius r, centre on `side` of the run) with an element's circle or line, and
/// whether it lies on the element, widened by `before` and `after` at its ends.
bool Touches(const Element& e, int side, const VekMathPoint& x, double r, double before, double after,
             VekMathPoint& contact) {
  if (e.arc) {
    // The contact q = c + rho u has the left normal -turn u, so x = c + (rho - turn side r) u.
    const double d = e.radius - e.turn * side * r;
    if (std::abs(d) < 1e-12) return false;
    const VekMathVector u = (x - e.center) / d;
    contact = e.center + e.radius * u;
    double angle = e.turn * (std::atan2(u.y, u.x) - e.from);
    angle -= 2 * kPi * std::floor(angle / (2 * kPi));
    if (angle > 2 * kPi - before / e.radius) angle -= 2 * kPi;
    return angle >= -before / e.radius && angle <= e.sweep + after / e.radius;
  }
  const VekMathVector left(-e.direction.y, e.direction.x, 0);
  contact = x - side * r * left;
  const double along = (contact - e.center).Dot(e.direction);
  return along >= -before && along <= e.radius + after;
}

/// Every circle tangent to the three elements on the given sides: each condition is |x - c|^2 = (rho - turn s r)^2
/// for an arc, n.(x - p) = s r for a segment. The differences from the first arc's are linear; two of the unknowns
/// follow from the third, which the first arc's condition then fixes by a quadratic.
std::vector<std::pair<VekMathPoint, double>> TangentCircles(const std::array<const Element*, 3>& e,
                                                            const std::array<int, 3>& side) {
  // Each condition as a (x^2 + y^2 - r^2) + b.(x, y, r) + d = 0.
  struct Condition {
    double a;
    std::array<double, 3> b;
    double d;
  };
  std::array<Condition, 3> conditions{};
  int first_arc = -1;
  for (int i = 0; i < 3; ++i) {
    if (e[i]->arc) {
      const VekMathPoint& c = e[i]->center;
      const double rho = e[i]->radius;
      conditions[i] = {1, {-2 * c.x, -2 * c.y, 2 * rho * e[i]->turn * side[i]}, c.x * c.x + c.y * c.y - rho * rho};
      if (first_arc < 0) first_arc = i;
    } else {
      const VekMathVector n(-e[i]->direction.y, e[i]->direction.x, 0);
      conditions[i] = {0, {n.x, n.y, -double(side[i])}, -(n.x * e[i]->center.x + n.y * e[i]->center.y)};
    }
  }
  std::vector<std::array<double, 4>> linear;  // b.(x, y, r) + d = 0
  for (int i = 0; i < 3; ++i) {
    if (i == first_arc) continue;
    const Condition& q = conditions[i];
    const Condition& f = conditions[first_arc < 0 ? i : first_arc];
    const double k = first_arc < 0 ? 0 : q.a;
    linear.push_back({q.b[0] - k * f.b[0], q.b[1] - k * f.b[1], q.b[2] - k * f.b[2], q.d - k * f.d});
  }
  std::vector<std::pair<VekMathPoint, double>> circles;
  if (first_arc < 0) {
    // Three segments: a linear system.
    const auto& [p, q, s] = std::array{linear[0], linear[1], linear[2]};
    const auto det = [](const std::array<double, 3>& u, const std::array<double, 3>& v,
                        const std::array<double, 3>& w) {
      return u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) +
             u[2] * (v[0] * w[1] - v[1] * w[0]);
    };
    const std::array<double, 3> r0 = {p[0], p[1], p[2]}, r1 = {q[0], q[1], q[2]}, r2 = {s[0], s[1], s[2]};
    const double d = det(r0, r1, r2);
    if (std::abs(d) < 1e-14) return circles;
    std::array<double, 3> solution{};
    for (int j = 0; j < 3; ++j) {
      std::array<double, 3> a = r0, b = r1, c = r2;
      a[j] = -p[3], b[j] = -q[3], c[j] = -s[3];
      solution[j] = det(a, b, c) / d;
    }
    circles.push_back({{solution[0], solution[1], 0}, solution[2]});
    return circles;
  }
  // The unknown that stays free is the one whose pair of the others has the largest determinant.
  int free = 0;
  double best = 0;
  for (int k = 0; k < 3; ++k) {
    const int i = (k + 1) % 3, j = (k + 2) % 3;
    const double det = linear[0][i] * linear[1][j] - linear[0][j] * linear[1][i];
    if (std::abs(det) > std::abs(best)) best = det, free = k;
  }
  if (std::abs(best) < 1e-14) return circles;
  const int i = (free + 1) % 3, j = (free + 2) % 3;
  // unknowns[i] and [j] = offset + slope * unknowns[free].
  std::array<double, 3> offset{}, slope{};
  const auto& l0 = linear[0];
  const auto& l1 = linear[1];
  offset[i] = (-l0[3] * l1[j] + l1[3] * l0[j]) / best;
  offset[j] = (-l1[3] * l0[i] + l0[3] * l1[i]) / best;
  slope[i] = (-l0[free] * l1[j] + l1[free] * l0[j]) / best;
  slope[j] = (-l1[free] * l0[i] + l0[free] * l1[i]) / best;
  slope[free] = 1;
  const Condition& f = conditions[first_arc];
  // (o + s t)^2 summed with signs (+, +, -), plus b.(o + s t) + d.
  const std::array<double, 3> sign = {1, 1, -1};
  double qa = 0, qb = 0, qc = f.d;
  for (int k = 0; k < 3; ++k) {
    qa += sign[k] * slope[k] * slope[k];
    qb += 2 * sign[k] * offset[k] * slope[k] + f.b[k] * slope[k];
    qc += sign[k] * offset[k] * offset[k] + f.b[k] * offset[k];
  }
  std::vector<double> roots;
  if (std::abs(qa) < 1e-14) {
    if (qb != 0) roots.push_back(-qc / qb);
  } else {
    const double disc = qb * qb - 4 * qa * qc;
    if (disc >= 0) {
      roots.push_back((-qb + std::sqrt(disc)) / (2 * qa));
      if (disc > 0) roots.push_back((-qb - std::sqrt(disc)) / (2 * qa));
    }
  }
  for (const double t : roots) {
    const std::array<double, 3> v = {offset[0] + slope[0] * t, offset[1] + slope[1] * t, offset[2] + slope[2] * t};
    circles.push_back({{v[0], v[1], 0}, v[2]});
  }
  return circles;
}

/// Every circle tangent to the three inputs on the given sides with its contacts on them, once each; `beyond` widens
/// the inputs at their ends.
std::vector<Tangent> Oracle(const std::array<const ArcChain*, 3>& inputs, const std::array<int, 3>& side,
                            double beyond = 0) {
  std::vector<Tangent> found;
  for (std::size_t i0 = 0; i0 < inputs[0]->elements.size(); ++i0) {
    for (std::size_t i1 = 0; i1 < inputs[1]->elements.size(); ++i1) {
      for (std::size_t i2 = 0; i2 < inputs[2]->elements.size(); ++i2) {
        const std::array<std::size_t, 3> index = {i0, i1, i2};
        const std::array<const Element*, 3> e = {&inputs[0]->elements[i0], &inputs[1]->elements[i1],
                                                 &inputs[2]->elements[i2]};
        for (const auto& [center, r] : TangentCircles(e, side)) {
          if (!(r > 1e-9)) continue;
          Tangent tangent{center, r, {}};
          bool on = true;
          for (int k = 0; k < 3 && on; ++k) {
            const std::size_t last = inputs[k]->elements.size() - 1;
            on = Touches(*e[k], side[k], center, r, 1e-12 + (index[k] == 0 ? beyond : 0),
                         1e-12 + (index[k] == last ? beyond : 0), tangent.contacts[k]);
          }
          // A contact at the joint of two arcs is found from both.
          const bool known = std::any_of(found.begin(), found.end(), [&](const Tangent& other) {
            return other.center.DistanceTo(center) < 1e-9 && std::abs(other.radius - r) < 1e-9;
          });
          if (on && !known) found.push_back(tangent);
        }
      }
    }
  }
  return found;
}

class TriTangentCirclesTest : public KernelTest {
 protected:
  VekBody& Input(const ArcChain& chain) { return Wire(*factory.CreateNurbsCurve(chain.data)); }

  /// The centres and radii of the corners of one orientation triple.
  std::vector<std::pair<VekMathPoint, double>> Circles(VekBody& a, VekBody& b, VekBody& c, VekBody& support,
                                                       const std::array<int, 3>& side) {
    const std::unique_ptr<VekTopCorner> corner(CreateTopCornerTriTangent(&factory, &a, &b, &c, &support, &data_));
    corner->SetCurvatureOrientations(short(side[0]), short(side[1]), short(side[2]));
    EXPECT_EQ(corner->Run(), 0);
    std::vector<std::pair<VekMathPoint, double>> circles;
    for (corner->BeginningCorner(); corner->NextCorner();) {
      VekMathPoint center;
      double radius = 0;
      corner->GetCurCircle(center, radius);
      circles.emplace_back(center, radius);
    }
    return circles;
  }

  /// Whether the corners are exactly the oracle's circles, those within the resolution of each other given once:
  /// one corner per group of such circles, each within 1e-9 of a circle of its group.
  static testing::AssertionResult SameCircles(const std::vector<std::pair<VekMathPoint, double>>& found,
                                              const std::vector<std::vector<Tangent>>& expected) {
    for (const std::vector<Tangent>& group : expected) {
      const bool matched = std::any_of(found.begin(), found.end(), [&](const auto& circle) {
        return std::any_of(group.begin(), group.end(), [&](const Tangent& e) {
          const double tolerance = 1e-9 * std::max(1.0, e.radius);
          return circle.first.DistanceTo(e.center) < tolerance && std::abs(circle.second - e.radius) < tolerance;
        });
      });
      if (!matched)
        return testing::AssertionFailure() << "no corner centred at (" << group[0].center.x << ", " << group[0].center.y
                                           << "), r = " << group[0].radius;
    }
    return testing::AssertionSuccess();
  }

  VekRef<VekSoftwareConfiguration> configuration_ = GetNoxSoftwareConfiguration(kVekNewestLevel);
  VekTopData data_{configuration_.Get()};
};

/// Three chains of ten arcs, convex and concave in turn, two along x and one upright across them, with radii and
/// turns that differ.
std::array<ArcChain, 3> Zigzags() {
  std::vector<double> r0, r1, r2, t0, t1, t2;
  for (int i = 0; i < 10; ++i) {
    const double flip = i % 2 ? -1 : 1;
    r0.push_back(0.55 + 0.031 * i), t0.push_back(flip * (2.3 + 0.046 * i));
    r1.push_back(0.48 + 0.027 * i), t1.push_back(-flip * (2.5 - 0.038 * i));
    r2.push_back(0.5 + 0.017 * i), t2.push_back(flip * (2.1 + 0.058 * i));
  }
  // Each first arc turns by half as much, so that the chains run along their axes.
  t0[0] /= 2, t1[0] /= 2, t2[0] /= 2;
  return {Chain({0, 0, 0}, -0.3, r0, t0), Chain({0, 2.6, 0}, 0.3, r1, t1), Chain({2.7, -1, 0}, kPi / 2 - 0.25, r2, t2)};
}

/// The eight triples of orientations, each -1 or 1.
std::vector<std::array<int, 3>> EverySide() {
  std::vector<std::array<int, 3>> sides;
  for (const int s0 : {-1, 1}) {
    for (const int s1 : {-1, 1}) {
      for (const int s2 : {-1, 1}) sides.push_back({s0, s1, s2});
    }
  }
  return sides;
}

TEST_F(TriTangentCirclesTest, CornersOfChainsOfArcsAreEveryTangentCircle) {
  const std::array<ArcChain, 3> chains = Zigzags();
  VekBody& a = Input(chains[0]);
  VekBody& b = Input(chains[1]);
  VekBody& c = Input(chains[2]);
  // The second input run the other way: its left is the other side.
  VekBody& b_reversed = Reversed(b);
  int exact = 0, over = 0;
  for (const std::array<int, 3>& side : EverySide()) {
    SCOPED_TRACE(testing::Message() << "orientations " << side[0] << " " << side[1] << " " << side[2]);
    const auto [s0, s1, s2] = side;
    const std::vector<Tangent> expected = Oracle({&chains[0], &chains[1], &chains[2]}, side);
    // Circles within the resolution of each other, centre, radius and contacts, are one corner. The comparison
    // is exact only if the circles of a group are all that near, those of two groups farther apart, and no
    // circle touches an input within the resolution beyond its ends.
    ASSERT_EQ(Oracle({&chains[0], &chains[1], &chains[2]}, side, 2e-3).size(), expected.size());
    std::vector<std::vector<Tangent>> groups;
    const auto gap = [](const Tangent& p, const Tangent& q) {
      double most = std::max(p.center.DistanceTo(q.center), std::abs(p.radius - q.radius));
      for (int k = 0; k < 3; ++k) most = std::max(most, p.contacts[k].DistanceTo(q.contacts[k]));
      return most;
    };
    for (const Tangent& t : expected) {
      const auto group = std::find_if(groups.begin(), groups.end(), [&](const std::vector<Tangent>& g) {
        return std::any_of(g.begin(), g.end(), [&](const Tangent& u) { return gap(t, u) <= 1e-3; });
      });
      if (group == groups.end()) {
        groups.push_back({t});
      } else {
        group->push_back(t);
      }
    }
    for (std::size_t i = 0; i < groups.size(); ++i) {
      for (std::size_t j = 0; j <= i; ++j) {
        for (const Tangent& p : groups[i]) {
          for (const Tangent& q : groups[j]) {
            ASSERT_TRUE(i == j ? gap(p, q) <= 1e-3 : gap(p, q) > 1.1e-3) << gap(p, q);
          }
        }
      }
    }
    // A support that holds every circle whole.
    double reach = 10;
    for (const Tangent& t : expected)
      reach = std::max(reach, std::max(std::abs(t.center.x), std::abs(t.center.y)) + t.radius + 1);
    VekBody& support = Face(Rectangle({-reach, -reach, 0}, 2 * reach, 2 * reach));
    if (groups.size() > 100) {
      // One run gives at most 100 corners.
      ++over;
      const std::unique_ptr<VekTopCorner> corner(CreateTopCornerTriTangent(&factory, &a, &b, &c, &support, &data_));
      corner->SetCurvatureOrientations(short(s0), short(s1), short(s2));
      EXPECT_THAT([&] { corner->Run(); }, ThrowsKey("TopOpIntInvalidInput"));
    } else {
      exact += groups.empty() ? 0 : 1;
      EXPECT_TRUE(SameCircles(Circles(a, b, c, support, side), groups));
      EXPECT_TRUE(SameCircles(Circles(a, b_reversed, c, support, {s0, -s1, s2}), groups)) << "reversed";
    }
  }
  // Both sides of the limit are met.
  EXPECT_GE(exact, 3);
  EXPECT_GE(over, 1);
}

}  // namespace

namespace {

/// A chain of `count` equal arcs from `from` towards `to` that turn by `turn` left and right in turn: a gently
/// waving line.
ArcChain Waving(VekMathPoint from, VekMathPoint to, int count, double turn) {
  const double radius = from.DistanceTo(to) / count / turn;
  std::vector<double> radii(count, radius), turns;
  for (int i = 0; i < count; ++i) turns.push_back(i % 2 ? -turn : turn);
  turns.front() /= 2;
  return Chain(from, std::atan2(to.y - from.y, to.x - from.x), radii, turns);
}

/// Zigzags of `count` sharp arcs laid as those of `Zigzags`, with radii and turns that repeat.
std::array<ArcChain, 3> SharpZigzags(int count) {
  std::array<ArcChain, 3> chains;
  const std::array<VekMathPoint, 3> starts = {VekMathPoint{0, 0, 0}, VekMathPoint{0, 2.6, 0}, VekMathPoint{2.7, -1, 0}};
  const std::array<double, 3> headings = {-0.3, 0.3, kPi / 2 - 0.25};
  for (int k = 0; k < 3; ++k) {
    std::vector<double> radii, turns;
    for (int i = 0; i < count; ++i) {
      radii.push_back(0.5 + 0.01 * (i % 7) + 0.02 * k);
      turns.push_back((i % 2 ? -1 : 1) * (2.3 - 0.05 * (i % 5)) * (i == 0 ? 0.5 : 1));
    }
    chains[k] = Chain(starts[k], headings[k], radii, turns);
  }
  return chains;
}

TEST_F(TriTangentCirclesTest, LongChainsWithFewCirclesAreAnsweredCompletely) {
  // The sides of the triangle (0,0), (40,0), (20,30), run 60 beyond its corners, each 80 arcs that wave too gently
  // for a circle to touch a side twice: half a million arc triples per side triple for the incircle and the three
  // excircles alone.
  const VekMathPoint A(0, 0, 0), B(40, 0, 0), C(20, 30, 0);
  const auto beyond = [](const VekMathPoint& p, const VekMathPoint& q) { return p + 60 / p.DistanceTo(q) * (p - q); };
  const std::array<ArcChain, 3> chains = {Waving(beyond(A, B), beyond(B, A), 80, 0.005),
                                          Waving(beyond(B, C), beyond(C, B), 80, 0.005),
                                          Waving(beyond(C, A), beyond(A, C), 80, 0.005)};
  VekBody& a = Input(chains[0]);
  VekBody& b = Input(chains[1]);
  VekBody& c = Input(chains[2]);
  VekBody& support = Face(Rectangle({-1000, -1000, 0}, 2000, 2000));
  std::size_t total = 0;
  for (const std::array<int, 3>& side : EverySide()) {
    SCOPED_TRACE(testing::Message() << "orientations " << side[0] << " " << side[1] << " " << side[2]);
    const std::vector<Tangent> expected = Oracle({&chains[0], &chains[1], &chains[2]}, side);
    // Every circle is its own corner: none touches beyond an end, and all lie far apart.
    ASSERT_EQ(Oracle({&chains[0], &chains[1], &chains[2]}, side, 2e-3).size(), expected.size());
    std::vector<std::vector<Tangent>> groups;
    for (const Tangent& t : expected) {
      for (const std::vector<Tangent>& g : groups) ASSERT_GT(g[0].center.DistanceTo(t.center), 1e-2);
      groups.push_back({t});
    }
    ASSERT_LE(groups.size(), 100u);
    const std::vector<std::pair<VekMathPoint, double>> found = Circles(a, b, c, support, side);
    EXPECT_EQ(found.size(), groups.size());
    EXPECT_TRUE(SameCircles(found, groups));
    total += groups.size();
  }
  // The incircle and the three excircles at least.
  EXPECT_GE(total, 4u);
  EXPECT_LE(total, 12u);
}

TEST_F(TriTangentCirclesTest, LongChainsWithTooManyCirclesPassTheLimitAtOnce) {
  // Three zigzags of 400 sharp arcs each, some billions of piece triples; ten such arcs already give over 300 circles
  // for these sides. The 101st circle ends the run, and it leaves no corner.
  const std::array<ArcChain, 3> chains = SharpZigzags(400);
  VekBody& support = Face(Rectangle({-5000, -5000, 0}, 10000, 10000));
  const std::unique_ptr<VekTopCorner> corner(
      CreateTopCornerTriTangent(&factory, &Input(chains[0]), &Input(chains[1]), &Input(chains[2]), &support, &data_));
  corner->SetCurvatureOrientations(1, -1, -1);
  EXPECT_TRUE(FailsCleanly([&] { corner->Run(); }, "TopOpIntInvalidInput"));
}

}  // namespace
