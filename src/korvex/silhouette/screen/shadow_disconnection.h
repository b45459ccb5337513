#pragma once

// Which regions of the screen lie in the shadow of the bodies: the 2D silhouette wires are split into domains, each
// domain is found covered or open, and the edges get their silhouette types and the side the shadow lies on.

#include <vek/base/counted.h>
#include <vek/base/status.h>
#include <vek/geometry/fwd.h>
#include <vek/geometry/parameters.h>
#include <vek/math/point.h>
#include <vek/math/tolerance.h>
#include <vek/math/vector.h>
#include <vek/topology/fwd.h>

#include <functional>
#include <memory>
#include <vector>

#include "silhouette/screen/disco_wire.h"
#include "silhouette/view.h"

class VekLinesThroughBodies;
class VekSoftwareConfiguration;

namespace korvex::silhouette {

/// What the disconnection needs of the silhouette run: how it looks and at what.
struct VekSilhShadowView {
  ViewSetup view;
  std::vector<const VekBody*> bodies;
  const VekSoftwareConfiguration* configuration = nullptr;
  VekGeoFactory* factory = nullptr;
  /// The run's `SilhouetteDebug` switch.
  int debug = 0;
};

class VekSilhShadowDisconnector {
 public:
  VekSilhShadowDisconnector(VekSilhShadowView view, const VekTolerance& tolerance);
  ~VekSilhShadowDisconnector();

  /// Half the length of the sight lines that test for matter: the size of the scene.
  void SetViewLineHalfLength(double length) { half_length_ = length; }
  /// The larger of the "ShadowDbgLevel" switch and the run's debug switch. From 1 a failed disconnection, from 2
  /// every one, leaves its domains as faces ("DisconnectShadowBody") and its free wire ends ("FreeWireVtxBody") in the
  /// factory; above 2 the hanging wires stay in the engine.
  int GetDebugLevel() const;

  /// Splits the wires on the support and types them. With `locked_orientation` the wires run with the shadow on
  /// their left. Bit 4 of `selection_types` gives the sided hanging wires the inner type. 0, or 0x80004005 when no
  /// domain is found or the walk over the domains fails; the types given before the failure stay.
  VekStatus DisconnectWires(const VekBody& wires, bool locked_orientation, const VekSurface& support, int sign,
                            int selection_types);
  /// Whether the sight line through the point meets one of the bodies.
  VekStatus IsPointShadowed(const VekMathPoint& point, bool& shadowed) const;
  /// From a point well inside the face; a face without one counts as shadowed.
  VekStatus IsFaceShadowed(const VekFace& face, bool& shadowed, VekSurParam* inner = nullptr) const;
  /// The ends of the free wires of the last disconnection.
  std::vector<VekVertex*> GetFreeWireVertices() const;
  /// The free wires whose free ends carry a side, with the vertices that a rescue may join them to.
  VekStatus GetFreeSidedWires(std::vector<VekWire*>& wires, std::vector<int>& codes,
                              std::vector<VekVertex*>& vertices) const;

 private:
  VekSilhShadowView view_;
  VekTolerance tolerance_;
  double half_length_ = 0;
  VekRef<VekTopDiscoWireOper> last_;
  VekStatus last_status_ = kVekFalse;
  std::unique_ptr<VekTopLoopUtilOper> loops_;
  // The bodies' faces, prepared for the sight lines on the first test.
  mutable std::unique_ptr<VekLinesThroughBodies> sight_lines_;

  // What the walk over the domains of the last disconnection found.
  struct DomainCovering {
    std::vector<bool> covered;            // by domain: in the shadow
    std::vector<int> open_with_external;  // open domains that touch the outside, then the open ones they reach
  };

  // Checks the outer boundary and judges each domain, typing the edges of what it finds; stops at the first failure.
  VekStatus WalkDomains(bool locked_orientation, const VekSurface& support, DomainCovering& covering);
  // Whether the outer boundary keeps the shadow on its inner side; notes where it does not.
  static bool OuterBoundaryHolds(const VekTopDiscoWireOper::DomainWires& boundary, bool locked_orientation);
  // Whether the domain is covered, from its boundary's sides or a line of sight from a point inside it.
  VekStatus JudgeDomain(int domain, const VekTopDiscoWireOper::DomainWires& boundary, bool locked_orientation,
                        const VekSurface& support, DomainCovering& covering) const;
  void TypeSidedHangingWires();
  void SpreadOpenness(DomainCovering& covering);
  void SideEdgesAroundCovered(const DomainCovering& covering);
  void BuildDebugBodies(const VekSurface& support, int sign);
};

/// One face on the screen for each covered domain of shadow wires whose types are known.
class VekSilhShadowFaceMaker {
 public:
  VekSilhShadowFaceMaker(const VekBody& wires, VekSurface& support, int sign,
                         const VekSoftwareConfiguration* configuration, const VekTolerance& tolerance);
  ~VekSilhShadowFaceMaker();

  /// The types of a wire edge where the edge carries none of its own, as for wires projected onto the screen: the
  /// types of the edges they come from. By default, those of the edge's first typed attribute.
  void SetEdgeTypes(std::function<int(const VekEdge&)> types) { types_ = std::move(types); }
  /// 0 faces made, 1 none, 0x80004005 failure. A domain is a face when its wires run with it on their shadow side;
  /// inner wires, with the shadow on both sides, leave that to the others, and a domain that only inner wires bound
  /// lies in the shadow.
  VekStatus MakeShadowFaces();
  /// The body of the faces, one shell each, which the maker no longer holds; null before they are made.
  VekBody* TakeResult();

 private:
  const VekBody& wires_;
  VekSurface& support_;
  int sign_;
  const VekSoftwareConfiguration* configuration_;
  VekTolerance tolerance_;
  VekTopLoopUtilOper loops_;
  std::function<int(const VekEdge&)> types_;
  VekBody* result_ = nullptr;
};

}  // namespace korvex::silhouette
