/*
 * Estimates the volume a moving solid sweeps, with a lower and an upper count, by sorting grid
 * cells into inside, outside and undecided. MeasureSweptSet checks the query and starts the
 * counter, which splits undecided cells into eight down to the last level. A cell is judged by its
 * centre's least distance to the solid over time, sampled and then refined. Totals add up in one
 * measure, so a counter serves for one run.
 */
#include "kit/swept_set.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

using Point = std::array<double, 3>;

class SweptSetCounter {
 public:
  explicit SweptSetCounter(const SweptSetQuery& query) : query_(query) {}

  SweptSetMeasure Run() {
    const double h = query_.coarse_cell;
    std::array<int, 3> counts{};
    // Rounded up, so the cells cover the box and may overrun it: a side of 2.5 with cells of 1
    // gets 3, reaching 0.5 past `high`.
    for (int k = 0; k < 3; ++k)
      counts[k] = std::max(1, static_cast<int>(std::ceil((query_.high[k] - query_.low[k]) / h)));
    for (int i = 0; i < counts[0]; ++i) {
      for (int j = 0; j < counts[1]; ++j) {
        for (int k = 0; k < counts[2]; ++k) {
          const Point centre{query_.low[0] + (i + 0.5) * h, query_.low[1] + (j + 0.5) * h,
                             query_.low[2] + (k + 0.5) * h};
          Classify(centre, h, 0, -1);
        }
      }
    }
    return measure_;
  }

 private:
  // The distance of the point to the solid placed at t.
  double DistanceAt(const Point& x, double t) {
    ++measure_.evaluations;
    const RigidPlacement placement = query_.motion(t);
    Point d{x[0] - placement.origin[0], x[1] - placement.origin[1], x[2] - placement.origin[2]};
    Point local{};
    for (int k = 0; k < 3; ++k) {
      // Multiplying by the columns applies the transpose, which undoes a rotation, and so carries
      // the point into the solid's own frame.
      local[k] = placement.rotation[0][k] * d[0] + placement.rotation[1][k] * d[1] + placement.rotation[2][k] * d[2];
    }
    return query_.distance(local);
  }

  // The least distance over time found from `samples` even samples, refined by golden sections about the best
  // sample and about the hint; `best_t` receives its time.
  double LeastDistance(const Point& x, int samples, double hint, double& best_t) {
    double best = INFINITY;
    for (int i = 0; i <= samples; ++i) {
      const double t = static_cast<double>(i) / samples;
      const double d = DistanceAt(x, t);
      if (d < best) {
        best = d;
        best_t = t;
      }
    }
    const double step = 1.0 / samples;
    const auto refine = [&](double centre) {
      double a = std::max(0.0, centre - step);
      double b = std::min(1.0, centre + step);
      const double ratio = (std::sqrt(5.0) - 1) / 2;
      double c = b - ratio * (b - a);
      double e = a + ratio * (b - a);
      double fc = DistanceAt(x, c);
      double fe = DistanceAt(x, e);
      // Each pass evaluates one new point and keeps 0.618 of the bracket, so 24 leave about a
      // hundred-thousandth of it.
      for (int i = 0; i < 24; ++i) {
        if (fc < fe) {
          b = e;
          e = c;
          fe = fc;
          c = b - ratio * (b - a);
          fc = DistanceAt(x, c);
        } else {
          a = c;
          c = e;
          fc = fe;
          e = a + ratio * (b - a);
          fe = DistanceAt(x, e);
        }
      }
      if (fc < best) {
        best = fc;
        best_t = c;
      }
      if (fe < best) {
        best = fe;
        best_t = e;
      }
    };
    const double sampled = best_t;
    refine(sampled);
    // The parent cell's best time may lie in a dip that the samples here step over. Within one
    // step of `sampled` it is already in the bracket searched.
    if (hint >= 0 && std::fabs(hint - sampled) > step) refine(hint);
    return best;
  }

  void Classify(const Point& centre, double h, int level, double hint) {
    // Half the cell's diagonal. Distance changes by no more than the way moved, so a centre at
    // least this deep puts the whole cell inside.
    const double reach = h * std::sqrt(3.0) / 2;
    const bool finest = level + 1 >= query_.levels;
    // Enough samples that the true least distance is within `reach` / 2 of the sampled one, except on the finest
    // cells, which are not classified but measured.
    const int samples = finest ? 32 : std::clamp(static_cast<int>(std::ceil(query_.speed_bound / reach)), 16, 1024);
    double t = 0;
    const double d = LeastDistance(centre, samples, hint, t);
    // No time is further than half a step from a sample, so the true least distance is at most
    // this much below `d`.
    const double slack = query_.speed_bound / (2.0 * samples);
    const double volume = h * h * h;
    if (d <= -reach) {
      measure_.estimate += volume;
      measure_.lower += volume;
      measure_.upper += volume;
      return;
    }
    if (!finest && d - slack > reach) return;
    if (finest) {
      if (d - slack > reach) return;
      // Takes the boundary as a flat face across the cell: d = 0 counts half, d = -h/4 three
      // quarters, d = h/2 nothing, while `upper` takes it whole.
      measure_.estimate += volume * std::clamp(0.5 - d / h, 0.0, 1.0);
      measure_.upper += volume;
      return;
    }
    const double q = h / 4;
    for (int i = 0; i < 8; ++i) {
      // The bits of i choose the side on each axis: 5 gives +x, -y, +z.
      const Point child{centre[0] + ((i & 1) ? q : -q), centre[1] + ((i & 2) ? q : -q), centre[2] + ((i & 4) ? q : -q)};
      Classify(child, h / 2, level + 1, t);
    }
  }

  const SweptSetQuery& query_;
  SweptSetMeasure measure_;
};

}  // namespace

RigidPlacement TurnAboutZ(double angle, const std::array<double, 3>& origin) {
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  RigidPlacement placement;
  placement.rotation = {{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
  placement.origin = origin;
  return placement;
}

double RoundedCylinderDistance(const std::array<double, 3>& point, double length, double radius, double corner) {
  // The meridian section is the box [0, length] x [-radius, radius] with all four corners rounded: a rounded box,
  // whose distance in its plane is the distance in space for a solid of revolution.
  const double a = point[0] - length / 2;
  const double r = std::hypot(point[1], point[2]);
  // Offsets from the box shrunk by `corner`. With length 4, radius 1 and corner 0.25, the point
  // (5, 0, 0) gives qa = 1.25, qr = -0.75 and a distance of 1.
  const double qa = std::fabs(a) - (length / 2 - corner);
  const double qr = r - (radius - corner);
  const double outside = std::hypot(std::max(qa, 0.0), std::max(qr, 0.0));
  return outside + std::min(std::max(qa, qr), 0.0) - corner;
}

SweptSetMeasure MeasureSweptSet(const SweptSetQuery& query) {
  if (!query.distance || !query.motion) throw std::invalid_argument("a swept set needs a distance and a motion");
  // Written as negations so that NaN is refused too.
  if (!(query.speed_bound > 0) || !(query.coarse_cell > 0) || query.levels < 1) {
    throw std::invalid_argument("a swept set needs a positive speed bound, cell and level count");
  }
  for (int k = 0; k < 3; ++k) {
    if (!(query.low[k] < query.high[k])) throw std::invalid_argument("a swept set needs an ordered box");
  }
  return SweptSetCounter(query).Run();
}
