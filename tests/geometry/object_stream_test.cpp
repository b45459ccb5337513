/*
 * Checks the geometry stream from both sides: objects written and read back keep their shapes,
 * tags and sharing, and broken bytes are refused without leaving objects behind. Well-formed bytes
 * come from the fixture's shapes through BytesOf, malformed ones are assembled by hand, and
 * TryRead feeds either kind to a fresh factory. One stream can carry several writes, and reading
 * them in the same order lets later objects refer to earlier ones.
 */
#include <vek/base/stream.h>
#include <vek/geometry/object_stream.h>

#include "kit/errors.h"
#include "specimens.h"

namespace {

using Objects = std::vector<const VekGeometry*>;

std::string BytesOf(const Objects& objects) {
  VekNoxStream stream;
  WriteGeometryKa(stream, objects);
  return stream.GetBytes();
}

class ObjectStreamTest : public Specimens {
 protected:
  // The null entry and the vertex listed twice make the stream carry an absent object and a shared
  // one.
  Objects Everything() {
    Objects objects(curves.begin(), curves.end());
    objects.insert(objects.end(), surfaces.begin(), surfaces.end());
    VekMacroPoint* vertex = factory.CreateMacroPoint(factory.CreatePointOnSurface(*torus, {1, 2}));
    vertex->Append(*factory.CreatePointOnEdgeCurve(*Bundle(), 1));
    vertex->Append(*factory.CreateCartesianPoint({1, 2, 3}));
    vertex->SetName("corner");
    objects.insert(objects.end(), {nullptr, vertex, vertex});
    return objects;
  }

  /// Whether the bytes were read. If not, nothing may be left.
  static bool TryRead(std::string bytes) {
    // The factory starts empty, so a count of zero after a failed read shows that partly read
    // objects were removed.
    VekGeoFactory target;
    VekNoxStream stream(std::move(bytes));
    if (!VekCatch([&] { ReadGeometryKa(stream, target); })) return true;
    EXPECT_EQ(target.GetObjectCount(), 0u);
    return false;
  }
};

TEST_F(ObjectStreamTest, RoundTripKeepsShapesTagsSharingAndBytes) {
  const Objects written = Everything();
  VekNoxStream stream(BytesOf(written));
  VekGeoFactory target;
  const std::vector<VekGeometry*> read = ReadGeometryKa(stream, target);
  // Writing the read objects again must give identical bytes, which compares order, tags and
  // sharing in one step.
  EXPECT_EQ(BytesOf({read.begin(), read.end()}), stream.GetBytes());
  EXPECT_EQ(target.GetObjectCount(), factory.GetObjectCount());
  EXPECT_EQ(read.back()->GetName(), "corner");
  for (const VekCurve* curve : curves) {
    EXPECT_EQ(target.GetObjectFromTag(curve->GetPersistentTag())->As<VekCurve>()->GetEndPoint(), curve->GetEndPoint());
  }
  // The last entry is the same vertex as the one before it, so it is left out to avoid removing it
  // twice.
  for (const VekGeometry* object : std::vector(read.begin(), read.end() - 1)) target.Remove(object);
  EXPECT_EQ(target.GetObjectCount(), 0u);
}

TEST_F(ObjectStreamTest, LaterCallsShareAndCompleteWhatEarlierOnesWrote) {
  VekSimCurve* edge_curve = factory.CreateSimCurve(*spline);
  VekNoxStream out;
  WriteGeometryKa(out, Objects{edge_curve});
  // The p-curve is added after the edge curve was written, so the second write has to complete an
  // object the stream already holds.
  edge_curve->AddCurve(*factory.CreateIsoPLine(*tabulated, kAlongV, 0));
  WriteGeometryKa(out, Objects{tabulated});

  // This factory has used the tags already.
  VekNoxStream in(out.GetBytes());
  const auto* read_curve = ReadGeometryKa(in, factory)[0]->As<VekEdgeCurve>();
  const auto* read_surface = ReadGeometryKa(in, factory)[0]->As<VekTabulatedCylinder>();
  EXPECT_EQ(&read_surface->GetProfile(), &read_curve->GetRefCurve());
  EXPECT_NE(read_curve->GetPCurve(*read_surface), nullptr);
  EXPECT_EQ(VekFindReadObject(in, tabulated->GetPersistentTag()), read_surface);
  // The tag still leads to the original, because the copy was read into a factory where that tag
  // was taken.
  EXPECT_EQ(factory.GetObjectFromTag(tabulated->GetPersistentTag()), tabulated);
}

TEST_F(ObjectStreamTest, AStreamCutOrDamagedAtAnyByteIsHarmless) {
  const std::string bytes = BytesOf(Everything());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    EXPECT_FALSE(TryRead(bytes.substr(0, i))) << i;
    std::string damaged = bytes;
    // Even offsets flip the lowest bit, odd ones the low seven. The outcome is not asserted, since
    // a changed byte may still read; TryRead checks the cleanup if it does not.
    damaged[i] ^= i % 2 ? 0x7f : 0x01;
    TryRead(damaged);
  }
}

TEST_F(ObjectStreamTest, CyclesWrongClassesHugeCountsAndEndlessNestingAreRefused) {
  const auto forge = [](std::size_t count, const auto& write_entry) {
    VekNoxStream stream;
    stream.OpenWriteStreamHeader();
    stream.WriteCount(count);
    write_entry(stream);
    stream.CloseWriteStreamHeader();
    return stream.GetBytes();
  };
  const auto define_sim_curve = [](VekNoxStream& stream, std::uint32_t id) {
    stream.WriteULong(id);
    stream.WriteBoolean(true);
    stream.WriteULong(static_cast<std::uint32_t>(VekSimCurve::kType));
    stream.WriteULong(id);
  };
  const auto refused_as = [](const std::string& bytes) {
    VekGeoFactory target;
    VekNoxStream stream(bytes);
    const VekRef<VekError> error = VekCatch([&] { ReadGeometryKa(stream, target); });
    return error ? error->GetMessage() : "";
  };
  using testing::HasSubstr;
  // The curve refers to id 1, which is itself and still being read.
  EXPECT_THAT(refused_as(forge(1,
                               [&](VekNoxStream& stream) {
                                 define_sim_curve(stream, 1);
                                 stream.WriteULong(1);
                                 stream.WriteBoolean(false);
                               })),
              HasSubstr("itself"));
  EXPECT_THAT(refused_as(forge(1,
                               [&](VekNoxStream& stream) {
                                 define_sim_curve(stream, 7);
                                 VekObjectWriter(stream).WriteObject(plane);
                               })),
              HasSubstr("another class"));
  EXPECT_THAT(refused_as(forge(1,
                               [&](VekNoxStream& stream) {
                                 // Each definition opens inside the one before it, 99,999 levels
                                 // deep.
                                 for (std::uint32_t id = 1; id < 100000; ++id) define_sim_curve(stream, id);
                               })),
              HasSubstr("too deeply"));
  EXPECT_FALSE(TryRead(forge(2000000000, [](VekNoxStream&) {})));

  // Listed from the bottom up, a chain is not nested in the stream, but would be when evaluated or freed.
  std::vector<const VekGeometry*> chain;
  // The assignment inside push_back makes each new curve the reference of the next one.
  for (VekCurve* curve = spline; chain.size() < 300;) chain.push_back(curve = factory.CreateSimCurve(*curve));
  EXPECT_THAT(refused_as(BytesOf(chain)), HasSubstr("too deeply"));
}

}  // namespace
