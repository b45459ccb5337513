#include <korvex/services/operator_ids.h>
#include <korvex/support/support_fillet.h>
#include <vek/base/error.h>
#include <vek/base/file.h>
#include <vek/base/output.h>
#include <vek/base/stream.h>
#include <vek/geometry/factory.h>
#include <vek/mesh/checker.h>
#include <vek/mesh/conversion.h>
#include <vek/mesh/measures.h>
#include <vek/mesh/poly_body.h>
#include <vek/mesh/remove_intersecting_slivers.h>
#include <vek/mesh/welder.h>
#include <vek/topology/poly_domain.h>
#include <vek/topology/replay/loader.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "support/fillet/fillet_ring_builder.h"
#include "support/fillet/fillet_text.h"
#include "support/fillet/support_perforation.h"

namespace {

/// A body of polyhedral geometry on a copy of the mesh: a solid, or a skin for an open mesh such as the top and the
/// bottom; null for a missing or empty mesh.
VekBody* MeshToBody(VekGeoFactory& factory, const VekIPolyMesh* mesh, int dimension = 3) {
  if (!mesh) return nullptr;
  VekRef<VekPolyBody> poly = VekPolyBodyFromMeshBuilder::Run(*mesh);
  if (!poly) return nullptr;
  poly->Absorb({.domain_dimension = dimension});
  VekBody* body = VekBody::Create(*VekPolyDomain::Create(factory, *poly, dimension));
  body->Complete();
  return body;
}

/// The triangles of the first polyhedral domain of a body; an empty mesh for any other body.
VekRef<VekIPolyMesh> BodyToMesh(const VekBody* body) {
  VekRef<VekIPolyMesh> mesh = VekPolyMeshImpl::New();
  if (!body || body->IsEmpty()) return mesh;
  if (const auto* domain = dynamic_cast<const VekPolyDomain*>(body->GetDomain(1)))
    VekPolyBodyToPolyMeshConverter::Run(domain->GetPolyBody(), *mesh);
  return mesh;
}

/// Writes points to a trace file, one coordinate a line; a file that cannot be written is reported, never thrown.
void WritePoints(const std::string& path, int n, const VekMathPoint* points) {
  std::string text;
  for (int i = 0; i < n && points; ++i) text += VekText(points[i].x, "\n", points[i].y, "\n", points[i].z, "\n");
  const VekRef<VekError> error = VekCatch([&] { VekWriteFile(path, text); });
  if (error) VekNoxOutput::GetOut() << "Could not write " << path << ": " << error->GetMessage() << "\n";
}

/// Whether every edge of the mesh is used once each way: the mesh then bounds a volume.
bool IsClosed(const VekIPolyMesh& mesh) {
  // The edges as pairs of vertex numbers, each way: each must be there once, and its reverse once.
  std::vector<std::uint64_t> forward, backward;
  forward.reserve(3 * mesh.GetTriangles().size());
  backward.reserve(3 * mesh.GetTriangles().size());
  const auto key = [](int a, int b) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) | static_cast<std::uint32_t>(b);
  };
  for (const VekPolyTriangle& t : mesh.GetTriangles()) {
    for (int k = 0; k < 3; ++k) {
      forward.push_back(key(t[k], t[(k + 1) % 3]));
      backward.push_back(key(t[(k + 1) % 3], t[k]));
    }
  }
  std::ranges::sort(forward);
  std::ranges::sort(backward);
  return !forward.empty() && std::ranges::adjacent_find(forward) == forward.end() && forward == backward;
}

/// The volume that a closed mesh bounds, by its signed tetrahedra: negative when it faces inwards.
double SignedVolume(const VekIPolyMesh& mesh) {
  double volume = 0;
  for (int t = 1; t <= mesh.GetNbTriangles(); ++t) {
    const auto [a, b, c] = mesh.GetTrianglePositions(t);
    volume += a.AsVector().Dot(b.AsVector().Cross(c.AsVector())) / 6;
  }
  return volume;
}

