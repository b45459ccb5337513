#pragma once

#include <vek/modeling/wires/clean_curve_bridge.h>

/// A bridge that owns a new clean-curve operator; the caller deletes it. With a null factory or wire it owns none: each
/// call then reports a null pointer, `Run` returns 1 and the others 0.
extern "C" KORVEX_API VekTopCleanCrvOperatorBridge* VekKorvexCleanCrvOperatorCreate(VekGeoFactory* factory,
                                                                                    const VekTopData* top_data,
                                                                                    VekBody* wire);
