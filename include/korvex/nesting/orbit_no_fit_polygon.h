#pragma once

#include <korvex/nesting/nfp_search_structures.h>
#include <vek/base/configuration.h>
#include <vek/math/box.h>
#include <vek/math/box2d.h>
#include <vek/math/line2d.h>
#include <vek/math/point.h>
#include <vek/math/point2d.h>
#include <vek/math/vector.h>

#include <memory>
#include <vector>

class VekGeoFactory;

/// What a no-fit polygon run reports; every run ends with `kOk`.
enum class VekPrintSetupReturnCode { kOk = 0 };

/// The no-fit polygon of two simple polygons of the XY plane, traced by sliding the orbiting polygon around the
/// stationary one, always touching and never overlapping it, until it is back at its start. The path of the orbiting
/// polygon's first point is the no-fit polygon. Besides the path, the generator keeps every translation applied and the
/// visited position whose combined bounding box is smallest while fitting a placement box; on request it also gives
/// the outline of the two polygons placed there.
///
/// Unless the environment variable "DesactivateNFPRasterOptim" is set, edge rasters of both polygons pick the vertices
/// and edges that a move can bring into contact, so that only those are tested.
///
/// Either polygon may come in either orientation: both are made counter-clockwise on entry, and the orbiting
/// polygon's reference point stays the caller's first point. Indices of vertices and edges are 0-based; edge k goes
/// from vertex k to vertex k + 1, the last one back to vertex 0.
class KORVEX_API VekNoFitPolygonGenerator {
 public:
  /// A stationary and an orbiting vertex at the same point.
  struct TouchingPair {
    int stationary = 0;
    int orbiting = 0;
    friend bool operator==(const TouchingPair&, const TouchingPair&) = default;
  };
  /// Which vertex lies inside which polygon's edge, and on which side its neighbour in its own polygon is taken.
  enum class ContactKind : int {
    kOrbitingVertexPrevious = 0,    ///< an orbiting vertex on a stationary edge; its previous neighbour
    kStationaryVertexNext = 1,      ///< a stationary vertex on an orbiting edge; its next neighbour
    kOrbitingVertexNext = 2,        ///< an orbiting vertex on a stationary edge; its next neighbour
    kStationaryVertexPrevious = 3,  ///< a stationary vertex on an orbiting edge; its previous neighbour
  };
  /// A vertex lying inside an edge of the other polygon: `vertex` on the other polygon's edge that ends at `end`.
  /// `neighbour` is the vertex's neighbour in its own polygon, as the kind says.
  struct EdgeContact {
    ContactKind kind = ContactKind::kOrbitingVertexPrevious;
    int vertex = 0;
    int end = 0;
    int neighbour = 0;
    /// The vertex is the orbiting polygon's, the edge the stationary one's.
    bool OrbitingVertex() const {
      return kind == ContactKind::kOrbitingVertexPrevious || kind == ContactKind::kOrbitingVertexNext;
    }
  };
  /// How a stationary and an orbiting edge meeting at a touching pair stand: whether each edge leaves or arrives at
  /// the pair's vertex, and whether the orbiting edge turns left (counter-clockwise) or right of the stationary one.
  enum class EdgeStanding : int {
    kLeavingLeavingLeft = 0,
    kLeavingLeavingRight = 1,
    kLeavingArrivingRight = 2,
    kLeavingArrivingLeft = 3,
    kArrivingLeavingLeft = 4,
    kArrivingLeavingRight = 5,
    kArrivingArrivingLeft = 6,
    kArrivingArrivingRight = 7,
  };
  /// How two parallel edges meeting at a touching pair stand, leaving or arriving as for `EdgeStanding`, and which of
  /// the two is longer.
  enum class ParallelStanding : int {
    kNone = -1,
    kEqualLengths = 0,  ///< of equal lengths, in none of the standings below
    kLeavingSameStationaryLonger = 1,
    kLeavingSameOrbitingLonger = 2,  ///< or of equal lengths
    kArrivingSameStationaryLonger = 3,
    kArrivingSameOrbitingLonger = 4,
    kLeavingArrivingOppositeStationaryLonger = 5,
    kLeavingArrivingOppositeOrbitingLonger = 6,
    kArrivingLeavingOppositeStationaryLonger = 7,
    kArrivingLeavingOppositeOrbitingLonger = 8,
  };
  /// A stationary and an orbiting edge meeting at a touching pair, and how they stand.
  template <typename Standing>
  struct EdgePair {
    Standing code{};
    int stationary_from = 0;
    int stationary_to = 0;
    int orbiting_from = 0;
    int orbiting_to = 0;
  };
  using EdgePairCode = EdgePair<EdgeStanding>;
  using ParallelPairCode = EdgePair<ParallelStanding>;
  /// What a move of the orbiting polygon follows.
  enum class MoveKind : int {
    kNone = -1,
    kAlongStationaryEdge = 0,
    kAlongReversedOrbitingEdge = 1,
    kFromOrbitingVertexContact = 2,    ///< from a contact of an orbiting vertex on a stationary edge
    kFromStationaryVertexContact = 3,  ///< from a contact of a stationary vertex on an orbiting edge
  };
  /// Where a move stands with its trim.
  enum class TrimState : int {
    kMade = -1,      ///< not trimmed yet
    kClear = 0,      ///< the trim met nothing
    kShortened = 1,  ///< an obstacle shortened or stopped it
  };
  /// What stopped a trimmed move.
  enum class HitKind : int {
    kNone = -1,
    kOrbitingVertexOnEdge = 0,    ///< an orbiting vertex met a stationary edge
    kStationaryVertexOnEdge = 1,  ///< a stationary vertex met an orbiting edge
    kOrbitingVertexOnVertex = 2,  ///< an orbiting vertex met a stationary vertex
    kStationaryVertexOnVertex = 3,
  };
  /// A move of the orbiting polygon: along `from` to `to` of the polygon, or of the contact, that its kind names.
  struct TranslationCandidate {
    MoveKind kind = MoveKind::kNone;
    int from = 0;
    int to = 0;
    int source = -1;  ///< the touching pair or the contact it comes from
    TrimState trimmed = TrimState::kMade;
    HitKind hit_kind = HitKind::kNone;
    int hit_vertex = -1;
    int hit_from = -1;
    int hit_to = -1;
    VekMathVector2D translation;
  };
  /// One position of the orbit.
  struct OrbitRecord {
    int number = 1;  ///< the position's place in the orbit, the start being 1
    std::vector<TouchingPair> touching_pairs;
    std::vector<EdgeContact> edge_contacts;
    std::vector<ParallelPairCode> parallel_codes;
    std::vector<EdgePairCode> edge_pair_codes;
    std::vector<EdgeContact> feasibility_contacts;
    TranslationCandidate chosen_move;
    VekMathBox2D combined_box;
  };

