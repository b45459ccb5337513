#pragma once

#include <vek/freeform/composite/composite_curve.h>
#include <vek/math/point.h>
#include <vek/math/vector.h>
#include <vek/topology/fwd.h>

#include <array>
#include <optional>
#include <string>

#include "sweep/core/bodies.h"
#include "sweep/twist/fill_twist.h"

class VekNoxJournalList;

namespace korvex::sweep {

struct GuideGap;

namespace refill {

/// How far beside a boundary profile, in ratios of the spine, the section is taken that shows how the kept surface
/// runs.
constexpr double kOffsetStep = 1e-4;

/// What a fill option asks of the tangency guides: 1 interpolated on the sides that the plan gives, 2 similar to the
/// master guide's piece there, 3 and 4 the same on both sides, 5 none.
struct TangencyOption {
  /// The fill options as the caller gives them.
  enum Code : int {
    kInterpolated = 1,
    kSimilar = 2,
    kInterpolatedOnBothSides = 3,
    kSimilarOnBothSides = 4,
    kNoGuides = 5,
  };

  explicit TangencyOption(int option)
      : similar(option == kSimilar || option == kSimilarOnBothSides),
        both_sides(option == kInterpolatedOnBothSides || option == kSimilarOnBothSides),
        neither(option == kNoGuides) {}

  bool similar;
  bool both_sides;
  bool neither;
};

/// The ends of a guide between two boundary profiles on one side, and its tangents there, leaving the first profile
/// and arriving at the second.
struct SplineEnds {
  /// Whether both profiles and the sections beside both gave their ends, and the two tangents are not parallel.
  bool Complete() const { return ends == 4 && !tangents[0].IsParallel(tangents[1]); }

  std::array<std::optional<VekMathPoint>, 2> points;
  std::array<VekMathVector, 2> tangents;
  int profile_ends = 0;  ///< How many of the two profiles have an end there.
  int ends = 0;          ///< The same, with the sections beside them.
};

/// The end of the last domain of a profile on a side, in the order of its edges.
std::optional<VekMathPoint> FillTwistComputeSplineEnd(const VekBody& profile, ProfileSide side);

/// The side of the profiles at an index of the two, from 0.
constexpr ProfileSide SideAt(int index) { return index == 0 ? ProfileSide::kStart : ProfileSide::kEnd; }

/// The guides that lead or shape a fill: the tangency guides between its two profiles, and the spine made for it.
class FillGuides {
 public:
  /// `guide_journal` is where the tangency guides are reported as made from the master guide's piece.
  FillGuides(RunData& run, VekNoxJournalList* guide_journal) : run_(run), guide_journal_(guide_journal) {}

  /// The tangency guides of a domain: on the sides that the option and the plan give, a guide that leaves the first
  /// profile and reaches the second along the kept stretches (at their start or their end). Returns on how many sides a
  /// similar guide was asked along a piece that breaks its tangency.
  int AddTangencyGuides(const FillPlan& plan, const TangencyOption& option, const GuideGap& gap,
                        const std::array<const VekBody*, 2>& pieces, VekBody& first, VekBody& second,
                        const std::string& name, Bodies& guides, Bodies& pseudo_guides) const;

  /// The ends on one side (where the profiles start, or where they end) of a guide from the first boundary profile to
  /// the second, and its tangents there: the way the kept surface runs beside the profiles where the sections beside
  /// both can be read, else the frame's tangents at the two ends. `start` and `end` are the stretch's ratios.
  SplineEnds FillTwistComputeSplineEnds(ProfileSide side, const VekBody& first, const VekBody& second, double start,
                                        double end) const;

  /// The spine of a fill between the two profiles. Pseudo guides (`real` false) shape it between them. Two real guides
  /// lead it only where each breaks its tangency once: it then runs through the middle of the segment between the two
  /// breaks, square there to the mean of the guides' ways, which is where the fill turns the corner. Null when none can
  /// be made.
  VekBody* FillTwistComputeSpineBody(bool real, const Bodies& curves, VekBody& first, VekBody& second,
                                     const std::array<VekBody*, 2>& kept_faces = {}) const;

 private:
  /// The end, on one side, of the section a small step beside a boundary profile into the kept stretch (`step` < 0
  /// before the fill, > 0 after it): the end of that section nearest to the profile's end, when it lies ahead of it
  /// along `along` (the frame's tangent, into the fill). Nothing where the section cannot be made or has no end near.
  std::optional<VekMathPoint> FindOffsetEnd(const VekMathPoint& end, double ratio, double step,
                                            const VekMathVector& along) const;

  /// A guide from the end of the first profile to that of the second on a side, leaving and arriving the way the kept
  /// surface runs there: similar to the master guide's piece when asked and possible, else a quintic. Null when a
  /// profile has no end there.
  VekBody* FillTwistComputeSpline(ProfileSide side, bool similar, const VekBody* master_piece, const VekBody& first,
                                  const VekBody& second, double start, double end) const;

  /// The piece of the master guide, moved to join the two points with the two tangents. Null when it cannot be.
  VekBody* FillTwistComputeSimilar(const VekBody& piece, const VekMathPoint& from, const VekMathVector& leaving,
                                   const VekMathPoint& to, const VekMathVector& arriving) const;

  /// The curve of a profile laid on a kept face, carrying it as its support; null where it cannot lie there.
  VekFrFCompositeCurveRef OnKeptFace(VekBody& profile, VekBody* face) const;

  RunData& run_;
  VekNoxJournalList* guide_journal_;
};

}  // namespace refill
}  // namespace korvex::sweep
