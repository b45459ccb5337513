#include <vek/geometry/factory.h>
#include <vek/modeling/analysis/body_checker.h>
#include <vek/modeling/boolean/boolean.h>
#include <vek/modeling/sewing/expand_volume.h>
#include <vek/topology/topology.h>

#include <BRepAdaptor_Curve.hxx>
#include <BRepAlgoAPI_Splitter.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepClass_FaceClassifier.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepGProp.hxx>
#include <BRepLib.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Extrema_ExtPC.hxx>
#include <GProp_GProps.hxx>
#include <Geom2dAPI_Interpolate.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <Geom_Surface.hxx>
#include <Precision.hxx>
#include <ShapeAnalysis_Surface.hxx>
#include <Standard_Failure.hxx>
#include <TColStd_HArray1OfReal.hxx>
#include <TColgp_HArray1OfPnt2d.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Shell.hxx>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "occt/algorithm_run.h"

namespace {

constexpr const char* kNoSolid = "VekKVXVolSwpNoSolid_ERR_2100";

[[noreturn]] void FailNoSolid(const std::string& why) {
  VekThrow<VekError>(kNoSolid, "VekKorvex", "The skin does not close into a solid: " + why + ".");
}

/// A free edge of the skin, as it runs in its face.
struct Border {
  TopoDS_Edge edge;
  Bnd_Box box;
};

/// What the run of one imprinted edge says of the piece that holds it.
enum class Vote { kNone, kKeep, kDrop };

gp_Vec TangentAlong(const TopoDS_Edge& edge, double parameter) {
  const BRepAdaptor_Curve curve(edge);
  gp_Pnt point;
  gp_Vec tangent;
  curve.D1(parameter, point, tangent);
  return edge.Orientation() == TopAbs_REVERSED ? -tangent : tangent;
}

double Distance(const gp_Pnt& point, const TopoDS_Shape& shape) {
  BRepExtrema_DistShapeShape distance(BRepBuilderAPI_MakeVertex(point).Vertex(), shape);
  if (!distance.IsDone() || distance.NbSolution() == 0) return HUGE_VAL;
  return distance.Value();
}

double SignedVolume(const std::vector<TopoDS_Face>& faces) {
  BRep_Builder builder;
  TopoDS_Compound compound;
  builder.MakeCompound(compound);
  for (const TopoDS_Face& face : faces) builder.Add(compound, face);
  GProp_GProps properties;
  BRepGProp::VolumeProperties(compound, properties, false);
  return properties.Mass();
}

std::vector<TopoDS_Face> FacesOf(const TopoDS_Shape& shape) {
  std::vector<TopoDS_Face> faces;
  for (TopExp_Explorer it(shape, TopAbs_FACE); it.More(); it.Next()) faces.push_back(TopoDS::Face(it.Current()));
  return faces;
}

/// A free edge of the skin laid onto one face of the solids. An envelope engine gives the free edges only within its
/// tolerance of the solids, and the splitter cannot always lay such a curve onto a face by itself (through the pole of
/// a sphere it fails), so the stretches of the edge that lie on the face are projected onto its surface point by point
/// and rebuilt as edges whose curves are p-curves on that surface: they lie on it exactly. A stretch is cut where it
/// passes through a pole, across which the surface's parameters jump, and the projection is unwrapped across seams.
class FaceImprint {
 public:
  FaceImprint(const TopoDS_Face& face, double tolerance) : face_(face), tolerance_(tolerance) {
    surface_ = BRep_Tool::Surface(face, location_);
    to_surface_ = location_.Transformation().Inverted();
    double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
    surface_->Bounds(u0, u1, v0, v1);
    projector_.Init(surface_, u0, u1, v0, v1, Precision::Confusion());
    BRepTools::UVBounds(face, u_min_, u_max_, v_min_, v_max_);
    ShapeAnalysis_Surface analysis(surface_);
    const int count = analysis.NbSingularities(Precision::Confusion());
    for (int i = 1; i <= count; ++i) {
      Pole pole;
      double precision = 0, first = 0, last = 0;
      gp_Pnt2d start, end;
      Standard_Boolean u_iso = Standard_False;
      if (!analysis.Singularity(i, precision, pole.point, start, end, first, last, u_iso)) continue;
      pole.u_fixed = u_iso == Standard_True;
      pole.value = pole.u_fixed ? start.X() : start.Y();
      pole.point.Transform(location_.Transformation());
      poles_.push_back(pole);
    }
    BRepBndLib::Add(face, box_);
    box_.Enlarge(tolerance);
  }

