/*
 * Traces the no-fit polygon of two polygons by sliding one, the orbiting polygon, around the
 * other, which stays put, until the first touching vertices meet again. Run orients both polygons,
 * brings them into contact and then repeats MakeOrbitStep, which collects candidate moves from the
 * present contacts, drops those that would push the polygons into each other, shortens the rest at
 * the first obstacle and applies one. The steps share orbit_, one record per position indexed by
 * current_: a record's contacts give the next move, and that move gives the next record's
 * contacts. The path of one orbiting vertex becomes the result, and the position with the smallest
 * common box is kept as the best.
 */
#include <korvex/nesting/nesting_geometry.h>
#include <korvex/nesting/orbit_no_fit_polygon.h>
#include <korvex/nesting/placed_pair_contour.h>

#include "nesting/level_flags.h"

#include <vek/base/environment.h>
#include <vek/base/error.h>
#include <vek/base/levels.h>
#include <vek/base/output.h>
#include <vek/geometry/factory.h>
#include <vek/math/tolerance.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// How two values compare within the default tolerance.
enum class Comparison : int {
  kEqual = 0,
  kGreater = 1,
  kLess = -1,
  kUndecided = 2,  ///< a difference of exactly the tolerance, or a NaN
};

// Sorts the difference into four outcomes. With a tolerance e, values 0.5e apart are equal and
// values 2e apart are greater or less. A NaN fails all three tests and so reaches the last return.
Comparison CompareWithTolerance(double a, double b) {
  const double epsilon = VekGetDefaultTolerance().LengthEpsilon();
  const double gap = std::abs(a - b);
  if (gap < epsilon) return Comparison::kEqual;
  if (a > b && gap > epsilon) return Comparison::kGreater;
  if (b > a && gap > epsilon) return Comparison::kLess;
  return Comparison::kUndecided;
}

// An undecided comparison counts as not near, so a NaN angle is near nothing.
bool IsNear(double angle, double value) { return CompareWithTolerance(angle, value) == Comparison::kEqual; }

// Accepts edges that run with the translation or against it. A half turn may come back with either
// sign, so both are tested. The length tolerance serves here as the tolerance on the angle.
bool IsParallel(const VekMathVector2D& translation, const VekMathVector2D& edge) {
  const double angle = translation.GetAngleTo(edge);
  return IsNear(angle, 0) || IsNear(angle, VekPI) || IsNear(angle, -VekPI);
}

// Shoelace sum over x and y, positive for a counter-clockwise outline. The points (0,0), (1,0),
// (1,1) add 0, 1 and 0, which gives 0.5. An empty outline gives 0, since the loop and its modulo
// are not entered.
double SignedArea(const std::vector<VekMathPoint>& points) {
  double area = 0;
  for (std::size_t i = 0, n = points.size(); i < n; ++i) {
    const VekMathPoint& from = points[i];
    // The modulo closes the outline: the last point is paired with the first.
    const VekMathPoint& to = points[(i + 1) % n];
    area += from.x * to.y - from.y * to.x;
  }
  return area / 2;
}

}  // namespace

// Works on its own copies of the points, because PrepareRun may reverse them. Without a factory
// the resolution is 0, so TranslateOrbiting then leaves out just those points that do not move at
// all. The step limit grows with the vertex count: two triangles give 4 * (3 + 3) = 24.
VekNoFitPolygonGenerator::VekNoFitPolygonGenerator(const VekGeoFactory* factory,
                                                   const VekSoftwareConfiguration* configuration,
                                                   const std::vector<VekMathPoint>& stationary,
                                                   const std::vector<VekMathPoint>& orbiting)
    : stationary_(stationary),
      orbiting_(orbiting),
      resolution_(factory ? factory->GetResolution() : 0),
      tolerant_level_(VekNestingLevelFlags::Of(configuration).tolerant_booleans),
      limit_(4 * static_cast<int>(stationary.size() + orbiting.size())) {}

// Adds up the translations that lead to the best position, beginning with the shift to the start
// position. The record at index 2 has number 3, so translations_[0] to translations_[2] are
// summed. Before Run there are no records, and the result is a zero vector.
VekMathVector VekNoFitPolygonGenerator::GetNFPResultTransfo() const {
  if (best_ >= static_cast<int>(orbit_.size())) return {};
  const std::size_t applied = static_cast<std::size_t>(orbit_[best_].number);
  if (applied > translations_.size()) return {};
  VekMathVector sum;
  for (std::size_t i = 0; i < applied; ++i) sum = sum + translations_[i];
  return sum;
}

// Returns a reference, so the fallback box is a static that outlives the call.
const VekMathBox2D& VekNoFitPolygonGenerator::GetResultBox2D() const {
  static const VekMathBox2D none;
  return best_ < static_cast<int>(orbit_.size()) ? orbit_[best_].combined_box : none;
}

// The work is done once; a later call returns kOk and leaves the stored results as they are.
VekPrintSetupReturnCode VekNoFitPolygonGenerator::Run() {
  if (ran_) return VekPrintSetupReturnCode::kOk;
  // The check comes before ran_ is set, so if it throws, the next call checks the input again
  // instead of reporting success.
  RequireNoFitPolygonInput(stationary_, orbiting_, "orbiting no-fit polygon");
  ran_ = true;
  PrepareRun();
  if (!stationary_2d_.empty() && !orbiting_2d_.empty()) {
    int steps = 0;
    // The loop ends in one of three ways: no feasible move is left, the step limit is reached, or
    // the start contact comes back.
    while (MakeOrbitStep() == StepResult::kMoved) {
      // After this many steps current_ stands on the last record of orbit_, and one more step
      // would write past the end. With a limit of 24, the 23rd move fills index 23 and the loop
      // stops.
      if (++steps >= limit_ - 1) {
        VekNoxOutput::GetOut() << "VekNoFitPolygonGenerator error : overflow the size of allocation "
                               << "\n";
        break;
      }
      // Record 0 holds just the pair set by ComputeStartPosition, so this compares the first
      // touching pair of the present position with it. The same two vertices in contact mean the
      // same relative position, hence a full turn. A position that has edge contacts but no
      // touching pair does not close the orbit.
      const std::vector<TouchingPair>& start = orbit_[0].touching_pairs;
      const std::vector<TouchingPair>& now = orbit_[current_].touching_pairs;
      bool closed = false;
      for (std::size_t i = 0; i < std::min(start.size(), now.size()) && !closed; ++i) closed = start[i] == now[i];
      if (closed) break;
    }
  }
  // A closed orbit ends where it began, so its last point would repeat the first.
  if (!nfp_points_.empty()) nfp_points_.pop_back();
  // Has to follow the loop, because the contour is built at the best position, which is settled
  // when the orbit ends.
  if (compute_contour_) ComputePairContour();
  return VekPrintSetupReturnCode::kOk;
}

