#pragma once

#include <vek/base/export.h>
#include <vek/geometry/fwd.h>
#include <vek/math/point.h>
#include <vek/topology/fwd.h>

class VekTopData;

/// Checks that blends and extrapolations make on their inputs. A null input is reported and, unless said otherwise,
/// gives 0.
class KORVEX_API VekKorvexTools {
 public:
  /// 1 when the first two wires of `bodies` overlap, or meet at a point that is not an end of both; otherwise 0. -1
  /// when they cannot be intersected. The count is not read.
  static int BlendCheckInput(VekGeoFactory* factory, const VekTopData* top_data, int count,
                             const VekBody* const* bodies);

  /// 1 when every edge of the wire is a free edge of the shell, runs along one, or shares a curve with one.
  static int CheckIfWireIsOnShellBoundary(const VekTopData* top_data, const VekBody* wire, const VekBody* shell);

  /// A length by which the first body can be extended to be sure of reaching the second. `centers`, if not null, gets
  /// the centres of their two boxes.
  static double ComputeUntilRadius(const VekBody* first, const VekBody* second, VekMathPoint* centers = nullptr);

  /// +1 when the two edge curves share a curve and run the same way, -1 when they run against each other. With 0,
  /// `common` is left alone.
  static int FindCommonCurve(VekEdgeCurve* first, VekEdgeCurve* second, VekCurve*& common);

  /// The sign that makes a wire on the border of a shell run with the shell on its left, seen from outside; 0 when its
  /// first edge is on no edge of the shell. A null input gives 1.
  static int OrientWireLyingOnBoundaryOfAShell(const VekTopData* top_data, const VekBody* wire, const VekBody* shell);
};
