/*
 * Turns the bodies given to the blend operator into plain curves and a vertex, and finds where
 * that vertex lies on the wire. Both decoders go through the same check for a single domain, which
 * throws on unfit input. The locations found refer to curves by their index in the decoded wire,
 * so they hold only for that decoding.
 */
#include "blend/blend_curve_inputs.h"

#include <algorithm>

#include <vek/base/error.h>
#include <vek/geometry/curves/curve.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/distance.h>
#include <vek/topology/topology.h>

namespace korvex::blend {
namespace {

constexpr const char* kOperator = "VekTopologicalBlendCurve";

void ThrowWrongTopology(const char* check) { VekThrowInput(VekKorvexInputError::kWrongTopology, {check}); }

bool IsOfKind(const VekDomain& domain, int dimension) {
  switch (dimension) {
    case 0:
      return domain.As<VekVertexDomain>() != nullptr;
    case 1:
      return domain.As<VekWire>() != nullptr;
    default:
      return domain.As<VekShell>() != nullptr;
  }
}

}  // namespace

const VekDomain& GetSingleDomain(const VekBody* body, int dimension) {
  if (!body) VekThrowInput(VekKorvexInputError::kNullInput, {kOperator, "VekBody"});
  const VekDomain* single = nullptr;
  int count = 0;
  for (const VekDomain* domain : body->GetDomains()) {
    // Domains of other dimensions are ignored: a body with one wire and one shell passes for
    // dimension 1.
    if (domain->GetDimension() != dimension) continue;
    single = domain;
    ++count;
  }
  if (count != 1) ThrowWrongTopology("NbDomain");
  // The static casts in DecodeVertex and DecodeWire depend on this check.
  if (!IsOfKind(*single, dimension)) {
    static constexpr const char* kChecks[] = {"NotAVertex", "NotAWire", "NotAShell"};
    // The clamp keeps the index inside the table: dimension 3 reports as a shell.
    ThrowWrongTopology(kChecks[std::clamp(dimension, 0, 2)]);
  }
  return *single;
}

const VekVertex& DecodeVertex(const VekBody* body) {
  const VekDomain& domain = GetSingleDomain(body, 0);
  if (domain.GetNbCells() != 1) ThrowWrongTopology("NbVertex");
  return *static_cast<const VekVertexDomain&>(domain).GetVertex();
}

std::vector<WireCurve> DecodeWire(const VekBody* body) {
  const auto& wire = static_cast<const VekWire&>(GetSingleDomain(body, 1));
  std::vector<WireCurve> curves;
  for (const auto& [edge, sign] : wire.GetOrientedEdges()) {
    const VekCurveSpan span = edge->GetRefSpan(sign);
    curves.push_back({span.curve, edge, span.orientation, span.GetLimits()});
  }
  return curves;
}

std::vector<WireLocation> LocatePointOnWire(const VekGeoFactory& factory, std::span<const WireCurve> curves,
                                            const VekVertex& vertex) {
  const VekMathPoint point = vertex.GetPosition();
  std::vector<WireLocation> found;
  for (int i = 0; i < std::ssize(curves); ++i) {
    const VekRef<VekError> failed = VekCatch([&] {
      // A distance equal to the resolution does not count. A vertex at the joint of curves 0 and 1
      // is found on both and gives two entries, between which the caller must choose.
      const VekCurveFoot foot = VekDistanceMinPtCrv(*curves[i].curve, curves[i].limits).Nearest(point);
      if (foot.distance < factory.GetResolution()) found.push_back({i, foot.param});
    });
    (void)failed;  // a curve that cannot be searched holds no point
  }
  return found;
}

}  // namespace korvex::blend