// Brings the input into the form that the orbit relies on. The order matters: orientation first,
// then rasters and 2D copies built from the turned points so that they share vertex indices, then
// the records, and last the start position, which writes into record 0.
void VekNoFitPolygonGenerator::PrepareRun() {
  // Both polygons turn counter-clockwise; the orbiting reference index follows the caller's first point.
  if (SignedArea(stationary_) < 0) std::reverse(stationary_.begin(), stationary_.end());
  if (!orbiting_.empty() && SignedArea(orbiting_) < 0) {
    std::reverse(orbiting_.begin(), orbiting_.end());
    // Reversal sends index 0 to the end: with 4 points the caller's first point is now at index 3.
    reference_ = static_cast<int>(orbiting_.size()) - 1;
  }
  // The environment is read once per process, so changing the variable later has no effect. Its
  // mere presence switches the rasters off, whatever its value; TrimTranslation then tests the
  // full edge lists.
  static const bool rasters = !VekGetEnv("DesactivateNFPRasterOptim").has_value();
  if (rasters && !stationary_.empty() && !orbiting_.empty()) {
    stationary_raster_ = std::make_unique<EdgeRaster>(stationary_, 40);
    orbiting_raster_ = std::make_unique<EdgeRaster>(orbiting_, 40);
  }
  BuildPolygon2D(stationary_, stationary_2d_, stationary_lines_);
  BuildPolygon2D(orbiting_, orbiting_2d_, orbiting_lines_);
  // The record count is fixed here for the whole run, so references into orbit_ stay valid while
  // steps are made. At least one record is created, even for a limit of 0.
  orbit_.assign(static_cast<std::size_t>(std::max(limit_, 1)), OrbitRecord());
  ComputeStartPosition();
}

void VekNoFitPolygonGenerator::BuildPolygon2D(const std::vector<VekMathPoint>& points,
                                              std::vector<VekMathPoint2D>& points_2d,
                                              std::vector<VekMathLine2D>& lines) const {
  points_2d.clear();
  for (const VekMathPoint& point : points) points_2d.emplace_back(point.x, point.y);
  lines.clear();
  for (std::size_t i = 0, n = points_2d.size(); i < n; ++i) lines.emplace_back(points_2d[i], points_2d[(i + 1) % n]);
}

// Finds a first contact without overlap by hanging the orbiting polygon below the stationary one.
// Taking the leftmost and the rightmost vertex on ties makes a flat bottom and a flat top meet at
// a corner instead of along a stretch.
void VekNoFitPolygonGenerator::ComputeStartPosition() {
  if (stationary_2d_.empty() || orbiting_2d_.empty()) return;
  // The lowest stationary vertex, the leftmost of those, meets the highest orbiting vertex, the rightmost of those.
  int lowest = 0;
  for (int i = 1; i < static_cast<int>(stationary_2d_.size()); ++i) {
    // Heights are compared within the tolerance, so a nearly level edge counts as a tie and x
    // decides. An undecided comparison keeps the vertex found so far.
    const Comparison dy = CompareWithTolerance(StationaryPoint(lowest).y, StationaryPoint(i).y);
    if (dy == Comparison::kGreater ||
        (dy == Comparison::kEqual &&
         CompareWithTolerance(StationaryPoint(lowest).x, StationaryPoint(i).x) == Comparison::kGreater))
      lowest = i;
  }
  int highest = 0;
  for (int i = 1; i < static_cast<int>(orbiting_2d_.size()); ++i) {
    const Comparison dy = CompareWithTolerance(OrbitingPoint(highest).y, OrbitingPoint(i).y);
    if (dy == Comparison::kLess ||
        (dy == Comparison::kEqual &&
         CompareWithTolerance(OrbitingPoint(highest).x, OrbitingPoint(i).x) == Comparison::kLess))
      highest = i;
  }
  // With the lowest stationary vertex at (2, 1) and the highest orbiting vertex at (5, 7), the
  // shift is (-3, -6).
  const VekMathVector2D start = StationaryPoint(lowest) - OrbitingPoint(highest);
  TranslateOrbiting(start);
  // The raster was built from the unmoved points and has to follow the polygon, or its edge lists
  // would belong to another position.
  if (orbiting_raster_) orbiting_raster_->Translate({start.x, start.y, 0});
  const VekMathBox2D box = ComputePairBox2D();
  // The start position becomes the first best box if it fits. Otherwise best_box_ is left alone,
  // so the first later position that fits can take its place.
  if (FitsPlacementBox(box)) {
    best_box_ = box;
    orbit_[0].combined_box = box;
  } else {
    orbit_[0].combined_box = VekMathBox2D(0, 0, 0, 0);
  }
  // Pairs are stored as stationary vertex, then orbiting vertex. This one seeds the first move and
  // is also the mark by which Run recognises a closed orbit.
  orbit_[0].touching_pairs.push_back({lowest, highest});
}

// Moves the 2D copy of the orbiting polygon and logs the move in translations_ and nfp_points_.
// The points in orbiting_ stay where the caller put them, which is why results are expressed as a
// sum of translations. The orbiting raster is not touched here: a caller has to translate it by
// the same vector.
void VekNoFitPolygonGenerator::TranslateOrbiting(const VekMathVector2D& translation) {
  for (VekMathPoint2D& point : orbiting_2d_) point += translation;
  orbiting_lines_.clear();
  for (std::size_t i = 0, n = orbiting_2d_.size(); i < n; ++i)
    orbiting_lines_.emplace_back(orbiting_2d_[i], orbiting_2d_[(i + 1) % n]);
  const VekMathVector step(translation.x, translation.y, 0);
  translations_.push_back(step);
  // The first call is the shift to the start position. It places the reference vertex itself;
  // later calls continue from the last point of the path.
  if (nfp_points_.empty()) {
    nfp_points_.push_back(orbiting_[reference_] + step);
    return;
  }
  const VekMathPoint next = nfp_points_.back() + step;
  // A point no farther than the resolution from the last one is left out of the path, though its
  // step is already in translations_.
  if (next.DistanceTo(nfp_points_.back()) > resolution_) nfp_points_.push_back(next);
}

VekMathBox2D VekNoFitPolygonGenerator::ComputePairBox2D() const {
  VekMathBox2D box;
  for (const VekMathPoint2D& point : orbiting_2d_) box.AddInside(point);
  for (const VekMathPoint2D& point : stationary_2d_) box.AddInside(point);
  return box;
}

