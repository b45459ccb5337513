/*
 * Checks what a caller set before a run uses it, throwing a keyed input error at the first value
 * that the run's target cannot take. CheckRunInputs goes from the cheap, global values to the
 * geometry: the instance total, then the tray, the spacing and the 3-D method, and last the parts
 * one by one. CheckParts stands apart from this: it looks at exact bodies alone and answers with a
 * code instead of its own error.
 */
#include "printing/print_setup_inputs.h"

#include "printing/orientation/orientation_optimizer.h"

#include <vek/base/error.h>
#include <vek/base/text.h>
#include <vek/mesh/mesh.h>
#include <vek/topology/body.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// The most instances, summed over the parts, that one run places: each costs a result entry and nesting work.
constexpr long long kMaxInstances = 100000;
// The most turns that a part may list: one every half degree, the angular resolution. Each turn is compared with the
// others and tried for every instance.
constexpr std::size_t kMaxTurns = 720;

bool IsFinite(const VekMathPoint& point) {
  return std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z);
}

// A box with finite limits, each minimum at most its maximum. The sentinel limits of an empty box are finite but
// beyond any coordinate of the tray, so the empty box is refused by its own test.
bool IsUsableBox(const VekMathBox& box) {
  if (box.IsEmpty() || !IsFinite(box.GetLow()) || !IsFinite(box.GetHigh())) return false;
  const VekMathPoint& low = box.GetLow();
  const VekMathPoint& high = box.GetHigh();
  // Below this bound even a volume stays within a double's range: sides under 2e100 give less than
  // 8e300. Equal limits pass the order test, so a flat box is usable.
  constexpr double kFarthest = 1e100;
  return low.x <= high.x && low.y <= high.y && low.z <= high.z && std::abs(low.x) < kFarthest &&
         std::abs(low.y) < kFarthest && std::abs(low.z) < kFarthest && std::abs(high.x) < kFarthest &&
         std::abs(high.y) < kFarthest && std::abs(high.z) < kFarthest;
}

// An empty box is named rather than printed, as its sentinel limits would mean nothing to the
// reader of the message.
std::string DescribeBox(const VekMathBox& box) {
  if (box.IsEmpty()) return "empty";
  const VekMathPoint& low = box.GetLow();
  const VekMathPoint& high = box.GetHigh();
  return VekText("x ", low.x, " to ", high.x, ", y ", low.y, " to ", high.y, ", z ", low.z, " to ", high.z);
}

}  // namespace

// Stops at the first part with a non-zero result and returns that result, not a sum over the
// parts. Box and mesh parts are passed over, and an empty list gives 0.
int VekPrintSetupInputs::CheckParts() const {
  for (const VekPrintSetupPart& part : definition_.parts) {
    if (const auto* bodies = std::get_if<VekPrintSetupPart::kBodies>(&part.geometry)) {
      if (const int failures = CheckPartBodies(*bodies); failures != 0) return failures;
    }
  }
  return 0;
}

