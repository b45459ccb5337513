/*
 * Sets up a plane at the vertices of the wire, from a point, a normal and a direction across the
 * wire. MakeVertexPlanes runs one VertexPlaneMaker per vertex: its constructor evaluates the wire
 * on both sides, Classify turns the angles between them into a code, and the direction then comes
 * from a shell edge or, failing that, from the wire itself. Finish orients the direction and fills
 * the result. A vertex may end without a plane, and a normal that cannot be had leaves as a
 * MissingNormal exception.
 */
#include <vek/geometry/curves.h>
#include <vek/geometry/operators/distance.h>
#include <vek/geometry/surfaces/surface.h>

#include "wire/direction/shell_edge_finder.h"

namespace korvex::wire {
namespace {

/// The wire on one side of a vertex.
struct Side {
  VekMathVector tangent;
  VekMathVector normal;
  const VekSurface* surface = nullptr;
};

// Needs a support curve on the arc; VekTopWireOnShellDirection::RunOperator refuses the wire
// beforehand if one is missing.
Side EvalSide(const DirectionRun& run, const VekFrFCCvParam& place) {
  return {run.curve.EvalTangent(place), run.EvalNormal(place),
          &run.curve.GetArc(place.index).GetSupportCurve()->GetSurface()};
}

// A turn of 20 degrees is a break at the 5 degree threshold, but not at the 30 degrees allowed for
// iso wires.
double GetTangentThreshold(const DirectionRun& run) {
  if (run.is_iso && run.levels.g1_spine) return VekDegreesToRadians(30);
  return run.levels.wide_tangent_threshold ? VekDegreesToRadians(5) : kHalfDegree;
}

/// Makes the plane of one vertex of the wire, numbered from 0.
class VertexPlaneMaker {
 public:
  VertexPlaneMaker(const DirectionRun& run, int rank, std::array<int, 4>& statuses)
      : run_(run),
        options_(run.options),
        statuses_(statuses),
        rank_(rank),
        is_extremity_(rank == 0 || rank == run.wire.GetNbEdges()),
        is_open_end_(is_extremity_ && !run.curve.IsClosed()),
        wants_plain_end_(is_extremity_ && (rank == 0 ? options_.start_option : options_.end_option) == 0),
        vertex_(*run.wire.GetVertex(rank)),
        place_(rank == 0 ? run.curve.GetStart() : run.curve.GetArcEnd(rank - 1)),
        own_(EvalSide(run, place_)),
        other_(EvalSide(run, GetOtherPlace())),
        turn_(own_.tangent.GetAngleTo(other_.tangent)),
        fold_(own_.normal.GetAngleTo(other_.normal)),
        origin_(run.curve.EvalPoint(place_)),
        normal_(own_.normal) {
    made_.code = is_extremity_ ? DirectionOperator::kExtremity : DirectionOperator::kUnclassified;
  }

  std::optional<VertexPlane> Run() {
    if (wants_plain_end_) {
      if (options_.mode != DirectionOperator::kOnShellEdges) {
        // The tangent only stands in for a direction: Finish finds it parallel to the wire and
        // puts the direction square to it instead.
        if (is_open_end_ && !options_.has_pairs) return Finish(own_.tangent);
      } else if (is_open_end_ || !run_.levels.closed_wires_in_every_mode) {
        return std::nullopt;
      }
    }
    Classify();
    const ShellCells cells = ChooseShellCells();
    const std::optional<VekMathVector> direction = cells.edge ? FollowShellEdge(cells) : CrossWire();
    if (!direction) return std::nullopt;
    return Finish(*direction);
  }

 private:
  VekFrFCCvParam GetOtherPlace() const {
    if (!is_extremity_) return run_.curve.GetArcStart(rank_);
    // An open end has no other side; taking the same place twice makes turn_ and fold_ vanish.
    if (is_open_end_) return place_;
    return rank_ == 0 ? run_.curve.GetEnd() : run_.curve.GetStart();
  }

  void Classify() {
    if (is_open_end_ || (is_extremity_ && !run_.levels.chooses_start_of_closed)) return;
    // The fold is tested first, so a vertex where both angles are large is a normal break. A
    // closing vertex with neither keeps kExtremity.
    if (fold_ > kHalfDegree) {
      made_.code = DirectionOperator::kNormalBreak;
    } else if (turn_ > GetTangentThreshold(run_)) {
      made_.code = DirectionOperator::kBreak;
    } else if (!is_extremity_) {
      made_.code = DirectionOperator::kSmooth;
    }
  }

