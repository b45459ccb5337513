/*
 * Packs parts into a tray by greedy placement on a grid, and anneals the order in which they are
 * inserted. Setup must come first: it builds grown copies, triangle trees, turned boxes and the
 * grid that the search reads. PlaceAllParts then walks the order, PlacePart finds the first free
 * grid position of each instance and slides it towards the low corner, and FindCollision tests it
 * against obstacles and candidate_. Colliders are numbered with obstacles first and then entries
 * of candidate_, while trees are numbered with obstacles first and then part kinds, so the two
 * must not be mixed.
 */
#include "printing/jobs/mesh/mesh_job.h"

#include "printing/jobs/mesh/mesh_offset.h"

#include <vek/mesh/conversion.h>
#include <vek/mesh/measures.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

namespace {

// Entry j is a signed axis counted from 1: column j gets its one nonzero value in row |o[j]| - 1.
// For {-2, 3, -1} these are m[1][0] = -1, m[2][1] = 1 and m[0][2] = -1.
VekMath3x3Matrix OrientationMatrix(const std::array<int, 3>& o) {
  double m[3][3] = {};
  for (int j = 0; j < 3; ++j) m[std::abs(o[j]) - 1][j] = o[j] < 0 ? -1 : 1;
  return {m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2]};
}

}  // namespace

VekNesting3DMeshJob::VekNesting3DMeshJob(const VekTolerance& tolerance, const VekMathBox& tray)
    : tray_(tray), tolerance_(tolerance) {}

void VekNesting3DMeshJob::PrepareWorkingBodies() {
  working_bodies_.assign(parts_.size(), {});
  surfaces_.assign(parts_.size(), {});
  open_.assign(parts_.size(), false);
  for (std::size_t k = 0; k < parts_.size(); ++k) {
    for (const VekRef<VekPolyBody>& body : parts_[k].bodies) {
      // Each part grows by half the distance, so two grown parts that touch leave the full
      // distance between the real ones.
      VekRef<VekPolyBody> copy = distance != 0 ? OffsetPolyBody(*body, distance / 2) : VekPolyBodyCopier::DoCopy(*body);
      VekPolyBodyTransformOper::Transform(*copy, parts_[k].transformation);
      working_bodies_[k].push_back(std::move(copy));
      if (distance > 0 && !IsClosedPolyBody(*body)) open_[k] = true;
    }
  }
  // One open part is enough to need the ungrown surfaces of all parts, because TreesCollide then
  // compares both partners by them. Otherwise surfaces_ stays empty and Setup stores null in
  // insides_.
  if (std::ranges::none_of(open_, [](bool open) { return open; })) return;
  for (std::size_t k = 0; k < parts_.size(); ++k) {
    for (const VekRef<VekPolyBody>& body : parts_[k].bodies) {
      VekRef<VekPolyBody> surface = VekPolyBodyCopier::DoCopy(*body);
      VekPolyBodyTransformOper::Transform(*surface, parts_[k].transformation);
      surfaces_[k].push_back(std::move(surface));
    }
  }
}

VekMathTransformation VekNesting3DMeshJob::ComputeOrientationTransformation(int k, const Orientation& o,
                                                                            const VekMathVector& s) const {
  const VekMath3x3Matrix m = OrientationMatrix(o);
  const VekMathVector c = centroids_[k].AsVector();
  // Equals m * (x - c) + c + s: a turn about the centroid followed by the shift s. With s zero the
  // centroid stays where it is.
  return VekMathTransformation(m, c + s - m * c);
}

