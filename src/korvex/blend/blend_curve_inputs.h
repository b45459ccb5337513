#pragma once

#include <vek/base/counted.h>
#include <vek/base/orientation.h>
#include <vek/geometry/parameters.h>
#include <vek/topology/fwd.h>

#include <span>
#include <vector>

class VekCurve;
class VekGeoFactory;

namespace korvex::blend {

/// One edge of a decoded wire: its curve, the limits of the edge on it, low first, and the sign with which the wire
/// runs along the curve's parameter (sense of the edge in the wire x sense of the curve in the edge).
struct WireCurve {
  VekRef<const VekCurve> curve;
  VekRef<const VekEdge> edge;
  VekOrientation orientation = 1;
  VekCrvLimits limits;
};

/// A point found on one curve of a wire.
struct WireLocation {
  int curve = 0;  ///< index in the decoded wire, from 0
  VekCrvParam param = 0;
};

/// The single domain of that dimension (0 points, 1 wires, 2 shells). No body throws `VekKorvexInputError` 0x20002;
/// another number of such domains 0x20003 "NbDomain"; a domain of another kind 0x20003 "NotAVertex", "NotAWire" or
/// "NotAShell".
const VekDomain& GetSingleDomain(const VekBody* body, int dimension);
/// The vertex of a body of one vertex; 0x20003 "NbVertex" when its point domain holds another number of cells.
const VekVertex& DecodeVertex(const VekBody* body);
/// The edges of a body of one wire, in the wire's order.
std::vector<WireCurve> DecodeWire(const VekBody* body);
/// Every curve of the wire on which the vertex lies within the factory's resolution, in the wire's order. A curve on
/// which the search fails is skipped.
std::vector<WireLocation> LocatePointOnWire(const VekGeoFactory& factory, std::span<const WireCurve> curves,
                                            const VekVertex& vertex);

}  // namespace korvex::blend
