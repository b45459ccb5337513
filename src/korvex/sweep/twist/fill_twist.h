#pragma once

#include <vek/base/error.h>
#include <vek/base/output.h>
#include <vek/freeform/composite/composite_curve.h>
#include <vek/math/plane.h>
#include <vek/math/tolerance.h>
#include <vek/topology/fwd.h>

#include <array>
#include <optional>
#include <vector>

#include "sweep/core/bodies.h"
#include "sweep/inputs/input_lock.h"

class VekNoxJournalList;

namespace korvex::sweep {

struct RunData;
class Inputs;

/// An end of the boundary profiles of a fill: where they start, or where they end.
enum class ProfileSide { kNone = 0, kStart = 1, kEnd = 2 };

/// The sides of a fill on which tangency guides are asked, a mask of the profile sides.
enum class TangencySides { kNone = 0, kStart = 1, kEnd = 2, kBoth = 3 };

constexpr bool Includes(TangencySides sides, ProfileSide side) {
  return (static_cast<int>(sides) & static_cast<int>(side)) != 0;
}

/// What a fill is made of, the same for every stretch that is refilled.
struct FillPlan {
  int guides_to_use = 1;
  std::vector<int> guide_indices = {1, 2};  ///< Of the guide pieces, from 1; the second may be the last guide.
  bool uses_master_piece = true;
  bool uses_second_guide = false;
  ProfileSide master_side = ProfileSide::kNone;  ///< The end of the profiles that the master piece meets.
  ProfileSide second_side = ProfileSide::kNone;
  TangencySides tangency_mask = TangencySides::kNone;
  bool checks_master_by_intersection = false;
  bool no_tangency_on_closed_profiles = false;
  bool blends_along_guides = false;  ///< The last guided attempt is a blend along the guides rather than a loft.
  VekGeometry* guide_support = nullptr;
};

/// The first two laws of one type, summed up.
struct LawCouple {
  int count = 0;
  bool is_zero[2] = {true, true};
  bool same_sign[2] = {true, true};
  double values[2] = {0, 0};
  double product = 0;
};

/// The tolerances below which a length or an angle counts as none.
struct FillTolerances {
  double length;
  double angle;
  double threshold;  ///< The least product of two lengths that keeps the sides apart.
};

struct LevelFlags;
/// The tolerances of the fill plan in the factory's: lengths and angles at its resolutions, and the threshold at the
/// length resolution, which the extended scale measures in the factory's scale.
FillTolerances FillTwistTolerances(const VekGeoFactory& factory, const LevelFlags& levels);

LawCouple FillTwistAnalyzeLawCouple(const Inputs& inputs, int law_type, int second_sign,
                                    const FillTolerances& tolerances);
/// `leading_wire_guides` counts the guides, from the first, that are wires.
FillPlan FillTwistAnalysis(const Inputs& inputs, int leading_wire_guides, const FillTolerances& tolerances, bool v8);

/// The junctions of a guide piece's curve that are not tangent-continuous within the tolerance's angle; a closed curve
/// has one junction more than an open one. `plane` is set at the first break: through the end of the arc before it,
/// square to the sum of the unit tangents on both sides (the x axis when they cancel out).
int FillTwistFindGuideBreak(const VekFrFCompositeCurve& curve, const VekTolerance& tolerance,
                            VekMathPlane* plane = nullptr);

/// Where the spine of a fill between two guides turns their corner, when each breaks its tangency just once: through
/// the middle of the segment between the two breaks, square to the mean of the guides' ways there. Nothing when either
/// breaks otherwise, or the breaks are less than `shortest` apart.
std::optional<VekMathPlane> FillTwistFindCommonBreak(const VekFrFCompositeCurve& first,
                                                     const VekFrFCompositeCurve& second, const VekTolerance& tolerance,
                                                     double shortest);

/// Whether the master guide's piece meets both boundary profiles. When it does, the side of the profiles that it meets:
/// their start when it meets the last one where that one starts, else their end.
std::optional<ProfileSide> FillTwistIntersectGuideWithProfiles(const VekFrFCompositeCurve& master,
                                                               const VekFrFCompositeCurve& first,
                                                               const VekFrFCompositeCurve& second);

/// Whether a fill that failed with this error is worth trying again with fewer guides: a guide that the sections
/// could not be fitted to. `v7` adds a profile that lies in no section plane of the spine.
bool FillTwistIsRetryError(const VekError& error, bool v7);

/// The plane that limits a fill at the start (`at_end` false) or the end of its boundary profiles `first` and
/// `second`, through that end of `first`. Its first direction runs from there to the same end of `second`; its second
/// is square to that and to the turn of the guide piece (the normal of `reference` when the sweep's reference element
/// is a plane, the mean chord of the profiles when the guide runs straight), or, when `end_tangents` holds the
/// tangents of the spline between the profiles' ends and they are not parallel, to their normal. Nothing when the two
/// directions are parallel.
std::optional<VekMathPlane> FillTwistComputeLimitPlane(bool at_end, const VekFrFCompositeCurve& guide,
                                                       const VekFrFCompositeCurve& first,
                                                       const VekFrFCompositeCurve& second,
                                                       const VekMathPlane* reference,
                                                       const std::array<VekMathVector, 2>* end_tangents);

/// A law of the sweep over the stretch that a fill covers, put back on [0, 1]. `area` is the stretch on the master
/// guide's ratios; its start is negative when it runs across the closure, and `wrap` then is [start + 1, 1]: the law's
/// piece from start + 1 to 1 is moved onto [start, 0] and put before the piece from 0 to the end. The law itself when
/// the stretch is the whole guide. Every law made for it is appended to `made`, for the caller to remove from the
/// factory once the fill is done with it.
VekLaw* FillTwistRestrictLawToArea(VekGeoFactory& factory, const std::array<double, 2>& wrap,
                                   const std::array<double, 2>& area, VekLaw& law, std::vector<VekLaw*>& made);

/// Whether the boundary of a fill between two open borders, away from them, joins the start of the first border to
/// the start of the second and its end to the end of the second: a strip whose sides cross does not.
bool FillTwistJoinsBorderEnds(const std::vector<const VekEdge*>& boundary,
                              const std::array<const VekFrFCompositeCurve*, 2>& borders, double tolerance);

/// Writes a cell as its kind ('e' edge, 'v' vertex, 'f' face, '?' anything else) and its persistent tag, with no end of
/// line; a null cell as "0x00000000".
void TraceCellWithTag(VekNoxOutput& output, const VekGeometry* cell, bool trailing_blank);

/// Reports in `journal` every edge of `wire`, a guide or spine of a fill, as made from all the edges of the master
/// guide's piece that it runs beside. Does nothing unless all three are given.
void FillTwistSplineReportFromGuide(const VekBody* wire, const VekBody* guide_piece, VekNoxJournalList* journal);

/// One stretch that a fill was asked for, in the ratios of the whole spine, and how many of its profile wires were
/// refilled (0 when not all).
struct FilledArea {
  double start;
  double end;
  int result;
};

/// Refills the stretches that the cut took out of the guides, each with a sweep of its own between the sections of what
/// was kept on both sides, and sews the fills to what was kept.
class FillTwist {
 public:
  explicit FillTwist(RunData& run) : run_(run) {}

  /// Returns the sewn body, or `kept` when nothing was refilled. An attempt that fails is no error; a sewing that
  /// fails is.
  VekBody& FillTwistPass(VekBody& kept);
  const std::vector<FilledArea>& GetFilledAreas() const { return filled_; }
  /// The pass's own hold on what it sews: the kept result from the start of the pass, and each fill once it is made.
  /// The kernel has no lock of its own, so it is this hold that keeps them, and the curves and surfaces under them,
  /// alive and unchanged in place for as long as the run's data live.
  const InputLock& GetLock() const { return locked_; }

 private:
  RunData& run_;
  std::vector<FilledArea> filled_;
  InputLock locked_;
};

}  // namespace korvex::sweep
