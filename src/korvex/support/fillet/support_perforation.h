#pragma once

#include <vek/math/point.h>
#include <vek/math/transformation.h>
#include <vek/math/vector.h>
#include <vek/mesh/mesh.h>
#include <vek/mesh/poly_body.h>
#include <vek/topology/body.h>
#include <vek/topology/operator/top_data.h>

#include <array>
#include <vector>

/// Cuts a pattern of holes of one profile through the foot of a support: the prisms of the placed profiles are united
/// into one tool, which is removed from the support.
class VekSupportPerforation {
 public:
  /// The pattern codes of the engine.
  enum Pattern { kCurvilinear = 0, kOneAxis = 1, kTwoAxis = 2, kNone = -1 };
  enum DepthMode { kThroughAll = 0, kLimited = 1 };
  /// Statuses of `Run`.
  enum Status { kDone = 0, kNoSupport = 1, kNoTool = 2, kRemovalFailed = 3 };

  VekSupportPerforation(VekGeoFactory& factory, VekSoftwareConfiguration* configuration);

  void SetMeshSupport(VekRef<VekIPolyMesh> mesh) { mesh_support_ = std::move(mesh); }
  void SetExactSupport(VekBody* body) { exact_support_ = body; }
  /// A polyhedral support, which the run imports as a solid of polyhedral geometry.
  void SetPolySupport(VekRef<VekPolyBody> body) { poly_support_ = std::move(body); }
  void SetSag(double sag) { sag_ = sag; }
  void SetProfile(VekBody* profile);
  void SetCurvilinearPerfo(double step);
  void SetOneAxisPerfo(const VekMathVector& axis, double step);
  void SetTwoAxisPerfo(const VekMathVector& axis1, const VekMathVector& axis2, double step1, double step2);
  void SetStart(const VekMathPoint& start) { start_ = start; }
  void SetDepth(double depth);
  void SetThroughAll() { depth_mode_ = kThroughAll; }
  void SetContourPoints(double width, std::vector<VekMathPoint> points);
  void SetBottomContour(double width, VekBody* contour);

  int Run();
  VekBody* GetExactResult() const { return exact_result_.Get(); }

 private:
  using Rectangle = std::array<VekMathPoint, 4>;
  struct Frame {
    VekMathTransformation local;
    VekMathTransformation world;
  };

  bool IsUsableStep(double step) const;
  Frame FrameOf(const VekMathVector& direction) const;
  std::vector<VekMathPoint> ContourPolygon() const;
  Rectangle Footprint(const VekMathVector& direction) const;
  double AlignmentOffset(const VekMathPoint& a, const VekMathPoint& b, double step) const;
  VekBody* PlaceProfile(const VekMathPoint& at, const VekMathVector& direction);
  VekBody* Extrude(const VekBody& profile, VekMathVector direction, double start, double end);
  /// Unites a prism into the tool; false when the union failed, which leaves the tool as it was.
  bool Unite(VekBody& prism);
  void BuildAxisRows(int axis);
  void BuildLimitedRows(int axis);
  void BuildCurvilinearTool();
  VekBody* RemoveTool();
  /// Keeps a body for the debug save of a run, when that save is switched on.
  void Collect(VekBody* body);

  VekGeoFactory& factory_;
  VekTopData top_data_;
  VekRef<VekBody> exact_support_;
  VekRef<VekIPolyMesh> mesh_support_;
  VekRef<VekPolyBody> poly_support_;
  VekRef<VekPolyBody> converted_support_;  // the polyhedral support that the exact support was made of
  double foot_width_ = 0;
  double sag_ = 0;
  VekBody* profile_ = nullptr;
  double profile_extent_ = 0;
  Pattern pattern_ = kNone;
  std::vector<VekMathPoint> contour_points_;
  VekRef<VekBody> bottom_contour_;
  std::array<Rectangle, 2> footprints_{};
  double steps_[2] = {0, 0};
  VekMathVector axes_[2];
  VekMathPoint start_;
  DepthMode depth_mode_ = kThroughAll;
  double depth_ = 10;
  VekRef<VekBody> tool_;
  VekRef<VekBody> exact_result_;
  // The prisms, tools, bases and results since the last save, kept only while the save is switched on.
  std::vector<VekRef<VekBody>> debug_bodies_;
};