bool VekNesting3DMeshJob::Setup() {
  // The interlocking loops, centroids and trees below are all taken from these bodies, so they
  // must be built first.
  PrepareWorkingBodies();
  if (!interlocking_allowed && !box_only) ComputeInterlockingLoops();
  if (tray_.IsEmpty()) return false;
  const VekMathVector size = tray_.GetSize();
  const double c = std::cbrt(size.x * size.y * size.z);
  if (!(c > 0)) return false;
  // The cell is 1/32 of the side of a cube with the tray's volume. A tray of 400 x 200 x 100 gives
  // c = 200, a cell of 6.25 and 65 x 33 x 17 positions, 437580 entries over 12 orientations.
  cell_ = c / 32;
  // Counted in double before the casts below, so that an extreme tray is refused before it can
  // overflow an int or exhaust memory.
  const double cells =
      (std::trunc(size.x / cell_) + 1) * (std::trunc(size.y / cell_) + 1) * (std::trunc(size.z / cell_) + 1) * 12;
  if (cells > 2.0e8) return false;  // A tray far flatter one way than the others.
  nx_ = static_cast<int>(size.x / cell_) + 1;
  ny_ = static_cast<int>(size.y / cell_) + 1;
  nz_ = static_cast<int>(size.z / cell_) + 1;
  collider_grid_.assign(static_cast<std::size_t>(12) * nx_ * ny_ * nz_, -1);

  centroids_.assign(parts_.size(), {});
  for (std::size_t k = 0; k < parts_.size(); ++k) {
    double volume = 0;
    VekMathPoint centroid;
    for (const VekRef<VekPolyBody>& body : working_bodies_[k]) {
      const VekPolyVolumeAndCenter measure = VekPolyBodyVolume::ComputeBodyVolumeAndInertia(*body);
      // Running mean weighted by volume: volumes 2 at x = 0 and 6 at x = 4 give x = 3. While the
      // volume is still 0, the next body simply replaces the centroid, which avoids a division by
      // zero.
      if (volume != 0) {
        centroid = VekMathPoint((centroid.AsVector() * volume + measure.mass_center.AsVector() * measure.volume) /
                                (volume + measure.volume));
        volume += measure.volume;
      } else {
        centroid = measure.mass_center;
        volume = measure.volume;
      }
    }
    parts_[k].volume = volume;
    centroids_[k] = centroid;
  }

  // These are the cyclic axis orders with an even number of minus signs, so each is a rotation and
  // none mirrors a part. The identity must stay first, as it is the only one used for a part whose
  // orientation is fixed.
  static const std::array<Orientation, 12> kOrientations = {{{1, 2, 3},
                                                             {-1, -2, 3},
                                                             {-1, 2, -3},
                                                             {1, -2, -3},
                                                             {2, 3, 1},
                                                             {-2, -3, 1},
                                                             {-2, 3, -1},
                                                             {2, -3, -1},
                                                             {3, 1, 2},
                                                             {-3, -1, 2},
                                                             {-3, 1, -2},
                                                             {3, -1, -2}}};
  searches_.assign(parts_.size(), {});
  for (std::size_t k = 0; k < parts_.size(); ++k) {
    PartSearch& search = searches_[k];
    const int count = parts_[k].free_orientation ? 12 : 1;
    std::vector<std::pair<Orientation, VekMathBox>> turned;
    for (int i = 0; i < count; ++i) {
      const VekMathTransformation motion = ComputeOrientationTransformation(static_cast<int>(k), kOrientations[i], {});
      // The box is that of the part as given, not the grown copy, so the spacing margin may reach
      // beyond the tray wall.
      turned.emplace_back(kOrientations[i], ComputePolyBodyBox(parts_[k].bodies, motion * parts_[k].transformation));
    }
    // All turns are about the centroid, so the highest lower edge means the centroid lies closest
    // to the base; such orientations are tried first. Ties keep the table order.
    std::stable_sort(turned.begin(), turned.end(),
                     [](const auto& a, const auto& b) { return a.second.GetLow().z > b.second.GetLow().z; });
    for (auto& [orientation, box] : turned) {
      search.orientations.push_back(orientation);
      search.boxes.push_back(box);
    }
  }

  candidate_order_.clear();
  // One entry per instance: counts 2 and 1 give 0, 0, 1, and if part 1 is the larger the sort
  // makes it 1, 0, 0. Large parts go first, while there is still room.
  for (std::size_t k = 0; k < parts_.size(); ++k) candidate_order_.insert(candidate_order_.end(), parts_[k].count, k);
  std::stable_sort(candidate_order_.begin(), candidate_order_.end(),
                   [&](int a, int b) { return parts_[a].volume > parts_[b].volume; });

  trees_.clear();
  for (const VekNesting3DPart& obstacle : obstacles) {
    trees_.push_back(std::make_unique<VekNestingTriangleTree>(obstacle.bodies));
  }
  for (std::size_t k = 0; k < parts_.size(); ++k) {
    trees_.push_back(std::make_unique<VekNestingTriangleTree>(working_bodies_[k]));
  }
  insides_.clear();
  // The null entries for obstacles keep insides_ in step with the numbering of trees_.
  insides_.resize(obstacles.size());
  for (std::size_t k = 0; k < parts_.size(); ++k) {
    insides_.push_back(surfaces_[k].empty() ? nullptr : std::make_unique<VekNestingTriangleTree>(surfaces_[k]));
  }
  return true;
}

