#pragma once

#include <vek/geometry/surfaces/surface.h>
#include <vek/modeling/builders/curve_spans.h>
#include <vek/topology/operator/top_operator.h>

#include <memory>
#include <vector>

/// Makes a body of one shell on a surface, bounded by a rectangle of parameters or by loops of p-curves. Every face has
/// the sign +1 in the shell. The journal leads from the surface to the faces and from each p-curve to its edge.
class VEK_API VekTopSkin final : public VekTopOperator {
 public:
  VEK_META_CLASS(VekTopSkin, VekTopOperator);

  /// The faces have the surface's normal. There is one, with its edges in the order low v, high u, high v, low u,
  /// unless the rectangle closes on itself: it is halved in each direction in which it does. A side that is a point has
  /// no edge. The second half of a closed surface that is not periodic lies on a copy of it.
  VekTopSkin(VekGeoFactory& factory, const VekTopData& top_data, VekSurface& surface, const VekSurLimits& limits);

  /// One face, whose edge k is on p-curve k. Its sense is -1 when the loop turns clockwise. Gaps are kept. A loop of
  /// one p-curve has two edges, and a p-curve that is a point in space has none. A face that would meet itself round a
  /// closed surface throws.
  VekTopSkin(VekGeoFactory& factory, const VekTopData& top_data, VekSurface& surface,
             std::vector<VekPCurveSpan> outer_loop);

  /// Adds a hole to a skin that is bounded by a loop. It may turn either way; its first p-curve gives its first edge.
  void AddLoop(std::vector<VekPCurveSpan> loop);

  /// The shell of the result and its first face; null before a successful run.
  VekShell* GetShell() const;
  VekFace* GetFace() const;

 protected:
  int RunOperator() override;
  void RequireDefinitionOfInputAndOutputObjects() override;

 private:
  VekRef<VekSurface> surface_;
  VekSurLimits limits_;
  std::vector<std::vector<VekPCurveSpan>> loops_;
  std::vector<VekRef<VekPCurve>> curves_;
};

/// Within the surface's current limits.
VEK_API std::unique_ptr<VekTopSkin> VekCreateTopSkin(VekGeoFactory& factory, const VekTopData& top_data,
                                                     VekSurface& surface);
VEK_API std::unique_ptr<VekTopSkin> VekCreateTopSkin(VekGeoFactory& factory, const VekTopData& top_data,
                                                     VekSurface& surface, const VekSurLimits& limits);
VEK_API std::unique_ptr<VekTopSkin> VekCreateTopSkin(VekGeoFactory& factory, const VekTopData& top_data,
                                                     VekSurface& surface, std::vector<VekPCurveSpan> outer_loop);
