#pragma once

// The codes that the sweep's setters take. The setters take plain integers, since callers store these values.

enum VekFrFTopologicalSweepType : int {
  kVekSweepStandard = 0,  ///< One profile along one or two guides; any other count is a loft.
  kVekSweepSegment = 1,
  kVekSweepCircle = 2,
  kVekSweepLoft = 3,
  kVekSweepConic = 4,
  kVekSweepInterpolation = 5,
  kVekSweepBlend = 6,
};

enum VekFrFTopologicalSweepMovingFrameType : int {
  kVekSweepFrameDefault = 0,
  kVekSweepFrameParallelToPlane = 1,  ///< Every section is normal to one direction.
  kVekSweepFrameOrtho = 2,            ///< Sections are normal to the spine.
  kVekSweepFramePseudoOrtho = 3,      ///< Sections hold the viewing direction.
};

/// For SetBehaviourMode. The two queries are for GetBehaviourMode.
enum VekFrFTopologicalSweepBehaviour : int {
  kVekSweepBehaviourDefaults = 0,
  kVekSweepFrameTypeDefault = 1,
  kVekSweepQueryFrameType = 2,
  kVekSweepFrameTypeMovingFrame = 3,  ///< GetFrame gives the moving frame alone.
  kVekSweepFrameTypeSection = 4,      ///< GetFrame gives the frame that carries the section, angle law included.
  kVekSweepProfilesHomogenizationOn = 8,
  kVekSweepProfilesHomogenizationOff = 9,
  kVekSweepCoupleTangencyThenCurvature = 12,
  kVekSweepCoupleAllVertices = 13,
  kVekSweepGuidesHomogenizationOn = 14,
  kVekSweepGuidesHomogenizationOff = 15,
  kVekSweepCheckOperandsOff = 16,
  kVekSweepCheckOperandsBasic = 17,
  kVekSweepCheckOperandsAdvanced = 18,
  kVekSweepCheckOperandsComplete = 19,
  kVekSweepTwistDetectionOn = 21,
  kVekSweepAssumeRelimitedSpine = 23,
  kVekSweepMovingFrameModeDefault = 24,
  kVekSweepQueryMovingFrameMode = 25,
  kVekSweepMovingFrameOfSurfaceOnInitialSpine = 26,
  kVekSweepMovingFrameOfSurface = 27,
  kVekSweepMovingFrameOfOperator = 28,
  kVekSweepLayDownByCleanOn = 29,
  kVekSweepLayDownByCleanOff = 30,
  kVekSweepGimmeAnyResult = 31,
  kVekSweepC0VerticesInErrorAreTwisted = 32,
};

/// For SetDebugMode.
enum VekFrFTopologicalSweepDebug : int {
  VekFrFTopologicalSweepDebug_Default = 0,
  VekFrFTopologicalSweepDebug_ImplicitFactory = 1,
  VekFrFTopologicalSweepDebug_ExplicitFactory = 2,
  VekFrFTopologicalSweepDebug_RunGeometricOperatorOnly = 3,
  VekFrFTopologicalSweepDebug_RunInAssemblyMode = 4,
  VekFrFTopologicalSweepDebug_RunNormally = 5,
  VekFrFTopologicalSweepDebug_ActiveCanonicSurfaces = 6,
  VekFrFTopologicalSweepDebug_InactiveCanonicSurfaces = 7,
  VekFrFTopologicalSweepDebug_KeepIntermediateGeometry = 8,
  VekFrFTopologicalSweepDebug_DeleteIntermediateGeometry = 9,
  VekFrFTopologicalSweepDebug_RunWithoutExtrapolationMode = 12,
};

/// How the surface meets a support along a guide or a profile.
enum VekFrFTopologicalSweepContinuity : int {
  kVekSweepPointContinuity = 0,
  kVekSweepTangentContinuity = 1,
  kVekSweepCurvatureContinuity = 2,
};

/// Which vertices of the profiles of a loft are joined.
enum VekFrFTopologicalSweepCoupling : int {
  kVekSweepCouplingByRatio = 0,
  kVekSweepCouplingByTangency = 1,  ///< The corners.
  kVekSweepCouplingByTangencyThenCurvature = 2,
  kVekSweepCouplingByVertices = 3,
};

/// Which end profiles limit the surface; at the other ends it runs as far as the spine and the guides.
enum VekFrFTopologicalSweepRelimitation : int {
  kVekSweepNoRelimitation = 0,
  kVekSweepRelimitOnBothProfiles = 1,
  kVekSweepRelimitOnFirstProfile = 2,
  kVekSweepRelimitOnLastProfile = 3,
};

/// For SetBlendBorderMode: how the sections of a blend end at each end of a guide.
enum VekFrFTopologicalSweepBlendBorder : int {
  kVekSweepBlendPlainEnd = 0,  ///< On a plain plane.
  kVekSweepBlendEdgeEnd = 1,   ///< Along the support's edge there, if it has one; the default.
};

/// For SetUntwistMode.
enum VekFrFTopologicalSweepUntwist : int {
  kVekSweepUntwistOff = 0,
  kVekSweepUntwistDetect = 1,          ///< Twisted areas are computed.
  kVekSweepUntwistCut = 2,             ///< They are cut out.
  kVekSweepUntwistKeepOnlyTwist = 3,   ///< Everything else is cut out.
  kVekSweepUntwistCutOnSameFrame = 4,  ///< They are cut out, and the moving frame stays on the whole spine.
};

/// For SetDowngradeSetting: the upgraded default to take back.
enum VekFrFTopologicalSweepDowngrade : int {
  kVekSweepDowngradeLayDown = 1,
  kVekSweepDowngradeAnglesInDegree = 2,
};

/// For GetDeviation: the inputs from which the surface is measured.
enum VekFrFTopologicalSweepDeviationScope : int {
  kVekSweepDeviationFromAll = 0,
  kVekSweepDeviationFromGuides = 1,
  kVekSweepDeviationFromProfiles = 2,
  kVekSweepDeviationFromOneGuide = 3,
  kVekSweepDeviationFromOneProfile = 4,
};

/// For GetDeviation: bits that choose what is measured.
enum VekFrFTopologicalSweepDeviationKind : int {
  kVekSweepDistanceDeviation = 1,
  kVekSweepTangencyDeviation = 2,
};