// The index must be a valid one; it is not checked here. The turns are tested first, then each
// kind of geometry fills one box that a shared test at the end judges.
void VekPrintSetupInputs::CheckPartGeometry(int index) const {
  const VekPrintSetupPart& part = definition_.parts[index];
  VekMath3x3Matrix initial;
  std::vector<double> turns;
  bool mirror = false;
  part.constraint.GetRotationList(initial, turns, mirror);
  // Exactly 720 turns pass and 721 are refused.
  if (turns.size() > kMaxTurns) {
    VekThrow<VekTopOpInError>("TopOpInNestingRotationList",
                              VekText("part ", index, " lists ", turns.size(), " turns; at most ", kMaxTurns,
                                      " are taken, one every half degree"));
  }
  // An empty list of turns passes, since all_of is true for an empty range.
  if (!std::ranges::all_of(turns, [](double turn) { return std::isfinite(turn); })) {
    VekThrow<VekTopOpInError>("TopOpInNestingRotationList",
                              VekText("part ", index, " lists a turn that is not finite"));
  }
  VekMathBox box;
  if (const auto* bodies = std::get_if<VekPrintSetupPart::kBodies>(&part.geometry)) {
    for (const VekBody* body : *bodies) {
      // A negative dimension means an empty body, 0 and 1 a point or wire body. Sheets, with
      // dimension 2, are accepted along with solids.
      if (body->GetDimension() < 2) {
        VekThrow<VekTopOpInError>(
            "TopOpInNestingPartGeometry",
            VekText("part ", index, " holds ", body->GetDimension() < 0 ? "an empty body" : "a wire or point body",
                    ": only bodies with faces can be set up on the tray"));
      }
      box.AddInside(body->GetBoundingBox());
    }
  } else if (const auto* given = std::get_if<VekPrintSetupPart::kBox>(&part.geometry)) {
    box = *given;
  } else {
    const VekIPolyMesh& mesh = *std::get<VekPrintSetupPart::kMesh>(part.geometry);
    // Tested apart from the box, because vertices without triangles could still span a usable one.
    if (mesh.GetNbTriangles() == 0) {
      VekThrow<VekTopOpInError>("TopOpInNestingPartGeometry",
                                VekText("part ", index, " is a mesh without triangles: there is nothing to set up"));
    }
    // The flag remembers a bad coordinate whatever the box makes of it. Vertices are numbered from
    // 1, hence the loop's inclusive end.
    bool finite = true;
    for (int v = 1; v <= mesh.GetNbVertices(); ++v) {
      finite = finite && IsFinite(mesh.GetPosition(v));
      box.AddInside(mesh.GetPosition(v));
    }
    if (!finite) {
      VekThrow<VekTopOpInError>("TopOpInNestingPartGeometry",
                                VekText("part ", index, " is a mesh with a coordinate that is not finite"));
    }
  }
  if (!IsUsableBox(box)) {
    VekThrow<VekTopOpInError>("TopOpInNestingPartGeometry",
                              VekText("the box of part ", index, " is ", DescribeBox(box),
                                      ": a part needs finite coordinates and a box that is not empty"));
  }
}

// Pattern targets skip the instance limit, and only their first part is checked; with no parts at
// all, the loop over the geometry does nothing.
void VekPrintSetupInputs::CheckRunInputs() const {
  const VekNestingTarget target = definition_.nesting_optimization_target;
  const bool pattern = IsPatternTarget(target);
  if (!pattern) {
    // The instance counts are kept as given; their sum is checked here, where it cannot overflow.
    long long instances = 0;
    // Summed in 64 bits: two parts of 2000000000 instances give 4000000000, which a 32-bit int
    // cannot hold. A total of exactly 100000 is still accepted.
    for (const VekPrintSetupPart& part : definition_.parts) instances += part.count;
    if (instances > kMaxInstances) {
      VekThrow<VekTopOpInError>(
          "TopOpInNestingInstanceCount",
          VekText("the parts ask for ", instances, " instances; a print set-up takes at most ", kMaxInstances));
    }
  }
  // An orientation-only run leaves here, so its tray, spacing and part geometry are not examined
  // by this method.
  if (target == VekNestingTarget::kOrientationOnly) return;
  if (!IsUsableBox(definition_.tray_box)) {
    VekThrow<VekTopOpInError>("TopOpInNestingTray",
                              VekText("the tray is ", DescribeBox(definition_.tray_box),
                                      ": it needs finite limits, each minimum at most its maximum"));
  }
  const double d = definition_.distance_between_parts;
  // The finiteness test is needed beside the sign test: NaN < 0 is false, so NaN would otherwise
  // pass.
  if (!std::isfinite(d) || d < 0) {
    VekThrow<VekTopOpInError>("TopOpInNestingDistance",
                              VekText("the distance between parts is ", d, ": it must be finite and 0 or more"));
  }
  // An enum variable can hold a value outside its named ones, for instance after a cast from an
  // int, so both ends are tested. Other targets ignore the method.
  if (target == VekNestingTarget::kNesting3D && (definition_.nesting_3d_method < VekNesting3DMethod::kDefault ||
                                                 definition_.nesting_3d_method > VekNesting3DMethod::kMeshes)) {
    VekThrow<VekTopOpInError>("TopOpInNestingMethod",
                              VekText("the 3-D nesting method is ", static_cast<int>(definition_.nesting_3d_method),
                                      ": it must be 0 (default), 1 (layers), 2 (boxes) or 3 (meshes)"));
  }
  // Pattern nesting uses the first part alone.
  for (int i = 0; i < (pattern ? std::min(definition_.GetNbParts(), 1) : definition_.GetNbParts()); ++i)
    CheckPartGeometry(i);
}