// Compares sizes, not positions, and tries no rotation: a pair 5 by 3 does not fit a box 3 by 5.
// An empty placement box sets no limit.
bool VekNoFitPolygonGenerator::FitsPlacementBox(const VekMathBox2D& box) const {
  if (placement_box_.IsEmpty()) return true;
  const VekMathVector size = placement_box_.GetSize();
  const VekMathVector2D extent = box.GetSize();
  return extent.x <= size.x && extent.y <= size.y;
}

void VekNoFitPolygonGenerator::UpdateBestPosition(int index, const VekMathBox2D& box) {
  if (!FitsPlacementBox(box)) return;
  // The comparison is strict, so the earlier position wins a tie: with areas 12, 10 and 10 the
  // second one stays the best.
  if (best_box_.IsEmpty() || best_box_.Area() > box.Area()) {
    best_box_ = box;
    best_ = index;
  }
}

// Performs one move of the orbit. The calls depend on each other through the current record:
// collecting candidates fills the codes that the feasibility test reads, and trimming has to come
// before the choice, because the choice passes over moves that were cut to nothing.
VekNoFitPolygonGenerator::StepResult VekNoFitPolygonGenerator::MakeOrbitStep() {
  std::vector<TranslationCandidate> candidates = ComputeCandidateTranslations();
  std::vector<TranslationCandidate> feasible;
  for (const TranslationCandidate& candidate : candidates) {
    if (IsFeasibleTranslation(candidate)) feasible.push_back(candidate);
  }
  if (feasible.empty()) return StepResult::kNoFeasibleMove;
  for (TranslationCandidate& candidate : feasible) TrimTranslation(candidate);
  const TranslationCandidate* chosen = nullptr;
  // A single feasible move is taken as it is, even when trimming has reduced it to zero.
  if (feasible.size() == 1) {
    chosen = &feasible.front();
  } else {
    const TranslationCandidate* reverse = nullptr;
    // The first move along a stationary edge, or of an orbiting vertex towards the end of the edge
    // it lies on, wins at once. Failing that, the last move of the two opposite kinds is used.
    for (const TranslationCandidate& candidate : feasible) {
      // A move blocked on the spot would leave the polygons where they are, so it is passed over
      // while there is another to take.
      if (candidate.translation.x == 0 && candidate.translation.y == 0 && candidate.trimmed == TrimState::kShortened)
        continue;
      if (candidate.kind == MoveKind::kAlongStationaryEdge || candidate.kind == MoveKind::kFromOrbitingVertexContact) {
        chosen = &candidate;
        break;
      }
      if (candidate.kind == MoveKind::kAlongReversedOrbitingEdge ||
          candidate.kind == MoveKind::kFromStationaryVertexContact)
        reverse = &candidate;
    }
    // If the loop found nothing, each feasible move was blocked, and the first one is taken.
    if (!chosen) chosen = reverse ? reverse : &feasible.front();
  }
  OrbitRecord& record = orbit_[current_];
  // Stored by value, because chosen points into a local vector, and UpdateTouchingState reads the
  // move from the record after this position has been left.
  record.chosen_move = *chosen;
  if (orbiting_raster_) orbiting_raster_->Translate({chosen->translation.x, chosen->translation.y, 0});
  TranslateOrbiting(chosen->translation);
  const VekMathBox2D box = ComputePairBox2D();
  ++current_;
  // The start shift is a translation too, so position 1 has 2 translations behind it.
  // GetNFPResultTransfo relies on this count.
  orbit_[current_].number = current_ + 1;
  orbit_[current_].combined_box = box;
  UpdateBestPosition(current_, box);
  // Has to run after current_ has advanced: it reads the move from the previous record and fills
  // the contacts of the present one.
  UpdateTouchingState();
  return StepResult::kMoved;
}

// Turns the contacts of the current record into possible moves, and as a side effect fills the
// record's edge codes and feasibility contacts. It should run once per position and before
// IsFeasibleTranslation, since a second run would append the same codes again.
std::vector<VekNoFitPolygonGenerator::TranslationCandidate> VekNoFitPolygonGenerator::ComputeCandidateTranslations() {
  OrbitRecord& record = orbit_[current_];
  std::vector<TranslationCandidate> candidates;
  auto append = [&](const TranslationCandidate& candidate) {
    // Two contacts can propose the same move; the first is kept, together with its source.
    const bool known = std::any_of(candidates.begin(), candidates.end(), [&](const TranslationCandidate& other) {
      return other.kind == candidate.kind && other.from == candidate.from && other.to == candidate.to;
    });
    if (!known) candidates.push_back(candidate);
  };
  for (std::size_t source = 0; source < record.touching_pairs.size(); ++source) {
    const TouchingPair pair = record.touching_pairs[source];
    // Two polygon edges meet at each vertex of the pair, which makes 2 * 2 combinations.
    for (int combination = 0; combination < 4; ++combination) {
      TranslationCandidate candidate;
      if (ClassifyTouchingEdges(combination, pair, candidate)) {
        // The source indexes touching_pairs here but edge_contacts in the loop below.
        // UpdateTouchingState tells the two apart by the kind of the move.
        candidate.source = static_cast<int>(source);
        append(candidate);
      }
    }
  }
  for (std::size_t source = 0; source < record.edge_contacts.size(); ++source) {
    const EdgeContact contact = record.edge_contacts[source];
    record.feasibility_contacts.push_back(contact);
    TranslationCandidate candidate;
    candidate.from = contact.vertex;
    candidate.to = contact.end;
    candidate.source = static_cast<int>(source);
    if (contact.OrbitingVertex()) {
      candidate.kind = MoveKind::kFromOrbitingVertexContact;
      // Takes the orbiting vertex to the end of the stationary edge it lies on: from (2, 0) to an
      // end at (5, 0) the move is (3, 0).
      candidate.translation = StationaryPoint(contact.end) - OrbitingPoint(contact.vertex);
    } else {
      candidate.kind = MoveKind::kFromStationaryVertexContact;
      // The stationary vertex cannot move, so the orbiting edge is drawn past it until the edge's
      // end arrives there. With the vertex at (2, 0) and the end at (5, 0) the move is (-3, 0).
      candidate.translation = StationaryPoint(contact.vertex) - OrbitingPoint(contact.end);
    }
    append(candidate);
  }
  return candidates;
}

