/*
 * Nests parts by their bounding boxes: every remaining instance becomes a rectangle, and a genetic
 * search looks for the order and quarter turns that place the most area. BoxSearch::Search evolves
 * a population of orders, and Pack scores each by laying its boxes along a skyline. Run then packs
 * the best order once more, this time recording the corners, and turns them into placements. That
 * second packing has to follow the same rules as the scoring, which is why both use Pack.
 */
#include <korvex/nesting/nesting_geometry.h>
#include <korvex/nesting/nesting_strategies.h>
#include <vek/math/constants.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <list>
#include <numeric>

namespace {

// Has to be even: children are made in pairs, and an odd count would leave the last slot of the
// new generation unfilled.
constexpr int kPopulation = 40;
constexpr int kGenerations = 200;

struct InstanceBox {
  int part;
  double width, height;  // unturned
};

// A level stretch of the skyline. Its x is not stored: it is the sum of the widths before it, so
// the widths have to add up to the tray's.
struct Segment {
  double width, height;
};

// The genetic search over the order and quarter turns of the instance boxes. An individual lists the instance
// numbers 1..n, each once, negative for a quarter turn.
class BoxSearch {
 public:
  BoxSearch(std::vector<InstanceBox> boxes, double tray_width, double tray_height, bool quarter_turns,
            std::function<void()> step)
      : boxes_(std::move(boxes)),
        n_(static_cast<int>(boxes_.size())),
        width_(tray_width),
        height_(tray_height),
        quarter_turns_(quarter_turns),
        step_(std::move(step)) {}

  // Needs at least two boxes, since Evolve draws positions with Draw(n_ - 1). The result is empty
  // if no individual placed anything.
  std::vector<int> Search() {
    population_.assign(kPopulation, std::vector<int>(n_));
    fitness_.assign(kPopulation, 0);
    for (int k = 0; k < kPopulation; ++k) {
      std::vector<int>& individual = population_[k];
      for (int i = 0; i < n_; ++i) individual[i] = i + 1;
      for (int i = 0; i + 1 < n_; ++i) std::swap(individual[i], individual[i + Draw(n_ - 1 - i)]);
      // The values are dropped, but drawing them moves the generator on; without this, every later
      // draw would differ.
      for (int i = 0; i < n_; ++i) random_();
      fitness_[k] = Pack(individual, nullptr);
    }
    // The first run mostly copies parents, while the second, starting from its population, mostly
    // crosses them.
    Evolve(0.15, 0.05);
    Evolve(0.65, 0.05);
    return best_;
  }

  // The area placed by packing in this order along a skyline; with `placed`, where each box goes.
  double Pack(const std::vector<int>& individual, std::vector<std::pair<int, VekMathPoint2D>>* placed) {
    // A copy, because boxes are swapped forward as they are placed and the individual has to keep
    // its order.
    std::vector<int> order = individual;
    std::list<Segment> skyline{{width_, 0}};
    double fitness = 0;
    for (int i = 0; i < n_; ++i) {
      for (;;) {
        auto lowest = skyline.begin();
        // The strict comparison takes the leftmost of equally low segments.
        for (auto it = skyline.begin(); it != skyline.end(); ++it)
          if (it->height < lowest->height) lowest = it;
        int chosen = -1;
        // The first box in the order that fits here is taken, so a later one may overtake those
        // too wide or too high for this segment.
        for (int j = i; j < n_ && chosen < 0; ++j) {
          const auto [w, h] = Size(order[j]);
          if (w <= lowest->width && lowest->height + h <= height_) chosen = j;
        }
        if (chosen < 0) {
          // A single segment spans the tray, so if nothing fits on it, nothing further can be
          // placed. Otherwise the gap is given up by raising it to a neighbour's height.
          if (skyline.size() == 1) return fitness;
          Merge(skyline, lowest);
          continue;
        }
        std::swap(order[i], order[chosen]);
        const auto [w, h] = Size(order[i]);
        fitness += w * h;
        // The corner has to be read before the skyline changes, because the box stands on the old
        // height.
        if (placed) {
          double x = 0;
          for (auto it = skyline.begin(); it != lowest; ++it) x += it->width;
          placed->emplace_back(order[i], VekMathPoint2D(x, lowest->height));
        }
        // The box goes to the left end and the rest keeps its height. On a tray 10 wide, a 6 x 4
        // box leaves segments (6, 4) and (4, 0); a 4 x 4 box then fills the second exactly, and
        // the two join into (10, 4).
        if (w != lowest->width) {
          skyline.insert(std::next(lowest), Segment{lowest->width - w, lowest->height});
          *lowest = {w, lowest->height + h};
        } else {
          lowest->height += h;
          const auto next = std::next(lowest);
          if (next != skyline.end() && next->height == lowest->height) {
            lowest->width += next->width;
            skyline.erase(next);
          }
        }
        // Joining equal heights keeps neighbours different, which Merge relies on, and offers
        // later boxes the full width.
        if (lowest != skyline.begin()) {
          const auto previous = std::prev(lowest);
          if (previous->height == lowest->height) {
            lowest->width += previous->width;
            skyline.erase(previous);
          }
        }
        break;
      }
    }
    return fitness;
  }

