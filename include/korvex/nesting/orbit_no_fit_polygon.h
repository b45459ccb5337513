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
/// polygon's reference point stays the caller's first point. Indices of vertices and edges are 1-based; edge k goes
/// from vertex k to vertex k + 1, the last one back to vertex 1.
class KORVEX_API VekNoFitPolygonGenerator {
 public:
  /// A stationary and an orbiting vertex at the same point.
  struct TouchingPair {
    int stationary = 0;
    int orbiting = 0;
    friend bool operator==(const TouchingPair&, const TouchingPair&) = default;
  };
  /// A vertex lying inside an edge of the other polygon. Kinds 0 and 2: orbiting vertex `vertex` on the stationary
  /// edge that ends at `end`; kinds 1 and 3: stationary vertex `vertex` on the orbiting edge that ends at `end`.
  /// `neighbour` is the vertex's neighbour in its own polygon (previous for kinds 0 and 3, next for 1 and 2).
  struct EdgeContact {
    int kind = 0;
    int vertex = 0;
    int end = 0;
    int neighbour = 0;
  };
  /// How a stationary and an orbiting edge meeting at a touching pair stand to each other.
  struct EdgePairCode {
    int code = 0;
    int stationary_from = 0;
    int stationary_to = 0;
    int orbiting_from = 0;
    int orbiting_to = 0;
  };
  /// A move of the orbiting polygon. Kinds: 0 along a stationary edge, 1 along the reverse of an orbiting edge, 2 from
  /// a contact of kind 0 or 2, 3 from a contact of kind 1 or 3, -1 none. `trimmed` is -1 when made, 0 after a trim
  /// that met nothing, 1 when an obstacle shortened or stopped it. Hit kinds: 0 an orbiting vertex met a stationary
  /// edge, 1 a stationary vertex met an orbiting edge, 2 and 3 vertex against vertex.
  struct TranslationCandidate {
    int kind = -1;
    int from = 0;
    int to = 0;
    int source = -1;
    int trimmed = -1;
    int hit_kind = -1;
    int hit_vertex = -1;
    int hit_from = -1;
    int hit_to = -1;
    VekMathVector2D translation;
  };
  /// One position of the orbit.
  struct OrbitRecord {
    int number = 1;
    std::vector<TouchingPair> touching_pairs;
    std::vector<EdgeContact> edge_contacts;
    std::vector<EdgePairCode> parallel_codes;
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
  void PrepareRun();
  void ComputeStartPosition();
  int MakeOrbitStep();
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
  /// With candidate edge lists, only their vertices and edges are tested; without, all of them.
  int TrimByVertexProjection(int mode, TranslationCandidate& candidate, const std::vector<int>* stationary_edges,
                             const std::vector<int>* orbiting_edges) const;
  void UpdateTouchingState();
  void ComputePairContour();

  int NextS(int i) const { return i == static_cast<int>(s2_.size()) ? 1 : i + 1; }
  int PrevS(int i) const { return i == 1 ? static_cast<int>(s2_.size()) : i - 1; }
  int NextO(int i) const { return i == static_cast<int>(o2_.size()) ? 1 : i + 1; }
  int PrevO(int i) const { return i == 1 ? static_cast<int>(o2_.size()) : i - 1; }
  const VekMathPoint2D& S(int i) const { return s2_[i - 1]; }
  const VekMathPoint2D& O(int i) const { return o2_[i - 1]; }

  std::vector<VekMathPoint> stationary_;
  std::vector<VekMathPoint> orbiting_;
  std::vector<VekMathPoint> contour_points_;
  std::vector<VekMathPoint> nfp_points_;
  std::vector<VekMathPoint2D> s2_;
  std::vector<VekMathPoint2D> o2_;
  std::vector<VekMathLine2D> s_lines_;
  std::vector<VekMathLine2D> o_lines_;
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
  int reference_ = 1;
  int limit_ = 0;
};
