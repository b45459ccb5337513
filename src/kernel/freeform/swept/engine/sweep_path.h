#pragma once

#include <vek/freeform/frames/moving_frame.h>
#include <vek/geometry/laws/law.h>

#include <memory>
#include <optional>
#include <vector>

namespace vek::freeform {

class PlaneFollower;

/// Where a section is: a place on the master guide, and the place on the spine whose section plane holds it. At a
/// junction the indices tell the side.
struct SweepPlace {
  VekFrFCCvParam on_guide;
  VekFrFCCvParam on_spine;
};

/// The master guide and the moving frame of a sweep, as they were given. Cuts and extensions of the guide are the
/// engine's business, so the kinds never see them. The two curves may differ, and may run against each other.
///
/// Below, `arc` is an arc of the master guide, and a break is a parameter of that arc's curve with the order of the
/// last derivative that is continuous there.
class SweepPath {
 public:
  SweepPath(const VekFrFCompositeCurve& guide, const VekFrFMovingFrame& frame);
  SweepPath(const SweepPath&) = delete;
  SweepPath& operator=(const SweepPath&) = delete;
  ~SweepPath();

  const VekFrFCompositeCurve& GetGuide() const { return *guide_; }
  const VekFrFMovingFrame& GetFrame() const { return *frame_; }
  const VekFrFCompositeCurve& GetSpine() const { return frame_->GetCompositeCurve(); }
  const VekTolerance& GetTolerance() const { return guide_->GetTolerance(); }
  /// Whether the master guide is the spine.
  bool FollowsSpine() const { return follower_ == nullptr; }

  /// Both throw "GeoOpInSweepNoIntersectionWithGuides_ERR_3002" where the guide and the spine do not face each other.
  SweepPlace AtGuide(const VekFrFCCvParam& on_guide) const;
  /// `spine_arc` chooses the side at a junction; -1 is the arc after it.
  SweepPlace AtW(double w, int spine_arc = -1) const;

  double ToW(const SweepPlace& place) const { return frame_->ToW(place.on_spine); }
  /// The values of w that an arc covers.
  VekMathInterval GetInterval(int arc) const;
  /// The parameter of an arc at w; nothing when w is not strictly inside its interval.
  std::optional<VekCrvParam> FindParam(int arc, double w) const;

  VekMathPlane GetPlane(const SweepPlace& place) const { return frame_->GetSectionPlane(place.on_spine); }
  /// The directions of the frame, with the origin on the master guide.
  VekMathAxis GetAxis(const SweepPlace& place) const;

  /// Those of the master guide and of the frame.
  std::vector<VekKnot> GetBreaks(int arc) const;

 private:
  VekRef<const VekFrFCompositeCurve> guide_;
  VekRef<const VekFrFMovingFrame> frame_;
  std::unique_ptr<const PlaneFollower> follower_;
};

/// Where a section plane cuts a guide.
struct GuidePoint {
  VekFrFCCvParam param;
  VekMathPoint point;
  VekMathVector tangent;  ///< Of unit length, and pointing the way the spine goes.
};

/// Follows any guide through the section planes of a path, which must outlive it. The guide may run either way and
/// have any arcs. Where it has a corner, each of its arcs is continued as far as the planes of its side need.
class GuideTrack {
 public:
  GuideTrack(const SweepPath& path, const VekFrFCompositeCurve& guide);
  GuideTrack(GuideTrack&&) noexcept;
  GuideTrack& operator=(GuideTrack&&) noexcept;
  ~GuideTrack();

  const VekFrFCompositeCurve& GetGuide() const { return *guide_; }
  /// Nothing where the plane misses the guide.
  std::optional<GuidePoint> Find(const SweepPlace& place) const;
  /// The same, but a miss throws "GeoOpInSweepNoIntersectionWithGuides_ERR_3002".
  GuidePoint At(const SweepPlace& place) const;
  /// Appends the breaks of the point; those of the tangent are `order` = 1 lower.
  void AddBreaks(int arc, std::vector<VekKnot>& breaks, int order = 0) const;

 private:
  const SweepPath* path_;
  VekRef<const VekFrFCompositeCurve> guide_;
  std::unique_ptr<const PlaneFollower> follower_;  // Null for the master guide and for the spine.
  bool is_spine_ = false;
};

/// A law of w, or a constant in its absence, read along a path that must outlive it.
class LawTrack {
 public:
  LawTrack(const SweepPath& path, const VekLaw* law, double fallback = 0);

  bool HasLaw() const { return law_ != nullptr; }
  /// Where the law jumps at a junction, each arc gets the value of its own side.
  double At(const SweepPlace& place) const;
  void AddBreaks(int arc, std::vector<VekKnot>& breaks) const;

 private:
  const SweepPath* path_;
  VekRef<const VekLaw> law_;
  std::optional<double> constant_;
  std::vector<VekKnot> breaks_;
  std::vector<double> jumps_;
};

/// Throws "GeoOpInSweepNoIntersectionWithGuides_ERR_3002".
[[noreturn]] void ThrowNoIntersectionWithGuides();

}  // namespace vek::freeform
