#pragma once

#include <vek/freeform/composite/arc.h>
#include <vek/geometry/operators/distance.h>
#include <vek/geometry/operators/length.h>
#include <vek/math/interval.h>
#include <vek/math/plane.h>
#include <vek/math/tolerance.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "freeform/composite/piece_tree.h"

namespace vek::freeform {

/// Throws unless the index is that of one of `count` things.
void RequireIndex(int index, std::size_t count, const char* thing);

/// A smooth part of an arc that turns little, or the junction of two arcs of one domain.
struct Piece {
  VekFrFCCvParam start;
  VekFrFCCvParam end;
  bool is_junction = false;

  VekCrvLimits GetLimits() const { return VekCrvLimits::Between(start.param, end.param); }
};

/// The chain of a composite curve at one moment, with its lengths and, on first use, what speeds up searches.
class ArcPath {
 public:
  /// What a path works out on first use about the shape of its chain, which depends on the chain alone and holds no
  /// curve.
  struct Findings {
    std::vector<Piece> pieces;
    std::vector<VekMathPoint> samples;
    std::optional<bool> is_straight;
    std::optional<std::optional<VekMathPlane>> plane;
    std::optional<PieceTree> tree;
  };

  ArcPath(std::vector<VekFrFArc> arcs, bool closed, const VekTolerance& tolerance, Findings found = {});
  /// Hands what it worked out to the next path of the same chain that this thread makes.
  ~ArcPath();
  ArcPath(const ArcPath&) = delete;
  ArcPath& operator=(const ArcPath&) = delete;

  int GetArcCount() const { return static_cast<int>(arcs_.size()); }
  const std::vector<VekFrFArc>& GetArcs() const { return arcs_; }
  const VekFrFArc& GetArc(int index) const;
  bool IsClosed() const { return closed_; }
  const VekTolerance& GetTolerance() const { return tolerance_; }
  /// The arc of the same domain that follows (+1) or precedes (-1) an arc, through the closure too.
  std::optional<int> GetNeighbor(int index, int step) const;

  VekMathPoint EvalPoint(const VekFrFCCvParam& place) const { return GetArc(place.index).EvalPoint(place.param); }
  VekMathVector EvalTangent(const VekFrFCCvParam& place) const { return GetArc(place.index).EvalTangent(place.param); }

  double GetLength() const { return GetStarts().back(); }
  /// The length from the start of the path.
  double LengthAt(const VekFrFCCvParam& place) const;
  /// The part of its own arc's length that lies before a place.
  double FractionInArc(const VekFrFCCvParam& place) const;
  VekFrFCCvParam AtFractionOfArc(int index, double fraction) const;
  VekMathInterval GetArcInterval(int index) const;
  double ToW(const VekFrFCCvParam& place) const;
  VekFrFCCvParam ToParam(double w, int preferred_arc = -1) const;

  /// In the order of travel.
  const std::vector<Piece>& GetPieces() const;
  /// The index of the piece, never a junction, on which its arc evaluates a place.
  int FindPiece(const VekFrFCCvParam& place) const;
  /// A piece that is no junction as an arc of its own, which evaluates its ends from inside it.
  VekFrFArc AsArc(const Piece& piece) const;
  /// Points in order along the path, enough to show its shape.
  const std::vector<VekMathPoint>& SamplePoints() const;
  /// Whether the samples lie on a line, within the resolution.
  bool IsStraight() const;
  /// The plane that the samples lie in, within the resolution; nothing for a path in no plane.
  const std::optional<VekMathPlane>& FindPlane() const;

  /// A tree over the pieces, with the directions that a function makes of a place and its tangent.
  PieceTree BuildTree(VekFunctionRef<VekMathVector(const VekFrFCCvParam&, const VekMathVector&)> direction) const;
  /// The tree whose directions are the tangents.
  const PieceTree& GetTree() const;
  const VekDistanceMinPtCrv& GetProjector(int index) const;

  /// Hands what the path has worked out so far to the next path that this thread makes of a chain on the same arcs,
  /// where some may lie on exact copies of their curves, as a chain whose curves are separated is made: the copies
  /// evaluate as the originals do, so the findings hold for that chain too. A conic is an exact copy of another of the
  /// same kind, factory, shape and limits. Nothing is handed where an arc differs otherwise, or where the chain has
  /// been edited since the path was made.
  void HandFindingsToCopy(const std::vector<VekFrFArc>& copy, bool closed) const;

 private:
  double LengthInArc(const VekFrFCCvParam& place) const;
  /// The length before each arc, then the whole length, measured on first use with the rulers of the arcs.
  const std::vector<double>& GetStarts() const;
  const VekArcLength& GetRuler(int index) const;
  double Normalize(double length) const { return GetLength() > 0 ? length / GetLength() : 0; }

  std::vector<VekFrFArc> arcs_;
  bool closed_;
  VekTolerance tolerance_;
  std::uint64_t clock_;  ///< the edit clock, read before the path was made
  mutable std::vector<VekArcLength> rulers_;
  mutable std::vector<double> starts_;
  mutable Findings found_;
  mutable std::vector<std::optional<VekDistanceMinPtCrv>> projectors_;
};

/// The path of a chain: one that this thread made for the same chain and that is still in use, or else a new one that
/// starts with what the last paths of that chain to go had found about its shape; either only while none of the chain's
/// curves, nor anything that they hold, has been edited since. What a path works out depends on nothing else, so a
/// later composite curve on the same curves, as the steps of an operator make them one after another, finds it worked
/// out already.
std::shared_ptr<const ArcPath> ShareArcPath(const std::vector<VekFrFArc>& arcs, bool closed,
                                            const VekTolerance& tolerance);

/// Whether the points lie along one line.
bool AreAligned(std::span<const VekMathPoint> points, double tolerance);

/// Twice the area that the closed polygon of the points encloses, as a vector normal to it.
VekMathVector ComputeAreaVector(std::span<const VekMathPoint> points);

}  // namespace vek::freeform
