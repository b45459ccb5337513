#pragma once

#include <vek/geometry/factory.h>
#include <vek/geometry/laws/law.h>
#include <vek/geometry/surfaces/surface.h>

#include <vector>

#include "sweep/twist/fill_twist.h"

namespace korvex::sweep {

struct GuideGap;
struct LawInput;

namespace refill {

/// The fill types of an attempt.
enum class FillType {
  kNone = -1,
  kLoft = 0,
  kBlendAlongProfiles = 1,
  kBlendAlongGuides = 2,
  kSweepUnspec = 3,   ///< The first profile along the master piece.
  kSweepSegment = 4,  ///< A segment sweep along the master piece.
};

bool RunsAlongOneGuide(FillType type);
const char* NameOf(FillType type);

/// The first angular law of the sweep, if any.
const LawInput* AngularLaw(const Inputs& inputs);

/// The laws made for one attempt, removed from the factory once its sub-sweep is gone.
class AttemptLaws {
 public:
  explicit AttemptLaws(VekGeoFactory& factory) : factory_(factory) {}
  AttemptLaws(const AttemptLaws&) = delete;
  AttemptLaws& operator=(const AttemptLaws&) = delete;
  ~AttemptLaws() {
    for (auto law = laws_.rbegin(); law != laws_.rend(); ++law) factory_.Remove(*law);
    for (VekSurface* surface : surfaces_) factory_.Remove(surface);
  }

  void Add(VekLaw* law) {
    if (law) laws_.push_back(law);
  }
  std::vector<VekLaw*>& Get() { return laws_; }
  /// And the limiting planes made for the attempt.
  void AddSurface(VekSurface* surface) {
    if (surface) surfaces_.push_back(surface);
  }

 private:
  VekGeoFactory& factory_;
  std::vector<VekLaw*> laws_;
  std::vector<VekSurface*> surfaces_;
};

/// One attempt at a fill. A record that fails on a guide may be tried again with fewer guides: first with the first
/// guide alone, then with none.
struct Attempt {
  /// Takes the next fewer guides for a retry under the same number: the first guide alone when all were used and
  /// the domain has two or more, then none. False when there is nothing left to drop.
  bool DropGuides(std::size_t guide_count);

  bool tangency;
  FillType type;
  bool uses_guides;       ///< All the guides of the domain.
  bool uses_first_guide;  ///< The first of them, when not all.
  bool uses_master;       ///< The master piece, when neither.
  bool uses_spine;        ///< An implicit spine computed for the fill.
};

/// Which attempts a stretch is given, in the order they are tried.
class FillAttempts {
 public:
  FillAttempts(RunData& run, const FillPlan& plan);

  /// The attempts for a stretch whose domain has guides or not, with the master guide's piece there.
  std::vector<Attempt> List(const GuideGap& gap, const VekBody* master, bool has_guides) const;

  /// A standard sweep of the first profile along the master piece may fill a stretch: where the laws are all constant,
  /// or round the middle guide of a circle sweep.
  bool AllowsUnspecFill() const;

  /// A segment sweep along one guide, measured from a reference element, may fill with a segment sweep of its own.
  bool AllowsSegmentFill() const;

  /// Which sweep along the master piece is tried first, if one is: only where the piece breaks its tangency or the
  /// stretch lies round a corner in error, and then a standard sweep where the piece is planar, else a segment sweep
  /// that turns.
  FillType ChooseSweepAlongMaster(const GuideGap& gap, const VekBody* master) const;

  std::vector<Attempt> ListAttempts(bool has_guides, FillType along_master) const;

  RunData& run_;
  const FillPlan& plan_;
  bool unspec_allowed_;
  bool segment_allowed_;
};

}  // namespace refill
}  // namespace korvex::sweep
