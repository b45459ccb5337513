#pragma once

#include <vek/base/list.h>
#include <vek/freeform/swept/section_solver_engine.h>
#include <vek/math/point.h>

/// The solver of a road's cross-sections. Side 1 is along the frame's first direction, heights are along its second,
/// and angles are in degrees.
class VEK_API VekSweepSolverEngineRoadInt : public VekSweepSolverEngine {
 public:
  VEK_META_CLASS(VekSweepSolverEngineRoadInt, VekSweepSolverEngine);

  enum RoadDesignLawType : int {
    RoadLawAngle1 = 1,  ///< The cross slope of a lane.
    RoadLawAngle2 = 2,
    RoadLawLength1 = 3,  ///< The width of a lane.
    RoadLawLength2 = 4,
    RoadLawMainAngle = 5,  ///< Banks both lanes, about the inner edge of the bend.
    RoadLawZ = 6,
    RoadLawExtraWidth = 7,  ///< Widens the side that the main angle turns about.
    RoadLawExtraWidth1 = 8,
    RoadLawExtraWidth2 = 9,
    RoadLawRotate = 10,  ///< Its values are those of RoadDesignRotate.
    RoadLawOffset = 11,  ///< Moves the road along its own normal.
    RoadLawExtraAngle1 = 12,
    RoadLawExtraAngle2 = 13,
    RoadLawMidCrownAngle1 = 14,
    RoadLawMidCrownAngle2 = 15,
    RoadLawMidTravelAngle1 = 16,
    RoadLawMidTravelAngle2 = 17,
    RoadLawCrownLength1 = 18,
    RoadLawCrownLength2 = 19,
  };

  enum RoadDesignMode : int {
    RoadModeDefault = 1,       ///< Widths are horizontal.
    RoadModeRail = 2,          ///< Widths are measured along the slopes.
    RoadModeCentralGuide = 3,  ///< The section joins the master guide and the functional guide.
    RoadModeCrown = 4,         ///< A crown lies between the lanes.
  };

  /// What the lanes turn about. The mirrored ones negate the angles of both sides.
  enum RoadDesignRotate : int {
    RoadRotateCenter = 1,
    RoadRotateSide1Edge = 2,
    RoadRotateSide2Edge = 3,
    RoadRotateCenterMirrored = 4,
    RoadRotateSide1EdgeMirrored = 5,
    RoadRotateSide2EdgeMirrored = 6,
  };

  enum RoadDesignCycleLife : int { RoadCycleLifeOwned = 1 };

  /// For SetDebugValue.
  enum RoadDebugValue : int { RoadDebugAngleFactor, RoadDebugLengthFactor, RoadDebugOffsetFactor, RoadDebugPlaneShift };

  virtual void SetMasterGuide(VekBody* guide) = 0;
  virtual VekBody* GetMasterGuide() const = 0;
  /// A null law is ignored.
  virtual void SetLaw(RoadDesignLawType type, VekLaw* law) = 0;
  /// A list of `VekLaw*` that divides a lane or an extra width into pieces, or gives each extra piece its angle.
  virtual void SetLaw(RoadDesignLawType type, const VekRawCollPV& laws) = 0;
  /// Once owned, the laws are removed from the factory with the engine.
  virtual void SetCycleLife(RoadDesignCycleLife life) = 0;
  virtual void SetMode(RoadDesignMode mode) = 0;
  /// On, the default: the laws run along the whole spine even where the guide is shorter.
  virtual void SetLawsDefinedOnFullSpine(int on) = 0;
  /// Exaggerates the values of the laws, or lays the sections out side by side along x.
  virtual void SetDebugValue(int which, double value) = 0;
  /// The outer edge of side 1, the centre, and the outer edge of side 2.
  virtual void EvalPoints(double w, VekMathPoint& left, VekMathPoint& middle, VekMathPoint& right) const = 0;
};
