#pragma once

#include <vek/base/export.h>
#include <vek/geometry/fwd.h>
#include <vek/math/point.h>

#include <cstddef>
#include <span>
#include <vector>

/// The ratios of the waviness measure, in percent.
struct VekWavinessRatios {
  /// The moving average's window, of the number of points of the polyline.
  double moving_points = 10;
  /// The longest wave that counts, of the polyline's length.
  double wavelength = 7;
  /// The least height of a wave that counts, of its length.
  double amplitude_wavelength = 1;
};

/// Where a polyline crosses another: the point, and the segment of the first polyline it lies on (from 0, the segment
/// from point i to point i + 1).
struct VekPolylineCrossing {
  VekMathPoint point;
  std::size_t segment = 0;
};

/// The crossings of polyline `p` with polyline `m`, segment of `p` after segment of `p`, and for each segment of `p`
/// in the order of the segments of `m`. Two segments cross when they come within `tolerance` of each other at one
/// point; segments that run parallel do not cross.
VEK_API std::vector<VekPolylineCrossing> VekFindPolylineCrossings(std::span<const VekMathPoint> p,
                                                                  std::span<const VekMathPoint> m,
                                                                  double tolerance = 1e-6);

/// The moving average's window for a polyline of `count` points: `ratio` percent of them, at least 3 and at most 100.
VEK_API std::size_t VekWavinessWindow(std::size_t count, double ratio);

/// How much a polyline oscillates about its own moving average. Consecutive crossings with the average that lie at
/// most a wavelength apart (`wavelength` percent of the polyline's length), with the polyline between them standing
/// out of their chord by at least `amplitude_wavelength` percent of their distance (or by 0.5), are waves. With c
/// crossings, n of those waves and D their summed lengths, the waviness is n D / (c L), L the polyline's length: 0
/// without a wave.
VEK_API double VekPolylineWaviness(std::span<const VekMathPoint> points, const VekWavinessRatios& ratios = {});

/// The waviness of a curve over `limits`: of its tessellation to within `resolution` and a quarter turn a segment.
VEK_API double VekComputeWaviness(const VekCurve& curve, const VekCrvLimits& limits, double resolution,
                                  const VekWavinessRatios& ratios = {});