/// Writes what the polyhedral checks find in a body; nothing depends on it.
void TracePolyhedralChecks(const VekPolyBody& body, double resolution) {
  const auto text = [](VekStatus status) { return status == kVekOk ? "OK" : "KO"; };
  VekNoxOutput::GetOut() << "VekPolyBodyChecker\n"
                         << "   FullCheck " << text(VekPolyBodyChecker::FullCheck(body)) << "\n"
                         << "VekPolyBodyGeoChecker: (tol=" << resolution << ")\n"
                         << "   FullCheck " << text(VekPolyBodyGeoChecker::FullCheck(body, resolution)) << "\n"
                         << "   SelfIntersecting " << text(VekPolyBodyGeoChecker::SelfIntersecting(body, resolution))
                         << "\n"
                         << "   PolyVertices " << text(VekPolyBodyGeoChecker::PolyVertices(body)) << "\n"
                         << "   DegeneratedTriangles " << text(VekPolyBodyGeoChecker::DegeneratedTriangles(body))
                         << "\n"
                         << "VekPolyBodyIsClosed " << (VekPolyBodyIsClosed::IsBodyClosed(body) ? 1 : 0) << "\n";
}

/// Whether the outlines that the walls leave on the tray cross: each loop's bottom and the outer edge of its foot,
/// seen from above. Segments that share a point of one outline, or only touch within the tolerance, do not cross.
bool TrayOutlinesCross(const std::vector<VekFilletRingBuilder>& loops, double tolerance) {
  struct Segment {
    VekMathPoint a, b;
    int outline, index, count;
  };
  std::vector<Segment> segments;
  int outline = 0;
  double total = 0;
  for (const VekFilletRingBuilder& loop : loops) {
    const auto& rings = loop.GetRings();
    // Ring 1 is the foot's edge on the tray when the loop has fillet rings (there are then more than two).
    for (std::size_t r = 0; r < std::min<std::size_t>(rings.size() > 2 ? 2 : 1, rings.size()); ++r, ++outline) {
      const int n = static_cast<int>(rings[r].size());
      for (int j = 0; j < n; ++j) {
        const VekMathPoint a(rings[r][j].x, rings[r][j].y, 0), b(rings[r][(j + 1) % n].x, rings[r][(j + 1) % n].y, 0);
        if (a.DistanceTo(b) <= tolerance) continue;
        segments.push_back({a, b, outline, j, n});
        total += a.DistanceTo(b);
      }
    }
  }
  if (segments.size() < 2) return false;
  // A grid of cells about as large as a mean segment. A segment is listed in the cells that the boxes of its pieces
  // of half a cell meet, so that the cells listed in all are about twice as many as the segments, however their
  // lengths vary.
  const double cell = std::max(total / static_cast<double>(segments.size()), tolerance);
  const auto key = [cell](double x, double y) {
    return std::make_pair(static_cast<long long>(std::floor(x / cell)), static_cast<long long>(std::floor(y / cell)));
  };
  std::map<std::pair<long long, long long>, std::vector<int>> grid;
  for (int s = 0; s < static_cast<int>(segments.size()); ++s) {
    const Segment& segment = segments[s];
    const int pieces = static_cast<int>(std::ceil(segment.a.DistanceTo(segment.b) / (0.5 * cell)));
    for (int piece = 0; piece < pieces; ++piece) {
      const VekMathPoint p = segment.a.Lerp(segment.b, static_cast<double>(piece) / pieces);
      const VekMathPoint q = segment.a.Lerp(segment.b, static_cast<double>(piece + 1) / pieces);
      const auto low = key(std::min(p.x, q.x), std::min(p.y, q.y));
      const auto high = key(std::max(p.x, q.x), std::max(p.y, q.y));
      for (long long i = low.first; i <= high.first; ++i) {
        for (long long j = low.second; j <= high.second; ++j) {
          std::vector<int>& listed = grid[{i, j}];
          if (listed.empty() || listed.back() != s) listed.push_back(s);
        }
      }
    }
  }
  // The distance of c from the line through a and b, positive on its left.
  const auto side = [](const VekMathPoint& a, const VekMathPoint& b, const VekMathPoint& c) {
    const VekMathVector ab = b - a;
    return (ab.x * (c.y - a.y) - ab.y * (c.x - a.x)) / ab.Norm();
  };
  const auto straddles = [tolerance](double first, double second) {
    return (first > tolerance && second < -tolerance) || (first < -tolerance && second > tolerance);
  };
  const auto neighbours = [](const Segment& p, const Segment& q) {
    if (p.outline != q.outline) return false;
    const int gap = std::abs(p.index - q.index);
    return gap <= 1 || gap == p.count - 1;
  };
  for (const auto& [place, listed] : grid) {
    for (std::size_t i = 0; i < listed.size(); ++i) {
      for (std::size_t k = i + 1; k < listed.size(); ++k) {
        const Segment& p = segments[listed[i]];
        const Segment& q = segments[listed[k]];
        if (neighbours(p, q)) continue;
        if (straddles(side(p.a, p.b, q.a), side(p.a, p.b, q.b)) && straddles(side(q.a, q.b, p.a), side(q.a, q.b, p.b)))
          return true;
      }
    }
  }
  return false;
}

