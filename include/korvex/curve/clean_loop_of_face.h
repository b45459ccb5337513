#pragma once

#include <vek/math/point.h>
#include <vek/topology/operator/top_operator.h>

#include <vector>

/// Improves the continuity of the loops of one face, and makes a new face on the same surface within them. A threshold
/// is the largest defect that is repaired; a larger one stays. The result faces the same way as the input, and its
/// journal is that of a skin: it leads from the surface to the face and from the p-curves to the edges.
///
/// Setters return 0 unless they say otherwise. Below, r is the resolution of the factory.
class KORVEX_API VekTopCleanLoopOfFaceOperator : public VekTopOperator {
 public:
  VEK_META_CLASS(VekTopCleanLoopOfFaceOperator, VekTopOperator);

  /// What `Run` returns.
  enum Status : int {
    kDone = 0,
    kNoShell = 9,  ///< The body is not one shell of one face.
    kNoSupport = 61,
    kNotImproved = 70,  ///< The loops could not be improved within the maximum deformation.
    kSkinFailed = 91,
    kAlreadyRun = 100,
    kLocalizerError = 901,
    kInvalidLoop = 902,
    kImprovementError = 903,
  };

  const VekString* GetOperatorId() const override;
  VekRef<VekExtNoxReplay> IsRecordable(short& level, short& version) override;

  /// The widest gap that is closed; r by default.
  virtual int SetMaxG0Threshold(double gap) = 0;
  /// The largest kink that is rounded; 0.5 by default.
  virtual int SetMaxG1Threshold(double degrees) = 0;
  /// The lowest ratio of curvatures that is evened out; 0.98 by default.
  virtual int SetMinG2Threshold(double ratio) = 0;
  /// 0 for points, 1 for tangents, 2 (the default) for curvatures.
  virtual int SetContinuityLevel(int level) = 0;
  /// Gaps and kinks below these are left alone; r / 1000 and 0.01 by default.
  virtual int SetMinG0Threshold(double gap) = 0;
  virtual int SetMinG1Threshold(double degrees) = 0;
  /// r by default. More than r is refused, with 1. A run that cannot keep to it answers `kNotImproved`.
  virtual int SetMaxDeformationThreshold(double distance) = 0;
  /// Shorter edges are dropped; 10 r by default. A length that is not absolute is a fraction of the loop's.
  virtual int SetMinimumEdgeLength(double length, bool is_absolute) = 0;
  /// Merges edges that continue each other; on by default.
  virtual int SetEdgeReduction(bool reduce) = 0;

  /// The widest gap, the largest angle in degrees and the lowest ratio of curvatures at the vertices of the input, also
  /// before the run. Returns a `Status`; on a failure they are -1, -1 and 2.
  virtual int GetInputContinuity(double& max_g0, double& max_g1, double& min_g2) = 0;
  /// -1 without a result.
  virtual double GetMaxReachedDeformation() = 0;
  /// Where that is reached: one point of the input and one of the result. Returns 1 without a result, and 2 when
  /// nothing moved.
  virtual int GetMaxDeformationPoints(std::vector<VekMathPoint>& before, std::vector<VekMathPoint>& after) = 0;
  /// As for the input. Returns 1 without a result.
  virtual int GetOutputContinuity(double& max_g0, double& max_g1, double& min_g2) = 0;

 protected:
  VekTopCleanLoopOfFaceOperator(VekGeoFactory* factory, const VekTopData* top_data)
      : VekTopOperator(factory, top_data) {}
};

/// The caller deletes the operator, which runs once. Null for a null factory or body.
KORVEX_API VekTopCleanLoopOfFaceOperator* VekCreateTopCleanLoopOfFaceOperator(VekGeoFactory* factory,
                                                                              const VekTopData* top_data,
                                                                              VekBody* shell);
