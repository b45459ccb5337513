#pragma once

#include <vek/base/configuration.h>
#include <vek/freeform/improvement/localizer.h>
#include <vek/topology/fwd.h>

/// A localizer whose supports are the faces of `cells`, numbered from 1. It holds the cells and the curves, and the
/// caller deletes it. Null lists are empty, and a null configuration is the newest level.
///
/// From level `VekNoxVersionLevel_CleanCurve_UseMaxLimits` on, a face that is listed twice counts once, where it
/// first comes, and a p-curve belongs to the face on its surface that carries most of it. Below, it belongs to the
/// first face that carries its middle, or else its start.
KORVEX_API VekLocalizer2DFrom3D* VekCreateLocalizer2DFrom3D(VekGeoFactory* factory,
                                                            VekSoftwareConfiguration* configuration,
                                                            const VekList<VekCell*>* cells,
                                                            const VekList<VekCurve*>* curves = nullptr);

/// The same without configuration and without curves.
KORVEX_API VekLocalizer2DFrom3D* CreateLocalizer2DFrom3D(VekGeoFactory* factory, const VekList<VekCell*>* cells);