// Where a triangle of the joined mesh comes from.
constexpr int kWalls = 0, kTop = 1, kBottom = 2;

bool IsFinite(const VekMathPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

class VekVolumeSupportFilletImpl final : public VekVolumeSupportFillet {
 public:
  VekVolumeSupportFilletImpl(VekGeoFactory* factory, VekSoftwareConfiguration* configuration)
      : VekVolumeSupportFillet(factory, configuration) {}

  void SetOuterLoop(int n, const VekMathPoint* top, const VekMathPoint* bottom) override {
    if (const std::string& p = ReplayTrace(); !p.empty()) {
      VekNoxOutput::GetOut() << "VekVolumeSupportFilletImpl::SetOuterLoop(" << n << ", Top, Bottom); //" << p << "\n";
      WritePoints(p + "Top.txt", n, top);
      WritePoints(p + "Bot.txt", n, bottom);
    }
    VekFilletRingBuilder loop = NewLoop(n, top, bottom);
    if (loops_.empty())
      loops_.push_back(std::move(loop));
    else
      loops_.front() = std::move(loop);
  }

  int AddInnerLoop(int n, const VekMathPoint* top, const VekMathPoint* bottom) override {
    loops_.push_back(NewLoop(n, top, bottom));
    if (const std::string& p = ReplayTrace(); !p.empty()) {
      const std::string k = std::to_string(loops_.size());
      VekNoxOutput::GetOut() << "VekVolumeSupportFilletImpl::AddInnerLoop(" << n << ", Top_" << k << ",Bottom_" << k
                             << ">); // " << p << "\n";
      WritePoints(p + "Top_" + k + ".txt", n, top);
      WritePoints(p + "Bot_" + k + ".txt", n, bottom);
    }
    return static_cast<int>(loops_.size()) - 1;
  }

  void SetInnerFilletParam(int index, double radius, double height) override {
    if (!ReplayTrace().empty()) {
      VekNoxOutput::GetOut() << VekText("VekVolumeSupportFilletImpl::SetInnerFilletParam(", index, ",", radius, ", ",
                                        height, "); //\n");
    }
    if (index < 0 || index >= static_cast<int>(loops_.size())) {
      VekNoxOutput::GetOut() << "VekVolumeSupportFilletImpl::SetInnerFilletParam: no loop " << index << " among "
                             << static_cast<int>(loops_.size()) << ", ignored.\n";
      return;
    }
    loops_[index].SetFilletParam(radius, height);
  }

  void SetOuterFilletParam(double radius, double height) override {
    if (!ReplayTrace().empty()) {
      VekNoxOutput::GetOut() << VekText("VekVolumeSupportFilletImpl::SetOuterFilletParam(", radius, ", ", height,
                                        "); //\n");
    }
    if (loops_.empty()) return;
    loops_.front().SetFilletParam(radius, height);
    fillet_radius_ = radius;
  }

  void SetTopBottomMesh(VekIPolyMesh* top, VekIPolyMesh* bottom) override {
    if (const std::string& p = ReplayTrace(); !p.empty()) {
      VekNoxOutput::GetOut() << "VekVolumeSupportFilletImpl::SetTopBottomMesh(" << p << "); // " << p << "\n";
      ExportObj(top, p + "Top.obj");
      ExportObj(bottom, p + "Bot.obj");
    }
    top_mesh_ = top;
    bottom_mesh_ = bottom;
    top_body_ = MeshToBody(Factory(), top, 2);
    bottom_body_ = MeshToBody(Factory(), bottom, 2);
  }

  int CheckLoopFillets() override {
    int flawed = 0;
    for (const VekFilletRingBuilder& loop : loops_) flawed += loop.Check(false);
    return flawed;
  }

  VekCheckDiagnostic CheckOutput(VekNoxOutput& output) override {
    CheckLoopFillets();
    VekSupportFillet::CheckOutput(output);
    return VekCheckDiagnostic::kSuspect;
  }

  void Dump(VekNoxOutput& output) override {
    VekSupportFillet::Dump(output);
    VekNoxOutput& out = VekNoxOutput::GetOut();
    out << "Dump in VekVolumeSupportFilletImpl: \n"
        << " Volume Support contains " << static_cast<int>(loops_.size()) << " loops.\n";
    for (std::size_t i = 0; i < loops_.size(); ++i) {
      out << "Loop " << static_cast<int>(i) << " \n";
      loops_[i].Check(true);
    }
  }

  void WriteInput(VekNoxStream& stream) override {
    // This record stands alone: it carries its own header, not the plain support fillet's.
    VekTopOperator::WriteInput(stream);  // NOLINT(bugprone-parent-virtual-call)
    // The record counts loops and points in shorts: a larger count would come back as another loop.
    static constexpr std::size_t kMostRecorded = std::numeric_limits<short>::max();
    const auto refuse = [](const char* what, std::size_t count) {
      VekThrow<VekTopOpInError>("TopOpInInvalidValue",
                                VekText("The volume support fillet cannot be recorded with ", count, " ", what,
                                        ": the record holds at most ", kMostRecorded, "."));
    };
    if (loops_.size() > kMostRecorded) refuse("loops", loops_.size());
    for (const VekFilletRingBuilder& loop : loops_) {
      if (loop.GetBottom().size() > kMostRecorded) refuse("points in a loop", loop.GetBottom().size());
    }
    stream.OpenWriteStreamHeader();
    stream.WriteShort(1, "iVersion");
    stream.WriteDouble(sag_);
    stream.WriteShort(static_cast<short>(loops_.size()));
    for (const VekFilletRingBuilder& loop : loops_) {
      stream.WriteShort(static_cast<short>(loop.GetBottom().size()));
      stream.WriteDouble(loop.GetRadius());
      stream.WriteDouble(loop.GetHeight());
      for (const auto* points : {&loop.GetBottom(), &loop.GetTop()}) {
        for (const VekMathPoint& point : *points) {
          for (const double value : {point.x, point.y, point.z}) stream.WriteDouble(value);
        }
      }
    }
    WritePerforationBlock(stream);
    stream.CloseWriteStreamHeader();
    VekNoxOutput::GetOut() << "NoxReplay VolumeSupportImpl\n";
  }

 protected:
  int RunOperator() override;
  void RequireDefinitionOfInputAndOutputObjects() override {
    AddInputBody(top_body_.Get());
    AddInputBody(bottom_body_.Get());
    AddInputBody(perforation_profile_);
  }

 private:
  VekFilletRingBuilder NewLoop(int n, const VekMathPoint* top, const VekMathPoint* bottom) const {
    VekFilletRingBuilder loop(sag_);
    loop.SetLoop(n, top, bottom);
    return loop;
  }

  /// One welded mesh of all the meshes; the strips that the welding collapses are dropped. `parts` tells for each of
  /// its triangles where it comes from: the walls and feet (`kWalls`), the top or the bottom, the last two meshes.
  VekRef<VekIPolyMesh> Join(const std::vector<VekRef<VekIPolyMesh>>& meshes, std::vector<int>& parts) const {
    VekRef<VekIPolyMesh> all = VekPolyMeshImpl::New();
    std::vector<int> ends;  // By mesh, the number of triangles up to its last.
    for (const VekRef<VekIPolyMesh>& mesh : meshes) {
      if (mesh) VekPolyMeshCopier::Copy(*mesh, *all);
      ends.push_back(all->GetNbTriangles());
    }
    const double tolerance = Factory().GetResolution();
    VekNoxOutput::GetOut() << "Join stitching tol " << tolerance << "\n";
    VekRef<VekIPolyMesh> joined = VekPolyWeld(*all, tolerance, parts);
    for (int& part : parts) {
      const auto mesh = static_cast<std::size_t>(std::ranges::lower_bound(ends, part) - ends.begin());
      part = mesh + 2 < meshes.size() ? kWalls : mesh + 2 == meshes.size() ? kTop : kBottom;
    }
    return joined;
  }

  /// Makes the joined body of a welded mesh; false, with the reason traced, unless it bounds a volume facing outwards.
  bool JoinsIntoAVolume(const VekIPolyMesh& joined) {
    joined_body_ = VekPolyBodyFromMeshBuilder::Run(joined);
    if (!IsClosed(joined)) {
      VekNoxOutput::GetOut() << "The walls, the top and the bottom do not close: the loops must run along the borders "
                                "of the top and the bottom meshes.\n";
      return false;
    }
    if (!(SignedVolume(joined) > 0)) {
      VekNoxOutput::GetOut() << "The walls, the top and the bottom face inwards: the outer loop must run "
                                "counter-clockwise seen from above, and the caps face down.\n";
      return false;
    }
    return true;
  }

  /// Whether two triangles of the joined mesh cross, the place being traced. While a second try may still mend the
  /// caps (`caps_as_given`), a cap is searched against the walls, the feet and the other cap, not against itself,
  /// since thin triangles of a cap that cross their neighbours are what the perforation's second try mends; once no
  /// try is left, every pair is searched.
  static bool CrossesItself(const VekIPolyMesh& joined, const std::vector<int>& parts, double tolerance,
                            bool caps_as_given) {
    const auto crossing = VekPolyFindCrossingTriangles(
        joined, tolerance, caps_as_given ? std::span<const int>(parts) : std::span<const int>());
    if (!crossing) return false;
    const auto name = [&](int triangle) {
      const int part = parts[triangle - 1];
      return part == kWalls ? "a wall or foot" : part == kTop ? "the top" : "the bottom";
    };
    const auto [a, b, c] = joined.GetTrianglePositions(crossing->first);
    VekNoxOutput::GetOut() << VekText("The support crosses itself near (", (a.x + b.x + c.x) / 3, ", ",
                                      (a.y + b.y + c.y) / 3, ", ", (a.z + b.z + c.z) / 3, "): ", name(crossing->first),
                                      " crosses ", name(crossing->second), ".\n");
    return true;
  }

  /// The mesh without its slivers that cross their neighbours; the mesh itself when they cannot all be removed.
  VekRef<VekIPolyMesh> WithoutIntersectingSlivers(const VekRef<VekIPolyMesh>& mesh) const {
    VekPolyBodyRemoveIntersectingSlivers remover(*mesh, Factory().GetResolution());
    if (VekFailed(remover.Run())) return mesh;
    VekNoxOutput::GetOut() << "BodyRemoveIntersectingSlivers OK\n";
    const VekRef<VekPolyBody>& body = remover.GetResult();
    if (body->GetNbFaces() != 1) return mesh;
    return &body->EditFaceMesh(1);
  }

  std::vector<VekFilletRingBuilder> loops_;
  VekRef<VekIPolyMesh> top_mesh_;
  VekRef<VekIPolyMesh> bottom_mesh_;
  VekRef<VekBody> top_body_;
  VekRef<VekBody> bottom_body_;
  VekRef<VekPolyBody> joined_body_;
};

int VekVolumeSupportFilletImpl::RunOperator() {
  SetExactResult(nullptr);
  ClearMesh();
  for (const VekFilletRingBuilder& loop : loops_) {
    if (!std::isfinite(loop.GetRadius()) || !std::isfinite(loop.GetHeight()) ||
        !std::ranges::all_of(loop.GetBottom(), IsFinite) || !std::ranges::all_of(loop.GetTop(), IsFinite)) {
      VekNoxOutput::GetOut() << "Bad Input: the loops' points and fillet parameters must be finite numbers.\n";
      return 2;
    }
    if (loop.GetRadius() < 0 || loop.GetHeight() < 0) {
      // A foot that reaches inwards would run through the walls and the bottom.
      VekNoxOutput::GetOut() << "Bad Input: the fillet radius and height must not be negative.\n";
      return 2;
    }
  }
  std::vector<VekRef<VekIPolyMesh>> meshes;
  int status = 0;
  for (VekFilletRingBuilder& loop : loops_) {
    status += loop.Build();
    meshes.push_back(loop.GetMesh());
    // A loop that asks for a foot and has no fillet ring would come back as a plain wall.
    if (loop.GetRadius() > 0 && loop.GetHeight() > 0 && !loop.GetBottom().empty() && loop.GetRings().size() <= 2) {
      VekNoxOutput::GetOut() << "The foot of a loop could not be placed.\n";
      return 1;
    }
  }
  // The top is given facing down, into the matter: its copy is turned over, the caller's mesh stays as it is.
  VekRef<VekIPolyMesh> top;
  if (top_mesh_) {
    top = VekPolyMeshImpl::New();
    VekPolyMeshCopier::Copy(*top_mesh_, *top);
    for (int t = 1; t <= top->GetNbTriangles(); ++t) top->ReverseTriangle(t);
  }
  meshes.push_back(top);
  meshes.push_back(bottom_mesh_);
  if (TrayOutlinesCross(loops_, Factory().GetResolution())) {
    VekNoxOutput::GetOut() << "The walls cross on the tray: a loop crosses itself or another, or a foot runs into "
                              "another foot or wall.\n";
    return 1;
  }
  std::vector<int> parts;
  VekRef<VekIPolyMesh> joined = Join(meshes, parts);
  // Without perforations no second try follows, so the caps are searched against themselves too.
  if (!JoinsIntoAVolume(*joined) ||
      CrossesItself(*joined, parts, Factory().GetResolution(), GetPerforation() != nullptr))
    return 1;

  if (GetPerforation()) {
    // The holes are placed along the outer loop's foot.
    if (loops_.empty()) {
      VekNoxOutput::GetOut() << "Perforations need the outer loop, and there is none.\n";
      return 1;
    }
    std::vector<VekMathPoint> contour = loops_.front().GetBottom();
    if (joined_body_) GetPerforation()->SetPolySupport(joined_body_);
    GetPerforation()->SetContourPoints(fillet_radius_, std::move(contour));
    status = ApplyPerforations();
    if (status == VekSupportPerforation::kRemovalFailed) {
      // Thin triangles of the caps that cross their neighbours may be what the removal could not cut: the second
      // attempt runs on the caps without them. The operator's own caps stay as they were given.
      VekNoxOutput::GetOut() << "Second try, tentative remove interesecting slivers\n";
      for (std::size_t cap = meshes.size() - 2; cap < meshes.size(); ++cap) {
        if (meshes[cap]) meshes[cap] = WithoutIntersectingSlivers(meshes[cap]);
      }
      joined = Join(meshes, parts);
      if (!JoinsIntoAVolume(*joined) || CrossesItself(*joined, parts, Factory().GetResolution(), false)) return 1;
      GetPerforation()->SetPolySupport(joined_body_);
      TracePolyhedralChecks(*joined_body_, Factory().GetResolution());
      status = ApplyPerforations();
    }
  } else {
    VekBody* exact = MeshToBody(Factory(), joined.Get());
    if (!exact) {
      VekNoxOutput::GetOut() << "Could not make the exact result of the joined mesh.\n";
      return 1;
    }
    SetExactResult(exact);
    if (TesselateBody() != 0) return 1;
  }
  // With perforations the result is the removal's solid: the caps were taken as given before the first removal, so
  // the mesh handed back is searched whole once more.
  if (status == 0 && GetPerforation() && GetMeshResult()) {
    if (const auto crossing = VekPolyFindCrossingTriangles(*GetMeshResult(), Factory().GetResolution())) {
      const auto [a, b, c] = GetMeshResult()->GetTrianglePositions(crossing->first);
      VekNoxOutput::GetOut() << VekText("The perforated support crosses itself near (", (a.x + b.x + c.x) / 3, ", ",
                                        (a.y + b.y + c.y) / 3, ", ", (a.z + b.z + c.z) / 3, ").\n");
      SetExactResult(nullptr);
      ClearMesh();
      return 1;
    }
  }
  if (status == 0) SetResult(PeekExactResult());
  return status;
}

}  // namespace

