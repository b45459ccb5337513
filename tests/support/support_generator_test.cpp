/*
 * Drives a support volume generator with small meshes and checks the status it returns, the
 * domains it appends and the calls its observer hears. The fixture keeps one box above a plane,
 * one generator and one domain list; an input and a plane must both be set before Run can succeed.
 * Domains gather in the list from run to run, and the caller has to release them. Cases with other
 * parts go through GenerateSupports instead of the fixture's generator.
 */
#include <gmock/gmock.h>
#include <vek/mesh/measures.h>

#include <random>

#include "support/support_checks.h"
#include "support/support_shapes.h"

namespace {

using testing::ElementsAre;

// Turns each callback into one word, or into the size of the domain list for a result, so that a
// whole sequence compares as one string. Take empties the text while returning it, so an
// expectation covers only the calls since the previous one.
class Diary final : public VekAdMfgVolSupportGeneratorObserver {
 public:
  std::string Take() { return std::exchange(text_, {}); }

  void OnInputMesh(VekIPolyMesh*) override { text_ += "mesh "; }
  void OnInputBody(VekPolyBody* body) override { text_ += body->IsSolid() ? "solid " : "sheet "; }
  void OnPlane(const VekMathPlane*) override { text_ += "plane "; }
  void OnComputeTopBottomSurfaces(const bool&) override { text_ += "surfaces "; }
  void OnMinimumArea(double) override { text_ += "area "; }
  void OnMinimumBox(const VekMathBox2D&) override { text_ += "box "; }
  void OnRun(double, double) override { text_ += "run "; }
  void OnResult(VekListPtrVekAdMfgVolSupportDomain& domains) override { text_ += std::to_string(domains.Size()) + " "; }
  void OnCreated() override { text_ += "created "; }
  void OnRunBegin() override { text_ += "begin "; }
  void OnRunEnd() override { text_ += "end "; }
  void OnDestroyed() override { text_ += "destroyed "; }

 private:
  std::string text_;
};

class SupportGeneratorTest : public testing::Test {
 protected:
  ~SupportGeneratorTest() override { TakeSupports(domains_); }

  VekStatus Run(double top_angle = VekPI / 4) { return generator_->Run(0, top_angle, domains_); }