// Records how one stationary and one orbiting edge at a touching pair lie to each other, and
// returns whether they propose a move, which is then in candidate. Pairs that propose nothing are
// recorded as well, because they still restrict the moves proposed by others.
bool VekNoFitPolygonGenerator::ClassifyTouchingEdges(int combination, const TouchingPair& pair,
                                                     TranslationCandidate& candidate) {
  OrbitRecord& record = orbit_[current_];
  // Combinations 0 and 1 take the stationary edge that leaves the pair's vertex, 2 and 3 the one that arrives;
  // combinations 0 and 2 take the orbiting edge that leaves, 1 and 3 the one that arrives.
  const bool stationary_leaves = combination < 2;
  const bool orbiting_leaves = combination % 2 == 0;
  const int s_from = stationary_leaves ? pair.stationary : PreviousStationary(pair.stationary);
  const int s_to = stationary_leaves ? NextStationary(pair.stationary) : pair.stationary;
  const int o_from = orbiting_leaves ? pair.orbiting : PreviousOrbiting(pair.orbiting);
  const int o_to = orbiting_leaves ? NextOrbiting(pair.orbiting) : pair.orbiting;
  const VekMathVector2D stationary_edge = StationaryPoint(s_to) - StationaryPoint(s_from);
  const VekMathVector2D orbiting_edge = OrbitingPoint(o_to) - OrbitingPoint(o_from);
  const double turn = stationary_edge.Cross(orbiting_edge);
  // The sign is taken exactly, while the angle below is compared within the tolerance. Two edges
  // can therefore be nearly opposite and still have a side.
  const bool left = turn > 0, right = turn < 0;
  const double alpha = stationary_edge.GetAngleTo(orbiting_edge);
  const bool opposite = IsNear(alpha, VekPI) || IsNear(alpha, -VekPI);
  auto along_stationary = [&] {
    candidate.kind = MoveKind::kAlongStationaryEdge;
    candidate.from = s_from;
    candidate.to = s_to;
    candidate.translation = stationary_edge;
  };
  auto along_orbiting = [&] {
    candidate.kind = MoveKind::kAlongReversedOrbitingEdge;
    candidate.from = o_from;
    candidate.to = o_to;
    // Sliding along an orbiting edge means moving the polygon backwards, so that the edge's end
    // arrives where its start was.
    candidate.translation = {-orbiting_edge.x, -orbiting_edge.y};
  };
  std::optional<EdgeStanding> standing;
  bool proposed = false;
  // With the stationary edge (1, 0) and the orbiting edge (0, 1) the cross product is 1, so the
  // orbiting edge lies to the left and the proposed move is (0, -1).
  if (stationary_leaves && orbiting_leaves && left) {
    standing = EdgeStanding::kLeavingLeavingLeft, along_orbiting(), proposed = true;
  } else if (stationary_leaves && orbiting_leaves && right) {
    standing = EdgeStanding::kLeavingLeavingRight, along_stationary(), proposed = true;
  } else if (stationary_leaves && !orbiting_leaves && left) {
    standing = EdgeStanding::kLeavingArrivingLeft, along_stationary(), proposed = true;
  } else if (stationary_leaves && !orbiting_leaves && right && !opposite) {
    // A nearly opposite pair does not come here; it gets a parallel standing further down, as in
    // the arriving and leaving case to the left.
    standing = EdgeStanding::kLeavingArrivingRight;
  } else if (!stationary_leaves && orbiting_leaves && right) {
    standing = EdgeStanding::kArrivingLeavingRight, along_orbiting(), proposed = true;
  } else if (!stationary_leaves && orbiting_leaves && left && !opposite) {
    standing = EdgeStanding::kArrivingLeavingLeft;
  } else if (!stationary_leaves && !orbiting_leaves && left) {
    standing = EdgeStanding::kArrivingArrivingLeft;
  } else if (!stationary_leaves && !orbiting_leaves && right) {
    standing = EdgeStanding::kArrivingArrivingRight;
  }
  if (standing) {
    record.edge_pair_codes.push_back({*standing, s_from, s_to, o_from, o_to});
    return proposed;
  }
  // Reached by edges without a side and by the nearly opposite ones turned away above. Which edge
  // is longer decides whose far end lies on the other edge, and SlidesAlong uses that later.
  const double stationary_length = stationary_edge.Norm(), orbiting_length = orbiting_edge.Norm();
  const bool stationary_longer = stationary_length > orbiting_length;
  const bool equal_lengths = !stationary_longer && !(orbiting_length > stationary_length);
  // Equal lengths keep this code only if none of the four branches below applies; within those
  // branches they fall on the orbiting-longer side.
  ParallelStanding parallel = equal_lengths ? ParallelStanding::kEqualLengths : ParallelStanding::kNone;
  const bool same = IsNear(alpha, 0);
  if (stationary_leaves && orbiting_leaves && same) {
    parallel = stationary_longer ? ParallelStanding::kLeavingSameStationaryLonger
                                 : ParallelStanding::kLeavingSameOrbitingLonger;
  } else if (!stationary_leaves && !orbiting_leaves && same) {
    parallel = stationary_longer ? ParallelStanding::kArrivingSameStationaryLonger
                                 : ParallelStanding::kArrivingSameOrbitingLonger;
  } else if (stationary_leaves && !orbiting_leaves && !same && opposite) {
    parallel = stationary_longer ? ParallelStanding::kLeavingArrivingOppositeStationaryLonger
                                 : ParallelStanding::kLeavingArrivingOppositeOrbitingLonger;
  } else if (!stationary_leaves && orbiting_leaves && !same && opposite) {
    parallel = stationary_longer ? ParallelStanding::kArrivingLeavingOppositeStationaryLonger
                                 : ParallelStanding::kArrivingLeavingOppositeOrbitingLonger;
  }
  record.parallel_codes.push_back({parallel, s_from, s_to, o_from, o_to});
  // Of the parallel combinations, just the one where both edges leave proposes a move. It covers
  // the whole stationary edge and is left to TrimTranslation to shorten.
  if (!(stationary_leaves && orbiting_leaves)) return false;
  along_stationary();
  return true;
}

