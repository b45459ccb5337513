#pragma once

// Development mappings from topological inputs. The invariant vertex keeps its place, and must be off the axis. A null
// input is reported, and gives null or leaves the outputs alone. The caller deletes a mapping.

#include <vek/freeform/development/development_mapping.h>
#include <vek/topology/fwd.h>

class VekSoftwareConfiguration;

/// Unrolls a shell along its section by the plane of the axis and the vertex. A section of more than two domains, or
/// none, throws "TopOpInWireDevelopOperator_ERR_8351".
KORVEX_API VekSurTo2DGlobalDevDevMapping* CreateDevDevMapping(VekGeoFactory* factory, const VekBody* shell,
                                                              bool is_implicit, const VekVertex* invariant,
                                                              const VekMathLine& revolution,
                                                              VekSoftwareConfiguration* configuration = nullptr);

/// Unrolls the cylinder of a radius. A negative one throws `VekKorvexInputError` 0x20001.
KORVEX_API VekSurTo2DGlobalDevProjMapping* CreateDevProjMapping(VekGeoFactory* factory, bool is_implicit,
                                                                const VekVertex* invariant,
                                                                const VekMathLine& revolution, const double& radius,
                                                                VekSoftwareConfiguration* configuration = nullptr);

/// The frame of the first: along the meridian, about the axis, and along the shell's outward normal. Where that normal
/// faces the axis, an implicit mapping turns the frame over and gets the sign -1; another gets `flip` 1.
KORVEX_API void GetSurTo2DDevDevAxis(VekGeoFactory* factory, const VekBody* shell, bool is_implicit,
                                     const VekVertex* invariant, const VekMathLine& revolution, VekMathAxis& axis,
                                     int& flip, double& sign, VekSoftwareConfiguration* configuration = nullptr);

/// The frame of the second: against the axis, about it, and away from it.
KORVEX_API void GetSurTo2DDevProjAxis(const VekVertex* invariant, const VekMathLine& revolution, VekMathAxis& axis,
                                      VekSoftwareConfiguration* configuration = nullptr);

/// Deletes a mapping, if there is one, and clears the pointer.
KORVEX_API void RemoveMapping(VekSurTo2DGlobalDevDevMapping*& mapping);
