// Faces that pass through each other. A coarse mesh of the faces finds the places where triangles cut through
// triangles; each such place only seeds a search on the exact surfaces, and a crossing counts once that search lands
// inside both faces, clear of the cells the faces share.

#include <vek/geometry/factory.h>
#include <vek/modeling/analysis/body_checker.h>
#include <vek/topology/topology.h>

#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepClass_FaceClassifier.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Poly_PolygonOnTriangulation.hxx>
#include <Poly_Triangulation.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "geometry/occt/guard.h"
#include "modeling/analysis/fault_list.h"
#include "occt/failure.h"
#include "occt/shape_exporter.h"

namespace {

using vek::modeling::FaultList;

constexpr int kMaxSeedsPerPair = 64;
constexpr double kMeshShare = 2e-3;  // of the body's diagonal, the mesh's sag
constexpr double kMeshAngle = 0.3;

struct Node {
  gp_Pnt point;
  gp_Pnt2d uv;
  std::vector<const VekCell*> on;  // the edges and vertices of the face that the node lies on
};

struct MeshedFace {
  const VekFace* cell = nullptr;
  TopoDS_Face shape;
  std::vector<Node> nodes;
  std::vector<std::array<int, 3>> triangles;
};

struct Triangle {
  int face;
  int index;
  Bnd_Box box;
};

// Where segment pq passes through triangle abc, as the point and its weights on a, b, c.
std::optional<std::pair<gp_Pnt, gp_XYZ>> SegmentThrough(const gp_Pnt& p, const gp_Pnt& q, const gp_Pnt& a,
                                                        const gp_Pnt& b, const gp_Pnt& c) {
  const gp_XYZ d = q.XYZ() - p.XYZ(), e1 = b.XYZ() - a.XYZ(), e2 = c.XYZ() - a.XYZ();
  const gp_XYZ h = d.Crossed(e2);
  const double det = e1.Dot(h);
  if (std::abs(det) <= 1e-14 * d.Modulus() * e1.Modulus() * e2.Modulus()) return std::nullopt;
  const gp_XYZ s = p.XYZ() - a.XYZ();
  const double u = s.Dot(h) / det;
  if (u < 0 || u > 1) return std::nullopt;
  const gp_XYZ r = s.Crossed(e1);
  const double v = d.Dot(r) / det;
  if (v < 0 || u + v > 1) return std::nullopt;
  const double t = e2.Dot(r) / det;
  if (t < 0 || t > 1) return std::nullopt;
  return std::pair{gp_Pnt(p.XYZ() + t * d), gp_XYZ(1 - u - v, u, v)};
}

// Points on two surfaces that meet: Newton's method on S1(u1, v1) = S2(u2, v2), taking the shortest step each time.
struct Meeting {
  gp_Pnt2d uv1, uv2;
  gp_Pnt point;
};

std::optional<Meeting> Meet(const BRepAdaptor_Surface& s1, gp_Pnt2d uv1, const BRepAdaptor_Surface& s2, gp_Pnt2d uv2,
                            double tolerance) {
  const auto clamp = [](const BRepAdaptor_Surface& s, gp_Pnt2d uv) {
    return gp_Pnt2d(std::clamp(uv.X(), s.FirstUParameter(), s.LastUParameter()),
                    std::clamp(uv.Y(), s.FirstVParameter(), s.LastVParameter()));
  };
  for (int iteration = 0; iteration < 40; ++iteration) {
    gp_Pnt p1, p2;
    gp_Vec du1, dv1, du2, dv2;
    s1.D1(uv1.X(), uv1.Y(), p1, du1, dv1);
    s2.D1(uv2.X(), uv2.Y(), p2, du2, dv2);
    const gp_XYZ r = p1.XYZ() - p2.XYZ();
    if (r.Modulus() <= 1e-3 * tolerance) {
      const gp_Vec n1 = du1.Crossed(dv1), n2 = du2.Crossed(dv2);
      // Surfaces that only touch have no crossing to show.
      if (n1.Crossed(n2).Magnitude() <= 1e-3 * n1.Magnitude() * n2.Magnitude()) return std::nullopt;
      return Meeting{uv1, uv2, gp_Pnt((p1.XYZ() + p2.XYZ()) / 2)};
    }
    const std::array<gp_XYZ, 4> columns = {du1.XYZ(), dv1.XYZ(), du2.XYZ().Reversed(), dv2.XYZ().Reversed()};
    gp_Mat jjt(0, 0, 0, 0, 0, 0, 0, 0, 0);
    for (const gp_XYZ& column : columns) {
      for (int i = 1; i <= 3; ++i) {
        for (int j = 1; j <= 3; ++j) jjt.SetValue(i, j, jjt.Value(i, j) + column.Coord(i) * column.Coord(j));
      }
    }
    if (std::abs(jjt.Determinant()) <= 1e-30) return std::nullopt;
    const gp_XYZ y = r.Reversed() * jjt.Inverted();  // jjt is symmetric, so the side does not matter
    uv1 = clamp(s1, gp_Pnt2d(uv1.X() + columns[0].Dot(y), uv1.Y() + columns[1].Dot(y)));
    uv2 = clamp(s2, gp_Pnt2d(uv2.X() + columns[2].Dot(y), uv2.Y() + columns[3].Dot(y)));
  }
  return std::nullopt;
}

class CrossingFinder {
 public:
  CrossingFinder(const VekBody& body, std::optional<double> tolerance)
      : body_(body), tolerance_(tolerance.value_or(body.GetFactory().GetResolution())) {}