  std::pair<double, double> Size(int entry) const {
    const InstanceBox& box = boxes_[std::abs(entry) - 1];
    return entry > 0 ? std::pair{box.width, box.height} : std::pair{box.height, box.width};
  }

 private:
  // Uniform in [0, m), by the multiply-and-reject rule.
  std::uint32_t Draw(std::uint32_t m) {
    // This is 2^32 modulo m, the number of low halves to reject so that each result is equally
    // likely; for m = 3 it is 1. As a divisor, m must not be 0.
    const std::uint32_t threshold = static_cast<std::uint32_t>((0x100000000ull - m) % m);
    for (;;) {
      const std::uint64_t product = static_cast<std::uint64_t>(random_()) * m;
      if (static_cast<std::uint32_t>(product) >= threshold) return static_cast<std::uint32_t>(product >> 32);
    }
  }

  double DrawReal() {
    // Two draws of 26 bits form a 52-bit integer, which the scaling brings into [0, 1).
    const std::uint64_t a = random_() >> 6, b = random_() >> 6;
    return static_cast<double>(a * 0x4000000ull + b) * 0x1p-52;
  }

  // Gives the lowest segment to its lower neighbour, whose height it takes. There have to be at
  // least two segments, because an end segment has a neighbour on one side only.
  static void Merge(std::list<Segment>& skyline, std::list<Segment>::iterator segment) {
    const auto next = std::next(segment);
    const bool first = segment == skyline.begin(), last = next == skyline.end();
    if (last || (!first && next->height > std::prev(segment)->height)) {
      std::prev(segment)->width += segment->width;
    } else if (first || std::prev(segment)->height > next->height) {
      next->width += segment->width;
    } else {
      // Both neighbours stand as high: the predecessor takes the segment and the successor.
      std::prev(segment)->width += segment->width + next->width;
      skyline.erase(next);
    }
    skyline.erase(segment);
  }

  void UpdateBest() {
    for (int k = 0; k < kPopulation; ++k) {
      if (fitness_[k] > best_fitness_) {
        best_fitness_ = fitness_[k];
        best_ = population_[k];
      }
    }
  }

  int Tournament() {
    const int a = static_cast<int>(Draw(kPopulation - 1)), b = static_cast<int>(Draw(kPopulation - 1));
    return fitness_[a] > fitness_[b] ? a : b;
  }

  // Keeps first[c1, c2) in place and fills the other positions with the missing boxes in the order
  // of `second`, starting at c2 and wrapping round. With 1 2 3 4 5, 5 4 3 2 1, c1 = 1 and c2 = 3
  // the child is 1 2 3 5 4. Each box stays present once and brings its sign along.
  std::vector<int> Cross(const std::vector<int>& first, const std::vector<int>& second, int c1, int c2) {
    std::vector<int> child(n_);
    std::vector<bool> used(n_ + 1);
    for (int i = c1; i < c2; ++i) {
      child[i] = first[i];
      used[std::abs(first[i])] = true;
    }
    int position = c1 == 0 ? c2 : 0;
    for (int k = 0; k < n_; ++k) {
      const int entry = second[(c2 + k) % n_];
      if (used[std::abs(entry)]) continue;
      child[position++] = entry;
      // Skips the part already copied from `first`.
      if (position == c1) position = c2;
    }
    return child;
  }

