/*
 * Builds the frames by which an unfolded shell is placed, and answers where folded cells and
 * surface parameters went. SpotFrame, WireFrame and PlaneFrame each turn one kind of initial
 * location into an axis frame, and Moved carries a frame along the rigid motion between two
 * others. GetFaceTransformation2D fits a parameter map for a single face, and
 * GetTransformation2DTable gathers these maps and keeps them. Those two and GetCellImage depend on
 * the layout of a run and give a null or failure result while there is none.
 */
#include "unfold/shell_unfold_operator.h"

#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/distance.h>
#include <vek/math/constants.h>
#include <vek/modeling/laydown/lay_down.h>
#include <vek/modeling/laydown/position_pt_face.h>
#include <vek/modeling/unfold/face_flat_map.h>

#include <array>
#include <cmath>
#include <optional>
#include <vector>

namespace korvex::unfold {

int ShellUnfold::SetInitialLocation(VekVertex* vertex, VekEdge* edge, VekFace* face) {
  // Without the check the location is stored as given and 0 is returned. With it, a refusal
  // returns 1 before any member is assigned, so the earlier location stays.
  if (!levels_.checks_initial_location) {
    initial_vertex_ = vertex;
    initial_edge_ = edge;
    initial_face_ = face;
    return 0;
  }
  if (!vertex || !edge || edge->GetSideOf(*vertex) == kVekUnknownOrientation) return 1;
  if (face) {
    if (face->GetSideOf(*edge) == kVekUnknownOrientation) return 1;
  } else {
    // With no face given, the edge must bound exactly one face of the body. An edge shared by two
    // faces leaves the choice open and is refused.
    const std::vector<VekCell*> faces = edge->GetBoundedCells(2, *body_);
    if (faces.size() != 1) return 1;
    face = static_cast<VekFace*>(faces.front());
  }
  // The face must be among the faces to unfold, so faces_ has to be filled before this call; an
  // empty list refuses every face.
  if (std::ranges::none_of(faces_, [&](const VekRef<VekFace>& f) { return f.Get() == face; })) return 1;
  initial_vertex_ = vertex;
  initial_edge_ = edge;
  initial_face_ = face;
  return 0;
}

VekMathAxis ShellUnfold::SpotFrame(const VekVertex& vertex, const VekEdge& edge, const VekFace& face,
                                   const VekBody& body) {
  // At the vertex: the edge's tangent leading away from the edge, and the face's normal as the shell turns it.
  const VekCrvParam param = edge.GetParamAt(vertex);
  VekMathVector tangent = edge.GetTangent(param).Normalized();
  // At the start vertex the tangent points into the edge, so it is reversed. A closed edge starts
  // and ends at the same vertex, and its tangent is kept as it is.
  if (&vertex == edge.GetStartVertex() && !edge.IsClosed()) tangent = -1.0 * tangent;
  const VekMathVector normal = face.GetOutwardNormal(face.GetParamOn(edge, param), body).Normalized();
  // Taking normal cross tangent as the second direction makes the frame right-handed: first cross
  // second gives the normal again.
  return {edge.GetPoint(param), tangent, normal.Cross(tangent).Normalized(), normal};
}

VekMathAxis ShellUnfold::SpotFrame(const FlatLayout& layout, const VekBody& result) const {
  // A cell may have several images, as a torn edge does. The predicate picks the first one that
  // fits, so that face, edge and vertex are chosen as a chain, each bounding the one before.
  const auto image_of = [&](const VekCell& cell, const auto& within) -> VekCell* {
    const auto found = layout.GetImages().find(&cell);
    if (found == layout.GetImages().end()) return nullptr;
    for (VekCell* image : found->second)
      if (within(*image)) return image;
    return nullptr;
  };
  VekFace* flat_face = static_cast<VekFace*>(image_of(*initial_face_, [](const VekCell&) { return true; }));
  VekEdge* flat_edge =
      flat_face ? static_cast<VekEdge*>(image_of(*initial_edge_,
                                                 [&](const VekCell& e) {
                                                   return flat_face->GetSideOf(static_cast<const VekEdge&>(e)) !=
                                                          kVekUnknownOrientation;
                                                 }))
                : nullptr;
  VekVertex* flat_vertex =
      flat_edge ? static_cast<VekVertex*>(image_of(*initial_vertex_,
                                                   [&](const VekCell& v) {
                                                     return flat_edge->GetSideOf(static_cast<const VekVertex&>(v)) !=
                                                            kVekUnknownOrientation;
                                                   }))
                : nullptr;
  // A missing face or edge image leads to a null vertex, so this one test covers all three.
  if (!flat_vertex) {
    VekThrow<VekTopOpInError>("TopOpInAmbiguousSituation_ERR_7663",
                              "the initial location has no image on the flat result");
  }
  return SpotFrame(*flat_vertex, *flat_edge, *flat_face, result);
}

VekMathAxis ShellUnfold::WireFrame(const VekBody& wire, const VekBody& support) {
  VekBody& laid = VekCreateTopLayDown(Factory(), VekTopData(), wire, support)->RunForResult();
  const std::vector<VekWire*> domains = laid.GetWires();
  if (domains.empty() || domains.front()->GetNbEdges() == 0) {
    VekThrow<VekTopOpInError>("TopOpInLayDownNotOnSkin_ERR_6450", "the initial wire does not lie on the shell");
  }
  // Edges of a wire are counted from 1. The frame sits at the start of the first edge of the first
  // domain, as the wire runs through it.
  const VekOrientedEdge first = domains.front()->GetOrientedEdge(1);
  const std::vector<VekFace*> faces = first.cell->GetSupportFaces(support);
  if (faces.empty()) {
    VekThrow<VekTopOpInError>("TopOpInLayDownNotOnSkin_ERR_6450", "the initial wire does not lie on the shell");
  }
  const VekCrvParam param = first.cell->GetStartParam(first.orientation);
  // The orientation reverses the tangent of an edge that the wire runs backwards, so the direction
  // follows the wire and not the curve.
  const VekMathVector tangent = (first.orientation * first.cell->GetTangent(param)).Normalized();
  const VekMathVector normal = faces.front()->GetOutwardNormal(faces.front()->GetParamOn(*first.cell, param), support);
  return {first.cell->GetPoint(param), tangent, normal.Cross(tangent).Normalized(), normal.Normalized()};
}

VekMathAxis ShellUnfold::PlaneFrame(const FlatLayout& layout, const std::vector<LayoutStep>& steps) const {
  constexpr double kParallel = 0.0087266463;  // half a degree
  const VekMathPlane& plane = *initial_plane_;
  const VekMathPoint origin = plane.GetOrigin();
  // A hundred times the resolution: with a resolution of 0.001, an origin up to 0.1 away from the
  // surface still counts as on it.
  const double reach = 100 * Factory().GetResolution();
  struct Support {
    std::size_t step;
    VekSurParam uv;
  };
  std::vector<Support> supports;
  bool on_skin = false;
  for (std::size_t k = 0; k < steps.size(); ++k) {
    const VekFace& face = *steps[k].face;
    if (initial_plane_face_ && &face != initial_plane_face_.Get()) continue;
    const VekSurfaceFoot foot = VekCreateDistanceMin(origin, *face.GetSurface(), face.Get2DBoundingBox());
    // The foot is sought within the face's parameter box, which can reach beyond the face's
    // boundary, so its position on the face is tested as well.
    if (foot.distance > reach || !VekPositionPtFaceOperator(face).IsOnFace(foot.param)) continue;
    // Noted before the angle test, so that an origin off the shell and an origin on a face that is
    // not parallel give different errors.
    on_skin = true;
    const VekMathVector normal = face.GetNormal(foot.param);
    const double angle = std::atan2(normal.Cross(plane.GetNormal()).Norm(), normal.Dot(plane.GetNormal()));
    // Opposite normals count as parallel too: an angle of 179.8 degrees leaves 0.2, which is
    // within the half degree.
    if (std::min(angle, VekPI - angle) <= kParallel) supports.push_back({k, foot.param});
  }
  if (!on_skin) {
    VekThrow<VekTopOpInError>("TopOpInSurfaceUnfoldIniPlaneOffSkin_ERR_7666",
                              "the initial plane's origin is off the shell");
  }
  if (supports.empty()) {
    VekThrow<VekTopOpInError>("TopOpInSurfaceUnfoldIniPlaneSkinNotParallel_ERR_7667",
                              "no face at the initial plane's origin is parallel to the plane");
  }
  if (supports.size() > 1 && !levels_.averages_plane_supports) {
    VekThrow<VekTopOpInError>("TopOpInSurfaceUnfoldIniPlaneHasMultiSupport_ERR_7668",
                              "the initial plane's origin lies on more than one face parallel to it");
  }
  for (const Support& a : supports) {
    for (const Support& b : supports) {
      // Takes each pair of supports once and skips a face paired with itself.
      if (a.step >= b.step) continue;
      for (const VekEdge* edge : steps[a.step].face->GetCommonEdges(*steps[b.step].face)) {
        // The averages below make sense only where the faces still meet in the flat pattern;
        // across a torn edge their images may lie apart.
        if (Contains(edges_to_tear_, edge)) {
          VekThrow<VekTopOpInError>("TopOpInSurfaceUnfoldIniPlaneHasMultiSupport_ERR_7668",
                                    "the initial plane's origin lies on faces that are torn apart");
        }
      }
    }
  }
  // The image of a direction of the plane: its parts along Su and Sv, carried by the development's differential.
  VekMathVector origin_sum, first_sum, second_sum;
  const double tolerance = Factory().GetResolution() / 10;
  for (const Support& support : supports) {
    const VekFace& face = *steps[support.step].face;
    const VekFaceFlatMap map(face, layout.GetFrames()[support.step], tolerance, steps[support.step].stretch);
    const VekSurEvalResult at = face.GetSurface()->Eval(support.uv, 1);
    const VekSurLimits& box = map.GetDevelopment().GetLimits();
    // The steps scale with the development's limits: a span of 200 gives du = 0.002, and the
    // central difference divides by 0.004.
    const double du = 1e-5 * box.u.Span(), dv = 1e-5 * box.v.Span();
    const VekMathVector image_u =
        (map.ToFlat({support.uv.u + du, support.uv.v}) - map.ToFlat({support.uv.u - du, support.uv.v})) / (2 * du);
    const VekMathVector image_v =
        (map.ToFlat({support.uv.u, support.uv.v + dv}) - map.ToFlat({support.uv.u, support.uv.v - dv})) / (2 * dv);
    // Su and Sv need be neither unit nor perpendicular, so the parts of a direction come from
    // solving a two by two system. With Su = (2,0,0), Sv = (0,1,0) and the direction (1,0,0), uu =
    // 4, vv = 1, det = 4 and a = 2, which gives 0.5 of image_u and none of image_v.
    const double uu = at.du.Dot(at.du), uv = at.du.Dot(at.dv), vv = at.dv.Dot(at.dv), det = uu * vv - uv * uv;
    const auto image = [&](const VekMathVector& direction) {
      const double a = direction.Dot(at.du), b = direction.Dot(at.dv);
      return ((vv * a - uv * b) / det) * image_u + ((uu * b - uv * a) / det) * image_v;
    };
    // Points are summed as vectors from the zero point, and the mean is turned back into a point
    // at the end.
    origin_sum += map.ToFlat(support.uv) - VekMathPoint();
    first_sum += image(plane.GetFirstDirection());
    second_sum += image(plane.GetSecondDirection());
  }
  const double count = static_cast<double>(supports.size());
  const VekMathVector first = (first_sum / count).Normalized();
  const VekMathVector second = (second_sum / count).Normalized();
  return {VekMathPoint() + origin_sum / count, first, second, first.Cross(second).Normalized()};
}

VekMathAxis ShellUnfold::Moved(const VekMathAxis& frame, const VekMathAxis& from, const VekMathAxis& to) {
  // The rigid motion that takes `from` onto `to`, applied to `frame`.
  const auto turn = [&](const VekMathVector& v) {
    // Reads the parts of v along the directions of `from` and rebuilds it with those of `to`. The
    // dot products give the parts only if the directions of `from` are unit and perpendicular.
    return v.Dot(from.GetFirstDirection()) * to.GetFirstDirection() +
           v.Dot(from.GetSecondDirection()) * to.GetSecondDirection() +
           v.Dot(from.GetThirdDirection()) * to.GetThirdDirection();
  };
  const VekMathPoint origin = to.GetOrigin() + turn(frame.GetOrigin() - from.GetOrigin());
  return {origin, turn(frame.GetFirstDirection()), turn(frame.GetSecondDirection()), turn(frame.GetThirdDirection())};
}

unsigned char ShellUnfold::GetFaceTransformation2D(const int& position, VekMathTransformation2D& transformation) {
  // Positions count from 1 in the order in which the faces were reached, not in the order of the
  // faces to unfold. On a return of 0 the transformation is left untouched.
  if (!layout_ || position < 1 || position > static_cast<int>(order_.size())) return 0;
  const std::size_t at = static_cast<std::size_t>(position) - 1;
  const VekFace& folded = *Face(order_[at].face);
  const VekFace* flat = layout_->GetFlatFaces()[at];
  if (!flat) return 0;
  const double resolution = Factory().GetResolution();
  // Frames go by position in the layout, but the stretch, like the boxes below, goes by the face's
  // index among the faces to unfold.
  const VekFaceFlatMap map(folded, layout_->GetFrames()[at], resolution / 10, StretchOf(order_[at].face));
  const VekSurface& surface = *flat->GetSurface();
  const auto fail = [&](const char* why) {
    // GetTransformation2DTable recognizes this key as a face without an affine map, so the two
    // must change together.
    VekThrow<VekTopOpInError>("TopOpInTooComplexOperation_ERR_6139",
                              VekText("no plane transformation for face ", position, ": ", why));
  };
  // The flat surface's parameters, from a point of its plane: its evaluation must itself be affine.
  const VekMathPoint q0 = surface.EvalPoint({0, 0});
  const VekMathVector qu = surface.EvalPoint({1, 0}) - q0, qv = surface.EvalPoint({0, 1}) - q0;
  const double uu = qu.Dot(qu), uv = qu.Dot(qv), vv = qv.Dot(qv), det = uu * vv - uv * uv;
  // Written as a negation so that a NaN determinant fails as well.
  if (!(det > 0)) fail("the flat surface is degenerate");
  const auto flat_param = [&](const VekMathPoint& point) {
    const VekMathVector d = point - q0;
    // The same two by two solution as in PlaneFrame. With qu = (2,0,0), qv = (0,3,0) and d =
    // (4,3,0), det is 36, a = 8 and b = 9, which gives the parameters (2, 1).
    const double a = d.Dot(qu), b = d.Dot(qv);
    return VekMathPoint2D((vv * a - uv * b) / det, (uu * b - uv * a) / det);
  };
  const VekSurLimits& box = boxes_[order_[at].face];
  const auto sample = [&](double s, double t) {
    return VekSurParam{box.u.low + s * (box.u.high - box.u.low), box.v.low + t * (box.v.high - box.v.low)};
  };
  std::array<VekMathPoint2D, 3> from, to;
  // Three corners of the box that are not in line fix an affine map of the plane completely.
  const std::array<std::array<double, 2>, 3> corners = {{{0, 0}, {1, 0}, {0, 1}}};
  for (std::size_t k = 0; k < 3; ++k) {
    const VekSurParam p = sample(corners[k][0], corners[k][1]);
    from[k] = VekMathPoint2D(p.u, p.v);
    to[k] = flat_param(map.ToFlat(p));
  }
  const std::optional<VekMathTransformation2D> found = VekMathTransformation2D::ThreePoints(from, to);
  if (!found) fail("the face's parameter box is degenerate");
  // It holds only if every point of the face lands where the development puts it.
  constexpr int kSamples = 8;
  // Both ends are included, so 9 by 9 points are compared. The comparison is made in space through
  // the flat surface itself, so it also catches a flat surface whose evaluation is not affine.
  for (int i = 0; i <= kSamples; ++i) {
    for (int j = 0; j <= kSamples; ++j) {
      const VekSurParam p = sample(double(i) / kSamples, double(j) / kSamples);
      const VekMathPoint2D image = *found * VekMathPoint2D(p.u, p.v);
      if (surface.EvalPoint({image.x, image.y}).DistanceTo(map.ToFlat(p)) > resolution) {
        fail("its development is no affine map of its parameters");
      }
    }
  }
  // Assigned only after all samples agree, so a throw leaves the caller's value as it was.
  transformation = *found;
  return 1;
}

const VekMathTransformation2D* ShellUnfold::GetTransformation2DTable() {
  if (!layout_) return nullptr;
  // An unset table_ means not yet computed, an empty one means computed without success. Because
  // the answer is kept, table_ has to be reset whenever the layout changes.
  if (!table_) {
    std::vector<VekMathTransformation2D> table(order_.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
      // A face without an affine map leaves the whole table out: the transfer then goes by the placements alone.
      const VekRef<VekError> failure = VekCatch([&] {
        // A missing flat face only returns 0, so it is raised to the same error and drops the
        // table in the same way.
        if (!GetFaceTransformation2D(static_cast<int>(i) + 1, table[i])) {
          VekThrow<VekTopOpInError>("TopOpInTooComplexOperation_ERR_6139", "a face has no flat face");
        }
      });
      if (failure) {
        // Any other error goes on to the caller with table_ still unset, so the next call computes
        // again.
        if (failure->GetKey() != "TopOpInTooComplexOperation_ERR_6139") failure->Throw();
        table.clear();
        break;
      }
    }
    table_ = std::move(table);
  }
  // The array belongs to the operator and lasts until table_ is reset or replaced. Entry i is for
  // position i + 1.
  return table_->empty() ? nullptr : table_->data();
}

int ShellUnfold::GetCellImage(VekCell* cell, VekListPtrVekCell& images, unsigned char reverse) {
  images.RemoveAll();
  if (!cell) return 1;
  if (!layout_) return 1;
  // In reverse the cell is a flat one and the answer lists its folded origins.
  const auto& table = reverse ? layout_->GetOrigins() : layout_->GetImages();
  const auto found = table.find(cell);
  if (found == table.end()) return 1;
  for (VekCell* image : found->second) images.Append(image);
  // An entry without cells counts as not found; 0 is returned only when something was appended.
  return images.IsEmpty() ? 1 : 0;
}

}  // namespace korvex::unfold
