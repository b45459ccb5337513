#pragma once

#include <Geom2d_Curve.hxx>
#include <Geom_Curve.hxx>
#include <gp_Ax3.hxx>
#include <gp_Pnt2d.hxx>
#include <vector>

#include "modeling/hidden_line/contours.h"

namespace vek::hidden_line {

class SpannedImage;

/// Where the scene is seen from and the plane it is projected on. Screen coordinates are taken along the frame's X
/// and Y directions; its main direction points to the observer, so that counterclockwise is counterclockwise as seen.
class ScreenView {
 public:
  ScreenView(const View& view, const gp_Ax3& frame) : view_(view), frame_(frame) {}

  const View& GetView() const { return view_; }
  const gp_Ax3& GetFrame() const { return frame_; }
  bool IsConical() const { return view_.kind == VekReflectView::Kind::kEyePoint; }
  /// The image of a point on the screen; throws a kernel error for a point that is not in front of the eye.
  gp_Pnt2d Project(const gp_Pnt& point) const;
  gp_Pnt ToSpace(const gp_Pnt2d& point) const;

 private:
  View view_;
  gp_Ax3 frame_;
};

/// One piece of the arrangement: a stretch of a projected curve between two of its nodes.
struct ScreenFragment {
  Handle(Geom2d_Curve) curve;
  double first = 0, last = 0;
  int start = -1, end = -1;  ///< nodes
  /// +1 matter on the left only, -1 on the right only, 0 on both sides or none.
  int side = 0;
  /// The curves, by their index in the arrangement's input, whose images run along this fragment.
  std::vector<int> origins = {};
};

/// The images of curves on the screen, as a planar arrangement: split where they cross or touch, their overlaps fused
/// into one fragment, edge-on curves folded into segments and point images dropped.
class ScreenArrangement {
 public:
  /// Points closer than `gap` (at least a millionth of the scene's size ten times over) are one node.
  ScreenArrangement(const ScreenView& screen, const std::vector<CurvePiece>& curves, double gap);

  double GetSize() const { return size_; }
  double GetTolerance() const { return tolerance_; }
  /// The distance within which points are one node.
  double GetSnap() const { return snap_; }
  std::vector<ScreenFragment>& Fragments() { return fragments_; }
  const std::vector<ScreenFragment>& Fragments() const { return fragments_; }
  int GetNodeCount() const { return static_cast<int>(nodes_.size()); }
  const gp_Pnt2d& Node(int node) const { return nodes_[node]; }

 private:
  struct Image {
    Handle(Geom2d_Curve) curve;
    double first, last;
    std::vector<double> cuts;
    int origin = -1;
  };
  void ProjectCurves(const std::vector<CurvePiece>& curves);
  void CutAtCrossings(const std::vector<SpannedImage>& spanned);
  void MakeFragments(const std::vector<SpannedImage>& spanned);

  const ScreenView& screen_;
  std::vector<Image> images_;
  std::vector<ScreenFragment> fragments_;
  std::vector<gp_Pnt2d> nodes_;
  double size_ = 0, tolerance_ = 0, snap_ = 0, gap_ = 0;
};

}  // namespace vek::hidden_line
