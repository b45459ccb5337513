#pragma once

#include <vek/base/export.h>
#include <vek/base/orientation.h>
#include <vek/geometry/fwd.h>
#include <vek/geometry/parameters.h>

/// A new, claimed curve that equals `curve` on `limits`, at the same parameters, and runs on for at least `length` past
/// the high limit (side +1) or the low one (side -1). Its limits say how far it goes: a circle or an ellipse stops at a
/// full turn. Lines and conics keep their kind, and a p-curve stays on its surface. A free-form curve uses up what it
/// has beyond `limits` and then continues with the same curvature. An edge curve gives the extension of its reference
/// curve.
VEK_API VekCurve* CreateExtrapolation(VekGeoFactory& factory, const VekCurve& curve, const VekCrvLimits& limits,
                                      VekOrientation side, double length);
