/*
 * Picks and builds the operator that projects one body onto another. When a shell is given the
 * projection runs along it and is geodesic; without one it is Euclidean, with an optional
 * direction. The Simplif functions share one template, which also equips the operator with a wire
 * simplification tool when the dimensions call for it. The operators come back as raw pointers
 * that the caller takes over.
 */
#include <korvex/curve/geodesic_projection.h>
#include <korvex/curve/projection.h>
#include <korvex/curve/simplify_parallel_tool.h>
#include <vek/base/error.h>
#include <vek/topology/body.h>
#include <vek/topology/tools/check_type.h>

namespace {

[[noreturn]] void ThrowUnexpectedInput(const char* reason) {
  VekThrow<VekTopOpIntError>("TopOpIntHybOpUnexpectedOperatorInput_ERR_7550", reason);
}

template <class Projection>
Projection* CreateWithSimplifyTool(VekGeoFactory* factory, const VekTopData* top_data, const VekBody* body,
                                   const VekBody* support, const VekMathDirection* direction) {
  if (!factory || !top_data || !body || !support) {
    VekNoxnull();
    return nullptr;
  }
  // Held by a unique_ptr until the end, so that a throw while the tool is made or set does not
  // leak the projection.
  auto projection = std::make_unique<Projection>(*factory, *top_data, *body, *support, direction);
  // Only a wire (dimension 1) on a support of dimension 2 or more gets a tool. Points on a
  // surface, or a wire on a wire, are projected without one.
  if (body->GetDimension() == 1 && support->GetDimension() >= 2) {
    const std::unique_ptr<VekSimplifyParallelTool> tool(CreateSimplifyParallelTool(factory, top_data));
    projection->SetSimplifyTool(*tool);
  }
  return projection.release();
}

}  // namespace

VekTopProjection* VekCreateTopGeodesicProjection(VekGeoFactory* factory, const VekTopData* top_data,
                                                 const VekBody* points, const VekBody* wire, const VekBody* shell) {
  VekTopCheckType::IsBodyOneDimensionValid(shell, 2, 2, true);
  VekTopCheckType::IsBodyOneDimensionValid(wire, 1, 1, true);
  VekTopCheckType::IsBodyOneDimensionValid(points, 0, 0, true);
  return new VekTopGeodesicProjection(factory, top_data, points, wire, shell);
}

VekTopProjection* VekCreateTopProjection(VekGeoFactory* factory, const VekTopData* top_data, const VekBody* body,
                                         const VekBody* support, const VekBody* shell,
                                         const VekMathDirection* direction) {
  // This test comes before the comparison below, since two null bodies are equal and would
  // otherwise be refused as a body projected on itself.
  if (!factory || !top_data || !body || !support) return nullptr;
  if (body == support) ThrowUnexpectedInput("a body cannot be projected on itself");
  if (!shell) return new VekTopEuclideanProjection(*factory, *top_data, *body, *support, direction);
  // A point body (0) on a wire (1) passes. A wire on a wire fails the first test, and a point on a
  // surface (2) fails the second. The direction plays no part once a shell is given.
  if (body->GetDimension() > 0 || support->GetDimension() != 1) {
    ThrowUnexpectedInput("along a shell, only points can be projected, and only on wires");
  }
  return new VekTopGeodesicProjection(factory, top_data, body, support, shell);
}

VekHybProject* VekCreateTopProjectSimplif(VekGeoFactory* factory, const VekTopData* top_data, const VekBody* body,
                                          const VekBody* support, const VekMathDirection* direction) {
  return CreateWithSimplifyTool<VekHybProject>(factory, top_data, body, support, direction);
}

VekTopSmartProject* VekCreateTopSmartProjectSimplif(VekGeoFactory* factory, const VekTopData* top_data,
                                                    const VekBody* body, const VekBody* support,
                                                    const VekMathDirection* direction) {
  return CreateWithSimplifyTool<VekTopSmartProject>(factory, top_data, body, support, direction);
}

// Same arguments and same result as the Vek-prefixed function, to which it forwards.
VekHybProject* CreateTopProjectSimplif(VekGeoFactory* factory, const VekTopData* top_data, const VekBody* body,
                                       const VekBody* support, const VekMathDirection* direction) {
  return VekCreateTopProjectSimplif(factory, top_data, body, support, direction);
}

VekTopSmartProject* CreateTopSmartProjectSimplif(VekGeoFactory* factory, const VekTopData* top_data,
                                                 const VekBody* body, const VekBody* support,
                                                 const VekMathDirection* direction) {
  return VekCreateTopSmartProjectSimplif(factory, top_data, body, support, direction);
}