  const Bnd_Box& Box() const { return box_; }

  /// The edges that the free edge lays on the face, and in `deviation` how far it stands off the surface at most. False
  /// when a stretch of it lies on the face but cannot be rebuilt on the surface within the tolerance.
  bool Lay(const TopoDS_Edge& edge, std::vector<TopoDS_Edge>& laid, double& deviation) {
    const BRepAdaptor_Curve curve(edge);
    const double first = curve.FirstParameter(), last = curve.LastParameter();
    const int count = std::clamp(8 * curve.NbIntervals(GeomAbs_CN), 32, 512);
    std::vector<double> ts(count + 1);
    std::vector<bool> on(count + 1);
    for (int i = 0; i <= count; ++i) {
      ts[i] = first + (last - first) * i / count;
      on[i] = OnFace(curve.Value(ts[i]));
    }
    for (int i = 0; i <= count;) {
      if (!on[i]) {
        ++i;
        continue;
      }
      int j = i;
      while (j < count && on[j + 1]) ++j;
      const double from = i > 0 ? Boundary(curve, ts[i - 1], ts[i]) : ts[i];
      const double to = j < count ? Boundary(curve, ts[j + 1], ts[j]) : ts[j];
      const bool touch = j - i < 2 && curve.Value(from).Distance(curve.Value(to)) <= 10 * tolerance_;
      i = j + 1;
      // Where the edge only touches the face, as where it leaves a tangent surface, there is nothing to imprint.
      if (touch) continue;
      if (!LayStretch(curve, from, to, std::max(8, static_cast<int>(std::ceil(count * (to - from) / (last - first)))),
                      laid, deviation))
        return false;
    }
    return true;
  }

 private:
  struct Pole {
    gp_Pnt point;
    bool u_fixed = false;  // the pole is a line of constant u in the parameters, else of constant v
    double value = 0;
  };

  std::optional<gp_Pnt2d> Project(const gp_Pnt& point, double* distance = nullptr) {
    projector_.Perform(point.Transformed(to_surface_));
    if (!projector_.IsDone() || projector_.NbPoints() == 0) return std::nullopt;
    double u = 0, v = 0;
    projector_.LowerDistanceParameters(u, v);
    if (distance) *distance = projector_.LowerDistance();
    return gp_Pnt2d(u, v);
  }

  bool OnFace(const gp_Pnt& point) {
    double distance = HUGE_VAL;
    std::optional<gp_Pnt2d> uv = Project(point, &distance);
    if (!uv || distance > tolerance_) return false;
    // Into the face's own period, where its p-curves are.
    if (surface_->IsUPeriodic()) uv->SetX(IntoRange(uv->X(), u_min_, surface_->UPeriod()));
    if (surface_->IsVPeriodic()) uv->SetY(IntoRange(uv->Y(), v_min_, surface_->VPeriod()));
    return BRepClass_FaceClassifier(face_, *uv, tolerance_).State() != TopAbs_OUT;
  }

  static double IntoRange(double value, double from, double period) {
    return value - period * std::floor((value - from + Precision::PConfusion()) / period);
  }

  static double Near(double value, double reference, double period) {
    return value - period * std::round((value - reference) / period);
  }

