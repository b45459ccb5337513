#pragma once

#include <vek/base/export.h>
#include <vek/base/text.h>

// The ids of the library's operators. An id is its name here, and its loader is VekLoad followed by that name.

/// The ids that the replay factory announces, in its order.
#define KORVEX_ANNOUNCED_OPERATOR_IDS(X) \
  X(FrFTopologicalSweep)                 \
  X(FrFTopologicalSweepCanonicProfile)   \
  X(FrFTopologicalSweepCircle)           \
  X(FrFTopologicalSweepSegment)          \
  X(FrFTopologicalSweepConic)            \
  X(FrFTopologicalSweepBlend)            \
  X(FrFTopologicalSweepInterpolation)    \
  X(FrFTopologicalSweepUnspec)           \
  X(FrFTopologicalSweepLoft)             \
  X(FrFTopologicalSweepBirail)           \
  X(TopSweep)                            \
  X(FrFTopologicalSweepLevel1Call)       \
  X(FrFTopologicalSweepEvents)           \
  X(FrFTopologicalSweepHDXLevel)         \
  X(FrFTopologicalSweepPublic)           \
  X(FrFTopologicalSweepFill)             \
  X(TopBlend)                            \
  X(SkinExtrapolation)                   \
  X(SkinExtrapolationRelimit)            \
  X(TopCleanCrv)                         \
  X(TopologicalCornerBiTgtRad)           \
  X(TopologicalCornerTriTgtCx2)          \
  X(TopologicalCornerCrvPocCx2)          \
  X(TopExtrapolWire3D)                   \
  X(TopExtrapolWireOnSupport)            \
  X(RemoveFaceG1G2)                      \
  X(VekTopShellUnfold)                   \
  X(VekTopSpine)                         \
  X(TopSilhouette)                       \
  X(TopPartingLine)                      \
  X(AdvancedCompositeCurveCreator)       \
  X(ExtruderC0MeridianCurveComputer)     \
  X(ExtruderC0PointComputer)             \
  X(TopSimilarCurve)                     \
  X(VekFrFWireHomogenization)            \
  X(PrintSetup)                          \
  X(TopCleanLoopOfFaceOperator)          \
  X(VekConeSupportFillet)                \
  X(VekVolumeSupportFillet)

/// The ids of the other recordable operators, among them the support generator, which is no topological operator but
/// records and replays through the same factory.
#define KORVEX_OTHER_OPERATOR_IDS(X)  \
  X(CreateLawOnWire)                  \
  X(CrossingWire)                     \
  X(TopFill)                          \
  X(TopWireContinuity)                \
  X(VekMultiConeSupportFillet)        \
  X(VekThickenOpImpl)                 \
  X(VekTopShellFlattener)             \
  X(VekTopShellFlattenerWireTransfer) \
  X(VekTopShellOrientation)           \
  X(VekTopShellUnfoldTransfer)        \
  X(VekTopSweepVolume)                \
  X(TopCharacteristicZone)            \
  X(TopEnvelopeRegion)                \
  X(VekTopologicalBlendCurve)         \
  X(TopologicalBlend)                 \
  X(VekTopologicalMatch)              \
  X(VekTurningProfile)                \
  X(VekAdMfgVolSupportGenerator)

enum class VekKorvexOperatorId {
#define KORVEX_ENUMERATOR(Id) k##Id,
  KORVEX_ANNOUNCED_OPERATOR_IDS(KORVEX_ENUMERATOR) KORVEX_OTHER_OPERATOR_IDS(KORVEX_ENUMERATOR)
#undef KORVEX_ENUMERATOR
};

/// The process-wide string of an id: what an operator's `GetOperatorId` and `GetDefaultOperatorId` return. Never null.
KORVEX_API const VekString* VekGetOperatorId(VekKorvexOperatorId id);