  /// The factory, which may be null, serves only for its resolution; the configuration only for its kernel level.
  VekNoFitPolygonGenerator(const VekGeoFactory* factory, const VekSoftwareConfiguration* configuration,
                           const std::vector<VekMathPoint>& stationary, const std::vector<VekMathPoint>& orbiting);

  /// The X and Y sizes of this box bound the combined box of an acceptable position; its place does not count. An
  /// empty box accepts every position.
  void SetPlacementBox(const VekMathBox& box) { placement_box_ = box; }
  /// Asks `Run` for the outline of the pair placed at the best position.
  void SetComputeContour() { compute_contour_ = true; }

  /// Computes everything, once per generator. The orbit ends when it is back at its start, when no move is feasible,
  /// or after 4 x (number of points of both) positions, with a message on the kernel output.
  VekPrintSetupReturnCode Run();

  /// The no-fit polygon in orbit order, without a repeated closing point.
  const std::vector<VekMathPoint>& GetNFPPoints() const { return nfp_points_; }
  /// Every translation applied, in order: first to the start position, then one per orbit step.
  const std::vector<VekMathVector>& GetAllResultTransfo() const { return translations_; }
  /// The translation from the caller's position of the orbiting polygon to the best position; zero before `Run`.
  VekMathVector GetNFPResultTransfo() const;
  /// The combined box at the best position; all zeros when no position fits the placement box.
  const VekMathBox2D& GetResultBox2D() const;
  /// The counter-clockwise outline of the pair at the best position, when asked for; else empty.
  const std::vector<VekMathPoint>& GetContourPoints() const { return contour_points_; }
  /// The positions of the orbit, the start first.
  const std::vector<OrbitRecord>& GetOrbitRecords() const { return orbit_; }

