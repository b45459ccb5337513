#pragma once

#include <vek/base/counted.h>
#include <vek/base/export.h>
#include <vek/base/orientation.h>
#include <vek/geometry/fwd.h>
#include <vek/geometry/parameters.h>
#include <vek/math/point.h>

#include <memory>
#include <vector>

class VekLocalizer2DFrom3D;

/// Repairs the junctions of a chain of curves by bending the curves near them, drops small curves and, on request,
/// merges curves that continue each other. The work is proportional to the number of curves.
///
/// A defect is repaired when it lies between its lower and upper threshold; a larger one stays. Curves that need no
/// change come back as they are. With a localizer the curves must be p-curves, and stay p-curves on their supports;
/// without one they are bent in space.
class VEK_API VekCurvesImprovement {
 public:
  /// One link of a chain.
  struct Piece {
    VekRef<VekCurve> curve;
    VekCrvLimits limits;
    VekOrientation orientation = kVekPositive;
  };

  enum class Continuity { kNone = -1, kPoint = 0, kTangent = 1, kCurvature = 2 };

  /// Either way every defect within the thresholds is repaired, and the deformation reached is reported.
  enum class Priority {
    kDeformation = 0,  ///< bends are as short as it takes to respect the maximum deformation
    kContinuity = 1,   ///< bends stay gentle, even if that exceeds it
  };

  enum class SmallCurves {
    kNotModified = 0,   ///< kept as they are
    kModified = 1,      ///< treated like the others
    kConcatenated = 2,  ///< dropped, their neighbours being joined
  };

  enum class FixLevel {
    kFree = 0,
    kSpared = 1,  ///< bent only where the neighbour cannot take the whole repair
    kFixed = 2,
  };

  /// What becomes of jumps of curvature inside a curve.
  enum class C1ToC2 {
    kKeep = 0,
    kInMerges = 1,     ///< those that merging would bring into a curve are smoothed
    kInAllCurves = 2,  ///< so are those that the given curves have
  };

  /// How a chain of p-curves is used afterwards.
  enum class HybridMode {
    kOff = 0,  ///< laid down face by face: curves on different faces are not merged
    k2D = 1,   ///< as it is: curves on one surface are merged across faces
    k3D = 2,   ///< beside a twin cleaned in space: likewise, and kinks on creases of the support are left to the twin
  };

  /// Stands for the curve end that is nearest to this point of a curve, which need not be one of the chain.
  struct FixedParameter {
    VekRef<const VekCurve> curve;
    VekCrvParam param = 0;
  };

  /// Default lengths follow the scale of the factory.
  struct Options {
    bool closed = false;
    VekLocalizer2DFrom3D* localizer = nullptr;
    std::vector<VekRef<const VekCurve>> fixed_curves;
    std::vector<FixedParameter> fixed_parameters;
    FixLevel fix_lines = FixLevel::kFree;
    FixLevel fix_canonics = FixLevel::kFree;
    Priority priority = Priority::kDeformation;
    double max_deformation = 0.001;
    Continuity level = Continuity::kTangent;
    Continuity start_level = Continuity::kCurvature;
    Continuity end_level = Continuity::kCurvature;
    double g0_threshold = 0.1;
    double g1_threshold = 0.5;
    double g2_threshold = 0.98;
    double lower_g0_threshold = 0;
    double lower_g1_threshold = 0;
    double length_threshold = 0.01;
    bool length_is_absolute = true;
    SmallCurves small_curves = SmallCurves::kConcatenated;
    C1ToC2 c1_to_c2 = C1ToC2::kInMerges;
    bool smooth_one_curve = false;
    bool data_reduction = false;
    int data_reduction_level = 5;
    bool merge_across_closure = false;
    bool map_initial_vertices = false;
    bool c3_cutting = false;
    double c3_threshold = 1e-4;
    bool local_optimization = false;
    bool global_optimization = false;
    HybridMode hybrid_mode = HybridMode::kOff;
  };

  /// The worst junctions of a chain; 0, 0 and 1 when it has none.
  struct Defects {
    double max_gap = 0;
    double max_angle = 0;  ///< in degrees
    double min_curvature_ratio = 1;
  };

  /// The largest distance from a point of either chain, given or improved, to the other.
  struct Deformation {
    double distance = 0;
    VekMathPoint on_input;  ///< the points are set when the distance is not 0
    VekMathPoint on_output;
  };

  static constexpr int kRemoved = -1;

  struct Result {
    /// At least one, and no more than were given. The new curves are held by their pieces alone: none is claimed.
    std::vector<Piece> pieces;
    /// For each given curve: the rank, from 1, of the piece that it went into, or kRemoved.
    std::vector<int> target_map;
    /// For each given curve: 1 when it shares that piece with others, else 0.
    std::vector<int> merge_map;
    Deformation deformation;
    Defects defects;
  };

  VekCurvesImprovement(VekGeoFactory& factory, std::vector<Piece> pieces);

