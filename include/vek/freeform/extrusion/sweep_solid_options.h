#pragma once

#include <vek/base/counted.h>
#include <vek/geometry/fwd.h>
#include <vek/math/plane.h>
#include <vek/topology/fwd.h>

#include <array>
#include <optional>
#include <vector>

/// What the swept solid does to the trim body.
enum class VekTopBooleanType : short { kNone = 0, kUnion = 1, kIntersection = 2, kRemoval = 3 };

/// The two ends of the sweep, and the two ends of an open profile, which runs on along its tangent to its limit.
enum class VekSweepLimitId : short { kStart = 0, kEnd = 1, kStartProfile = 2, kEndProfile = 3 };

/// Where a sweep ends. The last three meet the limit's own body if it has one. A limit never extends the centre.
enum class VekSweepLimitType : short {
  kOffset = 0,       ///< At a length along the centre, counted from the profile.
  kUntil = 1,        ///< On the limiting surface, face or body. A lone face limits by its whole surface.
  kNext = 2,         ///< Where it first meets the trim body.
  kThroughNext = 3,  ///< Where it first leaves the trim body again.
  kLast = 4,         ///< Where it last leaves the trim body.
};

/// How much of the propagation body counts as the limit, beyond the limiting face.
enum class VekSweepPropagation : short { kNone = 0, kTangent = 1, kConnected = 2 };

struct VekSweepLimit {
  VekSweepLimitType type = VekSweepLimitType::kOffset;
  bool axis_reverted = false;  ///< The limit is sought, and the offset counted, against the centre's direction.
  double offset = 0;           ///< From geometry: how far it is moved on, along the centre's tangent where it is met.
  bool offset_is_thickness = false;  ///< The offset is normal to the limiting geometry, not along the centre.
  VekRef<VekGeometry> limit;
  VekRef<VekBody> propagation_body;
  VekSweepPropagation propagation = VekSweepPropagation::kNone;
};

/// Sweeps a strip along the profile in place of the area that it bounds.
struct VekSweepThinSolid {
  bool neutral_fiber = false;                  ///< The profile runs in the middle of the strip.
  std::array<double, 2> thicknesses = {0, 0};  ///< Inside and outside; left and right of an open wire, seen from ahead.
  std::vector<VekRef<VekDomain>> neutral_fiber_domains;  ///< Wires that run in the middle whatever `neutral_fiber`.
};

/// Everything that a topological sweep does beyond making a face for each pair of a profile edge and a centre edge.
struct VekSweepSolidOptions {
  VekTopBooleanType operation = VekTopBooleanType::kNone;
  VekRef<VekBody> trim;
  bool virtual_boolean = false;   ///< The trim body limits the sweep but is not combined with it.
  bool both_results = false;      ///< The sweep is the result, and the Boolean is kept beside it.
  bool reverse_polarity = false;  ///< The matter is outside the profile, or on the right of an open one.
  /// Closed wires are filled. An open one runs on to the trim body, and is closed by that body's section in its plane.
  bool profile_closure = false;
  bool old_shape = false;                 ///< Faces that the Boolean leaves on one surface are not merged.
  std::optional<VekMathPlane> ref_plane;  ///< The plane of a profile that does not define one.

  std::array<std::optional<VekSweepLimit>, 4> limits;  ///< By VekSweepLimitId.
  short relimitation_mode = 0;  ///< 1: of the solids that the Boolean would add or take, only the profile's count.
  bool automatic_direction_inversion = false;  ///< A limit that is not met one way is sought the other way.
  short relim_journal_mode = 0;                ///< 1: a face made on a limit is journalled from the limiting face too.

  std::optional<VekSweepThinSolid> thin_solid;

  bool check_topo_twist = true;  ///< A face whose borders cross is an error.
  bool twist_reduction = false;  ///< Where a solid sweep runs through itself, the result is the union of its parts.
  bool simplification = false;   ///< Neighbouring faces on one elementary surface are merged.
};
