#pragma once

// How far each end of each edge of the centre must be swept past its vertex for the sweeps of two edges that meet at
// a corner to cross, found on the sections of the sweep at the edge ends, and with the extensions that reach past a
// short neighbour carried on to the edges beyond it.

#include <korvex/sweep/extruder_by_sweep.h>
#include <vek/freeform/composite/composite_curve.h>
#include <vek/math/transformation.h>
#include <vek/math/vector.h>
#include <vek/topology/fwd.h>

#include <array>
#include <memory>
#include <vector>

class VekGeneralizedSweepSurface;
class VekEdgeChain;

#include "sweep/corners/extrapolation.h"

namespace korvex::sweep {

/// One edge of a wire of the centre, in wire order.
struct WireEdgeRecord {
  const VekEdge* edge = nullptr;
  int orientation = 1;  ///< In the wire.
  VekVertex* startVertex = nullptr;
  VekVertex* endVertex = nullptr;
  int guideCurveIndex = 0;  ///< Of the master guide's arc that carries it, from 1; 0 when none does.
  /// Both point out of the edge along the wire: backwards at its start, forwards at its end.
  VekMathVector startTangent;
  VekMathVector endTangent;
  bool startExtended = false;
  bool endExtended = false;
  double startExtension = 0;  ///< How far the sweep of the edge must go on before its start.
  double endExtension = 0;
  double startBackward = 0;  ///< How far the other section lies behind this end's, against its direction.
  double endBackward = 0;
  double chord = 0;  ///< Between the edge's two vertices.
  /// On the curve of the master guide's arc that carries it, at its vertices in the wire's order.
  VekCrvParam startParameter = 0;
  VekCrvParam endParameter = 0;
};

/// How one point of the section moves just before a junction of the master guide and just after it: the dot product
/// of the two chords that it travels over one small step s on either side, over s squared. A negative value means that
/// the point reverses its motion there; a root separates a reversing part of the section from a continuing part.
class VekExtruderBySweepCuspFunction {
 public:
  /// `a` ends at the junction and `b` starts there; both must carry an arc of `guide`, the sweep's master guide. A
  /// canonic profile is the section that the sweep computes at each place (made in `factory`), any other the master
  /// profile moved there.
  VekExtruderBySweepCuspFunction(VekGeoFactory& factory, VekGeneralizedSweepSurface& geometricSweep,
                                 const VekFrFCompositeCurve& guide, const WireEdgeRecord& a, const WireEdgeRecord& b);

  /// One piece for each curve of the profile.
  int GetPieceCount() const { return sections_.front().GetNbPieces(); }
  void SetPiece(int piece) { current_ = piece; }
  /// At the ratio `t` between the limits of the current piece of the section at the junction on A.
  VekCrvParam GetSectionParam(double t) const { return sections_.front().GetLimits(current_).At(t); }
  double Eval(double t) const;
  /// The curve of that piece.
  const VekCurve& GetCurve() const { return sections_.front().GetCurve(current_); }

 private:
  double step_;
  int current_ = 0;
  /// At the junction's parameter on A, on B, a step into A and a step into B.
  std::vector<SweepSection> sections_;
};

/// -2 or 2 when a lies well below or above b on `curve`, in parameter or in length `length`; -1 or 1 when only just;
/// 0 when they are one place.
int CompareCurveParams(VekCrvParam a, VekCrvParam b, const VekCurve& curve, double length);

enum class EdgeEnd { kStart = 0, kEnd = 1 };

/// How far the sections at two edge ends must travel along the ends' directions to come nearest.
struct PairExtrapolation {
  double maxA = 0;
  double maxB = 0;
  double backA = 0;
  double backB = 0;
  bool signChanged = false;
  bool totalExceeded = false;
};

class VekExtruderBySweepExtrapolation;

/// The analysis of one wire: its corners and the extension of each edge end.
class VekExtruderBySweepWireInfo {
 public:
  VekExtruderBySweepWireInfo(const VekEdgeChain& wire, const VekExtruderBySweepExtrapolation& owner);

