/*
 * Checks three services: copying a connection constraint, asking a shell for its normals, and
 * turning the edges of a wire into NURBS forms. Their creating calls return raw pointers that the
 * caller must release, by Remove for the first constraint and by unique_ptr elsewhere.
 */
#include <korvex/wire/connection_constraint.h>
#include <korvex/wire/topo_ref_element.h>
#include <korvex/wire/wire_to_multi_forms.h>

#include "kit/fixtures.h"

namespace {

using FreeFormServicesTest = KernelTest;

TEST_F(FreeFormServicesTest, ConstraintCopyIsIndependent) {
  VekVertex* vertex = Point(kOrigin).GetVertices()[0];
  VekConnectionConstraint* original = CreateConnectionConstraint(vertex, 2, 0.1, 0.2, 0.3, &VekMathK);
  const std::unique_ptr<VekConnectionConstraint> copy(CreateConnectionConstraint(original));
  // The original goes before the copy is read, so a copy that leaned on it would fail. Remove also
  // sets the pointer to null.
  Remove(original);
  EXPECT_EQ(original, nullptr);
  VekMathDirection direction;
  copy->GetDirection(direction);
  EXPECT_EQ(std::tuple(copy->GetVertex(), copy->GetCode(), copy->GetFirstValue(), copy->GetSecondValue(),
                       copy->GetThirdValue(), direction.z),
            std::tuple(vertex, 2, 0.1, 0.2, 0.3, 1.0));
  EXPECT_THAT([] { CreateConnectionConstraint(nullptr, 0, 0, 0, 0); }, ThrowsId(0x20002));
}

TEST_F(FreeFormServicesTest, ReferenceElementOfAShellAnswersForTheFaceUnderTheGuide) {
  const auto create = [&](const VekGeometry* geometry) {
    return std::unique_ptr<VekFrFRefElement>(CreateTopoRefElement(&factory, &top_data, geometry));
  };
  const auto element = create(&SkinOf(Box(kOrigin, {10, 10, 10})));
  // The point lies 3 in front of the box, and the front face at y = 0 answers for it.
  EXPECT_THAT(*element->GetNormal({5, -3, 5}), IsAt({0, -1, 0}));
  const auto guide = CreateCompositeCurve(
      Polyline({{5, 0, 2}, {5, 0, 10}, {5, 8, 10}}).GetSingleWire()->GetOrientedEdges().ToVector());
  // The corner at (5, 0, 10) is on two faces. The parameter decides: the end of arc 0 gives the
  // front, the start of arc 1 the top.
  EXPECT_THAT(*element->GetNormalAlong(*guide, guide->GetArcEnd(0)), IsAt({0, -1, 0}));
  EXPECT_THAT(*element->GetNormalAlong(*guide, guide->GetArcStart(1)), IsAt({0, 0, 1}));

  EXPECT_FALSE(create(&SkinX())->IsAKindOf("VekFrFTopoRefElementCx2"));
  EXPECT_THAT([&] { create(&SplineS()); }, ThrowsId(0x20001));
  EXPECT_THAT([&] { create(nullptr); }, ThrowsId(0x20002));
}

TEST_F(FreeFormServicesTest, MultiFormsRunWithTheWireOnTheKnotsOfTheirModels) {
  // After the reversal the arc comes first, from (0, 10, 0) to (10, 0, 0), and then the line down
  // to y = -10.
  const VekBody& wire = Reversed(Chain({Line({10, -10, 0}, {10, 0, 0}), Arc(kOrigin, 10, 90_deg)}));
  const VekFrFNurbsMultiForm model = VekFrFNurbsMultiForm::FromLine(kOrigin, {1, 0, 0}, {2, 4}, 7);
  const VekFrFNurbsMultiForm* models[] = {&model, &model};
  // The array and the forms in it are released separately, so each gets its own owner.
  const std::unique_ptr<VekFrFNurbsMultiForm*[]> forms(VekConvertWireToNurbsMultiForms(&top_data, &wire, models, 2));
  const std::unique_ptr<VekFrFNurbsMultiForm> arc(forms[0]);
  const std::unique_ptr<VekFrFNurbsMultiForm> line(forms[1]);
  EXPECT_THAT(arc->EvalPoint(2), IsAt({0, 10, 0}));
  EXPECT_THAT(arc->EvalPoint(3), IsAt({std::sqrt(50), std::sqrt(50), 0}, 1e-3));
  // The forms take over the range 2 to 4 of the model, so 3.5 is three quarters along the line, at
  // y = -7.5.
  EXPECT_THAT(line->EvalPoint(3.5), IsAt({10, -7.5, 0}));
  // The wire has two edges, and one model is too few.
  EXPECT_THAT([&] { VekConvertWireToNurbsMultiForms(&top_data, &wire, models, 1); },
              ThrowsKey("TopOpInInvalidProfileBody"));
}

}  // namespace
