/*
 * Builds one face over a rectangle in the parameters of a surface, bounded by four sides that hold
 * edges. Callers put pieces on the sides, then `RunForEdges` gives them edges, p-curves and shared
 * corner vertices, and `RunForFace` checks the closed loop and creates the face on it.
 * `SplitInTwo` belongs between the two, because it needs finished edges and refuses to work once
 * there is a face. These steps share `sides_`, which `GetLoop` reads in the order 0, 3, 2, 1, so
 * the pieces within a side must be added in the direction of the loop.
 */
#include <vek/geometry/clone_manager.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/distance.h>
#include <vek/modeling/builders/rectangular_surf_rep.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/topology.h>

#include <algorithm>

#include "modeling/builders/edge_geometry.h"
#include "modeling/builders/input_errors.h"
#include "modeling/builders/outline.h"

using namespace vek::modeling;

namespace {

/// The sides in the order of the loop.
constexpr int kLoopOrder[] = {0, 3, 2, 1};

template <class... Text>
[[noreturn]] void ThrowInvalidInput(const Text&... text) {
  VekThrow<VekTopOpInError>("TopOpInInvalidInput", VekText(text...));
}

void RequireSide(int side) {
  if (side < 0 || side > 3) ThrowInvalidInput("a rectangular face has sides 0 to 3, not ", side);
}

/// The sign with which the loop runs along a side whose edge rises with u (sides 0 and 2) or v (sides 1 and 3).
VekOrientation LoopSense(int side) { return side == 0 || side == 3 ? kVekPositive : kVekNegative; }

/// Makes every edge that ends at `gone` end at `kept`.
void MergeVertex(VekVertex& kept, VekVertex& gone) {
  // The list is copied because moving an edge to `kept` can change the incident edges of `gone`
  // while they are being walked.
  const std::vector<VekEdge*> edges(gone.GetIncidentEdges().begin(), gone.GetIncidentEdges().end());
  for (VekEdge* edge : edges) {
    // Both ends are tested, so an edge that begins and ends at `gone` has both moved.
    for (const VekOrientation side : {kVekPositive, kVekNegative}) {
      if (edge->GetStartVertex(side) == &gone) edge->SetVertex(side, kept);
    }
  }
}

}  // namespace

VekRectangularSurfRep::VekRectangularSurfRep(VekSurface& surface, const VekTopData& top_data)
    : surface_(&surface), top_data_(top_data) {
  // The factory is needed later for the tolerances and for making curves, so a surface without one
  // is refused at once.
  if (!surface.GetContainer()) ThrowNull("the surface of a rectangular face has no factory");
}

VekRectangularSurfRep::~VekRectangularSurfRep() = default;

void VekRectangularSurfRep::ActivInfoFromSide(int side) {
  RequireSide(side);
  // A side named twice is kept once. The order of the first calls stays, and `RunForFace` gathers
  // the origins of the face in that order.
  if (std::ranges::find(info_sides_, side) == info_sides_.end()) info_sides_.push_back(side);
}

void VekRectangularSurfRep::AddSideData(int side, VekRectangularSideData data) {
  RequireSide(side);
  sides_[side].push_back(std::move(data));
}

const std::vector<VekRectangularSideData>& VekRectangularSurfRep::GetSideData(int side) const {
  RequireSide(side);
  return sides_[side];
}

// One complete pair of opposite sides is enough: pieces on 0 and 2 pass with 1 and 3 empty, while
// pieces on 0 and 1 alone fail because both pairs lack a side.
void VekRectangularSurfRep::Check() const {
  if ((sides_[0].empty() || sides_[2].empty()) && (sides_[1].empty() || sides_[3].empty())) {
    ThrowInvalidInput("a rectangular face needs pieces on two opposite sides");
  }
  for (int side = 0; side < 4; ++side) {
    for (const VekRectangularSideData& data : sides_[side]) {
      if (data.orientation != 1 && data.orientation != -1) {
        ThrowInvalidInput("side ", side, " has a piece of orientation ", data.orientation);
      }
      // A piece without edge stands for the whole border of its side, so it cannot share the side
      // with other pieces.
      if (!data.edge && sides_[side].size() > 1) {
        ThrowInvalidInput("side ", side, " has a piece without edge beside others");
      }
    }
  }
}