// Tests the direction of a move against the contacts of the present position, not its length. The
// codes must already have been filled by ComputeCandidateTranslations for the same record.
bool VekNoFitPolygonGenerator::IsFeasibleTranslation(const TranslationCandidate& candidate) const {
  const OrbitRecord& record = orbit_[current_];
  const VekMathVector2D& translation = candidate.translation;
  for (const EdgePairCode& pair : record.edge_pair_codes) {
    // A pair containing the very edge that the move follows is no obstacle to it, since the move
    // runs along that edge.
    if (candidate.kind == MoveKind::kAlongStationaryEdge && pair.stationary_from == candidate.from &&
        pair.stationary_to == candidate.to)
      continue;
    if (candidate.kind == MoveKind::kAlongReversedOrbitingEdge && pair.orbiting_from == candidate.from &&
        pair.orbiting_to == candidate.to)
      continue;
    // The sides of the two edges that the translation leaves towards; a pair forbids one combination of them.
    const double ps = translation.Cross(StationaryPoint(pair.stationary_to) - StationaryPoint(pair.stationary_from));
    const double po = translation.Cross(OrbitingPoint(pair.orbiting_to) - OrbitingPoint(pair.orbiting_from));
    switch (pair.code) {
      case EdgeStanding::kLeavingLeavingLeft:
      case EdgeStanding::kArrivingArrivingRight:
        // Take the stationary edge (1, 0) and the orbiting edge (0, 1), a left pair. The move (1,
        // -1) gives ps = 1 and po = 1 and is refused; the move (0, -1) gives ps = 1 and po = 0 and
        // is allowed.
        if (ps > 0 && po > 0) return false;
        break;
      case EdgeStanding::kLeavingLeavingRight:
      case EdgeStanding::kArrivingArrivingLeft:
        if (ps < 0 && po < 0) return false;
        break;
      case EdgeStanding::kLeavingArrivingRight:
      case EdgeStanding::kArrivingLeavingLeft:
        if (ps > 0 && po < 0) return false;
        break;
      case EdgeStanding::kLeavingArrivingLeft:
      case EdgeStanding::kArrivingLeavingRight:
        if (ps < 0 && po > 0) return false;
        break;
    }
  }
  for (const EdgeContact& contact : record.feasibility_contacts) {
    if (contact.OrbitingVertex()) {
      // Both polygons turn counter-clockwise, so their inside is to the left of an edge. On an
      // edge along (1, 0) the move (0, 1) gives -1, leads inside and is refused, while sliding
      // gives 0 and passes. For a stationary vertex on an orbiting edge the sign is reversed,
      // because there the edge moves.
      if (translation.Cross(StationaryPoint(contact.end) - OrbitingPoint(contact.vertex)) < 0) return false;
    } else if (translation.Cross(OrbitingPoint(contact.end) - StationaryPoint(contact.vertex)) > 0) {
      return false;
    }
  }
  return true;
}

// Shortens a move to the first obstacle. Orbiting vertices are projected forwards onto stationary
// edges and stationary vertices backwards onto orbiting edges, because a corner of either polygon
// may be the first to strike.
void VekNoFitPolygonGenerator::TrimTranslation(TranslationCandidate& candidate) const {
  candidate.trimmed = TrimState::kClear;
  if (candidate.translation.x == 0 && candidate.translation.y == 0) return;
  std::vector<int> stationary_edges, orbiting_edges;
  const bool tables = stationary_raster_ && orbiting_raster_;
  if (tables) {
    // The sweep vector is the only thing a sweep reads beyond the raster: it is set on the orbiting raster itself,
    // rather than on a copy of all its bands for every trim.
    orbiting_raster_->SetSweepVector({candidate.translation.x, candidate.translation.y, 0});
    FindCandidateEdges(*stationary_raster_, *orbiting_raster_, stationary_edges, orbiting_edges);
    // The rasters count edges from 1.
    for (int& edge : stationary_edges) --edge;
    for (int& edge : orbiting_edges) --edge;
  }
  // Each direction works on its own copy, so a hit found by one cannot shorten the ray of the
  // other.
  TranslationCandidate forward = candidate, backward = candidate;
  const bool forward_hit = TrimByVertexProjection(Mover::kOrbiting, forward, tables ? &stationary_edges : nullptr,
                                                  tables ? &orbiting_edges : nullptr);
  const bool backward_hit = TrimByVertexProjection(Mover::kStationary, backward, tables ? &stationary_edges : nullptr,
                                                   tables ? &orbiting_edges : nullptr);
  if (forward_hit && backward_hit) {
    // The shorter move wins and brings its own hit data along; a tie goes to the forward one. If a
    // move of (10, 0) is cut to (6, 0) forwards and to (4, 0) backwards, the result is (4, 0).
    candidate = backward.translation.Norm() < forward.translation.Norm() ? backward : forward;
  } else if (forward_hit) {
    candidate = forward;
  } else if (backward_hit) {
    candidate = backward;
  } else {
    return;
  }
  candidate.trimmed = TrimState::kShortened;
}

// Names the one moving vertex whose contact the move itself follows or completes; projecting it
// would report that contact as an obstacle. The result -1 matches no vertex, so nothing is left
// out.
int VekNoFitPolygonGenerator::ExcludedVertex(Mover mover, const TranslationCandidate& candidate) const {
  const OrbitRecord& record = orbit_[current_];
  int excluded = -1;
  if (mover == Mover::kOrbiting) {
    if (candidate.kind == MoveKind::kAlongReversedOrbitingEdge ||
        candidate.kind == MoveKind::kFromStationaryVertexContact)
      excluded = candidate.to;
    if (candidate.kind == MoveKind::kFromOrbitingVertexContact) excluded = candidate.from;
    // The move names stationary vertices here, so the orbiting vertex is looked up through the
    // touching pair at the start of the edge.
    if (candidate.kind == MoveKind::kAlongStationaryEdge) {
      for (const TouchingPair& pair : record.touching_pairs) {
        if (pair.stationary == candidate.from) {
          excluded = pair.orbiting;
          break;
        }
      }
    }
  } else {
    if (candidate.kind == MoveKind::kAlongStationaryEdge || candidate.kind == MoveKind::kFromOrbitingVertexContact)
      excluded = candidate.to;
    if (candidate.kind == MoveKind::kFromStationaryVertexContact) excluded = candidate.from;
    // The mirrored case: the move names orbiting vertices, and the touching pair supplies the
    // stationary one.
    if (candidate.kind == MoveKind::kAlongReversedOrbitingEdge) {
      for (const TouchingPair& pair : record.touching_pairs) {
        if (pair.orbiting == candidate.from) {
          excluded = pair.stationary;
          break;
        }
      }
    }
  }
  return excluded;
}

// One side of a trim: the polygon whose vertices move along the translation, the target polygon whose edges they may
// meet, and how the touching pairs and contacts of the present position name each.
struct VekNoFitPolygonGenerator::VertexProjection {
  /// Where a moving vertex's ray meets a target edge as an obstacle: at `u` along the ray, stopped by `kind` between
  /// the target vertices `from` and `to`.
  struct Hit {
    double u = 0;
    HitKind kind = HitKind::kNone;
    int from = -1;
    int to = -1;
  };

  // Fixes the roles once, so that the methods below need not ask which polygon moves. The
  // direction is a copy, so the caller may overwrite the move's translation while the projection
  // is in use.
  VertexProjection(const VekNoFitPolygonGenerator& generator, Mover mover, const VekMathVector2D& translation)
      : generator(generator),
        record(generator.orbit_[generator.current_]),
        orbiting_moves(mover == Mover::kOrbiting),
        moving(orbiting_moves ? generator.orbiting_2d_ : generator.stationary_2d_),
        target(orbiting_moves ? generator.stationary_2d_ : generator.orbiting_2d_),
        target_lines(orbiting_moves ? generator.stationary_lines_ : generator.orbiting_lines_),
        target_count(static_cast<int>(target.size())),
        on_edge(orbiting_moves ? HitKind::kOrbitingVertexOnEdge : HitKind::kStationaryVertexOnEdge),
        on_vertex(orbiting_moves ? HitKind::kOrbitingVertexOnVertex : HitKind::kStationaryVertexOnVertex),
        // The stationary polygon moves against the translation.
        direction(orbiting_moves ? translation : VekMathVector2D(-translation.x, -translation.y)) {}