VekNestingPlacements VekNesting3DMeshJob::Run() {
  if (!Setup()) {
    ReportProgress(100.0);
    return {};
  }
  int parts_with_instances = 0;
  for (const VekNesting3DPart& part : parts_) parts_with_instances += part.count > 0;
  // Annealing needs at least two kinds of part with instances. With one kind every order is the
  // same, and the swap loop in AnnealStep would never end.
  if (monitor_ && !box_only && !monitor_->IsInterrupted() && parts_with_instances > 1) {
    for (int i = 0; i < 500; ++i) {
      ReportProgress(i * 100.0 / 500.0);
      if (monitor_->IsDetached()) break;
      std::optional<VekNestingPlacements> best = AnnealStep();
      // Step 0 has already reported its solution part by part as it was placed.
      if (best && i != 0) ReportSolution(parts_, *best);
    }
  } else {
    PlaceAllParts(true);
  }
  ReportProgress(100.0);
  return std::move(candidate_);
}

// Annealing of the insertion order.

double VekNesting3DMeshJob::DrawUniform() {
  for (;;) {
    const double u = random_() * 0x1p-32;
    // A result below 1 keeps log(1 - u) finite in AnnealStep.
    if (u < 1) return u;
  }
}

// Uniform index in [0, n), for n > 0. The high word of draw * n is the index, and draws whose low
// word is below 2^32 mod n are repeated to remove bias. For n = 3 the threshold is 1, so only the
// draw 0 is repeated and the rest split evenly.
int VekNesting3DMeshJob::DrawIndex(int n) {
  const std::uint32_t range = static_cast<std::uint32_t>(n);
  const std::uint32_t threshold = (0u - range) % range;
  for (;;) {
    const std::uint64_t product = static_cast<std::uint64_t>(random_()) * range;
    if (static_cast<std::uint32_t>(product) >= threshold) return static_cast<int>(product >> 32);
  }
}

double VekNesting3DMeshJob::DrawUniform52() {
  const std::uint32_t r1 = random_();
  const std::uint32_t r2 = random_();
  // Joins the top 26 bits of both draws into a 52-bit integer, which a double holds exactly, and
  // scales it into [0, 1).
  return ((r1 >> 6) * 0x1p26 + (r2 >> 6)) * 0x1p-52;
}