// Lays a straight p-curve along one border of the surface's limits and makes an edge over its full
// range, always rising with u or v. The origin is 0 in the running direction, so the curve's
// parameter is u or v itself: with u from 0 to 2 and v from 0 to 5, side 3 starts from (2, 0) with
// velocity (0, 1) and runs from (2, 0) to (2, 5). Returns null, and removes the line again, if the
// border is a point in space.
VekEdge* VekRectangularSurfRep::MakeBorderEdge(int side) const {
  VekSurface& surface = *surface_;
  const VekSurLimits& limits = surface.GetLimits();
  const bool along_u = side == 0 || side == 2;
  const VekCrvLimits range = along_u ? limits.u : limits.v;
  const VekSurParam origin = along_u ? VekSurParam{0, side == 0 ? limits.v.low : limits.v.high}
                                     : VekSurParam{side == 1 ? limits.u.low : limits.u.high, 0};
  const VekSurParam velocity = along_u ? VekSurParam{1, 0} : VekSurParam{0, 1};
  VekPLine& border = *surface.GetFactory().CreatePLine(surface, origin, velocity, range);
  if (IsPointLike(border, range, surface.GetFactory().GetTolerance().SmallLength())) {
    surface.GetFactory().Remove(&border);
    return nullptr;
  }
  return VekEdge::Create(border, range.low, range.high);
}

// Throws unless the edge has a p-curve on the surface that stays within the resolution of it.
void VekRectangularSurfRep::CheckOnSurface(const VekEdge& edge) const {
  const double resolution = surface_->GetFactory().GetResolution();
  const std::optional<VekPCurveSpan> on = edge.GetPCurveOn(*surface_);
  if (!on) ThrowBadGeometry("an edge of a rectangular face has no p-curve on its surface");
  // The edge's points against the p-curve's image, and the p-curve's ends against the edge's.
  const VekCrvLimits limits = on->GetLimits();
  // Start is compared with start and end with end, so a p-curve that runs against its edge fails
  // here when the edge's ends lie apart.
  double gap = std::max(surface_->EvalPoint(on->curve->EvalUV(on->start)).DistanceTo(edge.GetStartPoint()),
                        surface_->EvalPoint(on->curve->EvalUV(on->end)).DistanceTo(edge.GetEndPoint()));
  // Points in between are measured to the nearest point of the p-curve, so the two curves may run
  // at different speeds.
  for (const double fraction : {0.13, 0.29, 0.5, 0.62, 0.77, 0.91}) {
    const VekMathPoint point = edge.GetPoint(edge.GetSpan().At(fraction));
    gap = std::max(gap, VekCreateDistanceMin(point, *on->curve, limits).point.DistanceTo(point));
  }
  if (gap > resolution) ThrowBadGeometry("an edge of a rectangular face lies ", gap, " off its surface");
}

