#pragma once

// The topology steps that the envelope definition takes on its skins: where two skins cross, the skins cut back by
// the tool at the ends of an interval, skins split along a wire, and fills.

#include <vek/base/status.h>
#include <vek/math/interval.h>
#include <vek/topology/fwd.h>
#include <vek/topology/operator/top_data.h>

#include <span>
#include <vector>

class VekGeoFactory;

namespace korvex::sweptvolume {

class VekVswpEnvelopeFunction;

class VekVswpSkinOperations {
 public:
  /// The section of two bodies, or null when they are apart. A section of several domains gives one wire made of the
  /// first crossing domain whose curves are not merged ones, and sets the flag for the others. A kernel error of the
  /// intersection is thrown on after a trace.
  static VekBody* ComputeIntersection(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& a,
                                      const VekBody& b, bool* flag = nullptr);
  /// Whether two single faces can meet only within the resolution of vertices they share: their surfaces are cut in
  /// halves until every pair of pieces whose boxes meet lies within the resolution of one shared vertex. False when a
  /// body is not a single face, or when the pairs do not resolve within a fixed budget.
  static bool MeetOnlyAtSharedCorners(const VekBody& a, const VekBody& b, double resolution);
  /// Whether every sample of the body lies inside the tool, placed at some time of the interval, deeper than the
  /// margin: the body then lies strictly inside the volume that the tool sweeps and bounds nothing of it.
  static bool LiesInsideSweep(const VekVswpEnvelopeFunction& function, const VekBody& tool,
                              const VekMathInterval& interval, const VekBody& body, double margin);
  /// Each of the two bodies cut back to what lies outside the tool placed at the start and at the end of the
  /// interval; a body that the cut leaves as it was stays in its place.
  static VekStatus RelimitByToolAtEnds(VekGeoFactory& factory, const VekTopData& top_data,
                                       const VekVswpEnvelopeFunction& function, const VekBody& tool,
                                       const VekMathInterval& interval, std::vector<VekBody*>& bodies, bool at_start,
                                       bool at_end);
  /// Both shells split by the wire; each keeps the piece whose reference face's image (or first face) reaches
  /// nearer its time along the second surface parameter. A closed wire splits only the first shell.
  static VekStatus SplitSkins(VekGeoFactory& factory, const VekTopData& top_data, double time_a, double time_b,
                              const VekBody& wire, VekBody& shell_a, VekBody& shell_b, VekBody*& kept_a,
                              VekBody*& kept_b, const VekFace* reference_a, const VekFace* reference_b);
  /// The pieces of the shell cut along the wire, or the shell itself when the wire does not cut it.
  static VekStatus SplitShell(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& wire, VekBody& shell,
                              std::vector<VekBody*>& output);
  /// The face named "Fill" through the boundary wires, which must chain into one loop (in any order and sense); null
  /// when they do not or the fill fails. `supports[i]`, when given and not null, is the body on which boundary `i`
  /// lies: the fill leaves that boundary tangent to it. A boundary that does not lie on its support gives null.
  static VekBody* CreateFill(VekGeoFactory& factory, const VekTopData& top_data, std::span<VekBody* const> boundaries,
                             int fill_type, std::span<VekBody* const> supports, bool option);
};

}  // namespace korvex::sweptvolume
