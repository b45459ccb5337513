/*
 * Refuses lofts and implicit spines with an operation error, except a loft whose input carries a
 * solver, which is passed on to CreateSolvedSweep.
 */
#include <vek/base/error.h>
#include <vek/freeform/swept/generalized_sweep_surface.h>
#include <vek/freeform/swept/implicit_spine.h>

#include "freeform/swept/sections/solved_sections.h"

namespace {

// Being noreturn, it lets callers with a result end without a return.
[[noreturn]] void ThrowUnavailable(const char* what) {
  VekThrow<VekGeoOpInError>("GeoOpInSweepUnavailableKind", VekText("this kernel does not compute ", what));
}

}  // namespace

std::unique_ptr<VekCrvCrvSweep> CreateCrvCrvSweep(VekGeoFactory& factory, VekCrvCrvSweepInput input) {
  if (input.solver) return vek::freeform::CreateSolvedSweep(factory, std::move(input));
  ThrowUnavailable("lofts");
}

VekFrFCompositeCurveRef CreateImplicitSpine(VekGeoFactory&, const VekFrFImplicitSpine&) {
  ThrowUnavailable("implicit spines");
}