  void AnalyseWire();
  /// `sharedEnds`: the wire's start vertex, then its end vertex, is shared with another wire.
  void ComputeNeighbourExtrapolations(std::array<bool, 2> sharedEnds);
  bool ShouldComputeExtrapolation(const WireEdgeRecord& record) const;
  /// Whether the edge after corner k (from 1) is longer than what the corners at its two ends take of it.
  bool EdgeAbsorbsExtrapolations(int k) const;
  void MarkClosedOldMode() { closedOldModeMarker_ = true; }

  const VekEdgeChain& GetWire() const { return *wire_; }
  bool IsClosed() const { return closed_; }
  const std::vector<WireEdgeRecord>& GetEdgeRecords() const { return edgeRecords_; }
  /// For each corner, from 0, the edge that ends there.
  const std::vector<int>& GetC0Indices() const { return c0Indices_; }
  const std::vector<VekVertex*>& GetC0Vertices() const { return c0Vertices_; }
  /// With a cusp treatment: the junctions at which the section has cusps, each with what was found there.
  const std::vector<VekVertex*>& GetCuspVertices() const { return cuspVertices_; }
  const std::vector<CuspSolution>& GetCusps() const { return cusps_; }

 private:
  /// The record of the edge before corner k, or after it; corner 0 is the start and corner c0Count + 1 the end.
  WireEdgeRecord& Before(int k);
  WireEdgeRecord& After(int k);
  static void Raise(double& length, bool& extended, double by);

  const VekEdgeChain* wire_;
  const VekExtruderBySweepExtrapolation* owner_;
  bool closed_ = false;
  bool closedOldModeMarker_ = false;
  std::vector<WireEdgeRecord> edgeRecords_;
  std::vector<int> c0Indices_;
  std::vector<VekVertex*> c0Vertices_;
  std::vector<VekVertex*> cuspVertices_;
  std::vector<CuspSolution> cusps_;
};

/// The analyser of the wires of a centre, made and run once for the discontinuities of one sweep.
class VekExtruderBySweepExtrapolation {
 public:
  /// The sweep and the centre stay the caller's. `level` is that of the configuration.
  VekExtruderBySweepExtrapolation(short level, VekGeneralizedSweepSurface& geometricSweep, const VekBody& centerBody,
                                  double resolution, bool closedOldMode, int cuspOption = 0);
  ~VekExtruderBySweepExtrapolation();

  void ComputeWireExtrapolations();

  PairExtrapolation ComputeEdgePairExtrapolation(const WireEdgeRecord& a, EdgeEnd endA, bool withDirectionA,
                                                 const WireEdgeRecord& b, EdgeEnd endB, bool withDirectionB,
                                                 bool checkSign, bool checkTotal) const;

  const std::vector<std::unique_ptr<VekExtruderBySweepWireInfo>>& GetWireInfos() const { return wireInfos_; }
  /// The vertices that two wires or more have, each once.
  const std::vector<VekVertex*>& GetSharedVertices() const { return sharedVertices_; }
  short GetLevel() const { return level_; }
  double GetResolution() const { return resolution_; }
  const VekFrFCompositeCurve& GetMasterGuide() const;
  /// Empty unless the cusp treatment is asked for.
  CuspSolution SolveCuspsAtVertex(const WireEdgeRecord& a, const WireEdgeRecord& b) const;
  int GetCuspOption() const { return cuspOption_; }

 private:
  short level_;
  VekGeneralizedSweepSurface* geometricSweep_;
  const VekBody* centerBody_;
  double resolution_;
  bool closedOldMode_;
  int cuspOption_;
  std::vector<std::unique_ptr<VekExtruderBySweepWireInfo>> wireInfos_;
  std::vector<VekVertex*> sharedVertices_;
};

}  // namespace korvex::sweep