 private:
  /// Which polygon moves along a trimmed translation: the orbiting one along it, or the stationary one against it.
  enum class Mover : int { kOrbiting = 0, kStationary = 1 };
  /// Why a move ends the orbit.
  enum class StepResult : int { kMoved = 0, kNoFeasibleMove = 3 };
  /// The moving and the target polygon of one side of a trim.
  struct VertexProjection;

  void PrepareRun();
  void ComputeStartPosition();
  StepResult MakeOrbitStep();
  void TranslateOrbiting(const VekMathVector2D& translation);
  void BuildPolygon2D(const std::vector<VekMathPoint>& points, std::vector<VekMathPoint2D>& points_2d,
                      std::vector<VekMathLine2D>& lines) const;
  VekMathBox2D ComputePairBox2D() const;
  bool FitsPlacementBox(const VekMathBox2D& box) const;
  void UpdateBestPosition(int index, const VekMathBox2D& box);
  std::vector<TranslationCandidate> ComputeCandidateTranslations();
  bool ClassifyTouchingEdges(int combination, const TouchingPair& pair, TranslationCandidate& candidate);
  bool IsFeasibleTranslation(const TranslationCandidate& candidate) const;
  void TrimTranslation(TranslationCandidate& candidate) const;
  /// With candidate edge lists, only their vertices and edges are tested; without, all of them. True when an
  /// obstacle trimmed the candidate.
  bool TrimByVertexProjection(Mover mover, TranslationCandidate& candidate, const std::vector<int>* stationary_edges,
                              const std::vector<int>* orbiting_edges) const;
  /// The vertex that a candidate leaves from, which its own trim does not test; -1 for none.
  int ExcludedVertex(Mover mover, const TranslationCandidate& candidate) const;
  void UpdateTouchingState();
  void ComputePairContour();

  int NextStationary(int i) const { return i + 1 == static_cast<int>(stationary_2d_.size()) ? 0 : i + 1; }
  int PreviousStationary(int i) const { return i == 0 ? static_cast<int>(stationary_2d_.size()) - 1 : i - 1; }
  int NextOrbiting(int i) const { return i + 1 == static_cast<int>(orbiting_2d_.size()) ? 0 : i + 1; }
  int PreviousOrbiting(int i) const { return i == 0 ? static_cast<int>(orbiting_2d_.size()) - 1 : i - 1; }
  const VekMathPoint2D& StationaryPoint(int i) const { return stationary_2d_[i]; }
  const VekMathPoint2D& OrbitingPoint(int i) const { return orbiting_2d_[i]; }

  std::vector<VekMathPoint> stationary_;
  std::vector<VekMathPoint> orbiting_;
  std::vector<VekMathPoint> contour_points_;
  std::vector<VekMathPoint> nfp_points_;
  std::vector<VekMathPoint2D> stationary_2d_;
  std::vector<VekMathPoint2D> orbiting_2d_;
  std::vector<VekMathLine2D> stationary_lines_;
  std::vector<VekMathLine2D> orbiting_lines_;
  std::vector<VekMathVector> translations_;
  std::unique_ptr<EdgeRaster> stationary_raster_;
  std::unique_ptr<EdgeRaster> orbiting_raster_;
  double resolution_ = 0;
  bool tolerant_level_ = false;
  std::vector<OrbitRecord> orbit_;
  int current_ = 0;
  int best_ = 0;
  VekMathBox2D best_box_;
  VekMathBox placement_box_;
  bool compute_contour_ = false;
  bool ran_ = false;
  int reference_ = 0;  ///< the orbiting vertex that is the caller's first point
  int limit_ = 0;
};