  ShellCells ChooseShellCells() const {
    // Wire edges count from 1, arcs from 0.
    ShellCells cells = FindShellEdge(run_, *run_.wire.GetEdge(place_.index + 1), vertex_, is_open_end_);
    if (options_.has_pairs) return KeepGivenEdge(run_, vertex_, cells);
    // Relies on Classify having run, since its code decides whether a corner gives up its shell
    // edge.
    const bool drops_edge = run_.levels.corners_drop_shell_edges && !(run_.is_iso && run_.levels.g1_spine);
    if (drops_edge && made_.code == DirectionOperator::kBreak) cells.edge = nullptr;
    return cells;
  }

  /// The direction where no shell edge gives one; nothing when the vertex needs no plane.
  std::optional<VekMathVector> CrossWire() {
    if (options_.mode == DirectionOperator::kOnShellEdges) return std::nullopt;
    const VekMathVector bisector = own_.tangent + other_.tangent;
    // At an open end this is twice the tangent of the wire, so Finish squares it as for a plain
    // end.
    if (options_.has_pairs && is_extremity_) return bisector;
    normal_ = (own_.normal + other_.normal).Normalized();
    // The crease is square to both normals: (0, 0, 1) and (1, 0, 0) have the mean (0.71, 0, 0.71)
    // and give (0, 0.71, 0).
    if (fold_ > kHalfDegree) return normal_.Cross(other_.normal);
    // Without given pairs, a smooth inner vertex still gets a plane where the surface changes.
    const bool is_plain = options_.has_pairs || (!is_extremity_ && own_.surface == other_.surface);
    if (is_plain && turn_ < GetTangentThreshold(run_)) return std::nullopt;
    // Tangents (1, 0, 0) and (0, 1, 0) with normal (0, 0, 1) give (1, -1, 0), the mitre that
    // halves the corner.
    return bisector.Cross(normal_);
  }

  VekCrvParam LocateOn(const ShellCells& cells) const {
    const VekEdge& edge = *cells.edge;
    if (cells.vertex) return edge.GetParamAt(*cells.vertex);
    // With no shell vertex to give the parameter, the point of the edge nearest to the wire vertex
    // is used.
    return VekCreateDistanceMin(vertex_.GetPosition(), *edge.GetCurve(), edge.GetLimits()).param;
  }

  VekMathVector FollowShellEdge(const ShellCells& cells) {
    const VekCrvParam param = LocateOn(cells);
    VekMathVector direction = cells.edge->GetTangent(param);
    origin_ = run_.levels.g1_spine && cells.vertex ? vertex_.GetPosition() : cells.edge->GetPoint(param);
    if (options_.has_pairs) {
      made_.code = DirectionOperator::kGivenPair;
    } else {
      if (is_extremity_) ReportStatuses(cells);
      // Open plain ends have already left Run, so this is the closing vertex of a closed wire, and
      // its plane stands square to the wire.
      if (wants_plain_end_ && own_.surface == other_.surface) {
        direction = (own_.normal + other_.normal).Normalized().Cross(own_.tangent);
      }
      // Has to precede AverageFaces, which tests both records before it fills them.
      if (fold_ < kFineAngle) made_.before.direction = made_.after.direction = IsoRecord::kNotIso;
    }
    AverageFaces(*cells.edge, param);
    return direction;
  }

  // Slots 0 and 1 take the edge tags of start and end, slots 2 and 3 the vertex tags, with 0 for
  // no shell vertex.
  void ReportStatuses(const ShellCells& cells) {
    const int slot = rank_ == 0 ? 0 : 1;
    statuses_[slot] = static_cast<int>(cells.edge->GetPersistentTag());
    statuses_[slot + 2] = cells.vertex ? static_cast<int>(cells.vertex->GetPersistentTag()) : 0;
  }