// Completes the pieces side by side, then joins the corners. Afterwards the pieces that remain all
// have an edge with a p-curve on the surface, and neighbours in the loop share a vertex, which is
// what `SplitInTwo` and `RunForFace` build on.
void VekRectangularSurfRep::RunForEdges() {
  Check();
  VekGeoFactory& factory = surface_->GetFactory();
  for (int side = 0; side < 4; ++side) {
    for (VekRectangularSideData& data : sides_[side]) {
      if (!data.edge) {
        // The new edge rises with u or v, so the orientation given with the piece is replaced by
        // the sign the loop needs on this side.
        data.edge = MakeBorderEdge(side);
        data.orientation = LoopSense(side);
        if (!data.edge) continue;
      }
      if (!data.edge->GetPCurveOn(*surface_)) {
        const VekMathPoint middle = data.edge->GetMidPoint();
        // The projection is seeded with the parameters of the surface point nearest to the edge's
        // start.
        const VekSurParam seed = VekCreateDistanceMin(data.edge->GetStartPoint(), *surface_).param;
        const double gap =
            AddProjection(*data.edge->GetCurve(), data.edge->GetLimits(), *surface_, surface_->GetLimits(), seed);
        if (gap > factory.GetResolution()) {
          ThrowBadGeometry("an edge of a rectangular face passes ", gap, " from its surface near (", middle.x, ", ",
                           middle.y, ", ", middle.z, ")");
        }
      }
      CheckOnSurface(*data.edge);
    }
    // A side that is a point keeps no piece, only its cells for the face's journal.
    for (const VekRectangularSideData& data : sides_[side]) {
      if (!data.edge) pole_cells_[side].insert(pole_cells_[side].end(), data.cells.begin(), data.cells.end());
    }
    // The cells were copied just before, since erasing a piece drops its cells too.
    std::erase_if(sides_[side], [](const VekRectangularSideData& data) { return !data.edge; });
  }
  const std::vector<VekOrientedEdge> loop = GetLoop();
  // Counted after the point-like sides are gone: four borders of which two are poles still leave
  // two edges and pass.
  if (loop.size() < 2) ThrowBadGeometry("a rectangular face needs two edges at least");
  for (const VekOrientedEdge& edge : loop) held_edges_.emplace_back(edge.cell);
  // Every corner is checked before any is joined.
  const double resolution = factory.GetResolution();
  // The remainder leads from the last edge back to the first, so with three edges the corner after
  // edge 2 is the one with edge 0.
  for (std::size_t i = 0; i < loop.size(); ++i) {
    const VekMathPoint end = loop[i]->GetEndPoint(loop[i].orientation);
    const VekOrientedEdge& next = loop[(i + 1) % loop.size()];
    const double gap = end.DistanceTo(next->GetStartPoint(next.orientation));
    if (gap > resolution) {
      ThrowBadGeometry("two sides of a rectangular face are ", gap, " apart at (", end.x, ", ", end.y, ", ", end.z,
                       ")");
    }
  }
  // Joining changes vertices that other edges may use, so it waits until no corner can fail; a
  // throw halfway would leave some corners merged.
  for (std::size_t i = 0; i < loop.size(); ++i) JoinEnds(loop[i], loop[(i + 1) % loop.size()]);
}

// Side 0 goes up in u, side 3 up in v, side 2 back in u and side 1 back in v, which is
// counter-clockwise in (u, v). Empty sides add nothing, and pieces within a side keep the order in
// which they were added.
std::vector<VekOrientedEdge> VekRectangularSurfRep::GetLoop() const {
  std::vector<VekOrientedEdge> loop;
  for (const int side : kLoopOrder) {
    for (const VekRectangularSideData& data : sides_[side]) {
      if (data.edge) loop.push_back({data.edge, data.orientation});
    }
  }
  return loop;
}

// Makes the end of one edge and the start of the next the same vertex. Positions are not compared
// here; `RunForEdges` has done so before.
void VekRectangularSurfRep::JoinEnds(const VekOrientedEdge& before, const VekOrientedEdge& after) {
  VekVertex* a = before->GetEndVertex(before.orientation);
  VekVertex* b = after->GetStartVertex(after.orientation);
  if (!a || !b) ThrowNull("an edge of a rectangular face has no vertex");
  if (a == b) return;
  // The vertex with more edges stays, so that fewer edges have to be changed: with 3 edges at `a`
  // and 1 at `b`, only one edge is moved. On a tie `a` stays.
  if (a->GetIncidentEdges().size() >= b->GetIncidentEdges().size()) {
    MergeVertex(*a, *b);
  } else {
    MergeVertex(*b, *a);
  }
}

