#pragma once

#include <vek/base/export.h>
#include <vek/math/fwd.h>
#include <vek/topology/fwd.h>
#include <vek/topology/operator/top_operator.h>

/// The planar face round a wire that lies in a plane: the band between its parallel at the first distance on its left
/// (seen from the plane's normal) and its parallel at the second distance on its right, closed at both ends by
/// segments. The face lies on the caller's plane and turns counter-clockwise about its normal. A closed wire gives a
/// ring between its two closed parallels.
///
/// A second `Run` adds a second face to the same result body. The journal leads from each edge of the wire to the two
/// edges that run beside it (information 3 on the left, 4 on the right), from the last and the first left edges to the
/// closing segments (information 5 and 6), from the right edges at the ends to the same segments, and from every edge
/// of the loop to the face.
class KORVEX_API VekTopologicalRib : public VekTopOperator {
 public:
  VEK_META_CLASS(VekTopologicalRib, VekTopOperator);

  VekBody* GetResult() override = 0;
  using VekTopOperator::GetResult;
  /// The two distances, taken as absolute values; 1 and 1 by default.
  virtual void SetOffsetDistances(double d1, double d2) = 0;
  /// Extends the ends of the wire, for the next run, along their own curves up to `cell`: an edge, where the extension
  /// meets its curve, or a face, where it meets the face. The start goes to the first meeting inside `box1`, the end to
  /// the first inside `box2`; a null box leaves that end to other limits, and with several limits an end goes to the
  /// nearest. An end that lies on its limit stays. The journal leads from the wire's end edges to the band beside
  /// their extensions. A null cell or two null boxes throw `VekKorvexInputError` 0x20002 "Limit" or "Box", a cell that
  /// is neither an edge nor a face, or a closed wire, 0x20003; an end that meets no limit in its box makes `Run` throw
  /// "TopOpIntRibLimitNotReached".
  virtual void SetLimitToExtrapolate(VekCell* cell, VekMathBox* box1, VekMathBox* box2) = 0;

 protected:
  VekTopologicalRib(VekGeoFactory* factory, const VekTopData* top_data)
      : VekTopOperator(factory, top_data, VekBodyFreezeMode::kOn) {}
};

/// A rib, not run. A missing factory, plane or wire throws `VekKorvexInputError` 0x20002 with "VekTopologicalRib" and
/// "VekGeoFactory", "Support" or "Wire"; an empty wire, the same with "iWireNotValid". The wire must lie on the plane
/// within the resolution, else `Run` throws 0x20008 "Wire". An operator that cannot be allocated throws 0x20001
/// "VekTopologicalRib". The caller deletes the operator.
KORVEX_API VekTopologicalRib* CreateTopologicalRib(VekGeoFactory* factory, VekTopData* top_data, VekPlane* plane,
                                                   VekBody* wire);
/// Deletes the operator and nulls the pointer.
KORVEX_API void Remove(VekTopologicalRib*& rib);