std::optional<VekNestingPlacements> VekNesting3DMeshJob::AnnealStep() {
  if (step_ > 0) {
    // Restarts from the accepted order, because after the last step candidate_order_ holds either
    // a rejected order or the one that was replaced.
    candidate_order_ = current_order_;
    const int n = static_cast<int>(candidate_order_.size());
    const double u = DrawUniform();
    // Half the draws give 2 swaps, a quarter 3, and so on: u = 0.3 gives 0 + 2 and u = 0.8 gives 2
    // + 2. The count is capped at n.
    const int swaps = std::clamp(static_cast<int>(std::floor(std::log(1 - u) / std::log(0.5))) + 2, 0, n);
    for (int made = 0; made < swaps;) {
      const int a = DrawIndex(n);
      const int b = DrawIndex(n);
      // Exchanging two instances of the same part changes nothing, so it does not count as a swap.
      if (candidate_order_[a] == candidate_order_[b]) continue;
      std::swap(candidate_order_[a], candidate_order_[b]);
      ++made;
    }
    for (PartSearch& search : searches_) {
      search.active = true;
      search.resume = {};
    }
  }
  PlaceAllParts(step_ == 0);
  bool accept = true;
  if (CompareNesting3DSolutions(parts_, candidate_, current_) == -1) {
    // The temperature falls linearly from 0.01 and is still above 0 at step 499. A density loss of
    // 0.005 is accepted with probability exp(-0.5), about 0.61, at step 0 and exp(-1), about 0.37,
    // at step 250. A candidate that compares worse yet is denser gives p > 1 and is accepted.
    const double theta = (500 - step_) * 0.01 / 500;
    const double dc = GetNesting3DDensity(tray_, parts_, candidate_);
    const double dk = GetNesting3DDensity(tray_, parts_, current_);
    const double p = std::exp(-(dk - dc) / theta);
    accept = p > DrawUniform52();
  }
  if (accept) {
    // Swapping is enough, since the next step overwrites both candidates.
    std::swap(candidate_order_, current_order_);
    std::swap(candidate_, current_);
  }
  ++step_;
  if (step_ == 1 || CompareNesting3DSolutions(parts_, current_, best_) == 1) {
    best_ = current_;
    return best_;
  }
  return std::nullopt;
}

// Grid placement.

void VekNesting3DMeshJob::PlaceAllParts(bool notify) {
  candidate_.clear();
  // Grid entries refer to positions in candidate_, so they lose their meaning once it is cleared.
  // Within a pass candidate_ only grows and they stay valid.
  std::fill(collider_grid_.begin(), collider_grid_.end(), -1);
  for (const int k : candidate_order_) {
    if (!searches_[k].active) continue;
    if (const std::optional<VekMathTransformation> motion = PlacePart(k)) {
      candidate_.push_back({k, *motion});
      if (notify) ReportSolution(parts_, candidate_);
    } else {
      // The tray only gets fuller during a pass, so further instances of a part that found no
      // place are skipped.
      searches_[k].active = false;
    }
  }
}