  int NextTarget(int i) const { return i + 1 == target_count ? 0 : i + 1; }
  int PreviousTarget(int i) const { return i == 0 ? target_count - 1 : i - 1; }
  int MovingOf(const TouchingPair& pair) const { return orbiting_moves ? pair.orbiting : pair.stationary; }
  int TargetOf(const TouchingPair& pair) const { return orbiting_moves ? pair.stationary : pair.orbiting; }
  // A contact concerns the moving polygon when the vertex in it belongs to that polygon; the
  // others describe a target vertex on a moving edge.
  bool IsContactOfMoving(const EdgeContact& contact) const { return orbiting_moves == contact.OrbitingVertex(); }

  /// Whether, in the parallel standing, a moving vertex at the given end of its edge slides along the target edge.
  bool SlidesAlong(const ParallelPairCode& pair, int vertex) const {
    const ParallelStanding code = pair.code;
    // The end of the shorter edge lies within the longer one. If both leave (0, 0) in the same
    // direction, the stationary edge to (5, 0) and the orbiting edge to (3, 0), then the orbiting
    // end at (3, 0) is on the stationary edge.
    if (orbiting_moves)
      return (vertex == pair.orbiting_to && (code == ParallelStanding::kLeavingSameStationaryLonger ||
                                             code == ParallelStanding::kArrivingLeavingOppositeStationaryLonger)) ||
             (vertex == pair.orbiting_from && (code == ParallelStanding::kArrivingSameStationaryLonger ||
                                               code == ParallelStanding::kLeavingArrivingOppositeStationaryLonger));
    return (vertex == pair.stationary_to && (code == ParallelStanding::kLeavingSameOrbitingLonger ||
                                             code == ParallelStanding::kLeavingArrivingOppositeOrbitingLonger)) ||
           (vertex == pair.stationary_from && (code == ParallelStanding::kArrivingSameOrbitingLonger ||
                                               code == ParallelStanding::kArrivingLeavingOppositeOrbitingLonger));
  }

  /// The target edges that the vertex touches at their ends, which its ray does not test: the two at the vertex it
  /// touches, and the one before the end of the contact that the move follows.
  std::vector<int> SkippedEdges(int vertex, int move_to) const {
    std::vector<int> skipped;
    for (const TouchingPair& pair : record.touching_pairs) {
      if (MovingOf(pair) == vertex) {
        // An edge carries the index of its first vertex, so the edges at vertex 0 of a
        // quadrilateral are 0 and 3.
        skipped.push_back(TargetOf(pair));
        skipped.push_back(PreviousTarget(TargetOf(pair)));
        break;
      }
    }
    for (const EdgeContact& contact : record.edge_contacts) {
      if (IsContactOfMoving(contact) && contact.vertex == vertex && contact.end == move_to) {
        skipped.push_back(PreviousTarget(contact.end));
        break;
      }
    }
    return skipped;
  }

  /// The target edges that the vertex already lies on: that of its last contact, and that of its last sliding pair.
  std::vector<int> ContactEdges(int vertex) const {
    std::vector<int> contact_edges;
    // Runs backwards so that the contact added last is found first. The result holds at most two
    // edges, one from each loop.
    for (auto it = record.edge_contacts.rbegin(); it != record.edge_contacts.rend(); ++it) {
      if (IsContactOfMoving(*it) && it->vertex == vertex) {
        contact_edges.push_back(PreviousTarget(it->end));
        break;
      }
    }
    for (auto it = record.parallel_codes.rbegin(); it != record.parallel_codes.rend(); ++it) {
      if (SlidesAlong(*it, vertex)) {
        contact_edges.push_back(orbiting_moves ? it->stationary_from : it->orbiting_from);
        break;
      }
    }
    return contact_edges;
  }

  /// Where the ray from `start` meets the target edge as an obstacle nearer than `best_u`; empty when it does not.
  std::optional<Hit> MeetEdge(const VekMathPoint2D& start, int edge, double best_u) const {
    const VekMathLine2D ray(start, direction);
    const VekMathPoint2D end = ray.EvalPoint(1);
    const VekMathPoint2D& edge_start = target[edge];
    const VekMathPoint2D& edge_end = target[NextTarget(edge)];
    const VekMathVector2D edge_direction = VekMathVector2D(target_lines[edge].GetDirection());
    const double x_max = std::max(start.x, end.x), x_min = std::min(start.x, end.x);
    const double y_max = std::max(start.y, end.y), y_min = std::min(start.y, end.y);
    // A quick rejection: both ends of the edge lie beyond the same side of the ray's bounding box.
    // The comparisons are strict, so an edge that just touches the box is still examined.
    if ((edge_start.x > x_max && edge_end.x > x_max) || (edge_start.x < x_min && edge_end.x < x_min)) return {};
    if ((edge_start.y > y_max && edge_end.y > y_max) || (edge_start.y < y_min && edge_end.y < y_min)) return {};
    const std::optional<VekMathLineParams> crossing = ray.Intersect(target_lines[edge]);
    if (!crossing) return {};
    // u along the ray, v along the edge.
    double u = crossing->on_this, v = crossing->on_other;
    const VekMathVector2D ray_direction = direction.Normalized();
    // A start to the left of the edge with a ray that does not turn left is on its way out through
    // the edge, or runs parallel to it, and is not stopped.
    if (edge_direction.Cross(start - edge_start) > 0 && edge_direction.Cross(ray_direction) <= 0) return {};
    // Rounding can put a start that lies on the edge slightly before or behind it. Such values are
    // snapped to 0, so that the exact comparisons below take the intended branch.
    if (std::abs(u) < VekMathEpsilon) u = 0;
    if (std::abs(v) < VekMathEpsilon && v < 0) v = 0;
    // A value of 1 for u means that the vertex reaches the edge just as the move ends, so there is
    // nothing to shorten.
    if (u < 0 || u >= 1 || v < 0 || v > 1) return {};
    bool obstacle = false;
    HitKind hit_kind = on_edge;
    if (u > 0 && v > 0 && v < 1) {
      obstacle = true;
    } else if (v == 0 || v == 1) {
      // The ray passes through a corner, and both edges there decide whether it enters the polygon
      // or merely grazes it.
      const int corner = v == 0 ? edge : NextTarget(edge);
      const VekMathVector2D incoming = target[corner] - target[PreviousTarget(corner)];
      const VekMathVector2D outgoing = target[NextTarget(corner)] - target[corner];
      const double c1 = incoming.Cross(ray_direction), c2 = outgoing.Cross(ray_direction);
      const bool reflex = incoming.Cross(outgoing) < 0;
      // At the corner (0, 0) of a counter-clockwise unit square, incoming is (0, -1) and outgoing
      // is (1, 0). A ray along (1, 1) has both products positive and is stopped; a ray along (1,
      // 0) gives 1 and 0 and slides past. At a reflex corner a ray in line with one of the edges
      // can be stopped too.
      if ((c1 > 0 && c2 > 0) || (reflex && ((c1 == 0 && c2 > 0) || (c2 == 0 && c1 < 0)))) {
        obstacle = true;
        hit_kind = on_vertex;
      }
    } else if (u == 0 && v > 0 && v < 1) {
      // The vertex is already on the edge, so it is stopped only if the ray turns to the inner
      // side.
      obstacle = (edge_end - edge_start).Cross(ray_direction) > 0;
    }
    if (!obstacle || !(u < best_u)) return {};
    // A corner can be met as the start of one edge or as the end of the one before. Both are
    // reported alike: edge 2 at its start and edge 1 at its end each give from 1 and to 2.
    // UpdateTouchingState can then take `to` as the touched vertex.
    const bool at_edge_start = hit_kind == on_vertex && v == 0;
    return Hit{.u = u,
               .kind = hit_kind,
               .from = at_edge_start ? PreviousTarget(edge) : edge,
               .to = at_edge_start ? edge : NextTarget(edge)};
  }