  // Where the edge leaves the face, between a parameter off it and one on it.
  double Boundary(const BRepAdaptor_Curve& curve, double off, double on_face) {
    for (int k = 0; k < 40; ++k) {
      const double middle = 0.5 * (off + on_face);
      (OnFace(curve.Value(middle)) ? on_face : off) = middle;
    }
    return on_face;
  }

  const Pole* PoleAt(const gp_Pnt& point) const {
    for (const Pole& pole : poles_)
      if (pole.point.Distance(point) <= tolerance_) return &pole;
    return nullptr;
  }

  // The parameters inside (from, to) at which the edge passes through a pole.
  std::vector<double> PoleCrossings(const BRepAdaptor_Curve& curve, double from, double to) const {
    std::vector<double> crossings;
    for (const Pole& pole : poles_) {
      Extrema_ExtPC extrema(pole.point, curve, from, to);
      if (!extrema.IsDone()) continue;
      for (int k = 1; k <= extrema.NbExt(); ++k) {
        const double t = extrema.Point(k).Parameter();
        if (extrema.SquareDistance(k) > tolerance_ * tolerance_) continue;
        // A pole at an end of the stretch is no crossing, and the extrema near one pole are one crossing.
        if (curve.Value(from).Distance(pole.point) <= tolerance_ || curve.Value(to).Distance(pole.point) <= tolerance_)
          continue;
        if (std::none_of(crossings.begin(), crossings.end(),
                         [&](double other) { return curve.Value(other).Distance(curve.Value(t)) <= 2 * tolerance_; }))
          crossings.push_back(t);
      }
    }
    std::sort(crossings.begin(), crossings.end());
    return crossings;
  }

  bool LayStretch(const BRepAdaptor_Curve& curve, double from, double to, int samples, std::vector<TopoDS_Edge>& laid,
                  double& deviation) {
    std::vector<double> cuts{from};
    for (const double t : PoleCrossings(curve, from, to)) cuts.push_back(t);
    cuts.push_back(to);
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
      const int n = std::max(8, static_cast<int>(std::ceil(samples * (cuts[k + 1] - cuts[k]) / (to - from))));
      bool done = false;
      for (int refine = 0; refine < 4 && !done; ++refine)
        done = LayPiece(curve, cuts[k], cuts[k + 1], n << refine, laid, deviation);
      if (!done) return false;
    }
    return true;
  }

