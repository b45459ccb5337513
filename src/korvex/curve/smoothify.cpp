/*
 * Turns up to two reference points into vertex bodies and passes them, with the wire and the
 * reference bodies, to the tangent-smoothing builder, whose body comes back through `result`.
 */
#include <korvex/curve/smoothify.h>

#include <vek/geometry/factory.h>
#include <vek/modeling/builders/top_vertex.h>
#include <vek/modeling/wires/tangent_smoothing.h>
#include <vek/topology/body.h>

void VekSmoothify(VekGeoFactory* factory, const VekTopData* top_data, const VekBody* wire,
                  const VekBody* first_reference, int, VekPoint* first_point, const VekBody* second_reference, int,
                  VekPoint* second_point, VekBody*& result, int first_trim_mode, int second_trim_mode) {
  // Cleared before the checks, so an early return leaves the caller with null and not with a stale
  // pointer.
  result = nullptr;
  if (!factory || !top_data) return VekNoxnull();
  // A missing reference is allowed, but one that is given must be non-empty and have its point,
  // because make_vertex dereferences that point.
  const auto is_incomplete = [](const VekBody* reference, const VekPoint* point) {
    return reference && (reference->IsEmpty() || !point);
  };
  if (!wire || (!first_reference && !second_reference)) return;
  if (is_incomplete(first_reference, first_point) || is_incomplete(second_reference, second_point)) return;

  VekFactoryScope scope(*factory);
  const auto make_vertex = [&](const VekBody* reference, VekPoint* point) {
    return reference ? VekCreateVertex(*factory, top_data->WithoutJournal(), *point) : nullptr;
  };
  const VekBody* first_vertex = make_vertex(first_reference, first_point);
  const VekBody* second_vertex = make_vertex(second_reference, second_point);
  result = scope.Keep(VekDoSmoothTgts(*factory, *top_data, *wire, first_reference, first_vertex, second_reference,
                                      second_vertex, first_trim_mode, second_trim_mode));
}
