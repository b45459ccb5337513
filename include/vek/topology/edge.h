#pragma once

#include <vek/geometry/fwd.h>
#include <vek/geometry/parameters.h>
#include <vek/math/point.h>
#include <vek/math/vector.h>
#include <vek/topology/cell.h>

#include <array>
#include <optional>

/// The part of one curve that an edge covers, in that curve's own parameter.
template <class Curve>
struct VekEdgeSpan {
  Curve* curve = nullptr;
  VekCrvParam start{};             ///< At the start vertex.
  VekCrvParam end{};               ///< At the end vertex; below `start` when the orientation is -1.
  VekOrientation orientation = 1;  ///< +1 when the parameter rises from start to end.

  /// The two parameters, low to high.
  VekCrvLimits GetLimits() const { return VekCrvLimits::Between(start, end); }
  /// The parameter at a fraction of the way from start to end.
  VekCrvParam At(double fraction) const { return fraction == 1 ? end : start + fraction * (end - start); }
  /// The span as a wire or loop runs along it, given the edge's sign there.
  VekEdgeSpan Oriented(VekOrientation sign) const {
    return sign > 0 ? *this : VekEdgeSpan{curve, end, start, static_cast<VekOrientation>(-orientation)};
  }
};

using VekCurveSpan = VekEdgeSpan<VekCurve>;
using VekPCurveSpan = VekEdgeSpan<VekPCurve>;

/// Why an edge is in its wire.
enum class VekJunctionStatus : short { kPlain = 0, kPlugsGap = 1, kFunctional = 2 };

/// A cell of dimension 1: an edge curve between two parameters, from a start vertex to an end vertex.
///
/// Calls that take a `sign` answer for the edge as run with that sign in a wire or loop: with -1 start and end change
/// places. Parameters are those of the edge curve unless a span names another curve.
class VEK_API VekEdge final : public VekCell {
 public:
  VEK_GEOMETRY_CLASS(VekEdge, VekCell, kEdge);

  /// An edge with neither curve nor vertices yet. Asking it for what it lacks throws "TopObInIncomplete".
  static VekEdge* Create(VekGeoFactory& factory);
  /// An edge from parameter `start` to parameter `end`, in either order. A curve that is not an edge curve is wrapped
  /// in a new simple one. A vertex that is not given is made.
  static VekEdge* Create(VekCurve& curve, VekCrvParam start, VekCrvParam end, VekVertex* start_vertex = nullptr,
                         VekVertex* end_vertex = nullptr);

  int GetDimension() const override { return 1; }
  VekMathBox GetBoundingBox() const override;

  // Building.

  /// Sets or replaces the curve, as in `Create`. The vertices stay.
  void SetCurve(VekCurve& curve, VekCrvParam start, VekCrvParam end);
  /// Sets or replaces the vertex on one side: +1 the start, -1 the end. The parameters stay.
  void SetVertex(VekOrientation side, VekVertex& vertex);
  /// Makes a vertex at the curve's point on one side, and sets it.
  VekVertex& CreateBorder(VekOrientation side);
  /// Whether the edge has its curve and both vertices.
  bool IsComplete() const { return curve_ && vertices_[0] && vertices_[1]; }

  // Vertices.

  /// Null only while the edge is being built.
  VekVertex* GetStartVertex(VekOrientation sign = 1) const { return vertices_[sign > 0 ? 0 : 1]; }
  VekVertex* GetEndVertex(VekOrientation sign = 1) const { return vertices_[sign > 0 ? 1 : 0]; }
  std::array<VekVertex*, 2> GetVertices() const { return {vertices_[0], vertices_[1]}; }
  /// The vertex at the other end; null when `vertex` does not bound the edge.
  VekVertex* GetOtherVertex(const VekVertex& vertex) const;
  /// +1 for the start vertex, -1 for the end vertex, unknown for any other.
  VekOrientation GetSideOf(const VekVertex& vertex) const;
  /// Whether one vertex is both ends.
  bool IsClosed() const { return vertices_[0] && vertices_[0].Get() == vertices_[1].Get(); }
  /// Whether the edge is closed and stays within the resolution of its vertex. The kernel makes no such edges, and
  /// never counts one as free.
  bool IsPole() const;

  // Geometry.