  /// Whether an earlier step of the orbit was trimmed by the same hit of the vertex, to the same length.
  bool IsRepeated(const Hit& hit, int vertex) const {
    const double length = (hit.u * direction).Norm();
    // Begins at position 1, so the move made from the start position is not compared. The lengths
    // must be exactly equal.
    for (int position = 1; position < generator.current_; ++position) {
      const TranslationCandidate& move = generator.orbit_[position].chosen_move;
      if (move.trimmed == TrimState::kShortened && move.hit_kind == hit.kind && move.hit_vertex == vertex &&
          move.hit_from == hit.from && move.hit_to == hit.to && move.translation.Norm() == length) {
        return true;
      }
    }
    return false;
  }

  // The constructor computes later members from earlier ones, such as target_count from target,
  // and members are initialised in the order declared here. Reordering them would read values not
  // yet set.
  const VekNoFitPolygonGenerator& generator;
  const OrbitRecord& record;
  const bool orbiting_moves;
  const std::vector<VekMathPoint2D>& moving;
  const std::vector<VekMathPoint2D>& target;
  const std::vector<VekMathLine2D>& target_lines;
  const int target_count;
  const HitKind on_edge;
  const HitKind on_vertex;
  const VekMathVector2D direction;
};

// Projects the vertices of one polygon along the move and cuts cand at the nearest obstacle. It
// returns false and leaves cand unchanged when nothing is in the way. Null edge lists mean that
// the full polygons are tested.
bool VekNoFitPolygonGenerator::TrimByVertexProjection(Mover mover, TranslationCandidate& cand,
                                                      const std::vector<int>* stationary_edges,
                                                      const std::vector<int>* orbiting_edges) const {
  const VertexProjection projection(*this, mover, cand.translation);
  const bool orbiting_moves = projection.orbiting_moves;
  const int excluded = ExcludedVertex(mover, cand);

  // Edge k stands for its first vertex k among the moving ones.
  std::vector<int> all_moving, all_target;
  const std::vector<int>* moving_items = orbiting_moves ? orbiting_edges : stationary_edges;
  const std::vector<int>* target_items = orbiting_moves ? stationary_edges : orbiting_edges;
  if (!moving_items || !target_items) {
    for (int i = 0; i < static_cast<int>(projection.moving.size()); ++i) all_moving.push_back(i);
    for (int i = 0; i < projection.target_count; ++i) all_target.push_back(i);
    moving_items = &all_moving;
    target_items = &all_target;
  }
  // Starts at the full length of the move and shrinks with each accepted hit, so that MeetEdge
  // reports nearer hits only.
  double best_u = 1;
  bool found = false;
  for (const int vertex : *moving_items) {
    if (vertex == excluded) continue;
    const VekMathPoint2D& start = projection.moving[vertex];
    const std::vector<int> skipped = projection.SkippedEdges(vertex, cand.to);
    const std::vector<int> contact_edges = projection.ContactEdges(vertex);
    for (const int edge : *target_items) {
      // Skipped edges are tested before contact edges, so an edge in both lists is skipped and
      // cannot stop the move.
      if (std::find(skipped.begin(), skipped.end(), edge) != skipped.end()) continue;
      if (std::find(contact_edges.begin(), contact_edges.end(), edge) != contact_edges.end()) {
        // The vertex already lies on this edge: a move into it is stopped at once.
        const VekMathVector2D edge_direction = VekMathVector2D(projection.target_lines[edge].GetDirection());
        // On an edge along (1, 0) the direction (0, 1) gives -1 and points inside the target.
        // Sliding gives 0 and moving away gives a positive value; both let the search go on with
        // the next edge.
        if (projection.direction.Cross(edge_direction) < 0) {
          cand.trimmed = TrimState::kShortened;
          cand.translation = {};
          cand.hit_kind = projection.on_vertex;
          cand.hit_vertex = vertex;
          cand.hit_from = edge;
          cand.hit_to = projection.NextTarget(edge);
          return true;
        }
        continue;
      }
      const std::optional<VertexProjection::Hit> hit = projection.MeetEdge(start, edge, best_u);
      // A repeated hit is ignored without lowering best_u, so a farther obstacle can still be
      // found.
      if (!hit || projection.IsRepeated(*hit, vertex)) continue;
      best_u = hit->u;
      found = true;
      cand.trimmed = TrimState::kShortened;
      cand.hit_kind = hit->kind;
      cand.hit_vertex = vertex;
      cand.hit_from = hit->from;
      cand.hit_to = hit->to;
      // For the stationary polygon the direction was reversed, so the sign is turned back. A move
      // of (10, 0) has the direction (-10, 0), and a hit at 0.4 gives (4, 0).
      cand.translation = orbiting_moves ? hit->u * projection.direction : (-hit->u) * projection.direction;
    }
  }
  return found;
}