  // Members are destroyed from last to first, so the generator goes before the diary and the plane
  // that it was given by pointer.
  TestMesh box_ = BoxMesh(0, 10, 0, 10, 5, 7);
  VekMathPlane plane_;
  Diary diary_;
  std::unique_ptr<VekAdMfgVolSupportGenerator> generator_{VekCreateSupportGenerator()};
  VekListPtrVekAdMfgVolSupportDomain domains_;
};

TEST_F(SupportGeneratorTest, ObserverHearsEverythingInOrder) {
  generator_->SetObserver(&diary_);
  const TestMesh empty = VekPolyMeshImpl::New();
  generator_->SetInput(empty.Get());
  generator_->SetInput(box_.Get());
  generator_->SetPlane(&plane_);
  generator_->SetComputeTopBottomSurfaces(false);
  generator_->SetMinimumArea(1);
  generator_->SetMinimumBox({});
  EXPECT_EQ(diary_.Take(), "mesh solid plane surfaces area box ");
  // Both runs use the same list, so the reported count is 1 and then 2: a run appends and does not
  // replace.
  Run();
  Run();
  EXPECT_EQ(diary_.Take(), "run begin 1 end run begin 2 end ");
  // Neither this run nor the one with the plane through the box reaches a result. Together they
  // leave a single "run begin" without "end", so one of them is refused before the observer is
  // told anything.
  Run(VekPI);
  plane_.SetOrigin({0, 0, 6});
  Run();
  generator_.reset();
  EXPECT_EQ(diary_.Take(), "run begin destroyed ");
}

TEST_F(SupportGeneratorTest, RefusalsLeaveTheListAlone) {
  EXPECT_EQ(Run(), kVekFail) << "no input";
  generator_->SetInput(box_.Get());
  EXPECT_EQ(Run(), kVekFail) << "no plane";
  generator_->SetPlane(&plane_);
  ASSERT_EQ(Run(VekDegreesToRadians(89.5)), kVekOk);
  VekAdMfgVolSupportDomain* const first = domains_[1];

  for (double angle : {VekDegreesToRadians(89.6), -0.01, std::nan("")}) {
    EXPECT_EQ(Run(angle), static_cast<VekStatus>(0x80004005)) << angle;
    EXPECT_EQ(generator_->Run(angle, 0.5, domains_), kVekFail) << angle;
  }
  // The generator was given the address of plane_, so moving the plane acts on the next Run
  // without another SetPlane. The box starts at z = 5: a plane 1e-6 higher is refused, one at
  // exactly 5 is accepted but adds no domain, which is why the list still holds only the first.
  plane_.SetOrigin({0, 0, 5.000001});
  EXPECT_EQ(Run(), kVekFail) << "below the plane";
  plane_.SetOrigin({0, 0, 5});
  EXPECT_EQ(Run(), kVekOk) << "on the plane";
  const VekRef<VekPolyBody> body = VekPolyBodyFromMeshBuilder::Run(*box_);
  generator_->SetInput(body.Get());
  EXPECT_EQ(Run(), kVekFail) << "two inputs";
  EXPECT_THAT(domains_.Items(), ElementsAre(first));
}

TEST_F(SupportGeneratorTest, DomainsShareTheirMeshesAndOutliveTheGenerator) {
  const VekRef<VekPolyBody> body = VekPolyBodyFromMeshBuilder::Run(*box_);
  generator_->SetInput(body.Get());
  generator_->SetPlane(&plane_);
  ASSERT_EQ(Run(), kVekOk);
  generator_.reset();
  EXPECT_EQ(body->GetRefCount(), 1);

  VekAdMfgVolSupportDomain& domain = *domains_[1];
  EXPECT_FALSE(domain.GetTopSurface() || domain.GetBottomSurface() || domain.GetTopSurfaceMesh() ||
               domain.GetBottomSurfaceMesh());
  const VekRef<VekPolyBody> volume = Owned(domain.GetVolume());
  const TestMesh mesh = Owned(domain.GetVolumeMesh());
  // Two calls give the same mesh, not two copies. Once the list is emptied, counts of 1 show that
  // the local handles are the last owners.
  EXPECT_EQ(Owned(domain.GetVolumeMesh()).Get(), mesh.Get());
  EXPECT_TRUE(VekPolyBodyIsClosed::IsBodyClosed(*volume));
  TakeSupports(domains_);
  EXPECT_EQ(volume->GetRefCount(), 1);
  EXPECT_EQ(mesh->GetRefCount(), 1);
}

TEST_F(SupportGeneratorTest, AnyPlaneGivesTheSameSupportsInThePartsFrame) {
  const TestMesh upright = JoinMeshes({SlabAndRoof(), BoxMesh(22, 25, 0, 3, 0, 1)});
  // The directions include the exact opposite of K, where the rotation axis is not unique. Part
  // and plane move together, so the volume stays 200 and the center is the moved image of (8, 4.5,
  // 5.5).
  for (const VekMathDirection& normal : {-VekMathK, VekMathI, VekMathDirection(-1, 2, 0.5)}) {
    const VekMathTransformation motion(VekMath3x3Matrix::Rotation(VekMathK, normal), {30, -7, 11});
    const std::vector<TestSupport> supports =
        GenerateSupports(MovedMesh(upright, motion), {.plane = motion.ApplyToPlane(plane_)});
    ASSERT_EQ(supports.size(), 2u);
    const auto [volume, center] = VekPolyBodyVolume::ComputeMeshVolumeAndInertia(*supports[1].volume);
    EXPECT_NEAR(volume, 200, 1e-8);
    EXPECT_LT(center.DistanceTo(motion * VekMathPoint(8, 4.5, 5.5)), 1e-9);
  }
}

TEST_F(SupportGeneratorTest, BadMeshesGiveClosedVolumesOrARefusal) {
  EXPECT_TRUE(GenerateSupports(VekPolyMeshImpl::New()).empty());

  // Triangles at random on a coarse lattice are open, crossing, flat, repeated and not manifold all at once.
  std::mt19937 random(7);
  for (int trial = 0; trial < 200; ++trial) {
    const TestMesh soup = VekPolyMeshImpl::New();
    // A plain remainder of mt19937 repeats on every platform, which the standard distributions do
    // not promise. The braces below matter too: they evaluate their picks from left to right.
    const auto pick = [&](int count) { return static_cast<int>(random() % count); };
    for (int i = 0; i < 14; ++i) soup->AddVertex(VekMathPoint{2.0 * pick(5), 2.0 * pick(5), 1.0 * pick(4)});
    for (int i = 0; i < 40; ++i) soup->AddTriangle(VekPolyTriangle{1 + pick(14), 1 + pick(14), 1 + pick(14)});
    SCOPED_TRACE(trial);
    GenerateSupports(soup, trial % 2 ? kUnfiltered : SupportOptions());
  }

  generator_->SetInput(box_.Get());
  generator_->SetPlane(&plane_);
  // 1e300 is finite, but its square overflows a double, so a test for finite coordinates alone
  // would let it through.
  for (double bad : {std::nan(""), HUGE_VAL, 1e300}) {
    box_->SetPosition(3, {bad, 0, 5});
    EXPECT_EQ(Run(), kVekFail) << bad;
  }
}

}  // namespace