  /// Null only while the edge is being built.
  VekEdgeCurve* GetCurve() const { return curve_; }
  /// +1 when the edge curve's parameter rises from the start vertex to the end vertex.
  VekOrientation GetSense() const { return params_[1] >= params_[0] ? 1 : -1; }
  VekCrvParam GetStartParam(VekOrientation sign = 1) const { return params_[sign > 0 ? 0 : 1]; }
  VekCrvParam GetEndParam(VekOrientation sign = 1) const { return params_[sign > 0 ? 1 : 0]; }
  /// The parameter at one of the edge's vertices.
  VekCrvParam GetParamAt(const VekVertex& vertex) const;
  /// The two parameters, low to high.
  VekCrvLimits GetLimits() const;

  /// The edge on its edge curve.
  VekEdgeSpan<VekEdgeCurve> GetSpan(VekOrientation sign = 1) const;
  /// The edge on the reference curve of its edge curve: the line, circle, spline or p-curve that it was made from.
  VekCurveSpan GetRefSpan(VekOrientation sign = 1) const;
  /// The edge on one representation of its edge curve; none when the curve is not one.
  std::optional<VekCurveSpan> GetSpanOn(const VekCurve& representation, VekOrientation sign = 1) const;
  /// The edge on its p-curve on a surface, or on a face's surface; none when it has no such p-curve. On a closed
  /// surface the (u, v) may be whole periods away from the face: see `VekFace::GetTrimLoops`.
  std::optional<VekPCurveSpan> GetPCurveOn(const VekSurface& surface, VekOrientation sign = 1) const;
  std::optional<VekPCurveSpan> GetPCurveOn(const VekFace& face, VekOrientation sign = 1) const;
  /// Gives the edge a p-curve whose current limits cover the edge, running from its start vertex to its end vertex
  /// (+1) or the other way (-1). Like a lying-on link it may be added to the edge of a frozen body, since the edge
  /// keeps its shape. Throws "TopObInInvalid", and leaves the edge as it was, when the p-curve strays from the edge's
  /// curve by more than the resolution. A p-curve that the edge curve holds already is left as it is.
  void AddPCurve(VekPCurve& pcurve, VekOrientation orientation);

  VekMathPoint GetPoint(VekCrvParam param) const;
  VekMathPoint GetStartPoint(VekOrientation sign = 1) const { return GetPoint(GetStartParam(sign)); }
  VekMathPoint GetEndPoint(VekOrientation sign = 1) const { return GetPoint(GetEndParam(sign)); }
  VekMathPoint GetMidPoint() const { return GetPoint((params_[0] + params_[1]) / 2); }
  VekMathPoint GetPointAt(const VekVertex& vertex) const { return GetPoint(GetParamAt(vertex)); }
  /// The unit tangent in the direction of travel. At an end it is the limit from inside the edge.
  VekMathVector GetTangent(VekCrvParam param, VekOrientation sign = 1) const;
  VekMathVector GetStartTangent(VekOrientation sign = 1) const { return GetTangent(GetStartParam(sign), sign); }
  VekMathVector GetEndTangent(VekOrientation sign = 1) const { return GetTangent(GetEndParam(sign), sign); }
  double GetLength() const;
  /// The largest distance between two representations of the edge curve along the edge, measured.
  double GetGap() const;

  VekJunctionStatus GetJunctionStatus() const { return junction_status_; }
  void SetJunctionStatus(VekJunctionStatus status) { junction_status_ = status; }

  // Adjacency.

  /// The faces that the edge bounds in the context, each once.
  std::vector<VekFace*> GetFaces(const VekTopContext& context) const;
  /// The faces in which the edge has that side.
  std::vector<VekFace*> GetFacesOnSide(VekOrientation side, const VekTopContext& context) const;
  /// The first face across the edge from `face`, or null.
  VekFace* GetOtherFace(const VekFace& face, const VekTopContext& context) const;
  /// Whether exactly one face of the context uses the edge, and only once.
  bool IsFree(const VekTopContext& context) const;

  static VekGeometry* Read(VekObjectReader& reader);

 private:
  explicit VekEdge(VekGeoFactory& factory);
  ~VekEdge() override;

  VekGeometry* Clone(VekCloneManager& manager) const override;
  void Write(VekObjectWriter& writer) const override;
  void ListUsed(std::vector<const VekGeometry*>& used) const override;

  VekRef<VekEdgeCurve> curve_;
  std::array<VekRef<VekVertex>, 2> vertices_;
  std::array<VekCrvParam, 2> params_{};
  VekJunctionStatus junction_status_ = VekJunctionStatus::kPlain;
};
