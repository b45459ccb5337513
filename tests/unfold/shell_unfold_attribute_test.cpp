/*
 * Checks that a shell unfold attribute keeps its values when its body is streamed or cloned into
 * another factory, and that mesh data with bad counts is refused. Each test sets values through a
 * reference it holds, puts the attribute on a sheet body, and compares it getter by getter with
 * the one found on the resulting body. A second factory in the fixture receives the streamed and
 * cloned bodies, so a real copy can be told from a shared object. The last test looks up domain
 * binders by name.
 */
#include <korvex/unfold/shell_unfold_attribute.h>
#include <korvex/unfold/unfolded_shell_tracking_attribute.h>
#include <vek/base/stream.h>
#include <vek/geometry/clone_manager.h>
#include <vek/geometry/domain_binder.h>
#include <vek/geometry/object_stream.h>
#include <vek/topology/topology.h>

#include <string>
#include <vector>

#include "kit/fixtures.h"

namespace {

class ShellUnfoldAttribute : public KernelTest {
 protected:
  /// The attribute of the same identifier on `body` after a trip through a stream into another factory.
  const VekShellUnfoldAttribute* ThroughStream(const VekBody& body) {
    VekNoxStream out;
    const VekGeometry* objects[] = {&body};
    WriteGeometryKa(out, objects);
    VekNoxStream in(out.GetBytes());
    const std::vector<VekGeometry*> read = ReadGeometryKa(in, other_);
    // EXPECT and not ASSERT, because a gtest ASSERT can't be used in a function that returns a
    // value; an empty read therefore goes on to return null.
    EXPECT_EQ(read.size(), 1u);
    return read.empty() ? nullptr
                        : static_cast<const VekShellUnfoldAttribute*>(
                              read.front()->GetAttribute(VekShellUnfoldAttribute::GetId()));
  }

  // Returns void so that ASSERT can be used inside; a failed one leaves this helper only, and the
  // calling test carries on.
  static void ExpectSameValues(const VekShellUnfoldAttribute& copy, const VekShellUnfoldAttribute& original) {
    VekShellUnfoldType type_a{}, type_b{};
    copy.GetUnfoldType(type_a);
    original.GetUnfoldType(type_b);
    EXPECT_EQ(type_a, type_b);
    VekMathPoint origin_a, origin_b;
    copy.GetOrigin(origin_a);
    original.GetOrigin(origin_b);
    // Compared with 0 and not within a tolerance, here and below: coordinates have to come through
    // unrounded.
    EXPECT_EQ(origin_a.DistanceTo(origin_b), 0);
    VekMathVector a, b;
    copy.GetFirstDirection(a);
    original.GetFirstDirection(b);
    EXPECT_EQ((a - b).Norm(), 0);
    copy.GetSecondDirection(a);
    original.GetSecondDirection(b);
    EXPECT_EQ((a - b).Norm(), 0);
    int n1 = 0, n2 = 0, m1 = 0, m2 = 0;
    const std::vector<std::int32_t>*i1 = nullptr, *i2 = nullptr;
    const std::vector<VekMathPoint>*p1 = nullptr, *p2 = nullptr, *q1 = nullptr, *q2 = nullptr;
    // The getter hands out pointers to the lists. Those to the point sets may be null, but the
    // index list must be there even without mesh data, since the plain attribute passes through
    // here too.
    copy.GetMeshAttributes(n1, m1, i1, p1, q1);
    original.GetMeshAttributes(n2, m2, i2, p2, q2);
    EXPECT_EQ(n1, n2);
    EXPECT_EQ(m1, m2);
    EXPECT_EQ(*i1, *i2);
    ASSERT_EQ(p1 == nullptr, p2 == nullptr);
    ASSERT_EQ(q1 == nullptr, q2 == nullptr);
    if (p1) {
      // Sizes are asserted first because the loop runs to the copy's size while indexing both
      // lists.
      ASSERT_EQ(p1->size(), p2->size());
      for (std::size_t k = 0; k < p1->size(); ++k) EXPECT_EQ((*p1)[k].DistanceTo((*p2)[k]), 0);
      ASSERT_EQ(q1->size(), q2->size());
      for (std::size_t k = 0; k < q1->size(); ++k) EXPECT_EQ((*q1)[k].DistanceTo((*q2)[k]), 0);
    }
  }

