#pragma once

#include <korvex/silhouette/top_silhouette.h>
#include <vek/base/error.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces/elementary_surfaces.h>
#include <vek/math/plane.h>
#include <vek/mesh/conversion.h>
#include <vek/topology/poly_domain.h>
#include <vek/topology/tools/top_tools.h>
#include <vek/topology/topology.h>

#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "kit/fixtures.h"
#include "kit/measures.h"
#include "kit/meshes.h"

/// A test of the silhouette operator made on the bodies of the test's own factory.
class SilhouetteTest : public KernelTest {
 protected:
  static constexpr double kPi = std::numbers::pi;
  using Operator = std::unique_ptr<VekTopSilhouette>;

  Operator Silhouette(const std::vector<const VekBody*>& bodies) {
    return Operator(VekCreateTopSilhouette(&factory, &top_data, bodies));
  }
  /// The infinite plane z = height as a body.
  VekBody& ScreenBody(double height) {
    VekBody& screen = Skin(*factory.CreatePlane(VekMathPlane({0, 0, height}, kZ)));
    EXPECT_NE(VekTopBodyTools::GetInfinitePlanarBodySurface(screen), nullptr);
    return screen;
  }
  /// What a run gives: the key of its error ("no result" when it gives none), or the measures of its result and the
  /// types of its domains.
  struct Outcome {
    std::string error;
    std::string message;  ///< of the error
    double length = 0;
    double area = 0;
    std::vector<int> types;
  };
  /// The outcome of a run of the operator that ended with `error`, null when none; its result is then removed.
  Outcome Measure(VekTopSilhouette& op, const VekRef<VekError>& error) {
    Outcome outcome;
    if (error) {
      outcome.error = error->GetKey();
      outcome.message = error->GetMessage();
      return outcome;
    }
    VekBody* result = op.GetResult();
    if (!result) {
      outcome.error = "no result";
      return outcome;
    }
    outcome.length = Length(*result);
    outcome.area = Area(*result);
    for (const VekDomain* domain : result->GetDomains()) {
      int type = 0;
      op.GetOutputDomainType(domain, type);
      outcome.types.push_back(type);
    }
    factory.Remove(result);
    return outcome;
  }
  /// The mesh as a body of one poly domain.
  VekBody& MeshBody(const TestMesh& mesh) {
    return *VekBody::Create(*VekPolyDomain::Create(factory, *VekPolyBodyFromMeshBuilder::Run(*mesh), 3));
  }
};

/// A test of the shadows of meshes on a plane.
class MeshShadowTest : public SilhouetteTest {
 protected:
  /// The shadow on the plane through the origin with this normal, seen along it.
  Operator OnPlane(const VekBody& body, const VekMathVector& normal) {
    Operator op = Silhouette({&body});
    op->SetProjectionScreenForShadows(VekMathPlane(kOrigin, normal), 0, 0);
    return op;
  }
};