  // One piece between poles: its projection, unwrapped, interpolated, and checked between the samples.
  bool LayPiece(const BRepAdaptor_Curve& curve, double from, double to, int samples, std::vector<TopoDS_Edge>& laid,
                double& deviation) {
    const Pole* pole_first = PoleAt(curve.Value(from));
    const Pole* pole_last = PoleAt(curve.Value(to));
    std::vector<double> ts;
    std::vector<gp_Pnt2d> uvs;
    double standoff = 0;
    const auto add = [&](double t) {
      double distance = 0;
      std::optional<gp_Pnt2d> uv = Project(curve.Value(t), &distance);
      if (!uv) return false;
      standoff = std::max(standoff, distance);
      if (!uvs.empty()) {
        if (surface_->IsUPeriodic()) uv->SetX(Near(uv->X(), uvs.back().X(), surface_->UPeriod()));
        if (surface_->IsVPeriodic()) uv->SetY(Near(uv->Y(), uvs.back().Y(), surface_->VPeriod()));
      }
      ts.push_back(t);
      uvs.push_back(*uv);
      return true;
    };
    // At a pole only one parameter is fixed; the other is the limit along the edge, which a point close by gives
    // (the closest ones project with no sense of direction, as the edge stands off the pole by its own error).
    const double step = 1e-3 * (to - from);
    if (pole_first && !add(from + step)) return false;
    for (int i = 0; i <= samples; ++i) {
      if ((i == 0 && pole_first) || (i == samples && pole_last)) continue;
      if (!add(from + (to - from) * i / samples)) return false;
    }
    if (pole_last && !add(to - step)) return false;
    if (pole_first) {
      gp_Pnt2d uv = uvs.front();
      (pole_first->u_fixed ? uv.ChangeCoord().ChangeCoord(1) : uv.ChangeCoord().ChangeCoord(2)) = pole_first->value;
      uvs.front() = uv;
      ts.front() = from;
    }
    if (pole_last) {
      gp_Pnt2d uv = uvs.back();
      (pole_last->u_fixed ? uv.ChangeCoord().ChangeCoord(1) : uv.ChangeCoord().ChangeCoord(2)) = pole_last->value;
      uvs.back() = uv;
      ts.back() = to;
    }
    if (uvs.size() < 2) return false;
    Handle(TColgp_HArray1OfPnt2d) points = new TColgp_HArray1OfPnt2d(1, static_cast<int>(uvs.size()));
    Handle(TColStd_HArray1OfReal) parameters = new TColStd_HArray1OfReal(1, static_cast<int>(ts.size()));
    for (std::size_t i = 0; i < uvs.size(); ++i) {
      points->SetValue(static_cast<int>(i) + 1, uvs[i]);
      parameters->SetValue(static_cast<int>(i) + 1, ts[i]);
    }
    Handle(Geom2d_BSplineCurve) pcurve;
    try {
      Geom2dAPI_Interpolate interpolation(points, parameters, Standard_False, Precision::PConfusion());
      interpolation.Perform();
      if (!interpolation.IsDone()) return false;
      pcurve = interpolation.Curve();
    } catch (const Standard_Failure&) {
      return false;  // samples that meet in the parameters: the stretch does not run across the surface
    }
    double off = 0;
    for (std::size_t i = 0; i + 1 < ts.size(); ++i) {
      for (const double fraction : {0.0, 0.25, 0.5, 0.75}) {
        const double t = ts[i] + fraction * (ts[i + 1] - ts[i]);
        const gp_Pnt on_surface = surface_->Value(pcurve->Value(t).X(), pcurve->Value(t).Y());
        off = std::max(off, on_surface.Transformed(location_.Transformation()).Distance(curve.Value(t)));
      }
    }
    if (off > tolerance_) return false;
    BRepBuilderAPI_MakeEdge maker(pcurve, surface_, from, to);
    if (!maker.IsDone()) return false;
    TopoDS_Edge piece = maker.Edge();
    BRepLib::BuildCurves3d(piece, Precision::Confusion());
    laid.push_back(TopoDS::Edge(piece.Moved(location_)));
    deviation = std::max(deviation, standoff);
    return true;
  }

  TopoDS_Face face_;
  double tolerance_;
  Handle(Geom_Surface) surface_;
  TopLoc_Location location_;
  gp_Trsf to_surface_;
  double u_min_ = 0, u_max_ = 0, v_min_ = 0, v_max_ = 0;
  GeomAPI_ProjectPointOnSurf projector_;
  std::vector<Pole> poles_;
  Bnd_Box box_;
};

/// The closing of one skin against the faces of solids, in Open CASCADE's shapes.
class SkinClosing {
 public:
  SkinClosing(const TopoDS_Shape& solids, const TopoDS_Shape& skin, double tolerance)
      : solid_faces_(FacesOf(solids)), skin_faces_(FacesOf(skin)), tolerance_(tolerance) {
    GProp_GProps properties;
    BRepGProp::VolumeProperties(solids, properties, true);
    solids_volume_ = properties.Mass();
    FindBorders(skin);
  }

  /// The closed solid, with the skin reversed or not; none when that orientation encloses no matter.
  std::optional<TopoDS_Solid> Close(bool reversed) {
    if (pieces_.empty()) Imprint();
    std::vector<TopoDS_Face> faces = KeptPieces(reversed);
    for (const TopoDS_Face& face : skin_faces_) faces.push_back(reversed ? TopoDS::Face(face.Reversed()) : face);
    const double volume = SignedVolume(faces);
    if (!(volume > tolerance_ * tolerance_ * tolerance_)) return std::nullopt;
    return Sew(faces, volume);
  }

