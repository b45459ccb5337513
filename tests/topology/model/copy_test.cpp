/*
 * Checks the ways a body can be copied: by clone and transformation managers, by writing and
 * reading a stream, and by the duplicator, which copies some cells and shares the rest. Each test
 * builds a source with the HandBuilt helpers, makes the copy and then looks at orientation,
 * support links, sharing and cell counts. Streams are read into a separate factory, so sharing is
 * judged between the objects read rather than against the source.
 */
#include <vek/base/stream.h>
#include <vek/geometry/clone_manager.h>
#include <vek/geometry/object_stream.h>
#include <vek/math/transformation.h>
#include <vek/mesh/conversion.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/poly_domain.h>
#include <vek/topology/tools/body_duplicator.h>
#include <vek/topology/tools/face_classifier.h>

#include "hand_built.h"

namespace {

using testing::ElementsAre;

class CopyTest : public HandBuilt {
 protected:
  // Wraps the cube's shells in a lump, which gives the body a volume cell: counts 8, 12, 6, 1
  // instead of 8, 12, 6, 0.
  VekBody& Solid() { return *VekBody::Create(*VekLump::Create(factory, Cube().GetShells())); }

  VekBody& WireOn(VekFace& face) {
    VekEdge& edge = Segment(*face.GetSurface(), {1, 1}, {2, 2});
    // Being drawn on the face's surface is not enough to lie on the face; the link has to be
    // added.
    edge.AddSupport(face);
    return *VekBody::Create(edge);
  }

  static std::string Bytes(const std::vector<const VekGeometry*>& objects) {
    VekNoxStream stream;
    WriteGeometryKa(stream, objects);
    return stream.GetBytes();
  }