  void Evolve(double crossover, double mutation) {
    UpdateBest();
    std::vector<std::vector<int>> next(kPopulation);
    std::vector<double> next_fitness(kPopulation);
    for (int generation = 0; generation < kGenerations; ++generation) {
      step_();
      for (int pair = 0; pair < kPopulation / 2; ++pair) {
        const int p1 = Tournament(), p2 = Tournament();
        const double u = DrawReal();
        std::vector<int>& child1 = next[2 * pair];
        std::vector<int>& child2 = next[2 * pair + 1];
        // In the first run, u below 0.15 crosses, from there to 0.2 turns one box in each child,
        // and the rest copies. If turns are not allowed, that middle range copies too.
        if (u < crossover) {
          int c1 = static_cast<int>(Draw(n_ - 1)), c2 = static_cast<int>(Draw(n_ - 1));
          if (c2 < c1) std::swap(c1, c2);
          child1 = Cross(population_[p1], population_[p2], c1, c2);
          child2 = Cross(population_[p2], population_[p1], c1, c2);
          next_fitness[2 * pair] = Pack(child1, nullptr);
          next_fitness[2 * pair + 1] = Pack(child2, nullptr);
        } else if (u < crossover + mutation && quarter_turns_) {
          child1 = population_[p1];
          child2 = population_[p2];
          const int i1 = static_cast<int>(Draw(n_ - 1)), i2 = static_cast<int>(Draw(n_ - 1));
          child1[i1] = -child1[i1];
          child2[i2] = -child2[i2];
          next_fitness[2 * pair] = Pack(child1, nullptr);
          next_fitness[2 * pair + 1] = Pack(child2, nullptr);
        } else {
          child1 = population_[p1];
          child2 = population_[p2];
          // An unchanged copy keeps its known fitness, which saves a packing.
          next_fitness[2 * pair] = fitness_[p1];
          next_fitness[2 * pair + 1] = fitness_[p2];
        }
      }
      population_.swap(next);
      fitness_.swap(next_fitness);
      UpdateBest();
      int best = 0, worst = 0;
      for (int k = 1; k < kPopulation; ++k) {
        if (fitness_[k] > fitness_[best])
          best = k;
        else if (fitness_[worst] > fitness_[k])
          worst = k;
      }
      // The best individual found so far was lost in this generation, so it replaces the worst;
      // the population's best never falls.
      if (fitness_[best] != best_fitness_) {
        population_[worst] = best_;
        fitness_[worst] = best_fitness_;
      }
    }
  }

  // Declared before n_, because members are initialized in this order and n_ takes its value from
  // the filled list.
  std::vector<InstanceBox> boxes_;
  int n_;
  double width_, height_;
  bool quarter_turns_;
  std::function<void()> step_;  // called once a generation; it may end the search by throwing
  // The fixed seed makes the same input give the same packing on each run.
  std::mt19937 random_{5489u};
  std::vector<std::vector<int>> population_;
  std::vector<double> fitness_;
  double best_fitness_ = 0;
  std::vector<int> best_;
};

}  // namespace

std::vector<VekNestingPlacement> VekNestingBoxStrategy::Run() {
  std::vector<InstanceBox> boxes;
  for (int p = 0; p < static_cast<int>(parts_.size()); ++p) {
    const VekMathBox box = parts_[p].GetBaseContour().GetBox();
    if (GetBoxXYArea(box) <= 0) continue;  // nothing to place
    for (int i = 0; i < parts_[p].GetRemainingCount(); ++i)
      boxes.push_back({p, GetBoxXLength(box), GetBoxYLength(box)});
  }
  // A single box is placed too: the search has nothing to order, so it packs it as given.
  if (boxes.empty()) return {};
  // The search gets its own copy of the boxes, since `boxes` is still needed below to find each
  // entry's part.
  BoxSearch search(boxes, GetBoxXLength(tray_box_), GetBoxYLength(tray_box_), quarter_turns_,
                   [this] { StopIfDetached(); });
  std::vector<int> order;
  if (boxes.size() == 1) {
    order = {1};
  } else {
    order = search.Search();
    if (order.empty()) order.resize(boxes.size()), std::iota(order.begin(), order.end(), 1);
  }
  std::vector<std::pair<int, VekMathPoint2D>> placed;
  search.Pack(order, &placed);
  std::vector<VekNestingPlacement> placements;
  const VekMathPoint& low = tray_box_.GetLow();
  for (const auto& [entry, corner] : placed) {
    const int part = boxes[std::abs(entry) - 1].part;
    const double angle = entry < 0 ? VekPI / 2 : 0;
    VekMathBox turned = VekNestingPolygonSet(VekNestingPolygonSet(parts_[part].GetBaseContour()),
                                             context_->GetExactArithmetic(), MakeZRotation(angle))
                            .GetBox();
    // Moves the low corner of the turned box to the packed corner. A 20 x 10 box with its low
    // corner at the origin covers x from -10 to 0 after the turn, so its shift in x is 10 more
    // than the packed position.
    placements.emplace_back(part, angle,
                            VekMathVector(low.x + corner.x - turned.GetLow().x, low.y + corner.y - turned.GetLow().y,
                                          low.z - turned.GetLow().z));
  }
  return placements;
}