  BRepAlgoAPI_Splitter& Splitter() { return splitter_; }
  const BRepBuilderAPI_Sewing* Sewing() const { return sewing_ ? &*sewing_ : nullptr; }

 private:
  void FindBorders(const TopoDS_Shape& skin) {
    TopTools_IndexedDataMapOfShapeListOfShape faces_of;
    TopExp::MapShapesAndAncestors(skin, TopAbs_EDGE, TopAbs_FACE, faces_of);
    for (const TopoDS_Face& face : skin_faces_) {
      for (TopExp_Explorer it(face, TopAbs_EDGE); it.More(); it.Next()) {
        const TopoDS_Edge& edge = TopoDS::Edge(it.Current());
        if (BRep_Tool::Degenerated(edge) || faces_of.FindFromKey(edge).Extent() != 1) continue;
        Border border{edge, {}};
        BRepBndLib::Add(edge, border.box);
        border.box.Enlarge(tolerance_);
        borders_.push_back(border);
      }
    }
    if (borders_.empty()) FailNoSolid("the skin has no free edge");
  }

  // The faces of the solids, cut along the free edges of the skin.
  void Imprint() {
    TopTools_ListOfShape arguments, tools;
    for (const TopoDS_Face& face : solid_faces_) arguments.Append(face);
    for (const Border& border : borders_) {
      for (const TopoDS_Edge& edge : ToolsFor(border)) tools.Append(edge);
    }
    splitter_.SetArguments(arguments);
    splitter_.SetTools(tools);
    splitter_.SetFuzzyValue(tolerance_);
    splitter_.SetNonDestructive(true);
    splitter_.Build();
    if (!splitter_.IsDone() || splitter_.HasErrors()) FailNoSolid("the free edges of the skin cannot be imprinted");
    // Cut faces keep the orientation of the faces they come from, so that the pieces still face out of the solids.
    for (const TopoDS_Face& face : solid_faces_) {
      const TopTools_ListOfShape& images = splitter_.Modified(face);
      if (images.IsEmpty()) {
        pieces_.push_back(face);
        continue;
      }
      for (const TopoDS_Shape& image : images) {
        TopoDS_Face piece = TopoDS::Face(image);
        piece.Orientation(face.Orientation());
        pieces_.push_back(piece);
      }
    }
    const double volume = SignedVolume(pieces_);
    if (std::abs(volume - solids_volume_) > 1e-6 * std::max(1.0, std::abs(solids_volume_)))
      FailNoSolid("the solids lose matter where the skin is imprinted");
  }

  // What imprints a free edge of the skin: the edge itself where it lies on the solids exactly, else the edges that lay
  // it onto each face it lies on.
  std::vector<TopoDS_Edge> ToolsFor(const Border& border) {
    if (face_imprints_.empty())
      for (const TopoDS_Face& face : solid_faces_)
        face_imprints_.push_back(std::make_unique<FaceImprint>(face, tolerance_));
    std::vector<TopoDS_Edge> laid;
    double deviation = 0;
    for (const std::unique_ptr<FaceImprint>& imprint : face_imprints_) {
      if (imprint->Box().IsOut(border.box)) continue;
      if (!imprint->Lay(border.edge, laid, deviation)) return {border.edge};
    }
    if (laid.empty() || deviation <= Precision::Confusion()) return {border.edge};
    return laid;
  }

