#pragma once

#include <vek/base/list.h>
#include <vek/geometry/fwd.h>
#include <vek/math/matrix.h>
#include <vek/math/point.h>
#include <vek/topology/fwd.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class VekFrFCombBase;
class VekFrFComb;

/// A field of directions across a chain of edges: for each edge a comb on its face (along its p-curve there), or,
/// without a face, along its curve in space. The chain has one parameter g in [0, L], L the sum of the edges'
/// parameter ranges; directions set at places of the chain become, after `UpdateComb`, the laws of the face combs.
///
/// Edge indexes are from 1; a bad index throws the input error 0x20003. A copy is deep: it has combs, constraints
/// and target directions of its own; laws, which are never edited in place, are shared until either side changes.
class KORVEX_API VekFrFEdgesComb {
 public:
  /// The lists are the caller's and must outlive the comb. `orientations` holds +1 or -1 per edge, its sense in the
  /// chain. Throws the input error 0x20002 for a missing list and 0x20003 when the lists differ in length.
  VekFrFEdgesComb(VekGeoFactory* factory, const VekListPtrVekEdge* edges, const VekListPtrVekFace* faces,
                  const VekRawCollint* orientations);
  virtual ~VekFrFEdgesComb();
  VekFrFEdgesComb(const VekFrFEdgesComb& other);
  VekFrFEdgesComb& operator=(const VekFrFEdgesComb& other);

  /// Builds the edge's comb anew on `curve`, which must be a member of the edge's curve (a p-curve on the face when
  /// the edge has one): between the edge's ends mapped onto it, in the chain's sense, with no laws yet. Throws the
  /// input error 0x20002 for a null curve and 0x20006 for one that does not fit.
  void SetCurveForAnEdge(int edge, VekCurve* curve);
  /// Adds the direction at that place, or replaces one within the parameter tolerance there.
  void SetDirection(int edge, double param, const VekMathVector& direction);
  /// Turns a cross derivative at an end of the edge's face comb into the end values of its laws.
  void SetCrossDerivative(int edge, double param, const VekMathVector& derivative);
  /// 1: edges without a face also get directions, from their neighbours.
  void Set3DCombCreationOption(bool on);
  bool Get3DCombCreationOption() const { return option_3d_; }
  void InvertCombOrientation();
  /// Recomputes the target directions and the laws; throws "TopOpIntInvalidInput" when `Check` fails.
  void UpdateComb();
  /// 0 when valid, -1 without edges, -2 when the lists differ in length, else the index of the first edge in space
  /// whose end lacks a direction.
  int Check() const;

  VekMathPoint EvalPoint(int edge, double param) const;
  /// The tangent in the chain's sense and the direction.
  std::array<VekMathVector, 2> EvalFirstDerivatives(int edge, double param) const;
  std::array<VekMathVector, 3> EvalSecondDerivatives(int edge, double param) const;
  VekMathVector EvalNormal(int edge, double param) const;
  /// In radians, the largest tilt of the direction off the plane square to the tangent: over the edge (or the given
  /// limits of it), or over all edges.
  double GetAngularDeviation(int edge, const VekCrvLimits* limits = nullptr) const;
  double GetAngularDeviation() const;
  /// The frame and values in which the edge's comb reads a cross derivative at that place (see `VekCombCrossSystem`):
  /// `orientation` receives the comb's sense in the chain, `frame` its rows, `values` the comb's three values.
  void ComputeSystemForCrossDeriv(int edge, double param, int& orientation, VekMath3x3Matrix& frame,
                                  double values[3]) const;
  /// The comb's curve, and its limits if asked.
  VekCurve& GetCurveForAnEdge(int edge, VekCrvLimits* limits = nullptr) const;
  VekFace* GetEdgeAndFace(int edge, VekEdge*& out) const;

  /// The chain's parameter of a place on an edge, and back. A place beyond the chain throws "TopOpIntInvalidInput";
  /// with a hint, a place at the junction before edge `hint` goes to that edge.
  double FromLocalToGlobalParam(int edge, double param) const;
  std::pair<int, double> FromGlobalToLocalParam(double global, std::optional<int> hint = {}) const;
  /// The parameter on the comb's curve of a parameter on the edge.
  double FromEdgeToCrv(int edge, double param) const;
  /// The sense of the comb's curve in the chain.
  int OrnListvsCrv(int edge) const;
  /// The chain's length in parameter, and the directions that the last update computed, as (g, direction).
  double GetTotalLength() const { return total_; }
  const std::vector<std::pair<double, VekMathVector>>& GetTargetDirections() const { return targets_; }

 private:
  struct EdgeData {
    double lo = 0, hi = 0;
    int sense = 1;  ///< -1 when the start vertex has the larger parameter
    /// Whether a cross derivative set the laws' value at the comb curve's low and high end: rebuilt laws keep it.
    std::array<bool, 2> pinned{false, false};
  };
  using Points = std::vector<std::pair<double, VekMathVector>>;

  void RequireIndex(int edge) const;
  VekFrFComb* FaceComb(int edge) const;
  VekMathVector Direction(int edge, double edge_param) const;
  void CleanConstraints();
  void ComputeTargetDirections();
  void ComputeOneDirection(int edge, int neighbour, double param, double neighbour_param);
  void ComputeLaw();
  void ComputeDirectionLaw(int edge, std::vector<double> params, std::vector<double> values);
  void ComputeDeformationLaw(int edge, std::vector<double> params, std::vector<double> values);
  /// The spline law through the values of one edge, with the ends that a cross derivative pinned kept from `previous`.
  VekSplineLaw* ComputeEdgeLaw(int edge, std::vector<double> params, std::vector<double> values,
                               const VekSplineLaw* previous);
  /// The edge's parameters at its ends with the smaller and the larger global parameter.
  std::pair<double, double> EndsByGlobal(int edge) const;
  std::optional<std::size_t> FindAt(const Points& points, double g, std::size_t from = 0) const;
  double ParamTolerance() const;

  VekGeoFactory* factory_;
  const VekListPtrVekEdge* edges_;
  const VekListPtrVekFace* faces_;
  const VekRawCollint* orientations_;
  std::vector<EdgeData> data_;
  std::vector<std::unique_ptr<VekFrFCombBase>> combs_;
  Points constraints_;
  Points targets_;
  bool option_3d_ = false;
  bool up_to_date_ = false;
  double total_ = 0;
};
