#pragma once

#include <vek/math/tolerance.h>

#include <optional>
#include <span>
#include <vector>

#include "freeform/extrusion/patch.h"

namespace vek::freeform {

/// A vertex of the centre at which its tangent turns.
struct Corner {
  VekMathPoint point;
  VekMathVector arriving;  ///< The unit tangents, both along the centre's travel.
  VekMathVector leaving;
};

/// Whether the tangents of two stretches that meet at a vertex are not parallel.
bool IsCorner(const Corner& corner, const VekTolerance& tolerance);

/// Trims, profile stretch by profile stretch, the patches that arrive at a corner and those that leave it along the
/// plane that halves the corner, where each pair of surfaces crosses the other. Their surfaces must run on past the
/// corner and the sections of both sides must meet on that plane. Returns false, and changes nothing, where they do
/// not. `may_reach_past`, by side: another corner trims those patches' far ends later, and the cut may reach past their
/// far sections onto the surfaces run on there; `reached_past` tells where it did, so that the faces are checked once
/// both ends are trimmed.
bool TrimAtCorner(const Corner& corner, std::span<Patch*> arriving, std::span<Patch*> leaving,
                  std::array<bool, 2> may_reach_past = {}, std::array<bool, 2>* reached_past = nullptr);

/// The curve along which the sweep of a profile that arrives at a corner crosses the one that leaves it, cut where each
/// rail ends on it: closed for a closed profile, from its first rail to its last for an open one. Where the sides curve
/// out of the plane of the corner, or the section changes across it, the rail of an end of a stretch of the profile
/// reaches the other side at one point on the arriving side and at another on the leaving side: the curve runs from
/// one to the other past the border of a neighbouring stretch, or, at an outer rail of an open profile, along the one
/// face that reaches further.
struct CornerSeam {
  /// A vertex of the profile is the start of its stretch of that number, and past the last stretch the end of it.
  struct Split {
    int arriving = -1;  ///< The vertex of the profile whose rail ends here on the arriving side, if any.
    int leaving = -1;   ///< The one whose rail starts here on the leaving side, if any.
    VekMathPoint point;
  };
  /// A stretch of the curve between two splits, which one patch of each side borders, or at an outer rail of an open
  /// profile one patch alone.
  struct Piece {
    std::array<int, 2> splits{};
    int arriving = 0;  ///< The stretches of the profile; -1 for a side that does not border the piece.
    int leaving = 0;
    double order = 0;  ///< Increases along the leaving patch's section, from piece to piece.
    VekPCurveSpan on_arriving;
    VekPCurveSpan on_leaving;
  };

  std::vector<Split> splits;
  std::vector<Piece> pieces;  ///< In the order of the arriving section.
};

/// Trims the patches of a profile that arrive at a corner and those that leave it, stretch by stretch and in the
/// profile's order, to the curve along which the two sides cross, and returns that curve cut up. Returns nothing, and
/// changes nothing, where the sides do not cross along one curve that each path of a point of the arriving section
/// reaches once, in the order of the leaving section: closed where the profile is `closed`, else from its first rail
/// to its last. `may_run_on`: no other corner's crossing lies on these patches' surfaces, which may then give way to
/// ones that run on past the profile's edges.
std::optional<CornerSeam> SeamAtCorner(const Corner& corner, std::span<Patch*> arriving, std::span<Patch*> leaving,
                                       bool may_run_on = false, bool closed = true);

/// The cut of a corner where it reaches past the patches next to the corner, across smooth vertices of the guide onto
/// the patches beyond: those of one smooth stretch of the guide are one tube. The patches between the cut and the
/// corner give way, and the sections between the patches of a chain are kept where the cut leaves them.
struct CarriedCut {
  enum ChainSide { kArriving, kLeaving };
  /// A point where the cut crosses a section between two patches of a chain.
  struct Split {
    int across;
    int side;
    int patch;        ///< It lies on the section between patches `patch - 1` and `patch` of that side's chain.
    double fraction;  ///< Along the arriving section of the profile's stretch, on which the pieces run.
    std::array<double, 2> along;  ///< Along the sections of each side, where they meet the cut's point.
    VekMathPoint point;
  };
  /// A stretch of the cut that one patch of each chain borders; it runs with the profile's travel.
  struct Piece {
    int across;
    std::array<int, 2> patches;  ///< Along each chain, from the corner.
    std::array<int, 2> ends;     ///< Splits; -1 for the rail at that end of the profile's stretch.
    std::array<VekPCurveSpan, 2> borders;
  };
  /// A part of the section between patches `patch - 1` and `patch` of a chain that the cut leaves. Pieces run with the
  /// arriving section; where the sections are skew, the leaving one meets them a little further along.
  struct Section {
    int across;
    int side;
    int patch;
    std::array<int, 2> ends;  ///< Splits; -1 for the rail at that end.
    std::array<double, 2> fractions;
  };

  std::vector<Split> splits;
  std::vector<Piece> pieces;  ///< Stretch by stretch of the profile, in its order.
  std::vector<Section> sections;
  /// By stretch of the profile, side and rail: the patch along the chain on which the cut ends that rail. The rail is
  /// trimmed there and given up on the patches nearer the corner.
  std::vector<std::array<std::array<int, 2>, 2>> rail_patches;

  /// Whether the cut leaves the whole section between patches `patch - 1` and `patch` of a chain.
  bool KeepsSection(int across, int side, int patch) const;
};

/// Trims the patches of two chains at a corner, `chains[side][patch][stretch of the profile]`, patches from the corner
/// outwards, where the sections of both sides meet on the plane that halves the corner and the cut reaches past the
/// patches next to it, or only touches their far sections. The last patch of a chain is never cut through. Returns
/// nothing, and changes nothing, where the cut cannot be followed.
/// `closed`: the profile's last stretch and its first share a rail.
/// `may_reach_past`, by side: another corner trims the far end of the chain's last patches, and the cut may reach past
/// their far sections onto the surfaces run on there; `reached_past` tells where it did, so that the faces are checked
/// once both ends are trimmed.
std::optional<CarriedCut> CarryCut(const Corner& corner, const std::array<std::vector<std::vector<Patch*>>, 2>& chains,
                                   bool closed, std::array<bool, 2> may_reach_past = {},
                                   std::array<bool, 2>* reached_past = nullptr);

}  // namespace vek::freeform