  // The free edge of the skin that an edge of a piece lies along, and at which parameter of it.
  std::optional<std::pair<const Border*, double>> BorderAlong(const TopoDS_Edge& edge) const {
    if (BRep_Tool::Degenerated(edge)) return std::nullopt;
    const BRepAdaptor_Curve curve(edge);
    const double first = curve.FirstParameter(), last = curve.LastParameter();
    Bnd_Box box;
    BRepBndLib::Add(edge, box);
    for (const Border& border : borders_) {
      if (border.box.IsOut(box)) continue;
      bool lies_along = true;
      for (const double fraction : {0.2, 0.5, 0.8}) {
        if (Distance(curve.Value(first + fraction * (last - first)), border.edge) > tolerance_) {
          lies_along = false;
          break;
        }
      }
      if (!lies_along) continue;
      const gp_Pnt middle = curve.Value(0.5 * (first + last));
      BRepExtrema_DistShapeShape nearest(BRepBuilderAPI_MakeVertex(middle).Vertex(), border.edge);
      if (!nearest.IsDone() || nearest.NbSolution() == 0) continue;
      double parameter = 0;
      if (nearest.SupportTypeShape2(1) == BRepExtrema_IsOnEdge) {
        nearest.ParOnEdgeS2(1, parameter);
      } else {
        const TopoDS_Vertex vertex = TopoDS::Vertex(nearest.SupportOnShape2(1));
        parameter = BRep_Tool::Parameter(vertex, border.edge);
      }
      return std::pair{&border, parameter};
    }
    return std::nullopt;
  }

  Vote VoteOf(const TopoDS_Edge& edge, bool reversed) const {
    const auto along = BorderAlong(edge);
    if (!along) return Vote::kNone;
    const BRepAdaptor_Curve curve(edge);
    const gp_Vec own = TangentAlong(edge, 0.5 * (curve.FirstParameter() + curve.LastParameter()));
    gp_Vec skin = TangentAlong(along->first->edge, along->second);
    if (reversed) skin.Reverse();
    if (own.Magnitude() == 0 || skin.Magnitude() == 0) FailNoSolid("an imprinted edge has no direction");
    const double cosine = own.Dot(skin) / (own.Magnitude() * skin.Magnitude());
    if (std::abs(cosine) < 0.5) FailNoSolid("an imprinted edge does not run along the skin");
    return cosine < 0 ? Vote::kKeep : Vote::kDrop;
  }

  // The pieces on the outer side of the skin. Pieces that meet across an edge that is not imprinted share their fate;
  // pieces that no imprinted edge reaches are kept, which leaves a solid that the skin does not touch as a lump of
  // its own.
  std::vector<TopoDS_Face> KeptPieces(bool reversed) const {
    const int n = static_cast<int>(pieces_.size());
    std::vector<Vote> votes(n, Vote::kNone);
    TopTools_IndexedMapOfShape piece_index;
    for (const TopoDS_Face& piece : pieces_) piece_index.Add(piece);
    std::vector<std::vector<int>> neighbours(n);
    TopTools_IndexedDataMapOfShapeListOfShape edge_users;
    for (int i = 0; i < n; ++i) {
      for (TopExp_Explorer it(pieces_[i], TopAbs_EDGE); it.More(); it.Next()) {
        const TopoDS_Edge& edge = TopoDS::Edge(it.Current());
        const Vote vote = VoteOf(edge, reversed);
        if (vote != Vote::kNone) {
          if (votes[i] != Vote::kNone && votes[i] != vote) FailNoSolid("a face is both inside and outside the skin");
          votes[i] = vote;
          continue;
        }
        if (!edge_users.Contains(edge)) edge_users.Add(edge, TopTools_ListOfShape());
        edge_users.ChangeFromKey(edge).Append(pieces_[i]);
      }
    }
    for (int k = 1; k <= edge_users.Extent(); ++k) {
      std::vector<int> users;
      for (const TopoDS_Shape& user : edge_users(k)) users.push_back(piece_index.FindIndex(user) - 1);
      for (const int a : users)
        for (const int b : users)
          if (a != b) neighbours[a].push_back(b);
    }
    // Each group of pieces joined across plain edges takes the votes of its members, which must agree.
    std::vector<int> group(n, -1);
    std::vector<Vote> fate;
    for (int start = 0; start < n; ++start) {
      if (group[start] >= 0) continue;
      const int id = static_cast<int>(fate.size());
      fate.push_back(Vote::kNone);
      std::vector<int> stack{start};
      group[start] = id;
      while (!stack.empty()) {
        const int i = stack.back();
        stack.pop_back();
        if (votes[i] != Vote::kNone) {
          if (fate[id] != Vote::kNone && fate[id] != votes[i])
            FailNoSolid("the imprinted edges do not part the solids into inner and outer regions");
          fate[id] = votes[i];
        }
        for (const int j : neighbours[i]) {
          if (group[j] < 0) {
            group[j] = id;
            stack.push_back(j);
          }
        }
      }
    }
    std::vector<TopoDS_Face> kept;
    for (int i = 0; i < n; ++i)
      if (fate[group[i]] != Vote::kDrop) kept.push_back(pieces_[i]);
    return kept;
  }