  std::vector<VekBodyFault> Run() && {
    const std::vector<VekFace*> faces = body_.GetFaces();
    if (faces.empty()) return {};
    Mesh(faces);
    std::vector<Triangle> triangles = Boxes();
    std::ranges::sort(triangles, {}, [](const Triangle& t) { return t.box.CornerMin().X(); });
    // Sweep along x: the triangles whose boxes are open at the start of the next one.
    std::vector<int> open;
    for (int k = 0; k < static_cast<int>(triangles.size()); ++k) {
      const double start = triangles[k].box.CornerMin().X();
      std::erase_if(open, [&](int other) { return triangles[other].box.CornerMax().X() < start; });
      for (const int other : open) {
        if (!triangles[other].box.IsOut(triangles[k].box)) Examine(triangles[other], triangles[k]);
      }
      open.push_back(k);
    }
    for (const auto& [pair, state] : pairs_) {
      if (!state.point) continue;
      const VekFace& first = *faces_[pair.first].cell;
      const gp_Pnt& at = *state.point;
      if (pair.first == pair.second) {
        faults_.Add(VekBodyFaultKind::kSelfCrossing, first, "passes through itself near (", at.X(), ", ", at.Y(), ", ",
                    at.Z(), ")");
      } else {
        faults_.Add(VekBodyFaultKind::kSelfCrossing, first, "crosses ",
                    vek::modeling::NameOf(*faces_[pair.second].cell), " near (", at.X(), ", ", at.Y(), ", ", at.Z(),
                    ")");
      }
    }
    return std::move(faults_).Take();
  }

 private:
  struct PairState {
    int seeds = 0;
    std::optional<gp_Pnt> point;
  };

  void Mesh(const std::vector<VekFace*>& faces) {
    TopoDS_Compound compound;
    BRep_Builder().MakeCompound(compound);
    for (const VekFace* face : faces) {
      MeshedFace& meshed = faces_.emplace_back();
      meshed.cell = face;
      meshed.shape = TopoDS::Face(exporter_.ToShape(*face));
      BRep_Builder().Add(compound, meshed.shape);
    }
    sag_ = kMeshShare * body_.GetBoundingBox().Diagonal();
    BRepMesh_IncrementalMesh(compound, sag_, false, kMeshAngle);
    for (MeshedFace& meshed : faces_) Read(meshed);
  }