  void AverageFaces(const VekEdge& edge, VekCrvParam param) {
    int count = 0;
    for (const VekFace* face : edge.GetFaces(run_.shell)) {
      const VekSurParam uv = face->GetParamOn(edge, param);
      const VekMathVector outward = face->GetOutwardNormal(uv, run_.shell);
      // The first face replaces the normal of the wire; an edge without faces leaves it. A third
      // normal weighs as much as the first two together.
      normal_ = ++count == 1 ? outward : (normal_ + outward).Normalized();
      if (options_.has_pairs || count > 2 || (made_.before.IsSet() && made_.after.IsSet())) continue;
      if (rank_ == 0 && !is_open_end_ && run_.levels.closure_on_edge_is_smooth) made_.code = DirectionOperator::kSmooth;
      RecordIso(edge, *face, uv);
    }
  }

  void RecordIso(const VekEdge& edge, const VekFace& face, const VekSurParam& uv) {
    const std::optional<VekPCurveSpan> span = edge.GetPCurveOn(face);
    const VekPLine* line = span ? span->curve->As<VekPLine>() : nullptr;
    const std::optional<VekSurDirection> constant = line ? line->GetConstantDirection() : std::nullopt;
    if (!constant) return;
    // With v constant the edge runs along u, so du gives its direction.
    const bool runs_along_u = *constant == VekSurDirection::kV;
    const VekSurEvalResult derivatives = face.GetSurface()->Eval(uv);
    const VekMathVector along = runs_along_u ? derivatives.du : derivatives.dv;
    // From rank 1 on, own_ is the side before the vertex. The start of the wire has nothing before
    // it and fills the other record.
    IsoRecord& record = rank_ > 0 && face.GetSurface() == own_.surface ? made_.before : made_.after;
    // The sign is 1 when the growing parameter points to the left of the wire, seen with the
    // normal up.
    record = {runs_along_u ? IsoRecord::kConstantV : IsoRecord::kConstantU,
              own_.tangent.Cross(along).Dot(normal_) > 0 ? 1 : -1, face.GetSurface()};
  }

  VertexPlane Finish(VekMathVector direction) {
    const VekMathVector across = own_.tangent.Cross(normal_);
    if (direction.IsParallel(own_.tangent, run_.GetTolerance().AngularResolution())) direction = across;
    // Keeps the cross product of normal and direction pointing along the wire. With tangent (1, 0,
    // 0) and normal (0, 0, 1), across is (0, -1, 0) and passes unchanged.
    if (normal_.Cross(direction).Dot(own_.tangent) < 0) direction = -direction;
    made_.plane = VekMathPlane(origin_, normal_, direction);
    made_.w = run_.mapping.ToW(place_);
    made_.arc = place_.index;
    // Measured after the flip; zero means that the direction is square to the wire.
    made_.slant = GetSignedAngle(direction, across, normal_);
    return made_;
  }

  // Members are initialized in this order, and later ones are computed from earlier ones:
  // GetOtherPlace reads place_ and the flags, turn_ and fold_ need both sides.
  const DirectionRun& run_;
  const DirectionOperator::Options& options_;
  std::array<int, 4>& statuses_;
  const int rank_;
  const bool is_extremity_;
  const bool is_open_end_;
  const bool wants_plain_end_;
  const VekVertex& vertex_;
  const VekFrFCCvParam place_;
  const Side own_;
  const Side other_;
  const double turn_;  // between the tangents
  const double fold_;  // between the normals
  VekMathPoint origin_;
  VekMathVector normal_;
  VertexPlane made_;
};

}  // namespace

void MakeVertexPlanes(const DirectionRun& run, std::array<int, 4>& statuses, VertexPlanes& planes) {
  // N edges have N + 1 ranks, so a closed wire meets its closing vertex twice. Skipped vertices
  // leave no gap in the list, so a position in it is not a rank.
  for (int rank = 0; rank <= run.wire.GetNbEdges(); ++rank) {
    if (const auto plane = VertexPlaneMaker(run, rank, statuses).Run()) planes.push_back(*plane);
  }
}

VekMathVector DirectionRun::EvalNormal(const VekFrFCCvParam& place) const {
  const std::optional<VekMathVector> normal = curve.EvalSupportNormal(place);
  // Written as a negation so that a NaN norm is refused as well.
  if (!normal || !(std::abs(normal->Norm() - 1) < 1e-6)) throw MissingNormal{};
  return *normal;
}

}  // namespace korvex::wire