const VekString* VekVolumeSupportFillet::GetOperatorId() const {
  return VekGetOperatorId(VekKorvexOperatorId::kVekVolumeSupportFillet);
}

VekVolumeSupportFillet* VekCreateVolumeSupportFillet(VekGeoFactory* factory, VekSoftwareConfiguration* configuration) {
  return factory ? new VekVolumeSupportFilletImpl(factory, configuration) : nullptr;
}

VEK_LOADER(VekVolumeSupportFillet) {
  return VekLoadTopOperator(stream, [&](VekLoadedInput& input) -> std::unique_ptr<VekTopOperator> {
    stream.ReadShort("iVersion");
    const double sag = stream.ReadFinite();
    const short count = stream.ReadShort();
    if (count < 0) stream.Reject("it has a negative number of loops");
    struct Loop {
      double radius, height;
      std::vector<VekMathPoint> bottom, top;
    };
    std::vector<Loop> loops;
    const auto read_points = [&](int n) {
      std::vector<VekMathPoint> points;
      for (int i = 0; i < n; ++i) {
        const double x = stream.ReadFinite(), y = stream.ReadFinite(), z = stream.ReadFinite();
        points.emplace_back(x, y, z);
      }
      return points;
    };
    for (short i = 0; i < count; ++i) {
      const short n = stream.ReadShort();
      if (n < 0) stream.Reject("a loop has a negative number of points");
      Loop loop;
      loop.radius = stream.ReadFinite();
      loop.height = stream.ReadFinite();
      loop.bottom = read_points(n);
      loop.top = read_points(n);
      loops.push_back(std::move(loop));
    }
    std::unique_ptr<VekVolumeSupportFillet> volume(
        VekCreateVolumeSupportFillet(input.factory, input.top_data.GetSoftwareConfiguration()));
    if (!volume) return nullptr;
    // The profile is the body of exact geometry; the polyhedral ones are the top and the bottom, in that order.
    VekBody* profile = nullptr;
    std::vector<VekBody*> caps;
    for (int i = 1; i <= input.inputs.Size(); ++i) {
      VekBody* body = input.OptionalInput<VekBody>(i);
      if (!body) continue;
      if (body->IsPolyhedral())
        caps.push_back(body);
      else
        profile = body;
    }
    VekRef<VekIPolyMesh> top = caps.size() >= 1 ? BodyToMesh(caps[0]) : VekPolyMeshImpl::New();
    VekRef<VekIPolyMesh> bottom = caps.size() >= 2 ? BodyToMesh(caps[1]) : VekPolyMeshImpl::New();
    volume->SetTopBottomMesh(top.Get(), bottom.Get());
    volume->SetOutpuMeshSAG(sag);
    for (std::size_t i = 0; i < loops.size(); ++i) {
      const Loop& loop = loops[i];
      const int n = static_cast<int>(loop.bottom.size());
      if (i == 0) {
        volume->SetOuterLoop(n, loop.top.data(), loop.bottom.data());
        volume->SetOuterFilletParam(loop.radius, loop.height);
      } else {
        volume->SetInnerFilletParam(volume->AddInnerLoop(n, loop.top.data(), loop.bottom.data()), loop.radius,
                                    loop.height);
      }
    }
    volume->SetPerforationProfile(profile);
    VekSupportFillet::ReadPerforationBlock(stream, *volume);
    return volume;
  });
}
