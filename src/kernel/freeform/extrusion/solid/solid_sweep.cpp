/*
 * Builds the swept body in stages that hand a body and a journal on to each other, with places
 * given as lengths on a Ruler along the centre. Offsets and limits count from the origin, the
 * length at which the profile sits. FindEnds picks the stretch to sweep, generously where a limit
 * is geometry, and Relimit then cuts the surplus away. MakeSweep has to run before Combine,
 * because it sets the shaped profile and the origin point that the Boolean stage reads.
 */
#include "freeform/extrusion/solid/solid_sweep.h"

#include <vek/geometry/clone_manager.h>
#include <vek/geometry/curves/edge_curve.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/recognition.h>
#include <vek/modeling/boolean/boolean.h>
#include <vek/topology/journal/journal_tools.h>
#include <vek/topology/topology.h>

#include <algorithm>

#include "freeform/extrusion/solid/face_merging.h"
#include "freeform/extrusion/solid/relimitation.h"
#include "modeling/builders/input_errors.h"

namespace vek::freeform {
namespace {

/// How the options' `relimitation_mode` relimits the sweep.
enum class RelimitationMode : short {
  kWholeBoolean = 0,     ///< The Boolean with the limits keeps all that it adds or takes.
  kProfileCountOnly = 1  ///< Of the solids that the Boolean would add or take, only the profile's count.
};

/// How the options' `relim_journal_mode` journals the faces made on a limit.
enum class LimitJournalMode : short {
  kOwnOrigin = 0,        ///< A face made on a limit is journalled from what it was swept from alone.
  kFromLimitingFace = 1  ///< A face made on a limit is journalled from the limiting face too.
};

RelimitationMode RelimitationOf(const VekSweepSolidOptions& options) {
  return static_cast<RelimitationMode>(options.relimitation_mode);
}

bool IsOffset(const std::optional<VekSweepLimit>& limit) { return limit && limit->type == VekSweepLimitType::kOffset; }
bool IsGeometric(const std::optional<VekSweepLimit>& limit) { return limit && !IsOffset(limit); }
// A missing limit counts as not reverted, so a sweep without a second limit runs forward.
int DirectionOf(const std::optional<VekSweepLimit>& limit) { return limit && limit->axis_reverted ? -1 : 1; }

/// Whether any option makes cells that are not in the result, which a plain sweep does not.
bool HasIntermediateCells(const VekSweepSolidOptions& options) {
  return options.profile_closure || options.thin_solid || options.twist_reduction || options.simplification ||
         std::ranges::any_of(options.limits, [](const auto& limit) { return limit.has_value(); });
}

// The order of the bodies matters for a removal, which takes the second from the first. The result
// is left unfrozen for the steps that follow.
VekBody& Boolean(VekDynBooleanType type, const VekBody& first, const VekBody& second, VekNoxJournalList* journal) {
  VekDynBoolean operation(first.GetFactory(), VekTopData().WithJournal(journal), type, first, second);
  operation.SetFreezeMode(VekBodyFreezeMode::kOff);
  return operation.RunForResult();
}

/// The lengths along the centre between which to sweep: the offsets, or as far as a limit can be sought.
std::array<double, 2> FindEnds(const Ruler& center, double origin,
                               const std::array<std::optional<VekSweepLimit>, 2>& limits) {
  // The second limit sets the sense of the sweep, so the pair can come out descending and
  // SweepBetween sorts it. On an open centre of length 10 with the origin at 4, a first offset of
  // 1 and a second limit on geometry give 5 and 10, or 5 and 0 when the second is reverted.
  const int direction = DirectionOf(limits[1]);
  const auto offset_or = [&](int end, double otherwise) {
    return IsOffset(limits[end]) ? origin + DirectionOf(limits[end]) * limits[end]->offset : otherwise;
  };
  const double length = center.GetLength();
  if (!center.GetCourse().IsClosed()) {
    return {offset_or(0, direction > 0 ? 0 : length), offset_or(1, direction > 0 ? length : 0)};
  }
  // A closed centre starts at the profile. What is to be cut stops short of touching itself.
  const double turn = direction * length;
  const double reach = 0.99 * turn;
  const bool starts_behind = DirectionOf(limits[0]) != direction;
  if (IsGeometric(limits[0]) && IsGeometric(limits[1])) {
    // With length 100 and the origin at 0 the reach is 99. Limits that look opposite ways share
    // it, from -49.5 to 49.5; limits that look the same way get 0 to 99.
    const double start = starts_behind ? origin - reach / 2 : origin;
    return {start, start + reach};
  }
  if (IsGeometric(limits[0])) {
    // The end is fixed first and the start lies one reach before it. Without a second limit, the
    // end is the profile itself if the first limit is sought behind it, else a full turn on.
    const double end = offset_or(1, starts_behind ? origin : origin + turn);
    return {end - reach, end};
  }
  const double start = offset_or(0, origin);
  // Without a second limit, a start behind the profile ends at the profile, as in -10 to 0. Any
  // other start runs to a full turn past the origin, as in 10 to 100.
  return {start, IsGeometric(limits[1]) ? start + reach : offset_or(1, start < origin ? origin : origin + turn)};
}

/// Faces that share a surface are never intersected, even where it runs through itself.
VekBody& CopyWithGeometry(const VekBody& body, VekNoxJournalList& journal) {
  VekCloneManager copier(body.GetFactory());
  VekBody& copy = *copier.ComputeImage(&body);
  for (const VekCell* cell : body.GetCells()) {
    // Reporting each copy as a modification links the swept cells to what later Booleans make of
    // the copies.
    if (cell->GetDimension() < 3) journal.ReportModification(cell, copier.ReadImage(cell));
  }
  return copy;
}

/// A course in parts that turn too little to run through themselves. A part never ends just past a corner, where
/// the mitre would need more room than is left before its end: after a corner it runs on to the middle of the
/// straight stretch that follows.
std::vector<Course> CutIntoBends(const Course& course) {
  constexpr double kLargestTurn = 0.6 * VekPI;
  const Ruler ruler(course);
  int steps = 0;
  for (const VekFrFArc& arc : ruler.GetCurve().GetArcs())
    steps += 8 * std::ssize(VekSampleCurve(*arc.curve, arc.limits));
  const auto place_at = [&](int step) { return ruler.GetLength() * step / steps; };
  const auto turn_at = [&](int step) {
    // Rounding can push the cosine just past 1, where acos has no value, hence the clamp below.
    const double cosine = ruler.TangentAt(place_at(step - 1)).Dot(ruler.TangentAt(place_at(step)));
    return std::acos(std::clamp(cosine, -1.0, 1.0));
  };
  std::vector<Course> bends;
  double from = 0;
  double turn = 0;
  for (int step = 1; step < steps; ++step) {
    // The angles add up without a sign, so both bends of an S count towards the limit.
    turn += turn_at(step);
    if (turn < kLargestTurn) continue;
    // The straight stretch after this step, up to the next step that turns or the end.
    int straight = step;
    while (straight + 1 <= steps && turn_at(straight + 1) <= 1e-9) ++straight;
    if (straight == steps) break;  // Straight on to the end: nothing more turns, the last part runs there.
    // If the limit is reached at step 10 and the course is straight up to step 20, the cut falls
    // at step 15 and counting resumes at 21. The steps passed over do not turn, so no angle is
    // lost. Where the course goes on turning, straight equals step and the cut is made right
    // there.
    const double cut = (place_at(step) + place_at(straight)) / 2;
    bends.push_back(ruler.Cut(from, cut));
    from = cut;
    turn = 0;
    step = straight;
  }
  // An uncut course is handed on as it is, since Cut refuses a full turn of a closed one.
  bends.push_back(from == 0 ? course : ruler.Cut(from, ruler.GetLength()));
  return bends;
}

}  // namespace

// The sweeper, the profile and the options are held by reference and have to outlive this object.
// Until MakeSweep shapes it, profile_ is the given body.
SolidSweep::SolidSweep(const Sweeper& sweeper, const VekBody& profile, const VekSweepSolidOptions& options,
                       const VekTopData& top_data)
    : sweeper_(sweeper), given_profile_(profile), options_(options), top_data_(top_data), profile_{&profile} {}

VekBody& SolidSweep::MakeSweep() {
  if (HasBoolean() && !options_.trim) modeling::ThrowNull("the Boolean operation of the sweep has no trim body");
  sweeper_.extruder.SetProfileBody(&given_profile_);
  sweeper_.extruder.SetCenterBody(&sweeper_.center);
  std::vector<Course> centers = LayOutCourses(sweeper_.center);
  VekNoxJournalList* journal = top_data_.GetJournal();
  // A plain sweep can return at once. The count-only mode must not leave here, even without other
  // options, because StopAtTrim needs origin_, and reversed polarity needs the check below.
  if (!HasIntermediateCells(options_) && !options_.reverse_polarity &&
      RelimitationOf(options_) == RelimitationMode::kWholeBoolean) {
    return SweepAlong(std::move(centers), journal);
  }

  const Ruler center(centers.front());
  const double origin = FindOrigin(center);
  origin_ = center.PointAt(origin);
  profile_ = ShapeProfile(given_profile_, options_, center.TangentAt(origin), top_data_);
  // The origin had to be found with the given profile, as shaping needs the centre's tangent
  // there. The extruder gets the shaped profile afterwards, if that has new curves.
  if (profile_.has_new_curves) sweeper_.extruder.SetProfileBody(profile_.body);
  if (options_.reverse_polarity && !profile_.used_polarity &&
      (!HasBoolean() || options_.operation == VekTopBooleanType::kUnion)) {
    modeling::ThrowBadGeometry("the matter outside a profile has no bounds: it can only be removed or intersected");
  }

  const bool is_limited = options_.limits[0] || options_.limits[1];
  if (is_limited && centers.size() > 1) modeling::ThrowInvalidType("a sweep with limits needs a centre of one wire");
  // The courses can be moved away here because the ruler above holds its own copy of the first.
  VekBody* swept = is_limited ? &SweepSeekingLimits(center, origin) : &SweepAlong(std::move(centers), journal);
  if (options_.simplification)
    swept = &MergeFaces(
        *swept, [](const VekFace&, const VekFace&) { return true; }, journal);
  if (journal) VekTopJournalTools(*journal, *swept).TrimJournal();
  return *swept;
}

// A profile without an origin, or with one further from the centre than the coarse tolerance, is
// taken to sit at the start.
double SolidSweep::FindOrigin(const Ruler& center) const {
  const std::optional<VekMathPoint> point = sweeper_.extruder.GetProfileOrigin();
  if (!point) return 0;
  const double place = center.Locate(*point);
  return center.PointAt(place).DistanceTo(*point) <= sweeper_.factory.GetTolerance().CoarseLength() ? place : 0;
}

VekBody& SolidSweep::SweepSeekingLimits(const Ruler& center, double origin) const {
  // With inversion allowed and both limits geometric there are four attempts, in this order: as
  // given, second inverted, first inverted, both inverted. Offsets are not inverted.
  std::vector<Limits> attempts = {{options_.limits[0], options_.limits[1]}};
  for (const int end : {1, 0}) {
    if (!options_.automatic_direction_inversion || !IsGeometric(options_.limits[end])) continue;
    for (Limits inverted : std::vector(attempts)) {
      inverted[end]->axis_reverted = !inverted[end]->axis_reverted;
      attempts.push_back(inverted);
    }
  }
  VekNoxJournalList* journal = top_data_.GetJournal();
  for (const Limits& limits : std::span(attempts).first(attempts.size() - 1)) {
    const VekNoxJournalList::Mark start = VekNoxJournalList::Now();
    try {
      VekBody& swept = SweepBetween(center, origin, limits, journal);
      axis_inverted_ = &limits != &attempts.front();
      return swept;
    } catch (const VekException& caught) {
      // An unmet limit is the one failure that leads to the next attempt. What the failed one
      // journalled is dropped, or the history would name bodies that were given up.
      if (caught.Error().GetKey() != kLimitNotMetKey) throw;
      if (journal) journal->DiscardSince(start);
    }
  }
  // The last attempt stands outside the try, so that its failure reaches the caller. If it is also
  // the first, nothing was inverted.
  VekBody& swept = SweepBetween(center, origin, attempts.back(), journal);
  axis_inverted_ = attempts.size() > 1;
  return swept;
}

VekBody& SolidSweep::SweepBetween(const Ruler& center, double origin, const Limits& limits,
                                  VekNoxJournalList* journal) const {
  const int direction = DirectionOf(limits[1]);
  const std::array<double, 2> places = FindEnds(center, origin, limits);
  const auto [from, to] = std::minmax(places[0], places[1]);
  const bool is_whole = std::abs(to - from - center.GetLength()) <= sweeper_.factory.GetResolution();
  // A full turn is swept as a closed course, because Cut would refuse it. A geometric limit asks
  // for 0.99 of a turn and goes on to be cut.
  if (is_whole && center.GetCourse().IsClosed()) return SweepAlong({center.GetCourse()}, journal);
  // This happens, for example, with the profile at the start of an open wire, a first offset of 0
  // and the second limit sought backwards: both ends are 0. The key lets SweepSeekingLimits try
  // the other direction, which the error from Cut would not.
  if (from == to && (IsGeometric(limits[0]) || IsGeometric(limits[1]))) {
    VekThrow<VekTopOpInError>(kLimitNotMetKey, "there is no sweep on the side where a limit is sought");
  }

  const Ruler swept_part(center.Cut(from, to));
  VekBody* swept = &SweepAlong({swept_part.GetCourse()}, journal);
  const std::vector<VekCell*> profile_cells = profile_.body->GetCells(profile_.body->GetDimension());
  for (const int end : {1, 0}) {
    if (!IsGeometric(limits[end])) continue;
    // Running forward, the first limit keeps what comes after it and makes cap 1, and the second
    // keeps what comes before it and makes cap 2. Running backward, the two swap. The origin is
    // passed less from, since the cut ruler starts at zero again.
    const int kept_side = end == 0 ? direction : -direction;
    swept =
        &Relimit(*swept,
                 {*limits[end],
                  options_.trim,
                  swept_part,
                  origin - from,
                  kept_side,
                  {profile_cells.begin(), profile_cells.end()},
                  kept_side > 0 ? 1 : 2,
                  static_cast<LimitJournalMode>(options_.relim_journal_mode) == LimitJournalMode::kFromLimitingFace},
                 journal);
  }
  return *swept;
}

VekBody& SolidSweep::SweepAlong(std::vector<Course> centers, VekNoxJournalList* journal) const {
  if (options_.twist_reduction) {
    // A null means that nothing crosses, and the courses are then swept uncut.
    if (VekBody* united = UniteCrossingParts(centers, journal)) return *united;
  }
  return sweeper_.Sweep(LayOutCourses(*profile_.body), std::move(centers), journal);
}

/// Null when no part of the solid runs through another.
VekBody* SolidSweep::UniteCrossingParts(const std::vector<Course>& centers, VekNoxJournalList* journal) const {
  if (profile_.body->GetDimension() != 2) modeling::ThrowInvalidType("only a solid sweep can be united with itself");
  std::vector<Course> bends;
  for (const Course& center : centers) std::ranges::move(CutIntoBends(center), std::back_inserter(bends));
  // Kept apart from the caller's journal, which must learn nothing of these parts if the courses
  // are swept uncut after all.
  VekNoxJournalList items;
  std::vector<VekBody*> parts;
  for (VekDomain* lump : sweeper_.Sweep(LayOutCourses(*profile_.body), bends, &items).GetDomains()) {
    parts.push_back(&CopyWithGeometry(*VekBody::Create(*lump), items));
  }
  bool crosses = false;
  for (std::size_t a = 0; a < parts.size() && !crosses; ++a) {
    for (std::size_t b = 0; b < a && !crosses; ++b) {
      // The boxes are compared first, as they spare most pairs that lie apart a costly Boolean.
      // One crossing pair is enough to have every part united.
      crosses = parts[a]->GetBoundingBox().IsIntersecting(parts[b]->GetBoundingBox()) &&
                !Boolean(VekDynBooleanType::kIntersection, *parts[a], *parts[b], nullptr).IsEmpty();
    }
  }
  if (!crosses) return nullptr;
  VekBody* united = parts.front();
  for (const VekBody* part : std::span(parts).subspan(1)) {
    united = &Boolean(VekDynBooleanType::kUnion, *united, *part, &items);
  }
  if (journal) journal->InsertJournal(items);
  return united;
}

/// Of the solids that the Boolean would add to the trim body or take from it, the one nearest to the profile.
const VekBody& SolidSweep::StopAtTrim(const VekBody& swept, VekNoxJournalList& journal) const {
  const bool adds = options_.operation == VekTopBooleanType::kUnion;
  VekNoxJournalList items;
  const VekBody& parts =
      Boolean(adds ? VekDynBooleanType::kRemoval : VekDynBooleanType::kIntersection, swept, *options_.trim, &items);
  // With fewer than two solids there is nothing to choose between, and the swept body serves
  // whole.
  if (parts.GetNbDomains() < 2) return swept;
  const Ruler center(LayOutCourses(sweeper_.center).front());
  const double origin = center.Locate(origin_);
  const auto distance_along = [&](const VekDomain* part) {
    VekCrvLimits range{VekMathInfinite, -VekMathInfinite};
    for (const VekCell* vertex : part->GetCells(0)) {
      const double place = center.Locate(vertex->As<VekVertex>()->GetPosition());
      range = range.Union({place, place});
    }
    // Zero if the profile lies within the solid's range of vertices, else the gap to its nearer
    // end: from an origin at 4, a range of 6 to 9 is 2 away and one of 3 to 5 is 0 away.
    return std::abs(range.Clamp(origin) - origin);
  };
  const std::vector<VekDomain*> domains = parts.GetDomains();
  const double least = distance_along(std::ranges::min(domains, {}, distance_along));
  VekBody& kept = *VekBody::Create(sweeper_.factory);
  for (VekDomain* part : domains) {
    // Solids that are equally near, within the resolution, are all kept.
    if (distance_along(part) <= least + sweeper_.factory.GetResolution()) kept.AddDomain(*part);
  }
  const auto report_new = [&](const VekCell& cell, const std::vector<const VekCell*>&) {
    // Cells taken over from the trim body already exist, so they are not reported as created.
    if (!options_.trim->Contains(cell)) journal.ReportCreation(items.FindFirsts(cell), cell);
  };
  ReportCutOut(swept, kept, items, report_new, journal);
  return kept;
}

VekBody& SolidSweep::Combine(const VekBody& swept, VekNoxJournalList* journal) const {
  const VekBody& trim = *options_.trim;
  VekDynBooleanType type = static_cast<VekDynBooleanType>(options_.operation);
  if (options_.reverse_polarity && !profile_.used_polarity) {
    // Removing what lies outside the profile is keeping what lies inside, and the reverse, so the
    // two operations swap. MakeSweep has already refused a union here.
    type = type == VekDynBooleanType::kRemoval ? VekDynBooleanType::kIntersection : VekDynBooleanType::kRemoval;
  }
  // Filled even when the caller wants no journal, because the merging below asks it which faces
  // come from the trim body.
  VekNoxJournalList items;
  const VekBody& tool =
      RelimitationOf(options_) == RelimitationMode::kProfileCountOnly ? StopAtTrim(swept, items) : swept;
  VekBody* result = &Boolean(type, trim, tool, &items);
  if (!options_.old_shape) {
    const auto is_from_trim = [&](const VekFace& face) {
      return std::ranges::any_of(items.FindFirsts<VekFace>(face, VekJournalSearch::kModifications),
                                 [&](const VekFace* first) { return trim.Contains(*first); });
    };
    const auto is_new_pair = [&](const VekFace& a, const VekFace& b) {
      // Faces may merge across the trim body and the sweep, or when both come from the trim body
      // and the Boolean has changed both. Two untouched trim faces stay apart, as do two faces of
      // the sweep.
      return is_from_trim(a) != is_from_trim(b) || (is_from_trim(a) && !trim.Contains(a) && !trim.Contains(b));
    };
    result = &MergeFaces(*result, is_new_pair, &items);
  }
  if (journal) {
    journal->InsertJournal(items);
    VekTopJournalTools(*journal, *result).TrimJournal();
  }
  return *result;
}

}  // namespace vek::freeform
