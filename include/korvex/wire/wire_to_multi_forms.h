#pragma once

#include <vek/freeform/composite/nurbs_multi_form.h>
#include <vek/topology/fwd.h>

class VekTopData;

/// Turns each edge of one wire into a polynomial form that runs with the wire and has the knot vector of the model of
/// the same rank, so that several wires get compatible forms. The ends stay; the rest is as near as those knots allow.
///
/// Returns a `new[]` array of `count` new forms, all of which the caller deletes; null when a model is. Null top data
/// throws "TopOpInNull", and another number of edges than `count` "TopOpInInvalidProfileBody".
KORVEX_API VekFrFNurbsMultiForm** VekConvertWireToNurbsMultiForms(const VekTopData* top_data, const VekBody* wire,
                                                                  const VekFrFNurbsMultiForm* const* models, int count);
