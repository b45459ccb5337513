#pragma once

#include <vek/geometry/operators/distance.h>
#include <vek/math/tolerance.h>
#include <vek/modeling/geodesic/geodesic_path.h>
#include <vek/topology/tools/face_classifier.h>
#include <vek/topology/topology.h>

#include <optional>
#include <vector>

namespace vek::modeling {

/// A face prepared for paths that run on it: its border in the (u, v) plane, and its poles.
class FaceChart {
 public:
  /// Where a path passes outwards through the border.
  struct Exit {
    double length;
    const VekTrim* trim;
    VekCrvParam param;  ///< On the trim's p-curve.
  };

  explicit FaceChart(const VekFace& face);

  /// The exits of one step of a path, in order.
  std::vector<Exit> FindExits(const VekGeodesicNode& from, const VekGeodesicNode& to) const;
  /// The trim of an edge, other than `except`; null when there is none.
  const VekTrim* FindTrim(const VekEdge& edge, const VekTrim* except = nullptr) const;
  bool Contains(const VekSurParam& uv) const { return classifier_.Contains(uv); }
  VekSurfaceFoot FindFoot(const VekMathPoint& point) const { return feet_.Nearest(point); }
  /// The vertex at a pole that is nearest to a point; null when the face has none.
  const VekVertex* FindNearestPole(const VekMathPoint& point) const;
  double GetSize() const { return size_; }

 private:
  /// An end of a piece of the border.
  struct End {
    VekCrvParam param;
    VekSurParam uv;
    /// How far beyond the end a path still meets the piece, so that none slips through a gap.
    double slack;
    /// At a reflex corner, the direction of the border on its other side.
    std::optional<VekSurParam> reflex = {};
  };

  /// A part of a trim that is nearly straight.
  struct Piece {
    const VekTrim* trim;
    End start;
    End end;
    VekSurParam axis;
    VekSurLimits box;
    /// How far outside a path may start and still count as on the border.
    double margin;
  };

  /// The place of a point relative to a piece.
  struct Offset {
    double depth;  ///< Positive on the side of the face.
    double along;  ///< From the start, along the axis.
    VekCrvParam param;
  };

  void AddLoop(const VekTrimLoop& loop);
  void AddTrim(const VekTrim& trim);
  void JoinAtCorner(Piece& before, Piece& after);
  Offset Measure(const Piece& piece, const VekSurParam& uv) const;
  std::optional<Exit> FindExit(const Piece& piece, const VekGeodesicNode& from, const VekGeodesicNode& to) const;
  bool Meets(const Piece& piece, double along, const VekSurParam& heading) const;

  const VekFace& face_;
  VekTolerance tolerance_;
  std::vector<VekTrimLoop> loops_;
  std::vector<Piece> pieces_;
  std::vector<const VekVertex*> poles_;
  VekFaceClassifier classifier_;
  VekDistanceMinPtSur feet_;
  double size_;
};

}  // namespace vek::modeling
