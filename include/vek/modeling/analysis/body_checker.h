#pragma once

#include <vek/base/export.h>

#include <optional>
#include <string>
#include <vector>

class VekBody;
class VekCell;

enum class VekBodyFaultKind {
  kStructure,     ///< Something is missing, empty, listed twice or without a sign.
  kDisconnected,  ///< A wire, loop or shell is in several pieces, or a loop is open.
  kDegenerate,    ///< An edge has no length or a face no area.
  kSeam,          ///< An edge is closed, or a face meets itself round its surface.
  kPCurve,        ///< An edge has no p-curve on a face, or one that strays from it.
  kGap,           ///< The edges at a vertex are too far apart.
  kLoop,          ///< A loop turns the wrong way, crosses a loop, or is a hole outside its face.
  kOrientation,   ///< Neighbouring faces disagree on the outside, or a solid is inside out.
  kNonManifold,   ///< More than two faces of a shell meet at an edge, or a wire passes a vertex twice.
  kOpenSolid,     ///< A shell of a solid has free edges.
  kSelfCrossing,  ///< Two faces pass through each other, or a face through itself, away from the cells they share.
};

struct VekBodyFault {
  VekBodyFaultKind kind;
  const VekCell* cell;  ///< Where it is; null for a fault of a whole domain.
  std::string message;
};

/// Everything that keeps a body from being sound; nothing for a valid body, an empty one included. Gaps up to `max_gap`
/// are allowed, by default the coarse length, 0.1. Faces that pass through each other are not looked for.
VEK_API std::vector<VekBodyFault> VekCheckBody(const VekBody& body, std::optional<double> max_gap = {});

/// As above; for a sound body `enclosed` also receives the measure within its solids, which the check integrates to
/// see that they face outwards (to about 1e-9 relative, as the mass properties), and 0 for one without solids.
VEK_API std::vector<VekBodyFault> VekCheckBody(const VekBody& body, std::optional<double> max_gap, double& enclosed);

/// Where the faces of `body` pass through each other or through themselves, or lie on each other over an area, beyond
/// `tolerance` (by default the resolution) from the edges and vertices they share: one fault of kind `kSelfCrossing` a
/// pair of faces, naming one of them. Surfaces that are tangent where they cross count. Faces that only touch, along
/// shared cells, at a point or where the outsides of two shells lie against each other, are not crossings.
VEK_API std::vector<VekBodyFault> VekFindSelfCrossings(const VekBody& body, std::optional<double> tolerance = {});