  void Read(MeshedFace& meshed) {
    TopLoc_Location location;
    const Handle(Poly_Triangulation) mesh = BRep_Tool::Triangulation(meshed.shape, location);
    if (mesh.IsNull() || !mesh->HasUVNodes()) {
      vek::occt::FailAlgorithm("Could not mesh " + vek::modeling::NameOf(*meshed.cell) + " to look for crossings");
    }
    const gp_Trsf move = location.Transformation();
    for (int i = 1; i <= mesh->NbNodes(); ++i)
      meshed.nodes.push_back({mesh->Node(i).Transformed(move), mesh->UVNode(i), {}});
    for (int i = 1; i <= mesh->NbTriangles(); ++i) {
      int a, b, c;
      mesh->Triangle(i).Get(a, b, c);
      meshed.triangles.push_back({a - 1, b - 1, c - 1});
    }
    for (const VekEdge* edge : meshed.cell->GetEdges()) {
      const Handle(Poly_PolygonOnTriangulation) polygon =
          BRep_Tool::PolygonOnTriangulation(TopoDS::Edge(exporter_.ToShape(*edge)), mesh, location);
      if (polygon.IsNull()) continue;
      const int count = polygon->NbNodes();
      for (int i = 1; i <= count; ++i) meshed.nodes[polygon->Node(i) - 1].on.push_back(edge);
      meshed.nodes[polygon->Node(1) - 1].on.push_back(edge->GetStartVertex());
      meshed.nodes[polygon->Node(count) - 1].on.push_back(edge->GetEndVertex());
    }
  }

  std::vector<Triangle> Boxes() const {
    std::vector<Triangle> triangles;
    for (int f = 0; f < static_cast<int>(faces_.size()); ++f) {
      for (int t = 0; t < static_cast<int>(faces_[f].triangles.size()); ++t) {
        Triangle& triangle = triangles.emplace_back(Triangle{f, t, {}});
        for (const int node : faces_[f].triangles[t]) triangle.box.Add(faces_[f].nodes[node].point);
        triangle.box.Enlarge(tolerance_);
      }
    }
    return triangles;
  }

  // The cells that two faces share, or for one face the cells it has.
  const std::unordered_set<const VekCell*>& SharedCells(int f1, int f2) {
    auto [entry, is_new] = shared_.try_emplace({f1, f2});
    if (!is_new) return entry->second;
    const auto cells_of = [&](int f) {
      std::unordered_set<const VekCell*> cells;
      for (const VekEdge* edge : faces_[f].cell->GetEdges()) {
        cells.insert(edge);
        for (const VekVertex* vertex : edge->GetVertices()) cells.insert(vertex);
      }
      return cells;
    };
    const std::unordered_set<const VekCell*> first = cells_of(f1), second = cells_of(f2);
    for (const VekCell* cell : first) {
      if (second.contains(cell)) entry->second.insert(cell);
    }
    return entry->second;
  }

  void Examine(const Triangle& t1, const Triangle& t2) {
    const auto key = std::minmax(t1.face, t2.face);
    PairState& state = pairs_[key];
    if (state.point || state.seeds >= kMaxSeedsPerPair) return;
    const MeshedFace &f1 = faces_[t1.face], &f2 = faces_[t2.face];
    const std::array<int, 3>&n1 = f1.triangles[t1.index], &n2 = f2.triangles[t2.index];
    // Neighbours, or triangles that meet at a pole.
    for (const int a : n1) {
      for (const int b : n2) {
        if (f1.nodes[a].point.Distance(f2.nodes[b].point) <= tolerance_) return;
      }
    }
    if (t1.face != t2.face) {
      // Triangles that both reach the cells the faces share meet there.
      const std::unordered_set<const VekCell*>& shared = SharedCells(t1.face, t2.face);
      const auto reaches = [&](const MeshedFace& f, const std::array<int, 3>& nodes) {
        return std::ranges::any_of(nodes, [&](int node) {
          return std::ranges::any_of(f.nodes[node].on, [&](const VekCell* cell) { return shared.contains(cell); });
        });
      };
      if (reaches(f1, n1) && reaches(f2, n2)) return;
    }
    const auto seed = Cut(f1, n1, f2, n2);
    if (!seed) return;
    ++state.seeds;
    state.point = Confirm(t1.face, seed->first, t2.face, seed->second);
  }