std::optional<VekMathTransformation> VekNesting3DMeshJob::PlacePart(int k) {
  PartSearch& search = searches_[k];
  // Shift that puts the centroid on the tray's low corner, from where the grid offsets count.
  const VekMathVector d = tray_.GetLow() - centroids_[k];
  const std::array<int, 4> bounds{static_cast<int>(search.orientations.size()), ny_, nx_, nz_};
  // Positions before the last one found were already refused for this part, and parts added since
  // cannot free them.
  std::array<int, 4> position = search.resume;
  // Counts like an odometer: orientation runs fastest, then y, then x, and z slowest, so a layer
  // is exhausted before the search moves up. Digit z does not wrap; passing its bound ends the
  // loop.
  auto advance = [&] {
    for (int digit = 0; digit < 4; ++digit) {
      if (++position[digit] < bounds[digit]) return;
      if (digit < 3) position[digit] = 0;
    }
  };
  bool found = false;
  for (; position[3] < bounds[3] && position[0] < bounds[0]; advance()) {
    const auto [o, y, x, z] = position;
    const VekMathVector offset(x * cell_, y * cell_, z * cell_);
    const VekMathBox& box = search.boxes[o];
    const VekMathBox moved(box.GetLow() + d + offset, box.GetHigh() + d + offset);
    if (!tray_.IsContaining(moved)) continue;
    const VekMathTransformation motion =
        VekMathTransformation::Translation(offset) * ComputeOrientationTransformation(k, search.orientations[o], d);
    const int collider = FindCollision(k, motion, GetCachedCollider(o, x, y, z));
    if (collider != -1) {
      // Left for later parts as a hint about what blocks this position. A wrong hint costs one
      // test, since FindCollision checks it again.
      GridEntry(o, x, y, z) = collider;
      continue;
    }
    if (!IsInterlocked(k, motion)) {
      found = true;
      break;
    }
  }
  if (!found) return std::nullopt;
  search.resume = position;
  const auto [o, y, x, z] = position;
  const VekMathTransformation rotation = ComputeOrientationTransformation(k, search.orientations[o], d);
  const VekMathBox box0(search.boxes[o].GetLow() + d, search.boxes[o].GetHigh() + d);
  const int hint = GetCachedCollider(o, x, y, z);
  // Each axis starts from the result of the one before: z with grid x and y, then x at the refined
  // z, then y at both. Changing the order changes the packing.
  const double zr = RefineCoordinate(z, {0, 0, cell_}, {x * cell_, y * cell_, 0}, hint, box0, rotation, k);
  const double xr = RefineCoordinate(x, {cell_, 0, 0}, {0, y * cell_, zr}, hint, box0, rotation, k);
  const double yr = RefineCoordinate(y, {0, cell_, 0}, {xr, 0, zr}, hint, box0, rotation, k);
  return VekMathTransformation::Translation({xr, yr, zr}) * rotation;
}

// Falls back on neighbours that come earlier in the scan, as what blocks one position often blocks
// the next. Returns -1 if none has an entry.
int VekNesting3DMeshJob::GetCachedCollider(int o, int x, int y, int z) const {
  auto entry = [&](int oo, int xx, int yy, int zz) { return collider_grid_[((oo * nx_ + xx) * ny_ + yy) * nz_ + zz]; };
  if (const int e = entry(o, x, y, z); e != -1) return e;
  if (y > 0) {
    if (const int e = entry(o, x, y - 1, z); e != -1) return e;
  }
  if (x > 0) {
    if (const int e = entry(o, x - 1, y, z); e != -1) return e;
  }
  if (z > 0) {
    if (const int e = entry(o, x, y, z - 1); e != -1) return e;
  }
  if (o > 0) return entry(o - 1, x, y, z);
  return -1;
}

// Bisects between grid positions i - 1 and i. High starts at a position known to be free and moves
// only to tested ones, so the result is valid even if the free range has gaps. With i = 3 and
// length 10, it tries 25 and, if that is free, 22.5; if that fails, high stays at 25.
double VekNesting3DMeshJob::RefineCoordinate(int i, const VekMathVector& direction, const VekMathVector& base, int hint,
                                             const VekMathBox& box, const VekMathTransformation& rotation, int k) {
  const double length = direction.x + direction.y + direction.z;
  // Enough halvings to bring a cell down to the resolution, at most 20: 6.25 at a resolution of
  // 0.001 takes 13.
  const int halvings = std::clamp(static_cast<int>(std::ceil(std::log2(length / tolerance_.Resolution()))), 0, 20);
  double high = 1, low = 0;
  const double b = i - 1;
  for (int n = 0; n < halvings; ++n) {
    const double m = (high + low) / 2;
    const VekMathVector p = direction * (b + m) + base;
    const VekMathTransformation motion = VekMathTransformation::Translation(p) * rotation;
    // Motion is only towards the low side, so the high corner cannot leave the tray and the low
    // one is enough to test.
    const bool valid =
        tray_.IsContaining(box.GetLow() + p) && FindCollision(k, motion, hint) == -1 && !IsInterlocked(k, motion);
    (valid ? high : low) = m;
  }
  return (b + high) * length;
}

// Collisions.

void VekNesting3DMeshJob::CheckDetached() const {
  // Nothing in Run catches this, so it ends the whole search from inside a collision scan.
  if (IsDetached()) throw VekNestingInterruptException();
}

