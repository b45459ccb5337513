#include <korvex/blend/comb/comb_compatibility_manager.h>
#include <korvex/blend/comb/edges_comb.h>
#include <korvex/fill/extract_comb.h>
#include <vek/freeform/trace_hooks.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/distance.h>
#include <vek/geometry/surfaces.h>
#include <vek/modeling/laydown/lay_down.h>
#include <vek/topology/topology.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/errors.h"
#include "kit/fixtures.h"

namespace {

/// The support's unit normal (up), its derivatives and its normal curvature in a tangent direction, at the foot of
/// a point, from the surface itself.
struct SupportAt {
  VekMathVector normal, du, dv;
  double curvature;
};

SupportAt MeasureSupport(const VekSurface& surface, const VekMathPoint& point, const VekMathVector& direction) {
  const VekSurfaceFoot foot = VekCreateDistanceMin(point, surface);
  const VekSurEvalResult jet = surface.Eval(foot.param, 2);
  VekMathVector normal = jet.du.Cross(jet.dv).Normalized();
  if (normal.z < 0) normal = -1.0 * normal;
  // The second fundamental form along direction = a Su + b Sv.
  const double e = jet.du.Dot(jet.du), f = jet.du.Dot(jet.dv), g = jet.dv.Dot(jet.dv);
  const double p = direction.Dot(jet.du), q = direction.Dot(jet.dv), det = e * g - f * f;
  const double a = (p * g - q * f) / det, b = (q * e - p * f) / det;
  const double second = (a * a * jet.duu + 2 * a * b * jet.duv + b * b * jet.dvv).Dot(normal);
  return {normal, jet.du, jet.dv, second / (a * jet.du + b * jet.dv).SquareNorm()};
}

class ExtractCombTest : public KernelTest {
 protected:
  std::unique_ptr<VekFrFCombMF> Extract(const VekBody& wire, const VekBody* on, int sign, int continuity) {
    VekExtractComb extraction(&factory, &top_data, &wire, on);
    extraction.SetCombSign(sign);
    extraction.SetContinuity(continuity);
    EXPECT_EQ(extraction.Run(), 0);
    curve_count = extraction.GetCompositeCurve().GetNbCurves();
    return extraction.GetComb();
  }
  VekBody& OnSupport(const VekBody& wire, const VekBody& on) {
    return Run(VekCreateTopLayDown(factory, VekTopData(), wire, on));
  }
  int curve_count = 0;
};

// A wire of three tangent curves across a curved face: the comb comes from the extension of the face beyond the
// wire. Its teeth are unit, tangent to the face, square to the wire, on the side the sign asks; with curvature
// continuity the curvature across is the face's own.
TEST_F(ExtractCombTest, SeveralCurvesOnASupportTakeTheCombOfTheExtension) {
  const auto height = [](double x, double y) { return 0.02 * x * x - 0.015 * x * y + 0.01 * y * y; };
  VekBody& face = HeightField(10, height);
  const VekSurface& surface = *face.GetFaces().front()->GetSurface();
  std::vector<VekMathPoint> points;
  for (int i = 0; i <= 6; ++i) {
    const double x = 2 + i, y = 5 + std::sin(0.5 * i);
    points.emplace_back(x, y, height(x, y));
  }
  VekBody& wire = OnSupport(Cut(Spline(points), 3), face);
  for (int continuity : {1, 2}) {
    for (int sign : {1, -1}) {
      const std::unique_ptr<VekFrFCombMF> comb = Extract(wire, &face, sign, continuity);
      ASSERT_TRUE(comb);
      EXPECT_EQ(curve_count, 3);
      for (int i = 0; i <= 20; ++i) {
        const VekCombTooth tooth = comb->Eval(i / 20.0);
        const VekMathVector tangent = tooth.tangent.Normalized();
        const SupportAt at = MeasureSupport(surface, tooth.point, tooth.cross.Normalized());
        EXPECT_NEAR(tooth.cross.Norm(), 1, 1e-3);
        EXPECT_NEAR(tooth.cross.Dot(at.normal), 0, 1e-3);
        EXPECT_NEAR(tooth.cross.Dot(tangent), 0, 1e-3);
        EXPECT_GT(sign * tooth.cross.Dot(at.normal.Cross(tangent)), 0.99);
        if (continuity == 2) {
          EXPECT_NEAR(tooth.curvature.Dot(at.normal), at.curvature, 1e-3) << i;
        }
      }
    }
  }
}

// A single curve along an iso line of a skewed support: its teeth follow the other parameter, not the square to the
// curve, and the sign holds for either sense of the curve, along u or along v.
TEST_F(ExtractCombTest, IsoLineOfTheSupportTakesTeethAlongTheOtherParameter) {
  // Points (u + 0.5 v, v, 0.01 u^2): Su and Sv meet at about 63 degrees.
  std::vector<Points> rows;
  for (int i = 0; i <= 3; ++i) {
    Points row;
    for (int j = 0; j <= 3; ++j) {
      const double u = 10.0 * i / 3, v = 10.0 * j / 3;
      row.emplace_back(u + 0.5 * v, v, 0.01 * u * u);
    }
    rows.push_back(row);
  }
  VekBody& face = NurbsFace(rows);
  VekNurbsSurface& surface = *face.GetFaces().front()->GetSurface()->As<VekNurbsSurface>();
  const VekSurLimits box = surface.GetLimits();
  struct Case {
    VekSurDirection constant;
    bool reversed;
    bool exact;  // an iso line as such, else a curve of the parameter plane within the resolution of one
  };
  std::vector<Case> cases;
  for (VekSurDirection constant : {VekSurDirection::kU, VekSurDirection::kV}) {
    for (bool reversed : {false, true}) {
      for (bool exact : {true, false}) cases.push_back({constant, reversed, exact});
    }
  }
  for (const Case& c : cases) {
    const bool along_v = c.constant == VekSurDirection::kU;
    const double value = along_v ? box.u.At(0.4) : box.v.At(0.4);
    VekCurve* curve = nullptr;
    if (c.exact) {
      curve = factory.CreateNurbsCurve(surface.GetIsoData(c.constant, value));
    } else {
      // Unevenly spaced along the line, and off it by a hundredth of the resolution either way.
      const std::vector<double> knots{0, 0, 0, 0, 0.5, 1, 1, 1, 1};
      VekPNurbsData data{VekKnotVector::FromSequence(3, knots), {}};
      const std::vector<double> along{0.1, 0.2, 0.45, 0.7, 0.9};
      for (std::size_t k = 0; k < along.size(); ++k) {
        const double off = value + (k % 2 ? 1e-5 : -1e-5);
        const double run = along_v ? box.v.At(along[k]) : box.u.At(along[k]);
        data.points.push_back(along_v ? VekSurParam{off, run} : VekSurParam{run, off});
      }
      curve = factory.CreatePNurbs(surface, data);
    }
    VekBody& plain = Wire(*curve);
    VekBody& wire =
        c.exact ? OnSupport(c.reversed ? Reversed(plain) : plain, face) : (c.reversed ? Reversed(plain) : plain);
    for (int sign : {1, -1}) {
      const std::unique_ptr<VekFrFCombMF> comb = Extract(wire, &face, sign, 1);
      ASSERT_TRUE(comb);
      for (int i = 0; i <= 10; ++i) {
        const VekCombTooth tooth = comb->Eval(i / 10.0);
        const VekMathVector tangent = tooth.tangent.Normalized();
        const SupportAt at = MeasureSupport(surface, tooth.point, tangent);
        const VekMathVector across = (along_v ? at.du : at.dv).Normalized();
        EXPECT_NEAR(tooth.cross.Cross(across).Norm(), 0, 1e-4) << i;
        EXPECT_GT(sign * tooth.cross.Dot(at.normal.Cross(tangent)), 0.3) << c.reversed << c.exact << along_v << sign;
      }
    }
  }
}

// The comb of the line x = 5 on the parabolic cylinder z = 0.05 x^2: unit teeth along (1, 0, 0.5) or its opposite,
// and the normal curvature across 0.1 / 1.25^1.5 about the upward normal. The option turns the teeth over and keeps
// the curvature; the strip of continuity 2 leaves the line along the teeth and bends across as the support does.
TEST_F(ExtractCombTest, CombOptionTurnsTheTeethAndTheStripCarriesTheCurvature) {
  VekNurbsSurfaceData data{VekKnotVector::Bezier(2, {0, 10}), VekKnotVector::Bezier(1, {0, 10}), {}};
  for (const double z : {0.0, 0.0, 5.0}) {
    const double x = data.points.size() * 2.5;  // 0, 5, 10
    for (const double y : {0.0, 10.0}) data.points.emplace_back(x, y, z);
  }
  VekBody& face = Skin(*factory.CreateNurbsSurface(data));
  VekBody& wire = OnSupport(Line({5, 0, 1.25}, {5, 10, 1.25}), face);
  const VekMathVector across = VekMathVector(1, 0, 0.5).Normalized();
  const double curvature = 0.1 / std::pow(1.25, 1.5);
  const VekMathVector up = VekMathVector(-0.5, 0, 1).Normalized();
  const auto extracted = [&](int option, int continuity) {
    auto extraction = std::make_unique<VekExtractComb>(&factory, &top_data, &wire, &face);
    extraction->SetContinuity(continuity);
    extraction->SetCombOption(option);
    EXPECT_EQ(extraction->Run(), 0);
    return extraction;
  };
  const std::unique_ptr<VekFrFCombMF> plain = extracted(1, 2)->GetComb();
  const std::unique_ptr<VekFrFCombMF> turned = extracted(-1, 2)->GetComb();
  ASSERT_TRUE(plain && turned);
  for (int i = 0; i <= 10; ++i) {
    const VekCombTooth a = plain->Eval(i / 10.0), b = turned->Eval(i / 10.0);
    EXPECT_NEAR(std::abs(a.cross.Dot(across)), 1, 1e-6) << i;
    EXPECT_THAT(b.cross, IsAt(kOrigin - a.cross, 1e-9));
    EXPECT_NEAR(a.curvature.Dot(up), curvature, 1e-4);
    EXPECT_NEAR(b.curvature.Dot(up), curvature, 1e-4);
  }
  for (const int continuity : {1, 2}) {
    SCOPED_TRACE(continuity);
    const std::unique_ptr<VekExtractComb> extraction = extracted(1, continuity);
    const std::unique_ptr<VekNurbsSurfaceData> form = extraction->GetMultiForm();
    ASSERT_TRUE(form);
    EXPECT_FALSE(extraction->GetComb());  // handed over as the strip
    EXPECT_FALSE(extraction->GetMultiForm());
    EXPECT_EQ(form->v_knots.degree, continuity);
    const VekNurbsSurface& strip = *factory.CreateNurbsSurface(*form);
    const VekSurLimits box = strip.GetLimits();
    for (int i = 0; i <= 10; ++i) {
      const VekSurEvalResult jet = strip.Eval({box.u.At(i / 10.0), box.v.low}, 2);
      EXPECT_NEAR(jet.point.x, 5, 1e-4);
      EXPECT_NEAR(jet.point.z, 1.25, 1e-4);
      EXPECT_NEAR(std::abs(jet.dv.Dot(across)), 1, 1e-4);  // v runs over [0, 1]: the derivative is the tooth
      if (continuity == 2) {
        EXPECT_NEAR(jet.dvv.Dot(up) / jet.dv.SquareNorm(), curvature, 1e-4) << i;
      }
    }
  }
}

// Each comb class announces itself to the comb trace hook as it is built: its name with value 1.
TEST_F(ExtractCombTest, CombClassesAnnounceThemselvesToTheCombTraceHook) {
  std::vector<std::pair<std::string, int>> calls;
  VekFrFTraceListener replaced =
      VekSetFrFCombDebugListener([&](std::string_view text, int value) { calls.emplace_back(text, value); });
  {
    const VekExtractComb extraction(&factory, &top_data, &Line({0, 0, 0}, {10, 0, 0}), nullptr);
    VekFace* face = Face(Rectangle({0, 0, 0}, 10, 6)).GetFaces().front();
    VekListPtrVekEdge edges;
    VekListPtrVekFace faces;
    VekRawCollint orientations;
    for (const VekOrientedEdge& oriented : face->GetOrientedEdges()) {
      edges.Append(oriented.cell);
      faces.Append(face);
      orientations.Append(oriented.orientation);
    }
    VekFrFEdgesComb first(&factory, &edges, &faces, &orientations);
    VekFrFEdgesComb second(&factory, &edges, &faces, &orientations);
    std::array<VekFrFEdgesComb*, 2> combs{&first, &second};
    const std::array<int, 2> indexes{1, 2};
    const std::array<double, 2> params{edges[1]->GetEndParam(orientations[1]),
                                       edges[2]->GetStartParam(orientations[2])};
    const VekFrFCombCompatibilityManager manager(&factory, 2, combs.data(), indexes.data(), params.data());
  }
  VekSetFrFCombDebugListener(std::move(replaced));
  const std::vector<std::pair<std::string, int>> announced{{"VekExtractComb::VekExtractComb", kVekFrFCombTraceBuilt},
                                                           {"VekFrFEdgesComb", kVekFrFCombTraceBuilt},
                                                           {"VekFrFEdgesComb", kVekFrFCombTraceBuilt},
                                                           {"VekFrFCombCompatibilityManager", kVekFrFCombTraceBuilt}};
  EXPECT_EQ(calls, announced);
  // The listener is gone.
  const VekExtractComb unheard(&factory, &top_data, &Line({0, 0, 0}, {10, 0, 0}), nullptr);
  EXPECT_EQ(calls.size(), announced.size());
}

}  // namespace
