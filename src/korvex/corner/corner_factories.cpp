// The corner factories: the checks of their inputs, and the choice between the library's corners and the kernel's.

#include <korvex/corner/topological_corner.h>
#include <vek/base/error.h>
#include <vek/freeform/corner/level_flags.h>
#include <vek/geometry/surfaces/elementary_surfaces.h>
#include <vek/topology/topology.h>

#include <memory>
#include <new>
#include <utility>

#include "corner/corner_kinds.h"

using namespace korvex::corner;

namespace {

// The centred corners come through here too, so their refusals also read "CreateTopCorner", and
// `what` alone tells the caller which input was refused.
[[noreturn]] void ThrowInvalidRequest(const char* what) {
  VekThrowInput(VekKorvexInputError::kInvalidRequest, {"CreateTopCorner", what});
}

/// Whether the body's cells all have one dimension, within [lowest, highest]; throws 0x20006 when asked to.
bool IsBodyOneDimensionValid(const VekBody* body, int lowest, int highest, bool raise, bool single_cell = false) {
  // A null or empty body stops the chain here and counts as invalid, so its dimension is never
  // asked for.
  bool valid = body && !body->IsEmpty() && body->IsHomogeneous();
  if (valid) {
    const int dimension = body->GetDimension();
    valid = dimension >= lowest && dimension <= highest;
    // Counts the cells of the body's own dimension: with the range 0 to 1, a wire of three edges
    // passes by default and fails when a single cell is required.
    if (single_cell) valid = valid && body->GetCells(dimension).size() == 1;
  }
  // With `raise` set a caller may ignore the result, since an invalid body never gets past this
  // point; without it the answer can steer a choice.
  if (!valid && raise)
    VekThrowInput(VekKorvexInputError::kInvalidType,
                  {"VekTopCheckType", VekText("dimension ", lowest, " to ", highest)});
  return valid;
}

// Identity goes by persistent tag, so two different pointers with equal tags are the same body,
// while two null pointers are not.
bool SameBody(const VekBody* a, const VekBody* b) { return a && b && a->GetPersistentTag() == b->GetPersistentTag(); }

[[noreturn]] void ThrowSameBody() {
  VekThrow<VekTopOpInError>("TopOpIntInvalidInput", "a corner is given the same body twice");
}

/// Deletes the operator when decoding its support fails.
VekTopCorner* Decoded(std::unique_ptr<CornerCx2> corner) {
  // The unique pointer still owns the corner here, so a throw frees it; after the release the
  // caller owns the raw pointer.
  corner->Prepare();
  return corner.release();
}

/// The same for a corner that cannot be allocated: 0x20001 ("VekTopologicalCorner").
template <class Corner, class... Arguments>
VekTopCorner* Allocated(Arguments&&... arguments) {
  std::unique_ptr<CornerCx2> corner;
  try {
    // Only the construction is inside the try: a failed allocation during the decoding below keeps
    // its own exception.
    corner = std::make_unique<Corner>(std::forward<Arguments>(arguments)...);
  } catch (const std::bad_alloc&) {
    VekThrowInput(VekKorvexInputError::kBadInput, {"VekTopologicalCorner"});
  }
  return Decoded(std::move(corner));
}

/// The older test of a planar support: its first domain holds one cell, on a plane.
bool FirstDomainIsOnePlane(const VekBody& support) {
  // Domains and cells count from 1. Later domains are not looked at, so a plane in the first and a
  // cylinder in the second still pass.
  const VekDomain* domain = support.GetNbDomains() > 0 ? support.GetDomain(1) : nullptr;
  if (!domain || domain->GetNbCells() != 1) return false;
  const auto* face = dynamic_cast<const VekFace*>(domain->GetCell(1));
  return face && dynamic_cast<const VekPlane*>(face->GetSurface());
}

}  // namespace

void CornerCx2::Prepare() { DecodeSupport(); }

