#include <vek/base/error.h>

#include "freeform/swept/engine/sweep_base.h"
#include "freeform/swept/sections/computed_sections.h"

using namespace vek::freeform;

namespace {

class CanonicProfileSweep final : public SweepBase<VekCanonicProfileSweep> {
 public:
  CanonicProfileSweep(VekGeoFactory& factory, VekCanonicProfileSweepInput input)
      : SweepBase(factory, input.master_guide), input_(std::move(input)) {}

  bool ValidateCaseNumber(int solution) override {
    const SweepPath& path = Engine().GetPath();
    return solution >= 1 && !VekCatch([&] { ComputedSections(path, input_, solution, GetSettings().smooth_angle); });
  }

 private:
  std::unique_ptr<SectionFunction> MakeSections(const SweepPath& path, const VekSweepSettings& settings) override {
    return std::make_unique<ComputedSections>(path, input_, input_.solution, settings.smooth_angle);
  }

  bool HasSpine() const override { return !input_.no_spine; }

  VekCanonicProfileSweepInput input_;
};

}  // namespace

std::unique_ptr<VekCanonicProfileSweep> CreateCanonicProfileSweep(VekGeoFactory& factory,
                                                                  VekCanonicProfileSweepInput input) {
  if (!input.master_guide) ThrowUndefinedSection("there is no master guide");
  if (input.no_spine && input.kind != VekCanonicProfileKind::kBlend)
    ThrowUndefinedSection("only a blend does without a spine");
  return std::make_unique<CanonicProfileSweep>(factory, std::move(input));
}
