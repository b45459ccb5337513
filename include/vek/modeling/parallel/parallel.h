#pragma once

#include <vek/base/orientation.h>
#include <vek/geometry/laws/law.h>
#include <vek/modeling/projection/simplify_tool.h>
#include <vek/topology/body.h>

#include <memory>

/// How far from a wire its parallel runs, and on which side.
struct VekTopDistanceTool {
  enum class Type {
    kEuclidean = 1,  ///< in a straight line, within the plane that is normal to the wire
    kGeodesic = 2,   ///< along the geodesic that leaves the wire at a right angle
  };

  Type type = Type::kEuclidean;
  /// +1 is the left of the wire, seen from outside the support. Where the law is negative it is the other side.
  VekOrientation side = kVekPositive;
  /// Continuous, and stretched over the length of each wire.
  VekRef<const VekLaw> law;
};

inline VekTopDistanceTool VekCreateTopEuclidianDistanceTool(VekOrientation side, const VekLaw& law) {
  return {VekTopDistanceTool::Type::kEuclidean, side, &law};
}
inline VekTopDistanceTool VekCreateTopGeodesicDistanceTool(VekOrientation side, const VekLaw& law) {
  return {VekTopDistanceTool::Type::kGeodesic, side, &law};
}

/// How a parallel goes round the outside of a corner.
enum class VekParallelCorner {
  kRound = 1,
  /// Both sides run straight on until they meet. Where they cannot, as at a cusp, the corner is rounded.
  kExtended = 2,
};

/// All that defines a parallel but the wire.
struct VekExtrapolParallelTool {
  VekGeoFactory* factory = nullptr;
  VekTopData top_data;
  VekTopDistanceTool distance;
  VekRef<const VekBody> support;
  VekParallelCorner corner = VekParallelCorner::kExtended;
};

inline VekExtrapolParallelTool CreateExtrapolParallelTool(VekGeoFactory& factory, const VekTopData& top_data,
                                                          VekTopDistanceTool distance, const VekBody& support,
                                                          VekParallelCorner corner = VekParallelCorner::kExtended) {
  return {&factory, top_data, std::move(distance), &support, corner};
}

/// The parallel of each wire of a body, on the faces of a support that the wires follow within the coarse length.
///
/// What comes nearer to its wire than the distance is cut away, and so is what leaves the support; one wire may thus
/// give several. They run as the wire does and lie on the support as after a lay-down. On a plane and at a constant
/// distance, lines give lines and arcs give arcs. The journal leads from each edge to its parallel, and from each
/// corner to what goes round it.
///
/// `Run` throws "TopOpInNotLyingOn" for a wire off the support and "TopOpInParallelNoSolution" when nothing is left.
class VEK_API VekTopParallel : public VekTopOperator {
 public:
  VEK_META_CLASS(VekTopParallel, VekTopOperator);

  VekTopParallel(const VekExtrapolParallelTool& tool, VekBody& wires);
  ~VekTopParallel() override;

  /// With 0, a wire that bends tighter than the distance throws "TopOpInParallelTwist". By default the twist is cut
  /// out.
  void TwistedAuthorized(int authorized) { allows_twists_ = authorized != 0; }
  /// Has each wire cleaned, within the resolution, by a clone of the tool first.
  void SetSimplifyTool(const VekSimplifyParallelTool& tool) { simplify_tool_ = tool.Clone(); }

 protected:
  int RunOperator() override;
  void RequireDefinitionOfInputAndOutputObjects() override;

 private:
  void CheckInputs() const;
  const VekBody& Simplify(VekWire& wire);
  VekBody& Build();

  VekRef<VekBody> wires_;
  VekRef<const VekBody> support_;
  VekTopDistanceTool distance_;
  VekParallelCorner corner_;
  bool allows_twists_ = true;
  std::unique_ptr<VekSimplifyParallelTool> simplify_tool_;
};

VEK_API std::unique_ptr<VekTopParallel> VekCreateTopParallel(const VekExtrapolParallelTool& tool, VekBody& wires);

/// The same operator, under the name that its callers use when they attach a simplify tool.
inline std::unique_ptr<VekTopParallel> CreateNONL1Parallel(const VekExtrapolParallelTool& tool, VekBody& wires) {
  return VekCreateTopParallel(tool, wires);
}
