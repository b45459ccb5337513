/*
 * Checks that laws, functions of one parameter, keep their values through reparametrising,
 * splitting, inverting, scaling, streaming and editing, and that they report their breaks and
 * range correctly. The fixture supplies one law of each kind plus a composite of them, and most
 * checks compare a derived law with the original at sampled parameters.
 */
#include <vek/base/stream.h>
#include <vek/geometry/clone_manager.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/laws/law_utilities.h>
#include <vek/geometry/object_stream.h>
#include <vek/math/transformation.h>

#include "kit/errors.h"

#include <cmath>

namespace {

using testing::DoubleNear;
using testing::ElementsAre;
using testing::FieldsAre;

// The utilities are built from the factory, so the factory must stay declared before them.
class LawTest : public testing::Test {
 protected:
  // All of these run from 0 to 1, which the sampling loops count on. The composite is made from
  // the four simple laws before it joins the list itself.
  std::vector<VekLaw*> EveryKind() {
    std::vector<VekLaw*> kinds{
        factory.CreateConstantLaw(0, 1, 4), factory.CreateLinearLaw(0, 1, 1, 3),
        factory.CreateSTypeLaw(0, 2, true, 1, 5, false),
        factory.CreateSplineLaw(std::vector<double>{0.0, 0.2, 0.5, 0.6, 1}, std::vector<double>{1.0, 3, 2, 2.5, 1})};
    kinds.push_back(factory.CreateCompositeLaw(std::vector<double>{0.0, 0.11, 0.43, 0.57, 1}, kinds));
    return kinds;
  }

  VekGeoFactory factory;
  VekLawUtilities laws{factory};
};

TEST_F(LawTest, PiecewiseLawsKnowTheirBreaksAndRange) {
  VekLaw* steps = laws.CreatePiecewiseConstantLaw(std::vector<double>{0, 1, 2, 4}, std::vector<double>{5, 6, 6});
  // Moves the steps from 0, 1, 2, 4 to 0, 0.25, 0.5, 1. Only 0.25 is a break, reported with -1 for
  // a jump in value, because both sides of 0.5 have the value 6.
  steps->Reparametrise({0, 1});
  EXPECT_EQ(steps->Eval(0.25, VekKnotSide::kBefore), 5);
  EXPECT_EQ(steps->Eval(0.25), 6);
  EXPECT_THAT(steps->GetBreaks(), ElementsAre(FieldsAre(0.25, -1)));

  VekLaw* ramps =
      laws.CreatePiecewiseLinearLaw(std::vector<double>{0.0, 0.25, 0.5, 1}, std::vector<double>{0, 1, 2, 3});
  // The slopes are 4, 4 and 2, so the point at 0.25 is no break and the corner at 0.5 is reported
  // with 0.
  EXPECT_THAT(laws.ConvertToCompositeLaw(*ramps)->GetBreaks(0), ElementsAre(FieldsAre(0.5, 0)));
  EXPECT_DOUBLE_EQ(ramps->Eval(0.75), 2.5);

  const VekLaw* arch =
      factory.CreateSplineLaw(std::vector<double>{0, 1, 3}, std::vector<double>{0, 3, 3});  // w (4 - w)
  // The maximum of 4 lies at w = 2, between the given points, so it has to be found on the curve
  // itself.
  EXPECT_THAT(arch->GetRange(), FieldsAre(0, DoubleNear(4, 1e-12)));
  EXPECT_TRUE(factory.CreateConstantLaw(0, 1, 0.1)->IsConstant());
}

TEST_F(LawTest, SplitInvertedAndScaledLawsKeepTheirValues) {
  for (const VekLaw* law : EveryKind()) {
    const auto [before, after] = laws.SplitALaw(*law, 0.37);
    // Shifts the second part from 0.37..1 to -0.63..0, so that it joins the first part from below.
    // The composite then runs from -0.63 to 0.37, and a parameter such as 0.513 is found at
    // -0.487.
    after->Reparametrise({-0.63, 0});
    VekLaw* const wrapped[] = {after, before};
    const VekLaw *rotated = laws.ConvertToCompositeLaw(wrapped), *inverted = laws.InvertALaw(*law),
                 *tripled = laws.ScaleALaw(*law, 3);
    // The odd start keeps the samples off the breaks, where the value would depend on the side.
    for (double w = 0.013; w < 1; w += 0.05) {
      EXPECT_NEAR(rotated->Eval(w < 0.37 ? w : w - 1), law->Eval(w), 1e-12);
      EXPECT_NEAR(inverted->EvalDerivative(1 - w), -law->EvalDerivative(w), 1e-9);
      EXPECT_NEAR(tripled->Eval(w), 3 * law->Eval(w), 1e-12);
    }
  }
}

TEST_F(LawTest, LawsSurviveStreamsAndFollowTheModelScale) {
  for (VekLaw* law : EveryKind()) {
    VekLawUtilities::SetScaleOption(*law, 2);
    // Must leave the 2 in place, since an option is already set. Scaling the model by 10 therefore
    // multiplies values by 10 squared, the 100 expected below.
    VekLawUtilities::SetScaleOption(*law, 1, 0, VekLawUtilities::ScaleOptionMode::kUnlessSet);
    VekNoxStream written;
    WriteGeometryKa(written, std::vector<const VekGeometry*>{law});
    VekNoxStream stream(written.GetBytes());
    VekGeoFactory other;
    const VekLaw* read = ReadGeometryKa(stream, other).at(0)->As<VekLaw>();
    const VekLaw* scaled = VekTransfoManager(VekMathTransformation::Scaling(VekMathO, 10), other).ComputeImage(read);
    EXPECT_EQ(scaled->GetType(), law->GetType());
    for (double w : {0.05, 0.5, 0.9}) EXPECT_NEAR(scaled->Eval(w), 100 * law->Eval(w), 1e-9);
  }
}

TEST_F(LawTest, SplineLawIsEditedAndClosed) {
  VekSplineLaw* law = factory.CreateSplineLaw(std::vector<double>{0, 1}, std::vector<double>{0, 6});
  EXPECT_EQ(law->InsertPoint({0.3, 4}), 1);
  law->InsertPoint({0.6, 1});
  law->SetClosed(true);
  for (int order : {1, 2}) EXPECT_NEAR(law->EvalDerivative(0, order), law->EvalDerivative(1, order), 1e-9);
  law->SetDerivative(2, -7);
  // The point at 0.6 moves from index 2 to index 1 but keeps its value 1 and its derivative -7.
  // The refused NAN must not disturb it either.
  law->RemovePoint(1);
  EXPECT_THAT([&] { law->SetValue(1, NAN); }, ThrowsKernelError());
  EXPECT_DOUBLE_EQ(law->Eval(0.6), 1);
  EXPECT_NEAR(law->EvalDerivative(0.6), -7, 1e-12);
}

TEST_F(LawTest, ApproximateLawFollowsItsFunction) {
  const auto function = [](double w) { return std::abs(std::sin(5 * w)); };
  // The function has a corner at pi / 5, where the sine changes sign. Naming it as a break lets
  // the law follow the corner within the tolerance, and it is the one break reported.
  const VekLaw* law = laws.CreateApproximateLaw(function, {0, 1}, 1e-6, std::vector{VekPI / 5});
  for (double w = 0; w < 1; w += 0.007) ASSERT_NEAR(law->Eval(w), function(w), 1e-6);
  EXPECT_THAT(law->GetBreaks(0), ElementsAre(FieldsAre(VekPI / 5, 0)));
}

}  // namespace