// Cuts a face that closes on itself along u at the middle of u. This object keeps the low half,
// with the closing edge as side 1 and the new middle edge as side 3; the returned one has the
// middle edge as side 1 and the closing edge as side 3. Both come with their edges run, so
// `RunForFace` can follow directly.
std::unique_ptr<VekRectangularSurfRep> VekRectangularSurfRep::SplitInTwo() {
  constexpr VekSurDirection kU = VekSurDirection::kU;
  const auto single = [&](int side) { return sides_[side].size() == 1 && sides_[side].front().edge; };
  if (face_ || !single(0) || !single(2) || !single(1) || !single(3) ||
      sides_[1].front().edge != sides_[3].front().edge) {
    ThrowInvalidInput("only a rectangular face whose sides 1 and 3 are one edge, with its edges run, splits in two");
  }
  VekSurface& surface = *surface_;
  VekGeoFactory& factory = surface.GetFactory();
  const VekSurLimits& limits = surface.GetLimits();
  const double middle = limits.u.Middle();
  const bool periodic = surface.GetPeriod(kU).has_value();
  // A periodic surface serves both halves. Otherwise the high half gets a copy, so that the
  // closing edge can have one p-curve at low u on the original and another at high u on the copy.
  VekSurface* high_surface_copy = periodic ? &surface : VekCloneManager(factory).ComputeImage(&surface);
  if (!high_surface_copy) ThrowNull("the surface of a rectangular face could not be copied");
  VekSurface& high_surface = *high_surface_copy;

  // The closing edge keeps its p-curve at low u on this surface; at high u it is seen through the period, or on the
  // copy.
  VekEdge& closing = *sides_[1].front().edge;
  VekEdgeCurve& closing_curve = *closing.GetCurve();
  // The representations are copied first because `RemoveCurve` changes the list that is being
  // walked.
  for (const VekEdgeCurve::Representation& representation :
       std::vector(closing_curve.GetRepresentations().begin(), closing_curve.GetRepresentations().end())) {
    const auto* pcurve = representation.curve->As<VekPCurve>();
    if (!pcurve || &pcurve->GetSurface() != &surface || representation.curve.Get() == &closing_curve.GetRefCurve())
      continue;
    // The middle of the p-curve tells which border it follows: with u from 0 to 6, one at u = 6 is
    // nearer to the high limit and is removed, one at u = 0 stays. The reference curve was skipped
    // above and is left in place.
    const double u = pcurve->EvalUV(pcurve->GetLimits().Middle()).u;
    if (std::abs(u - limits.u.high) < std::abs(u - limits.u.low)) closing_curve.RemoveCurve(*pcurve);
  }
  if (!closing.GetPCurveOn(surface)) ThrowBadGeometry("the closing edge of a rectangular face has no p-curve");
  if (!periodic) {
    VekPLine& far = *factory.CreatePLine(high_surface, {limits.u.high, 0}, {0, 1}, limits.v);
    closing_curve.AddFacingCurve(far, closing.GetLimits(), sides_[3].front().orientation);
    factory.Remove(&far);
  }

  // The sides along u, split where they cross the middle.
  const auto split = [&](const VekRectangularSideData& piece, double v) {
    VekEdge& edge = *piece.edge;
    const VekMathPoint at = surface.EvalPoint({middle, v});
    // The cut is the point of the edge nearest to the surface point at the middle of u, and must
    // lie within the resolution of it.
    const VekCurveFoot foot = VekCreateDistanceMin(at, *edge.GetCurve(), edge.GetLimits());
    if (foot.distance > factory.GetResolution()) {
      ThrowBadGeometry("a side of a rectangular face passes ", foot.distance, " from the middle of its surface");
    }
    // Both halves are created on this one vertex, so they need no joining afterwards.
    VekVertex& vertex = *VekVertex::Create(factory, foot.point);
    const VekOrientation sign = piece.orientation;
    // The ends are taken in the direction of the loop, so both halves get the orientation 1. An
    // edge from 0 to 10 used with sign -1 and cut at 4 gives 10 to 4 and then 4 to 0.
    VekEdge* first =
        VekEdge::Create(*edge.GetCurve(), edge.GetStartParam(sign), foot.param, edge.GetStartVertex(sign), &vertex);
    VekEdge* second =
        VekEdge::Create(*edge.GetCurve(), foot.param, edge.GetEndParam(sign), &vertex, edge.GetEndVertex(sign));
    return std::pair{VekRectangularSideData{first, 1, piece.cells}, VekRectangularSideData{second, 1, piece.cells}};
  };
  // Side 0 runs with u and side 2 against it.
  const auto [low0, high0] = split(sides_[0].front(), limits.v.low);
  // The first half along side 2 is therefore the one at high u, which is why the names are the
  // other way round than for side 0.
  const auto [high2, low2] = split(sides_[2].front(), limits.v.high);
  VekPLine& line = *factory.CreatePLine(surface, {middle, 0}, {0, 1}, limits.v);
  // Runs from the cut on side 0 to the cut on side 2, thus up in v. That is the loop's direction
  // on side 3 of the low half and against it on side 1 of the high half, hence the signs 1 and -1
  // below.
  VekEdge& across =
      *VekEdge::Create(line, limits.v.low, limits.v.high, low0.edge->GetEndVertex(), low2.edge->GetStartVertex());
  // `CheckOnSurface` asks for a p-curve on the surface of the half, and these three edges were
  // made for the original surface.
  if (!periodic) {
    for (VekEdge* edge : {high0.edge, high2.edge, &across}) CopyPCurve(*edge, surface, high_surface);
  }

  // `pole_cells_` needs no copying: a side that is a pole has lost its piece and was refused at
  // the top.
  auto high = std::make_unique<VekRectangularSurfRep>(high_surface, top_data_);
  high->extruder_mode_ = extruder_mode_;
  high->info_sides_ = info_sides_;
  const std::vector<VekCell*> across_cells = sides_[3].front().cells;
  high->sides_[0] = {high0};
  high->sides_[1] = {{&across, -1, across_cells}};
  high->sides_[2] = {high2};
  // Must be copied before side 3 of this object is replaced by the middle edge.
  high->sides_[3] = sides_[3];
  sides_[0] = {low0};
  sides_[3] = {{&across, 1, across_cells}};
  sides_[2] = {low2};
  for (const VekRectangularSideData* data : {&low0, &low2}) held_edges_.emplace_back(data->edge);
  held_edges_.emplace_back(&across);
  for (const int side : kLoopOrder) {
    for (const VekRectangularSideData& data : high->sides_[side]) high->held_edges_.emplace_back(data.edge);
  }
  return high;
}

