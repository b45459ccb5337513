#pragma once

#include <vek/base/error.h>
#include <vek/base/export.h>

class VekFrFCompositeCurve;
class VekGeoFactory;
class VekTopData;

/// Trims the p-curves of a composite curve, or extends them by up to `length`, until each ends where the next starts.
/// A junction whose curves meet nowhere stays as it is. An extended arc gets a new curve; no curve is changed.
///
/// Returns null, or an error for the caller to throw when a curve is not a p-curve. A null argument is reported.
KORVEX_API VekRef<VekError> VekAutoIntersect(VekGeoFactory* factory, const VekTopData* top_data,
                                             VekFrFCompositeCurve* curve, double length);
