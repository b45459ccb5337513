#pragma once

// Where an approximated envelope patch twists: the stretches along one of its variables where its two tangents are
// almost parallel, and the fill faces that stand in for those stretches.

#include <vek/base/status.h>
#include <vek/math/interval.h>
#include <vek/topology/fwd.h>
#include <vek/topology/operator/top_data.h>

#include <vector>

class VekGeoFactory;

namespace korvex::sweptvolume {

class VekVswpPointFunctionXY;

/// The analysis of one evaluator (x the time, y the profile parameter or angle) over a box. Direction 0 analyses along
/// y at the middle time, direction 1 along the time at the middle of y. Setting the box sets the evaluator's domains.
class VekVswpTwistZones {
 public:
  VekVswpTwistZones(VekVswpPointFunctionXY& evaluator, const VekMathInterval& time_range,
                    const VekMathInterval& profile_range, int direction, VekGeoFactory& factory,
                    const VekTopData& top_data, double half_resolution);

  /// The zones of the analysed variable where the patch twists, or does not; the status of the analysis.
  VekStatus GetTwistedZones(std::vector<VekMathInterval>& zones);
  VekStatus GetRegularZones(std::vector<VekMathInterval>& zones);
  /// Appends the fill faces of the twisted zones, made on the first call; 0 when every twisted zone got one.
  VekStatus GetFillBodies(VekListPtrVekBody& bodies);
  void SetFillMode(int mode) { fill_mode_ = mode; }

 private:
  void Analyse();
  VekBody* MakeFillBody(const VekMathInterval& times, const VekMathInterval& profile);

  VekVswpPointFunctionXY& evaluator_;
  VekMathInterval time_range_;
  VekMathInterval profile_range_;
  const VekTopData& top_data_;
  int direction_;
  VekGeoFactory& factory_;
  VekListPtrVekBody fill_bodies_;
  double half_resolution_;
  std::vector<VekMathInterval> twisted_;
  std::vector<VekMathInterval> regular_;
  bool computed_ = false;
  bool bodies_made_ = false;
  int fill_mode_ = 2;
  VekStatus zone_status_ = kVekFail;
  VekStatus body_status_ = kVekFail;
};

}  // namespace korvex::sweptvolume
