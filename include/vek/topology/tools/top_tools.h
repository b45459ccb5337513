#pragma once

#include <vek/base/export.h>
#include <vek/geometry/fwd.h>
#include <vek/topology/fwd.h>

#include <vector>

/// Small services on cells and domains. A body that one of them returns is claimed for the caller.
class VEK_API VekTopTools {
 public:
  /// A frozen body of one wire that shares the edge.
  static VekBody* CreateBodyMonoWireMonoEdge(VekEdge& edge);

  /// The edges of a shell that have a gap above the resolution, along them or at one of their vertices.
  struct Gaps {
    double max_gap = 0;  ///< Over the whole shell, even when it is below the resolution.
    std::vector<VekEdge*> edges;
  };
  static Gaps ComputeMaxGapOnBody(const VekShell& shell);

  /// Whether the domain stands for something unbounded: it reaches as far as the limits of a new plane or line.
  static bool GetInfinite(const VekDomain& domain);
  static bool GetInfinite(const VekBody& body);

  /// Whether the body has cells and no polyhedral domain, and the opposite: polyhedral domains only.
  static bool IsANoxExactTopology(const VekBody& body);
  static bool IsANoxPolyhedralTopology(const VekBody& body);

  /// Whether two cells have a vertex in common.
  static bool IsSharingTopology(const VekCell& first, const VekCell& second);
};

/// Small services on whole bodies.
class VEK_API VekTopBodyTools {
 public:
  /// The cells of a dimension on the free borders of the body's domains, each once, domain after domain.
  static std::vector<VekCell*> GetDomainBoundingCells(const VekBody& body, int dimension);
  /// The plane of a body that is one infinite planar face; otherwise null.
  static VekPlane* GetInfinitePlanarBodySurface(const VekBody& body);
};

class VEK_API VekTopCutting {
 public:
  /// Drops every lying-on link from a cell of `body` to a cell of `support`.
  static void DestroyCutting(VekBody& body, const VekBody& support);
};
