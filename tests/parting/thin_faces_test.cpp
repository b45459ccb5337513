#include <korvex/parting/parting_line.h>
#include <vek/base/configuration.h>
#include <vek/base/levels.h>
#include <vek/modeling/split/disconnect_shell.h>
#include <vek/topology/topology.h>

#include <memory>

#include "kit/fixtures.h"
#include "parting/thin_faces.h"

namespace {

class ThinFaces : public KernelTest {
 protected:
  /// The square [0, 10]^2 of a flat NURBS patch, cut along A C and on up x = 2.95, and from C to B: a sliver A B C
  /// between the border y = 0 and the cut, of sides 1, 0.95 and |B C|, whose short side parts it from the face on
  /// its right.
  VekBody& PatchWithSliver(const VekMathPoint& c, bool on_a_plane = false) {
    const VekMathPoint a(2, 0, 0), b(3, 0, 0);
    const VekBody& patch =
        on_a_plane ? Face(Rectangle(kOrigin, 10, 10)) : HeightField(10, [](double, double) { return 0.0; });
    const VekBody& cuts = Group({Polyline({a, c, {c.x, 10, 0}}), Line(c, b)});
    return Run(VekCreateTopDisconnectShell(factory, {}, patch, cuts));
  }

  std::vector<VekFace*> FindThin(const VekBody& body) {
    const double resolution = factory.GetResolution();
    VekThinFaceFinder finder(&factory, top_data.GetSoftwareConfiguration(), body, 70 * resolution);
    finder.SetEdgeCount(3);
    finder.SetWidthTolerance(13 * resolution);
    finder.Run();
    VekListPtrVekFace faces;
    finder.GetThinFaces(faces);
    return {faces.begin(), faces.end()};
  }

  std::unique_ptr<VekTopPartingLine> PulledUp(const VekBody& body, short level) {
    top_data.SetSoftwareConfiguration(GetNoxSoftwareConfiguration(level));
    std::unique_ptr<VekTopPartingLine> op(VekCreateTopPartingLine(&factory, &top_data, const_cast<VekBody*>(&body)));
    op->SetViewDirection(VekMathDirection(kZ));
    return op;
  }
};

TEST_F(ThinFaces, FindsATriangleWithAShortSideSmallAgainstTheLongest) {
  // The short side B C of 50 and of 200 resolutions; the same sliver on a plane; the two larger faces beside it.
  struct Case {
    VekMathPoint c;
    bool on_a_plane;
    bool thin;
  };
  for (const Case& sample : {Case{{2.95, 0.005, 0}, false, true}, Case{{2.8, 0.005, 0}, false, false},
                             Case{{2.95, 0.005, 0}, true, false}}) {
    const VekBody& body = PatchWithSliver(sample.c, sample.on_a_plane);
    ASSERT_EQ(body.GetFaces().size(), 3u);
    const std::vector<VekFace*> thin = FindThin(body);
    ASSERT_EQ(thin.size(), sample.thin ? 1u : 0u) << sample.c.x;
    if (sample.thin) {
      EXPECT_NEAR(Area(*thin.front()), 0.0025, 1e-9);
    }
  }
}

TEST_F(ThinFaces, ThePartingLineMergesASliverIntoTheFaceAcrossItsShortSide) {
  // A flat patch that the pull meets square on has no parting line; a sphere beside it is split at its equator.
  const VekBody& patch = PatchWithSliver({2.95, 0.005, 0});
  const VekBody& sphere = Sphere({20, 5, 0}, 4);
  const VekBody& body = Group({patch, sphere});
  const auto before = PulledUp(body, VekNoxVersionLevel_PartingLineThinFacesTreatment - 10);
  const VekBody& kept = Run(before);
  const auto op = PulledUp(body, VekNoxVersionLevel_PartingLineThinFacesTreatment);
  journal.Clear();
  const VekBody& merged = Run(op);

  EXPECT_EQ(FindThin(kept).size(), 1u);
  EXPECT_TRUE(FindThin(merged).empty());
  EXPECT_EQ(merged.GetFaces().size() + 1, kept.GetFaces().size());
  EXPECT_NEAR(Area(merged), Area(body), 1e-9 * Area(body));
  // The sphere keeps its split: each of its faces lies on one side of the pull.
  VekListPtrVekFace faces;
  VekRawCollint sides;
  op->GetListOfFacesAndSides(faces, sides);
  ASSERT_GT(faces.Size(), static_cast<int>(sphere.GetFaces().size()));
  for (int i = 1; i <= faces.Size(); ++i) {
    EXPECT_TRUE(merged.Contains(*faces[i]));
    const int outward = faces[i]->GetOrientationIn(VekTopContext(merged));
    for (const FaceSample& sample : SampleFaces(*VekBody::Create(*faces[i]), 6))
      EXPECT_GT(outward * sides[i] * sample.normal.Dot(kZ), -1e-3);
  }
  // The face that took the sliver in comes from it and from its neighbour.
  int merges = 0;
  for (const VekFace* face : merged.GetFaces()) {
    if (journal.FindFirsts<VekFace>(*face).size() == 2) ++merges;
  }
  EXPECT_EQ(merges, 1);
  // The copy that the merge replaced is gone with the rest of the run.
  EXPECT_TRUE(LeavesNothingBehind(
      [&] { factory.Remove(&Run(PulledUp(body, VekNoxVersionLevel_PartingLineThinFacesTreatment))); }));
}

}  // namespace