// Creates the face at the first call and returns the same one afterwards. All geometric checks
// come before `VekFace::Create`, so a loop they refuse leaves no face behind.
VekFace& VekRectangularSurfRep::RunForFace() {
  if (face_) return *face_;
  const std::vector<VekOrientedEdge> loop = GetLoop();
  if (loop.size() < 2) ThrowBadGeometry("a rectangular face needs two edges at least; run its edges first");
  const double resolution = surface_->GetFactory().GetResolution();
  Outline outline;
  std::vector<VekPCurveSpan> spans;
  for (const VekOrientedEdge& edge : loop) {
    CheckOnSurface(*edge.cell);
    spans.push_back(*edge->GetPCurveOn(*surface_, edge.orientation));
    outline.Append(spans.back());
  }
  // The loop closes in space where it jumps in (u, v), as at a pole.
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const VekPCurveSpan& a = spans[i];
    const VekPCurveSpan& b = spans[(i + 1) % spans.size()];
    const VekMathPoint end = surface_->EvalPoint(a.curve->EvalUV(a.end));
    const VekMathPoint start = surface_->EvalPoint(b.curve->EvalUV(b.start));
    if (end.DistanceTo(start) > resolution) {
      ThrowBadGeometry("the loop of a rectangular face opens by ", end.DistanceTo(start), " at (", end.x, ", ", end.y,
                       ", ", end.z, ")");
    }
  }
  if (GetLoopTurn(*surface_, outline) != kVekPositive) {
    ThrowBadGeometry("the sides of a rectangular face run clockwise in the parameters of its surface");
  }
  const VekSurLimits& box = outline.GetBox();
  // The tolerance is a millionth of the diagonal of the loop's box in (u, v): a box of 3 by 4
  // gives 5e-6.
  if (Outline::AnyCross({outline}, 1e-6 * (box.High() - box.Low()).Norm())) {
    ThrowBadGeometry("the sides of a rectangular face cross each other");
  }
  RequireNoFold(box);
  face_ = VekFace::Create(*surface_);
  face_->AddLoop(loop);
  if (VekNoxJournalList* journal = top_data_.GetJournal()) {
    std::vector<const VekGeometry*> origins;
    // One cell can stand behind several pieces or sides, so each origin is entered once.
    const auto add = [&](const VekCell* cell) {
      if (std::ranges::find(origins, cell) == origins.end()) origins.push_back(cell);
    };
    // In extruder mode a side gives one origin, the first cell of its first piece that has cells.
    // Pieces with the cells {}, {A, B} and {C} give A; without that mode they give A, B and C.
    for (const int side : info_sides_) {
      for (const VekRectangularSideData& data : sides_[side]) {
        for (const VekCell* cell : data.cells) {
          add(cell);
          if (extruder_mode_) break;
        }
        if (extruder_mode_ && !data.cells.empty()) break;
      }
      // The cells of a pole speak for a side only if no piece is left on it.
      if (!sides_[side].empty() || pole_cells_[side].empty()) continue;
      if (extruder_mode_) {
        add(pole_cells_[side].front());
      } else {
        for (const VekCell* cell : pole_cells_[side]) add(cell);
      }
    }
    journal->ReportCreation(origins, face_.Get());
  }
  return *face_;
}