  std::optional<TopoDS_Solid> Sew(const std::vector<TopoDS_Face>& faces, double volume) {
    sewing_.emplace(tolerance_);
    sewing_->SetNonManifoldMode(false);
    for (const TopoDS_Face& face : faces) sewing_->Add(face);
    sewing_->Perform();
    const TopoDS_Shape sewn = sewing_->SewedShape();
    if (sewing_->NbFreeEdges() > 0) FailNoSolid("the sewn faces leave an opening");
    if (sewing_->NbMultipleEdges() > 0) FailNoSolid("the sewn faces meet more than two at an edge");
    std::vector<TopoDS_Shell> shells;
    for (TopExp_Explorer it(sewn, TopAbs_SHELL); it.More(); it.Next()) shells.push_back(TopoDS::Shell(it.Current()));
    if (shells.size() != 1) FailNoSolid("the skin and the solids make " + std::to_string(shells.size()) + " shells");
    BRepBuilderAPI_MakeSolid maker(shells.front());
    if (!maker.IsDone()) FailNoSolid("the closed shell makes no solid");
    TopoDS_Solid solid = maker.Solid();
    BRepLib::OrientClosedSolid(solid);
    GProp_GProps properties;
    BRepGProp::VolumeProperties(solid, properties, true);
    if (std::abs(properties.Mass() - volume) > 1e-6 * volume) FailNoSolid("sewing changed the enclosed volume");
    if (!BRepCheck_Analyzer(solid).IsValid()) FailNoSolid("the closed shell is not sound");
    return solid;
  }

  std::vector<TopoDS_Face> solid_faces_;
  std::vector<TopoDS_Face> skin_faces_;
  double tolerance_;
  double solids_volume_ = 0;
  std::vector<Border> borders_;
  std::vector<std::unique_ptr<FaceImprint>> face_imprints_;
  BRepAlgoAPI_Splitter splitter_;
  std::vector<TopoDS_Face> pieces_;
  std::optional<BRepBuilderAPI_Sewing> sewing_;
};

void RequireDimension(const VekBody& body, int dimension, const char* what) {
  if (body.IsEmpty() || body.IsPolyhedral())
    VekThrow<VekTopOpInError>("TopOpInInvalidGeometry", std::string(what) + " is empty or polyhedral");
  for (const VekDomain* domain : body.GetDomains()) {
    if (domain->GetDimension() != dimension)
      VekThrow<VekTopOpInError>("TopOpInInvalidGeometry", std::string(what) + " has a domain of another dimension");
  }
}

}  // namespace

VekSkinCloser::VekSkinCloser(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& solids,
                             const VekBody& skin)
    : VekTopOperator(factory, top_data), solids_(&solids), skin_(&skin), tolerance_(factory.GetResolution()) {}

