#pragma once

#include <vek/modeling/projection/project.h>

// Each returns a new operator that the caller runs and deletes. A direction may be null.

/// The projection of points on a wire along a shell. Throws for a body of another dimension.
KORVEX_API VekTopProjection* VekCreateTopGeodesicProjection(VekGeoFactory* factory, const VekTopData* top_data,
                                                            const VekBody* points, const VekBody* wire,
                                                            const VekBody* shell);

/// Without a shell the projection through space, and with one the geodesic projection of points on a wire. Null when
/// another argument is. Throws "TopOpIntHybOpUnexpectedOperatorInput_ERR_7550" when the body is the support, and for a
/// shell with other dimensions.
KORVEX_API VekTopProjection* VekCreateTopProjection(VekGeoFactory* factory, const VekTopData* top_data,
                                                    const VekBody* body, const VekBody* support, const VekBody* shell,
                                                    const VekMathDirection* direction);

/// The kernel's projections, which get a simplify tool when a wire is projected on faces. Null when an input is.
KORVEX_API VekHybProject* VekCreateTopProjectSimplif(VekGeoFactory* factory, const VekTopData* top_data,
                                                     const VekBody* body, const VekBody* support,
                                                     const VekMathDirection* direction);
KORVEX_API VekTopSmartProject* VekCreateTopSmartProjectSimplif(VekGeoFactory* factory, const VekTopData* top_data,
                                                               const VekBody* body, const VekBody* support,
                                                               const VekMathDirection* direction);

/// Other names of the same two.
KORVEX_API VekHybProject* CreateTopProjectSimplif(VekGeoFactory* factory, const VekTopData* top_data,
                                                  const VekBody* body, const VekBody* support,
                                                  const VekMathDirection* direction);
KORVEX_API VekTopSmartProject* CreateTopSmartProjectSimplif(VekGeoFactory* factory, const VekTopData* top_data,
                                                            const VekBody* body, const VekBody* support,
                                                            const VekMathDirection* direction);