  void SetClosure(bool closed) { options_.closed = closed; }
  /// Not owned; it must live until the run ends.
  void SetLocalizer(VekLocalizer2DFrom3D* localizer) { options_.localizer = localizer; }
  /// Every piece on one of these curves comes back as it is.
  void SetFixedCurves(std::vector<VekRef<const VekCurve>> curves) { options_.fixed_curves = std::move(curves); }
  /// Curve ends that neither move nor vanish in a merge. The tangent there may still turn.
  void SetFixedParameters(std::vector<FixedParameter> params) { options_.fixed_parameters = std::move(params); }
  void SetFixLevelLines(FixLevel level) { options_.fix_lines = level; }
  /// For circles and the other conics.
  void SetFixLevelCanonics(FixLevel level) { options_.fix_canonics = level; }
  void SetPriorityMode(Priority priority) { options_.priority = priority; }
  void SetMaxDeformationThreshold(double distance) { options_.max_deformation = distance; }
  void SetLevelContinuityToImprove(Continuity level) { options_.level = level; }
  /// What is kept, at least, at the ends of an open chain.
  void SetStartExtremityContinuityLevel(Continuity level) { options_.start_level = level; }
  void SetEndExtremityContinuityLevel(Continuity level) { options_.end_level = level; }

  /// The widest gap, the largest angle in degrees, and the lowest ratio of curvatures that are repaired.
  void SetG0Threshold(double gap) { options_.g0_threshold = gap; }
  void SetG1Threshold(double degrees) { options_.g1_threshold = degrees; }
  void SetG2Threshold(double ratio) { options_.g2_threshold = ratio; }
  /// Defects below these are left alone.
  void SetLowerG0Threshold(double gap) { options_.lower_g0_threshold = gap; }
  void SetLowerG1Threshold(double degrees) { options_.lower_g1_threshold = degrees; }

  /// The length below which a curve is small: absolute, or a fraction of the length of the chain.
  void SetLengthThreshold(double length, bool absolute) {
    options_.length_threshold = length;
    options_.length_is_absolute = absolute;
  }
  void SetSmallCurvesManagement(SmallCurves management) { options_.small_curves = management; }
  void SetC1ToC2Management(C1ToC2 management) { options_.c1_to_c2 = management; }
  /// Defects inside a curve are repaired like those of junctions, but in a chain of one curve only on this request.
  void SetForceSmoothOneEdge(bool smooth) { options_.smooth_one_curve = smooth; }

  /// Merges curves that are tangent once repaired. A line or a conic is merged only where the curvatures are within
  /// the G2 threshold as well. Where the deformation has priority and merging exceeds the maximum deformation,
  /// nothing is merged if that deforms the curves less.
  void SetDataReduction(bool reduce) { options_.data_reduction = reduce; }
  /// The highest degree of a merged curve, which gets 3 at least, and 5 where curvatures must be kept.
  void SetDataReductionLevel(int degree) { options_.data_reduction_level = degree; }
  /// Lets the last curves of a closed chain merge with the first, which moves its start. The target map then wraps.
  void SetMergeAcrossClosure(bool merge) { options_.merge_across_closure = merge; }
  /// Repaired curves keep passing through the given vertices, instead of rounding the kinks there.
  void SetMapInitialVertices(bool keep) { options_.map_initial_vertices = keep; }
  /// Curves are not merged where the rate of change of the curvature jumps by more than the threshold.
  void SetC3Cutting(bool cut) { options_.c3_cutting = cut; }
  void SetC3Threshold(double jump) { options_.c3_threshold = jump; }
  /// Bends stay within a quarter of each curve, even where the deformation would allow more.
  void SetLocalOptimization(bool local) { options_.local_optimization = local; }
  /// Merged curves in space spend what is left of the maximum deformation on having few poles.
  void SetGlobalOptimization(bool global) { options_.global_optimization = global; }
  void SetHybridMode2D3D(HybridMode mode) { options_.hybrid_mode = mode; }

  const Options& GetOptions() const { return options_; }
  double GetLengthThreshold() const { return options_.length_threshold; }
  bool IsMode2D() const { return options_.localizer != nullptr; }

  /// Returns 0. What cannot be computed throws, and leaves the factory as it was.
  int Run();

  /// Also before the run.
  Defects GetInputDefects() const;
  /// Empty before the run.
  const Result& GetResult() const { return result_; }
  double GetMaxReachedDeformation() const { return result_.deformation.distance; }

 private:
  Result Improve(const Options& options) const;

  VekGeoFactory& factory_;
  std::vector<Piece> pieces_;
  Options options_;
  Result result_;
};

/// Throws for an empty chain, a null curve, empty limits or an orientation other than +1 and -1.
VEK_API std::unique_ptr<VekCurvesImprovement> VekTarnCreateCurvesImprovement(
    VekGeoFactory& factory, std::vector<VekCurvesImprovement::Piece> pieces);

class VEK_API VekCurvesImprovementUtilities {
 public:
  /// The knot or limit of the curve that is within the resolution of the point at `param`, or else `param`.
  static VekCrvParam SnapNode(const VekCurve& curve, VekCrvParam param);
};