  static std::vector<VekGeometry*> Read(std::string bytes, VekGeoFactory& target) {
    VekNoxStream stream(std::move(bytes));
    return ReadGeometryKa(stream, target);
  }
};

TEST_F(CopyTest, MirroredSolidStillFacesOutwardsWithItsLoopsUnchanged) {
  const VekBody& solid = Solid();
  VekTransfoManager mirror(VekMathTransformation::Reflection(VekMathOIJ), factory);
  const VekBody& image = *mirror.ComputeImage(&solid);
  for (const VekFace* face : solid.GetFaces()) {
    const VekFace& twin = *mirror.ReadImage(face);
    const VekSurParam middle = twin.Get2DBoundingBox().Middle();
    // The image's centre is (5, 5, -5) and each face is 5 away from it, so a normal that points
    // outwards gives 5. One left pointing inwards by the reflection would give -5.
    EXPECT_NEAR(twin.GetOutwardNormal(middle, image).Dot(twin.GetPoint(middle) - VekMathPoint(5, 5, -5)), 5, 1e-9);
    EXPECT_EQ(twin.GetEdges()[1], mirror.ReadImage(face->GetEdges()[1]));
  }
}

TEST_F(CopyTest, LinksFollowACopyUnlessItMovesAwayFromItsSupport) {
  VekBody& square = Square();
  const VekBody& wire = WireOn(*square.GetFaces()[0]);
  const auto shift = VekMathTransformation::Translation({0, 0, 1});
  // An unmoved copy may keep its link to the original square, while one shifted by 1 no longer
  // touches it and must lose the link.
  EXPECT_EQ(VekCloneManager(factory).ComputeImage(&wire)->GetRelationTo(square), VekBodyRelation::kLyingOn);
  EXPECT_EQ(VekTransfoManager(shift, factory).ComputeImage(&wire)->GetRelationTo(square), VekBodyRelation::kApart);
  VekTransfoManager both(shift, factory);
  // When wire and square go through the same run, the link is carried over to the image of the
  // square. Both have to be added before Run.
  both.Add(wire);
  both.Add(square);
  both.Run();
  EXPECT_EQ(both.ReadImage(&wire)->GetRelationTo(*both.ReadImage(&square)), VekBodyRelation::kLyingOn);
}

TEST_F(CopyTest, StreamKeepsTagsSharingLinksAndTriangles) {
  VekBody& solid = Solid();
  solid.Complete();
  const VekRef<VekIPolyMesh> mesh = VekPolyMeshImpl::New();
  for (const VekMathPoint& point : {VekMathO, VekMathPoint(1, 0, 0), VekMathPoint(0, 2, 0)}) mesh->AddVertex(point);
  mesh->AddTriangle(1, 2, 3);
  // The wire comes first although its support face belongs to the solid after it, so the reader
  // has to cope with a link to something later in the list. The third body shares that same face.
  const std::string bytes =
      Bytes({&WireOn(*solid.GetFaces()[1]), &solid, VekBody::Create(*solid.GetFaces()[1]),
             VekBody::Create(*VekPolyDomain::Create(factory, *VekPolyBodyFromMeshBuilder::Run(*mesh), 2))});
  VekGeoFactory other;
  const std::vector<VekGeometry*> read = Read(bytes, other);
  const VekBody& twin = *read[1]->As<VekBody>();
  EXPECT_THAT(twin.GetCellCounts(), ElementsAre(8, 12, 6, 1));
  EXPECT_TRUE(twin.IsFrozen());
  // Comparing pointers shows that the face was read once and shared by the solid, the link and the
  // single-face body.
  EXPECT_EQ(read[0]->As<VekBody>()->GetEdges()[0]->GetSupport(twin), read[2]->As<VekBody>()->GetFaces()[0]);
  EXPECT_EQ(read[3]->As<VekBody>()->GetBoundingBox(), VekMathBox({0, 0, 0}, {1, 2, 0}));
  EXPECT_EQ(Bytes({read.begin(), read.end()}), bytes);
}

TEST_F(CopyTest, DamagedStreamIsRefusedOrGivesABodyThatCanBeAsked) {
  VekFace& washer = Washer();
  const std::string bytes = Bytes({VekBody::Create(washer), &WireOn(washer)});
  // The answers are thrown away: what counts is that the queries return on whatever a damaged
  // stream has produced.
  const auto ask = [](const VekBody& body) {
    body.GetBoundingBox();
    body.GetMaxGap();
    for (const VekVertex* vertex : body.GetVertices()) vertex->GetEdges(body);
    for (const VekShell* shell : body.GetShells()) shell->GetFreeBorders();
    for (const VekFace* face : body.GetFaces()) VekFaceClassifier(*face).Locate({1, 1});
  };
  // Every shortened stream, from empty to one byte missing, has to be refused without leaving an
  // object in the factory.
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    VekGeoFactory other;
    ASSERT_THAT([&] { Read(bytes.substr(0, at), other); }, ThrowsKernelError());
    ASSERT_EQ(other.GetObjectCount(), 0u);
    // Flips a low and a high bit of each byte in turn. Such a stream may be refused or still be
    // readable, and then its bodies must stand up to the queries.
    for (const char flip : {'\x01', '\x40'}) {
      std::string damaged = bytes;
      damaged[at] ^= flip;
      VekCatch([&] {
        for (VekGeometry* object : Read(damaged, other)) {
          if (const auto* body = VekCast<VekBody>(object)) ask(*body);
        }
      });
    }
  }
}

TEST_F(CopyTest, DuplicatorCopiesWhatAMarkedCellBoundsAndSharesTheRest) {
  VekBody& solid = Solid();
  solid.Complete();
  const VekVertex& corner = *solid.GetVertices().front();
  VekBody& copy = *VekBody::Create(factory);
  VekNoxJournalList journal;
  VekSmartBodyDuplicator duplicator(copy, solid, &journal);
  duplicator.Mark(corner);
  duplicator.Run();
  EXPECT_THAT(copy.GetCellCounts(), ElementsAre(8, 12, 6, 1));
  for (const VekCell* cell : solid.GetCells()) {
    // A cell is replaced if it includes the marked corner and shared if not, and GetImage has to
    // answer for both kinds.
    EXPECT_EQ(copy.Contains(*cell), !cell->Includes(corner));
    EXPECT_TRUE(copy.Contains(*duplicator.GetImage(*cell)));
  }
  // One vertex, three edges and three faces meet at a corner of the cube: 7 reports.
  EXPECT_EQ(journal.GetItems().size(), 7u);
  // The three copied faces must still join the three shared ones along common edges.
  EXPECT_TRUE(copy.GetShells()[0]->IsClosed());
  EXPECT_EQ(VekSmartBodyDuplicator::Duplicate(solid)->GetRelationTo(solid), VekBodyRelation::kApart);
}

}  // namespace