  // Lives as long as the fixture, so attributes returned by ThroughStream stay usable after its
  // streams are gone.
  VekGeoFactory other_;
};

TEST_F(ShellUnfoldAttribute, StreamsWithItsBodyWithAndWithoutMeshData) {
  VekBody& sheet = Face(Rectangle(kOrigin, 10, 5));
  const VekRef<VekShellUnfoldAttribute> attribute = VekCreateShellUnfoldAttribute();
  sheet.PutAttribute(attribute);

  // A new attribute: type 2, everything else zero, no point sets.
  const VekShellUnfoldAttribute* plain = ThroughStream(sheet);
  ASSERT_NE(plain, nullptr);
  VekShellUnfoldType type{};
  plain->GetUnfoldType(type);
  EXPECT_EQ(static_cast<short>(type), 2);
  EXPECT_FALSE(plain->HasMeshAttributes());
  ExpectSameValues(*plain, *attribute);

  // The sheet carries this same object, so the setters take effect on it without another
  // PutAttribute.
  attribute->SetUnfoldType(VekShellUnfoldType{5});
  attribute->SetOrigin({1, 2, 3});
  attribute->SetFirstDirection({1, 0, 0});
  attribute->SetSecondDirection({0, -1, 0.5});
  // The second count goes with three indices each: 2 here with 6 indices, 1 with 3 in the later
  // call.
  attribute->SetMeshAttributes(4, 2, {0, 1, 2, 2, 3, 0}, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
                               {{0, 0, 1}, {1.5, 0, 1}});
  const VekShellUnfoldAttribute* full = ThroughStream(sheet);
  ASSERT_NE(full, nullptr);
  EXPECT_TRUE(full->HasMeshAttributes());
  ExpectSameValues(*full, *attribute);

  // A second call replaces the mesh data whole.
  attribute->SetMeshAttributes(1, 1, {7, 8, 9}, {{5, 5, 5}}, {});
  ExpectSameValues(*ThroughStream(sheet), *attribute);
  int first = 0, second = 0;
  const std::vector<std::int32_t>* indices = nullptr;
  const std::vector<VekMathPoint>*points = nullptr, *others = nullptr;
  attribute->GetMeshAttributes(first, second, indices, points, others);
  EXPECT_EQ(*indices, (std::vector<std::int32_t>{7, 8, 9}));
  EXPECT_EQ(points->size(), 1u);
  // An empty second set is still handed out as a list, not as null.
  EXPECT_TRUE(others->empty());
}

TEST_F(ShellUnfoldAttribute, RefusesIndicesThatDoNotMatchTheirCount) {
  const VekRef<VekShellUnfoldAttribute> attribute = VekCreateShellUnfoldAttribute();
  // A count of 2 needs 6 indices and gets 3; the next call fails on its negative count, although
  // its lists are empty.
  EXPECT_TRUE(FailsCleanly([&] { attribute->SetMeshAttributes(0, 2, {1, 2, 3}, {}, {}); }, "TopOpIntInvalidInput"));
  EXPECT_TRUE(FailsCleanly([&] { attribute->SetMeshAttributes(-1, 0, {}, {}, {}); }, "TopOpIntInvalidInput"));
  EXPECT_FALSE(attribute->HasMeshAttributes());
}

TEST_F(ShellUnfoldAttribute, IsSharedByACopyInItsFactoryAndCopiedIntoAnother) {
  VekBody& sheet = Face(Rectangle(kOrigin, 10, 5));
  const VekRef<VekShellUnfoldAttribute> attribute = VekCreateShellUnfoldAttribute();
  attribute->SetOrigin({4, 5, 6});
  attribute->SetMeshAttributes(1, 1, {0, 0, 0}, {{1, 2, 3}}, {{3, 2, 1}});
  sheet.PutAttribute(attribute);

  VekBody* same = VekCloneManager(factory).ComputeImage(&sheet);
  ASSERT_NE(same, nullptr);
  // Pointer equality: both bodies in the factory hold one attribute, so a later change through
  // either shows on both.
  EXPECT_EQ(same->GetAttribute(VekShellUnfoldAttribute::GetId()), attribute.Get());

  VekBody* there = VekCloneManager(other_).ComputeImage(&sheet);
  ASSERT_NE(there, nullptr);
  const auto* copy = static_cast<const VekShellUnfoldAttribute*>(there->GetAttribute(VekShellUnfoldAttribute::GetId()));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, attribute.Get());
  ExpectSameValues(*copy, *attribute);
}

TEST_F(ShellUnfoldAttribute, BindersAnswerTheDomainsOfTheStreamedAttributes) {
  for (const std::string domain : {"VekShellUnfold", "UnfoldedShellTrackingAttribute"}) {
    const VekRef<VekINoxDomainBinder> binder = VekInstantiate<VekINoxDomainBinder>(domain);
    ASSERT_NE(binder, nullptr) << domain;
    EXPECT_EQ(std::string(binder->GetDomainName()), domain);
  }
  // An unknown domain gives null and doesn't throw.
  EXPECT_EQ(VekInstantiate<VekINoxDomainBinder>("NoSuchDomain"), nullptr);
}

}  // namespace