VekBody& VekSkinCloser::Close(bool reversed, bool both_sides) {
  RequireDimension(*solids_, 3, "the body to close against");
  RequireDimension(*skin_, 2, "the skin");
  if (!(tolerance_ > 0)) VekThrow<VekTopOpInError>("TopOpInInvalidGeometry", "the tolerance is not positive");
  // Tool positions that meet are first united, so that no face of one lies inside the other.
  VekFactoryScope scope(Factory());
  const VekBody* solids = solids_.Get();
  const std::vector<VekDomain*> domains = solids_->GetDomains();
  for (std::size_t i = 1; i < domains.size() && solids == solids_.Get(); ++i) {
    for (std::size_t k = 0; k < i; ++k) {
      if (domains[i]->GetBoundingBox().IsIntersecting(domains[k]->GetBoundingBox(), tolerance_)) {
        const std::vector<VekDomain*> head{domains.front()}, tail(domains.begin() + 1, domains.end());
        VekBody& first = *VekBody::Create(Factory(), head);
        VekBody& rest = *VekBody::Create(Factory(), tail);
        solids = &VekDynBoolean(Factory(), GetTopData().WithJournal(nullptr), VekDynBooleanType::kUnion, first, rest)
                      .RunForResult();
        break;
      }
    }
  }
  vek::occt::AlgorithmRun run(Factory(), "close the skin");
  SkinClosing closing(run.ToShape(*solids), run.ToShape(*skin_), tolerance_);
  std::optional<TopoDS_Solid> solid = closing.Close(reversed);
  if (!solid && both_sides) solid = closing.Close(!reversed);
  if (!solid) FailNoSolid("it encloses no matter on the side asked for");
  const auto through_sewing = [&](const TopTools_ListOfShape& shapes) {
    TopTools_ListOfShape result;
    const BRepBuilderAPI_Sewing* sewing = closing.Sewing();
    for (const TopoDS_Shape& shape : shapes) {
      if (sewing && sewing->IsModified(shape)) {
        result.Append(sewing->Modified(shape));
      } else {
        result.Append(shape);
      }
    }
    return result;
  };
  const vek::occt::ShapeHistory history{
      [&](const TopoDS_Shape& shape) {
        TopTools_ListOfShape images = closing.Splitter().Modified(shape);
        if (images.IsEmpty()) images.Append(shape);
        return through_sewing(images);
      },
      [&](const TopoDS_Shape& shape) { return closing.Splitter().Generated(shape); },
  };
  VekBody& body = run.ToBody(*solid, history, GetJournal());
  if (body.GetDomains().size() != 1) FailNoSolid("the result is not one lump");
  for (const VekBodyFault& fault : VekCheckBody(body, Factory().GetTolerance().CoarseLength()))
    FailNoSolid("the result is not sound: " + fault.message);
  return *scope.Keep(&body);
}

void VekSkinCloser::RequireDefinitionOfInputAndOutputObjects() {
  AddInputBody(solids_);
  AddInputBody(skin_);
}

VekExpandVolumeToSkins::VekExpandVolumeToSkins(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& tools,
                                               const VekBody& skin)
    : VekSkinCloser(factory, top_data, tools, skin) {}

int VekExpandVolumeToSkins::RunOperator() {
  SetResult(&Close(false, true));
  return 0;
}

VekSewSkin::VekSewSkin(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& body, const VekBody& skin)
    : VekSkinCloser(factory, top_data, body, skin) {}

int VekSewSkin::RunOperator() {
  if (side_ != 0 && side_ != 1) VekThrow<VekTopOpInError>("TopOpInInvalidGeometry", "the side is neither 0 nor 1");
  SetResult(&Close(side_ == 0, false));
  return 0;
}

std::unique_ptr<VekExpandVolumeToSkins> VekCreateExpandVolumeToSkins(VekGeoFactory& factory, const VekTopData& top_data,
                                                                     const VekBody& tools, const VekBody& skin) {
  return std::make_unique<VekExpandVolumeToSkins>(factory, top_data, tools, skin);
}

std::unique_ptr<VekSewSkin> VekCreateSewSkin(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& body,
                                             const VekBody& skin) {
  return std::make_unique<VekSewSkin>(factory, top_data, body, skin);
}
