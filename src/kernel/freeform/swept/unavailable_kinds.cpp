#include <vek/base/error.h>
#include <vek/freeform/swept/generalized_sweep_surface.h>
#include <vek/freeform/swept/implicit_spine.h>

namespace {

[[noreturn]] void ThrowUnavailable(const char* what) {
  VekThrow<VekGeoOpInError>("GeoOpInSweepUnavailableKind", VekText("this kernel does not compute ", what));
}

}  // namespace

std::unique_ptr<VekCrvCrvSweep> CreateCrvCrvSweep(VekGeoFactory&, VekCrvCrvSweepInput) { ThrowUnavailable("lofts"); }

std::unique_ptr<VekCanonicProfileSweep> CreateCanonicProfileSweep(VekGeoFactory&, VekCanonicProfileSweepInput) {
  ThrowUnavailable("sweeps of computed sections");
}

VekFrFCompositeCurveRef CreateImplicitSpine(VekGeoFactory&, const VekFrFImplicitSpine&) {
  ThrowUnavailable("implicit spines");
}
