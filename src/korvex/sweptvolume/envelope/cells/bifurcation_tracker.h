#pragma once

// The bifurcation zone of one torus face around one bifurcation time: where a whole meridian grazes and the two
// branches of the envelope exchange. The zone closes the envelope there and trims the neighbouring sheets.

#include <vek/base/status.h>
#include <vek/math/interval.h>
#include <vek/topology/fwd.h>
#include <vek/topology/operator/top_data.h>

#include <memory>
#include <vector>

class VekGeoFactory;

namespace korvex::sweptvolume {

class VekVswpDoublePointCurve;
class VekVswpEnvelopeFunction;
class VekVswpSurface;

/// Owns the pieces it builds and its trim wire until `ResetZone`; the end bodies and the skins stay the caller's.
class VekVswpBifurcationTracker {
 public:
  /// `mask` bit 1 selects branch 0, bit 2 branch 1. `far` is the tube angle up to which the zone's skins reach, and
  /// `window` the span of this zone and its neighbours.
  VekVswpBifurcationTracker(VekGeoFactory& factory, const VekTopData& top_data, VekVswpEnvelopeFunction& function,
                            double bifurcation_time, unsigned mask, const VekMathInterval& interval,
                            const VekMathInterval& tube_range, double far, const VekMathInterval& window);
  ~VekVswpBifurcationTracker();
  VekVswpBifurcationTracker(const VekVswpBifurcationTracker&) = delete;
  VekVswpBifurcationTracker& operator=(const VekVswpBifurcationTracker&) = delete;

  /// Builds the zone's faces along the double-point curve of each active branch and assembles the two end bodies.
  /// Fails, building nothing, when no active branch's bifurcation point lies on the face. Where one does, the
  /// tracking is not built: throws "VswpBifurcationTrackingNotBuilt".
  VekStatus Track();
  /// The piece of the body, split by the trim wire, whose first face holds the parameter; the body itself without a
  /// trim wire or when the wire does not cut it; null when no piece holds it.
  VekBody* Trim(VekBody* body, double parameter, bool along_u);
  /// Removes the pieces and the trim wire from the factory and forgets everything else.
  void ResetZone();

  double GetBifurcationTime() const { return bifurcation_time_; }
  const VekMathInterval& GetInterval() const { return interval_; }
  VekBody* GetEndBody(int i) const { return end_bodies_[i != 0 ? 1 : 0]; }
  /// The sign of the discriminant's minimum over the profile at each end: -1 where parallels stop touching.
  short GetEndSign(int i) const { return signs_[i != 0 ? 1 : 0]; }
  void SetSkin(VekVswpSurface* skin, bool first) { skins_[first ? 0 : 1] = skin; }
  VekVswpSurface* GetSkin(bool first) const { return skins_[first ? 0 : 1]; }
  /// Whether the last `Track` found the bifurcation point of an active branch on the face.
  bool HasPointOnFace() const { return point_on_face_; }

 private:
  // The current point: angle about the axis, tube angle, time.
  double theta_p_ = 0;
  double v_p_ = 0;
  double t_p_ = 0;
  VekMathInterval interval_;
  VekMathInterval sides_[2];
  VekMathInterval window_;
  VekMathInterval tube_range_;
  short signs_[2] = {0, 0};
  bool point_on_face_ = false;
  short choices_[2] = {0, 0};
  unsigned mask_;
  VekVswpEnvelopeFunction* function_;
  const VekTopData* top_data_;
  VekGeoFactory* factory_;
  double march_tolerance_;
  double far_;
  double bifurcation_time_;
  std::vector<VekBody*> lists_[2];
  VekBody* end_bodies_[2] = {nullptr, nullptr};
  VekBody* trim_wire_ = nullptr;
  VekVswpSurface* skins_[2] = {nullptr, nullptr};
  std::unique_ptr<VekVswpDoublePointCurve> double_points_;
};

}  // namespace korvex::sweptvolume
