#pragma once

#include <vek/base/counted.h>
#include <vek/geometry/fwd.h>
#include <vek/math/axis.h>
#include <vek/topology/fwd.h>
#include <vek/topology/operator/top_data.h>

#include <string>
#include <vector>

namespace korvex::turning {

[[noreturn]] void ThrowInvalidData(std::string message);

// The weeks of the releases that brought the section algorithm, its placement in the plane of the axis and x, and
// the count of canonical edges in the output dump.
inline constexpr const char* kTurningDeveloper = "KorvexTurningProfile";
inline constexpr int kSectionAlgorithmWeek = 7;
inline constexpr int kPlacementWeek = 10;
inline constexpr int kCanonicsDumpWeek = 12;

/// How many edges of a profile lie on each kind of curve.
struct Canonics {
  int edges = 0;
  int lines = 0;
  int circles = 0;
  int splines = 0;
};

Canonics CountProfileCanonics(const VekBody& profile);

/// What a turning profile keeps in its factory: the axis body and the cut plane, each built once for the operator's
/// axis, and the bodies of the last run's other steps. They stay until they are dropped, or the keeper goes.
struct KeptBodies {
  explicit KeptBodies(VekGeoFactory& factory) : factory(factory) {}
  ~KeptBodies();
  KeptBodies(const KeptBodies&) = delete;
  KeptBodies& operator=(const KeptBodies&) = delete;

  /// The wire of one edge on the line through the axis's origin along its third direction, named "AxisBody"; built
  /// when there is none. Throws "TopOpInInvalidInternalData" when it cannot be built.
  VekBody& BuildAxisBody(const VekMathAxis& axis, const VekTopData& top_data);
  /// Drops what was built for the axis: the axis body and the cut plane.
  void DropAxisBodies();
  void DropSteps();

  VekGeoFactory& factory;
  VekRef<VekBody> axis_body;
  VekRef<VekBody> cut_plane;
  std::vector<VekRef<VekBody>> steps;
};

/// The profile of a solid, reported to the journal of `top_data`; null, with `reason` saying why, when it cannot be
/// computed. The cut plane in
/// `kept` is used when there is one, else built there; the bodies of the other steps replace those in `kept`.
VekBody* ComputeProfile(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& solid,
                        const VekMathAxis& axis, KeptBodies& kept, std::string& reason);

}  // namespace korvex::turning
