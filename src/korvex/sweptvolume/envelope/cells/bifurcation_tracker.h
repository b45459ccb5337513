#pragma once

// The bifurcation zone of one torus face around one bifurcation time: where a whole meridian grazes and the two
// branches of the envelope exchange. The zone closes the envelope there and trims the neighbouring sheets.

#include <vek/base/status.h>
#include <vek/math/function.h>
#include <vek/math/interval.h>
#include <vek/math/point.h>
#include <vek/topology/fwd.h>
#include <vek/topology/operator/top_data.h>

#include <memory>
#include <vector>

class VekGeoFactory;
class VekSurface;

namespace korvex::sweptvolume {

class VekVswpDoublePointCurve;
class VekVswpEnvelopeFunction;
class VekVswpPointFunctionXY;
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
  /// Fails, building nothing, when no active branch's bifurcation point lies on the face, and fails when a branch's
  /// faces could not be built or neither end body could be assembled. Throws "VswpBifurcationTrackingNotBuilt" for a
  /// zone on the face that is not built: one whose ends do not both hold parallels that do not graze, or whose
  /// double points do not reach the start angle within the side.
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
  /// A skin at one end of the zone: its body, surface, branch and grazing angle.
  struct EndSkin {
    VekBody* body = nullptr;
    VekSurface* surface = nullptr;
    int branch = 0;
    double angle = 0;
  };
  /// Where the chart patch of one side stops short of the bifurcation time: the time, the double points' parameter
  /// there, the end skin's and the double points' angles there, and the patch's surface.
  struct ChartCut {
    double time = 0;
    double parameter = 0;
    double alpha = 0;
    double theta = 0;
    VekSurface* surface = nullptr;
  };

  /// The end skins of both sides and, on each side whose end parallel does not graze, the branch sheet through the
  /// zone and the sliver by the meridian.
  VekStatus BuildZoneFaces();
  EndSkin MakeEndSkin(double time, const VekMathInterval& side, double v_t);
  double ChooseStartAngle(double time, int choice) const;
  /// The contact angle of the end skin's branch on the parallel v_T at the time, on the turn about `near`.
  double EndSkinAngle(int branch, double time, double v_t, double near) const;
  /// The branch sheet of one side in the chart (t, theta), bounded by the neighbour skin's edge at the zone's end,
  /// the end skin's edge at v_T, the double points from the start angle on, the start angle, and a cut short of the
  /// bifurcation time; null when it cannot be made.
  VekBody* MakeChartPatch(int side, double theta_i, const VekMathFunctionX& t_q, const VekMathFunctionX& theta_q,
                          double s_star, double s_meridian, const EndSkin& end, double v_t,
                          const VekVswpPointFunctionXY& generic, ChartCut& cut);
  /// The sliver between the chart patch's cut, the rest of the double points up to where they first reach the
  /// bifurcation time, the meridian through the bifurcation point and the rest of the end skin's edge, on the end
  /// skin's branch in its chart (t, v); its edges lie on the curves of the faces across them. Null when it cannot be
  /// made.
  VekBody* MakeMeridianSliver(const ChartCut& cut, double s_meridian, const EndSkin& end, double v_t,
                              const VekMathFunctionX& t_q, const VekMathFunctionX& phi_q, VekSurface& meridian_surface);

  /// The fill between the same four curves, where the exact sliver cannot be made, as where its double points'
  /// p-curve cannot be fitted along the shared curve finely enough for the two to be paired straight. It is close to
  /// the envelope only along its edges. Null when it cannot be made.
  VekBody* MakeMeridianFill(const ChartCut& cut, double s_meridian, const EndSkin& end, double v_t,
                            VekSurface& meridian_surface);
  /// The tube angle of the meridian at the bifurcation time, between v_p and v_T, nearest the point.
  double NearestOnMeridian(const VekMathPoint& point, double v_t) const;
  /// The wire of the p-curve (u(s), v(s)) over the interval on the surface; null when it cannot be made.
  VekBody* MakePCurveWire(const VekMathFunctionX& u, const VekMathFunctionX& v, VekSurface& surface,
                          const VekMathInterval& interval);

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