// Relative carries the other tree into the frame of part k.
bool VekNesting3DMeshJob::TreesCollide(int other, int k, const VekMathTransformation& relative) {
  VekNestingTriangleTree& mine = *trees_[obstacles.size() + k];
  VekNestingTriangleTree& theirs = *trees_[other];
  if (mine.IsEmpty() || theirs.IsEmpty()) return false;
  if (mine.Collides(theirs, relative)) return true;
  // Without crossing triangles, one may still hold the other whole. An open mesh grown by the spacing is a set of
  // prisms that overlap and have no inside: the surfaces as the caller gave them decide, for both, since grown
  // surfaces that do not cross hold one another as the given ones do.
  const int n = static_cast<int>(obstacles.size());
  const bool open = open_[k] || (other >= n && open_[other - n]);
  const VekNestingTriangleTree& my_inside = open && insides_[n + k] ? *insides_[n + k] : mine;
  const VekNestingTriangleTree& their_inside = open && insides_[other] ? *insides_[other] : theirs;
  if (my_inside.IsEmpty() || their_inside.IsEmpty()) return false;
  const VekMathBox moved = relative.ApplyToBox(their_inside.GetBox());
  // Holding the other whole requires holding its box, so the costlier point test runs only then.
  if (moved.IsContaining(my_inside.GetBox())) {
    const std::optional<VekMathTransformation> back = relative.ComputeInverse();
    if (back && their_inside.ContainsPoint(*back * my_inside.GetInnerPoint())) return true;
  }
  return my_inside.GetBox().IsContaining(moved) && my_inside.ContainsPoint(relative * their_inside.GetInnerPoint());
}

int VekNesting3DMeshJob::FindCollision(int k, const VekMathTransformation& motion, int hint) {
  const int n = static_cast<int>(obstacles.size());
  const VekMathTransformation inverse = motion.ComputeInverse().value_or(VekMathTransformation());
  if (box_only) {
    // Grid turns map axes to axes, so two opposite corners remain opposite corners of the moved
    // box.
    const VekMathBox box(motion * parts_[k].box.GetLow(), motion * parts_[k].box.GetHigh());
    for (int i = 0; i < n; ++i) {
      CheckDetached();
      if (obstacles[i].box.IsIntersecting(box) || obstacles[i].box.IsContaining(box)) return i;
    }
    for (std::size_t j = 0; j < candidate_.size(); ++j) {
      const auto& [m, placement] = candidate_[j];
      const VekMathBox other(placement * parts_[m].box.GetLow(), placement * parts_[m].box.GetHigh());
      CheckDetached();
      // Boxes that only touch do not collide: they stand for parts that may touch.
      if (other.Intersection(box).Volume() > 0) return n + static_cast<int>(j);
    }
    return -1;
  }
  // With 2 obstacles, collider 4 is candidate_[2]; if that is an instance of part 0, its tree is
  // number 2. Obstacles already stand in the tray frame, so the inverse motion alone brings them
  // to part k.
  auto relative_of = [&](int collider) {
    return collider < n ? inverse : inverse * candidate_[collider - n].transformation;
  };
  auto tree_of = [&](int collider) { return collider < n ? collider : n + candidate_[collider - n].part; };
  // Testing the likely collider first often spares the full scan, which then leaves it out.
  if (hint != -1 && hint < n + static_cast<int>(candidate_.size()) &&
      TreesCollide(tree_of(hint), k, relative_of(hint))) {
    return hint;
  }
  for (int i = 0; i < n; ++i) {
    CheckDetached();
    if (i != hint && TreesCollide(i, k, inverse)) return i;
  }
  for (std::size_t j = 0; j < candidate_.size(); ++j) {
    CheckDetached();
    const int collider = n + static_cast<int>(j);
    if (collider != hint && TreesCollide(tree_of(collider), k, relative_of(collider))) return collider;
  }
  return -1;
}
