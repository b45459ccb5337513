#pragma once

#include <vek/modeling/geodesic/geodesic_path.h>
#include <vek/topology/operator/top_operator.h>

#include <memory>

/// Finds shortest paths on the faces of a body, which is held and must not be edited meanwhile. Paths from one start
/// share most of the search.
///
/// A path is a geodesic, or several that meet at vertices of the body or run into its edges. Which way it takes
/// round a hole or a closed body is decided on a mesh: of two ways that differ by less than about two hundredths, it
/// may take the longer.
class VEK_API VekShortestPaths {
 public:
  /// Throws "TopOpInInvalidType" for a body without faces.
  explicit VekShortestPaths(const VekBody& shell);
  ~VekShortestPaths();

  /// Throws "TopOpInNotLyingOn" for a point farther than the coarse length from the faces, and "TopOpIntNoGeodesic"
  /// when no path is found. Points within the resolution of each other give a path of one node.
  VekGeodesicPath Find(const VekMathPoint& start, const VekMathPoint& end);

 private:
  class Engine;
  std::unique_ptr<Engine> engine_;
};

/// The shortest path on a shell between the first vertices of two bodies, as a wire that lies on the shell. Points that
/// coincide give a length of 0 and no result. For the errors see `VekShortestPaths`.
///
/// The journal leads from each face to the edges on it, and from the two points to the ends.
class VEK_API VekTopGeodesicPtPt final : public VekTopOperator {
 public:
  VEK_META_CLASS(VekTopGeodesicPtPt, VekTopOperator);

  VekTopGeodesicPtPt(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& start, const VekBody& end,
                     const VekBody& shell);

  /// Takes the search from an object, made for the same shell, that outlives the runs.
  void SetPaths(VekShortestPaths& paths) { paths_ = &paths; }

  /// After a run: the length, and the sum of the gaps between the faces crossed, which is no part of it.
  double GetLength() const { return length_; }
  double GetCrossedGaps() const { return crossed_gaps_; }

 protected:
  int RunOperator() override;
  void RequireDefinitionOfInputAndOutputObjects() override;

 private:
  VekRef<const VekBody> start_;
  VekRef<const VekBody> end_;
  VekRef<const VekBody> shell_;
  VekShortestPaths* paths_ = nullptr;
  double length_ = 0;
  double crossed_gaps_ = 0;
};

VEK_API std::unique_ptr<VekTopGeodesicPtPt> VekCreateTopGeodesicPtPt(VekGeoFactory& factory, const VekTopData& top_data,
                                                                     const VekBody& start, const VekBody& end,
                                                                     const VekBody& shell);