// Compares surface normals on a grid of 17 by 17 samples over the loop's box and throws where two
// neighbours point against each other.
void VekRectangularSurfRep::RequireNoFold(const VekSurLimits& box) const {
  // Across a fold the normal turns round between neighbouring samples; where it vanishes, as at a pole, it says
  // nothing. A side that is a pole has the derivative along it vanish, against its size elsewhere on the face, and
  // what is left of the normal there is rounding noise. Inside the face such a pinch is a fold.
  constexpr int kSamples = 16;
  std::vector<VekSurEvalResult> samples;
  // The longest derivatives must be known before the second pass, which measures a pole against
  // them.
  double longest_du = 0, longest_dv = 0;
  for (int j = 0; j <= kSamples; ++j) {
    for (int i = 0; i <= kSamples; ++i) {
      samples.push_back(surface_->Eval({box.u.At(i / double(kSamples)), box.v.At(j / double(kSamples))}));
      longest_du = std::max(longest_du, samples.back().du.Norm());
      longest_dv = std::max(longest_dv, samples.back().dv.Norm());
    }
  }
  std::vector<VekMathVector> normals;
  for (int j = 0; j <= kSamples; ++j) {
    for (int i = 0; i <= kSamples; ++i) {
      // The samples lie row by row in v, so i = 3 and j = 2 is entry 2 * 17 + 3 = 37.
      const VekSurEvalResult& at = samples[j * (kSamples + 1) + i];
      const bool on_u_side = i == 0 || i == kSamples, on_v_side = j == 0 || j == kSamples;
      // Written as "not greater" so that it also holds where the derivative is zero over the whole
      // grid.
      const bool pole =
          (on_u_side && !(at.dv.Norm() > 1e-6 * longest_dv)) || (on_v_side && !(at.du.Norm() > 1e-6 * longest_du));
      const VekMathVector normal = at.du.Cross(at.dv);
      // A zero vector stands for a normal that says nothing. Its dot product with a neighbour is 0
      // and not below it, so it cannot report a fold.
      normals.push_back(!pole && normal.Norm() > 1e-6 * at.du.Norm() * at.dv.Norm() ? normal : VekMathVector());
    }
  }
  const auto at = [&](int i, int j) -> const VekMathVector& { return normals[j * (kSamples + 1) + i]; };
  for (int j = 0; j <= kSamples; ++j) {
    for (int i = 0; i <= kSamples; ++i) {
      // Looking only to the next sample in u and in v meets each neighbouring pair once and stays
      // inside the grid.
      if ((i < kSamples && at(i, j).Dot(at(i + 1, j)) < 0) || (j < kSamples && at(i, j).Dot(at(i, j + 1)) < 0)) {
        const VekMathPoint point =
            surface_->EvalPoint({box.u.At(i / double(kSamples)), box.v.At(j / double(kSamples))});
        ThrowBadGeometry("the surface of a rectangular face folds over itself near (", point.x, ", ", point.y, ", ",
                         point.z, ")");
      }
    }
  }
}

// Reports the edges with the cells of their pieces as origins. Edges the journal already knows are
// skipped, which matters where one edge serves as both side 1 and side 3.
void VekRectangularSurfRep::FillInJournalForEdges() {
  VekNoxJournalList* journal = top_data_.GetJournal();
  if (!journal) return;
  for (const std::vector<VekRectangularSideData>& side : sides_) {
    for (const VekRectangularSideData& data : side) {
      if (!data.edge || journal->IsReported(*data.edge)) continue;
      const std::vector<const VekGeometry*> origins(data.cells.begin(), data.cells.end());
      journal->ReportCreation(origins, data.edge);
    }
  }
}