// Derives the contacts of the new position from the move that led to it, without searching the
// polygons again. The contact that was followed is carried on first; a trimmed move then adds the
// contact with the obstacle that stopped it.
void VekNoFitPolygonGenerator::UpdateTouchingState() {
  const OrbitRecord& from = orbit_[current_ - 1];
  OrbitRecord& to = orbit_[current_];
  const TranslationCandidate& move = from.chosen_move;
  const VekMathVector2D& translation = move.translation;
  const bool trimmed = move.trimmed == TrimState::kShortened;
  auto gate = [&](int index) { return !tolerant_level_ || index == move.hit_vertex; };
  auto contact_orbiting = [&](ContactKind kind, int vertex, int end, bool previous) {
    const VekMathVector2D edge = previous ? OrbitingPoint(vertex) - OrbitingPoint(PreviousOrbiting(vertex))
                                          : OrbitingPoint(NextOrbiting(vertex)) - OrbitingPoint(vertex);
    // An edge parallel to the move gets no contact entry here.
    if (!IsParallel(translation, edge))
      to.edge_contacts.push_back({kind, vertex, end, previous ? PreviousOrbiting(vertex) : NextOrbiting(vertex)});
  };
  auto contact_stationary = [&](ContactKind kind, int vertex, int end, bool previous) {
    const VekMathVector2D edge = previous ? StationaryPoint(vertex) - StationaryPoint(PreviousStationary(vertex))
                                          : StationaryPoint(NextStationary(vertex)) - StationaryPoint(vertex);
    if (!IsParallel(translation, edge))
      to.edge_contacts.push_back({kind, vertex, end, previous ? PreviousStationary(vertex) : NextStationary(vertex)});
  };
  if (move.kind == MoveKind::kAlongStationaryEdge || move.kind == MoveKind::kAlongReversedOrbitingEdge) {
    const TouchingPair pair = from.touching_pairs[move.source];
    const bool along_stationary = move.kind == MoveKind::kAlongStationaryEdge;
    // The whole edge was travelled, so the orbiting vertex now touches the edge's end: the pair 2
    // and 5, moved along the stationary edge from 2 to 3, becomes 3 and 5.
    if (along_stationary && !trimmed) to.touching_pairs.push_back({move.to, pair.orbiting});
    if (along_stationary && trimmed && gate(pair.stationary)) {
      // Stopped on the way, the orbiting vertex lies somewhere on the stationary edge that ends at
      // move.to. Its two own edges are entered separately.
      contact_orbiting(ContactKind::kOrbitingVertexPrevious, pair.orbiting, move.to, true);
      contact_orbiting(ContactKind::kOrbitingVertexNext, pair.orbiting, move.to, false);
    }
    // When an orbiting edge was followed, the stationary vertex stays in the pair and the orbiting
    // one is replaced by the end of that edge.
    if (!along_stationary && !trimmed) to.touching_pairs.push_back({pair.stationary, move.to});
    if (!along_stationary && trimmed && gate(pair.orbiting)) {
      contact_stationary(ContactKind::kStationaryVertexPrevious, pair.stationary, move.to, true);
      contact_stationary(ContactKind::kStationaryVertexNext, pair.stationary, move.to, false);
    }
  } else if (move.kind == MoveKind::kFromOrbitingVertexContact || move.kind == MoveKind::kFromStationaryVertexContact) {
    EdgeContact contact = from.edge_contacts[move.source];
    const bool orbiting_vertex = move.kind == MoveKind::kFromOrbitingVertexContact;
    const int next = orbiting_vertex ? NextOrbiting(contact.vertex) : NextStationary(contact.vertex);
    const int previous = orbiting_vertex ? PreviousOrbiting(contact.vertex) : PreviousStationary(contact.vertex);
    // The neighbour must be next to the contact vertex, because it decides below which of the
    // vertex's two edges is still to be added.
    if (contact.neighbour != next && contact.neighbour != previous) {
      VekNoxnull();
      contact.neighbour = previous;
    }
    if (!trimmed) {
      // The vertex has arrived at the end of the edge, so the edge contact turns into a touching
      // pair, again with the stationary vertex first.
      to.touching_pairs.push_back(orbiting_vertex ? TouchingPair{contact.end, contact.vertex}
                                                  : TouchingPair{contact.vertex, contact.end});
    } else if (gate(contact.vertex)) {
      // The vertex is still on the same edge, so the contact stays valid. The entry for its other
      // neighbour is then added, unless that edge is parallel to the move.
      to.edge_contacts.push_back(contact);
      if (orbiting_vertex) {
        if (contact.neighbour == next) {
          contact_orbiting(ContactKind::kOrbitingVertexPrevious, contact.vertex, move.to, true);
        } else {
          contact_orbiting(ContactKind::kOrbitingVertexNext, contact.vertex, move.to, false);
        }
      } else if (contact.neighbour == next) {
        contact_stationary(ContactKind::kStationaryVertexPrevious, contact.vertex, move.to, true);
      } else {
        contact_stationary(ContactKind::kStationaryVertexNext, contact.vertex, move.to, false);
      }
    }
  }
  // A move that ran its full length met no obstacle, so there is no hit to add.
  if (!trimmed) return;
  switch (move.hit_kind) {
    case HitKind::kOrbitingVertexOnVertex:
      to.touching_pairs.push_back({move.hit_to, move.hit_vertex});
      break;
    case HitKind::kStationaryVertexOnVertex:
      to.touching_pairs.push_back({move.hit_vertex, move.hit_to});
      break;
    // A vertex stopped by an edge gives two entries, one for each of its neighbours. Unlike the
    // entries above, these are added without the parallel test.
    case HitKind::kOrbitingVertexOnEdge:
      to.edge_contacts.push_back(
          {ContactKind::kOrbitingVertexPrevious, move.hit_vertex, move.hit_to, PreviousOrbiting(move.hit_vertex)});
      to.edge_contacts.push_back(
          {ContactKind::kOrbitingVertexNext, move.hit_vertex, move.hit_to, NextOrbiting(move.hit_vertex)});
      break;
    case HitKind::kStationaryVertexOnEdge:
      to.edge_contacts.push_back(
          {ContactKind::kStationaryVertexPrevious, move.hit_vertex, move.hit_to, PreviousStationary(move.hit_vertex)});
      to.edge_contacts.push_back(
          {ContactKind::kStationaryVertexNext, move.hit_vertex, move.hit_to, NextStationary(move.hit_vertex)});
      break;
    case HitKind::kNone:
      break;
  }
}

// Places the caller's unmoved orbiting points by the sum of translations up to the best position.
// The 2D copy would not serve here, since it stands at the last position of the orbit.
void VekNoFitPolygonGenerator::ComputePairContour() {
  const VekMathVector t = GetNFPResultTransfo();
  std::vector<VekMathPoint> placed;
  placed.reserve(orbiting_.size());
  for (const VekMathPoint& point : orbiting_) placed.push_back(point + t);
  contour_points_ = ComputePlacedPairContour(stationary_, placed, 0.001);
}