VekTopCorner* CreateTopCornerBiTgt(VekGeoFactory* factory, VekTopData* top_data, VekBody* first, VekBody* second,
                                   VekBody* support, double radius) {
  // A missing factory or data gives a null result, whereas a missing body throws, so callers must
  // be ready for both. This has to precede the reading of the level below.
  if (!factory || !top_data) {
    VekNoxnull();
    return nullptr;
  }
  if (!support) ThrowInvalidRequest("Support");
  if (!first) ThrowInvalidRequest("FirstCurve");
  if (!second) ThrowInvalidRequest("SecondCurve");
  if (first->GetNbDomains() != 1) ThrowInvalidRequest("FirstCurve");
  if (second->GetNbDomains() != 1) ThrowInvalidRequest("SecondCurve");
  // No single cell is asked for, so a support of several faces is accepted here, unlike in the two
  // factories that follow.
  IsBodyOneDimensionValid(support, 2, 2, true);
  const VekCornerLevelFlags levels{top_data->GetLevel()};
  if (SameBody(first, second)) ThrowSameBody();
  // Neither call raises: a point paired with a wire is legitimate and just makes this false.
  const bool both_points = IsBodyOneDimensionValid(first, 0, 0, false) && IsBodyOneDimensionValid(second, 0, 0, false);
  const bool planar =
      levels.tests_whole_support ? VekCornerSupport::IsPlanar(*support) : FirstDomainIsOnePlane(*support);
  // BiTangentCorner is thus left with planar supports, at levels without the unified algorithm,
  // and at least one input that is not a point. Two wires on a plane at such a level go to it; two
  // points on the same plane go to the kernel.
  if (levels.runs_unified_algorithm || !planar || both_points)
    return VekCreateTopCorner(*factory, *top_data, *first, *second, *support, radius).release();
  return Decoded(std::make_unique<BiTangentCorner>(factory, first, second, support, radius, top_data));
}

VekTopCorner* CreateTopCornerTgtByPoint(VekGeoFactory* factory, VekBody* first, VekBody* second, VekBody* point,
                                        VekBody* support, VekTopData* top_data) {
  IsBodyOneDimensionValid(support, 2, 2, true, true);
  IsBodyOneDimensionValid(point, 0, 0, true);
  IsBodyOneDimensionValid(second, 1, 1, true);
  // Only the first body may be a point or a wire; the second must be a wire, as its range is 1 to
  // 1.
  IsBodyOneDimensionValid(first, 0, 1, true);
  if (!factory) VekThrowInput(VekKorvexInputError::kNullInput, {"VekTopologicalCorner", "VekGeoFactory"});
  if (!first || !second) {
    VekNoxnull();
    return nullptr;
  }
  if (SameBody(first, second)) ThrowSameBody();
  return Allocated<PointOnCurveCorner>(factory, first, second, point, support, top_data);
}

VekTopCorner* CreateTopCornerTriTangent(VekGeoFactory* factory, VekBody* first, VekBody* second, VekBody* third,
                                        VekBody* support, VekTopData* top_data) {
  IsBodyOneDimensionValid(support, 2, 2, true, true);
  for (VekBody* body : {first, second, third}) IsBodyOneDimensionValid(body, 0, 1, true);
  if (!first || !second || !third) {
    VekNoxnull();
    return nullptr;
  }
  // All three pairs are compared, so a first and third that match are caught even when the second
  // differs.
  if (SameBody(first, second) || SameBody(second, third) || SameBody(first, third)) ThrowSameBody();
  if (!factory) VekThrowInput(VekKorvexInputError::kNullInput, {"VekTopologicalCorner", "VekGeoFactory"});
  return Allocated<TriTangentCorner>(factory, first, second, third, support, top_data);
}

namespace {

/// The checks of the two corners that the kernel builds with a given centre, before the inputs go to it unchanged.
void CheckCenteredCornerInputs(VekBody* first, VekBody* second, VekBody* support) {
  // Comes first, so an unsuitable support is reported before either of the other bodies is looked
  // at.
  IsBodyOneDimensionValid(support, 2, 2, true);
  if (!first) ThrowInvalidRequest("FirstBody");
  if (!second) ThrowInvalidRequest("SecondBody");
  // Needs the null tests above, as it dereferences. Only the number of domains is checked for
  // these two bodies, not their dimension.
  if (first->GetNbDomains() != 1) ThrowInvalidRequest("FirstBody");
  if (second->GetNbDomains() != 1) ThrowInvalidRequest("SecondBody");
  if (!support) ThrowInvalidRequest("Support");
}

}  // namespace

VekTopCorner* CreateTopCornerTgtCenterOnCrvRad(VekGeoFactory* factory, VekTopData* top_data, VekBody* first,
                                               VekBody* second, double radius, VekBody* support) {
  CheckCenteredCornerInputs(first, second, support);
  // The factory, the data and the radius reach the kernel untested by this function; the release
  // hands the corner to the caller.
  return VekCreateTopCornerTgtCenterOnCrvRad(factory, top_data, first, second, radius, support).release();
}

VekTopCorner* CreateTopCornerTgtCenterOnPt(VekGeoFactory* factory, VekTopData* top_data, VekBody* first,
                                           VekBody* second, VekBody* support) {
  CheckCenteredCornerInputs(first, second, support);
  return VekCreateTopCornerTgtCenterOnPt(factory, top_data, first, second, support).release();
}