  // The middle of the segment along which two triangles cut each other, as (u, v) on each face.
  static std::optional<std::pair<gp_Pnt2d, gp_Pnt2d>> Cut(const MeshedFace& f1, const std::array<int, 3>& n1,
                                                          const MeshedFace& f2, const std::array<int, 3>& n2) {
    struct Hit {
      gp_Pnt point;
      gp_XY uv1, uv2;
    };
    std::vector<Hit> hits;
    const auto uv_at = [](const MeshedFace& f, const std::array<int, 3>& n, const gp_XYZ& w) {
      return w.X() * f.nodes[n[0]].uv.XY() + w.Y() * f.nodes[n[1]].uv.XY() + w.Z() * f.nodes[n[2]].uv.XY();
    };
    const auto sides_through = [&](const MeshedFace& fa, const std::array<int, 3>& na, const MeshedFace& fb,
                                   const std::array<int, 3>& nb, bool swap) {
      for (int k = 0; k < 3; ++k) {
        const Node &p = fa.nodes[na[k]], &q = fa.nodes[na[(k + 1) % 3]];
        const auto hit =
            SegmentThrough(p.point, q.point, fb.nodes[nb[0]].point, fb.nodes[nb[1]].point, fb.nodes[nb[2]].point);
        if (!hit) continue;
        const double along = p.point.Distance(hit->first) / std::max(p.point.Distance(q.point), 1e-300);
        const gp_XY on_a = p.uv.XY() + along * (q.uv.XY() - p.uv.XY()), on_b = uv_at(fb, nb, hit->second);
        hits.push_back(swap ? Hit{hit->first, on_b, on_a} : Hit{hit->first, on_a, on_b});
      }
    };
    sides_through(f1, n1, f2, n2, false);
    sides_through(f2, n2, f1, n1, true);
    if (hits.empty()) return std::nullopt;
    std::pair<size_t, size_t> ends{0, 0};
    for (size_t i = 0; i < hits.size(); ++i) {
      for (size_t j = i + 1; j < hits.size(); ++j) {
        if (hits[i].point.Distance(hits[j].point) > hits[ends.first].point.Distance(hits[ends.second].point)) {
          ends = {i, j};
        }
      }
    }
    const Hit &a = hits[ends.first], &b = hits[ends.second];
    return std::pair{gp_Pnt2d((a.uv1 + b.uv1) / 2), gp_Pnt2d((a.uv2 + b.uv2) / 2)};
  }

  // The exact crossing near a seed, if there is one.
  std::optional<gp_Pnt> Confirm(int f1, const gp_Pnt2d& uv1, int f2, const gp_Pnt2d& uv2) {
    const BRepAdaptor_Surface &s1 = SurfaceOf(f1), &s2 = SurfaceOf(f2);
    const std::optional<Meeting> meeting = Meet(s1, uv1, s2, uv2, tolerance_);
    if (!meeting) return std::nullopt;
    if (f1 == f2) {
      // Newton's method may just find the same point twice: the two must be apart on the surface.
      const gp_Pnt middle =
          s1.Value((meeting->uv1.X() + meeting->uv2.X()) / 2, (meeting->uv1.Y() + meeting->uv2.Y()) / 2);
      if (middle.Distance(meeting->point) <= 10 * tolerance_) return std::nullopt;
    }
    const auto is_inside = [&](int f, const gp_Pnt2d& uv) {
      return BRepClass_FaceClassifier(faces_[f].shape, uv, tolerance_).State() == TopAbs_IN;
    };
    if (!is_inside(f1, meeting->uv1) || !is_inside(f2, meeting->uv2)) return std::nullopt;
    if (f1 != f2) {
      const TopoDS_Vertex at = BRepBuilderAPI_MakeVertex(meeting->point);
      for (const VekCell* cell : SharedCells(f1, f2)) {
        BRepExtrema_DistShapeShape distance(at, exporter_.ToShape(*cell));
        if (distance.IsDone() && distance.Value() <= tolerance_) return std::nullopt;
      }
    }
    return meeting->point;
  }

  const BRepAdaptor_Surface& SurfaceOf(int f) {
    auto [entry, is_new] = surfaces_.try_emplace(f);
    if (is_new) entry->second.Initialize(faces_[f].shape);
    return entry->second;
  }

  const VekBody& body_;
  double tolerance_;
  double sag_ = 0;
  vek::occt::ShapeExporter exporter_;
  std::vector<MeshedFace> faces_;
  std::map<std::pair<int, int>, PairState> pairs_;
  std::map<std::pair<int, int>, std::unordered_set<const VekCell*>> shared_;
  std::unordered_map<int, BRepAdaptor_Surface> surfaces_;
  FaultList faults_;
};

}  // namespace

std::vector<VekBodyFault> VekFindSelfCrossings(const VekBody& body, std::optional<double> tolerance) {
  return vek::geometry::Guarded("look for faces that cross each other",
                                [&] { return CrossingFinder(body, tolerance).Run(); });
}
