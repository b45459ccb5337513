/*
 * Keeps the sections to couple and, at the same indices, the mapping of each, and gives the
 * answers that hold unless a kind of coupling overrides them: no plane, no imposed lines, and a
 * refusal to take one. EvalPoint builds on the Eval of the concrete coupling and passes on its
 * empty answer. Access to a section or its mapping goes through CheckedIndex.
 */
#include <vek/freeform/coupling/coupling.h>

#include <vek/base/error.h>

#include "freeform/composite/arc_path.h"

VekFrFCoupling::VekFrFCoupling(std::span<const VekFrFCompositeCurveRef> sections, bool precise)
    : sections_(sections.begin(), sections.end()) {
  if (sections_.empty()) VekThrow<VekFrFOpeInputError>("FrFOpeInBadSections", "a coupling needs a section at least");
  for (const VekFrFCompositeCurveRef& section : sections_) {
    // The null test has to come before the mapping is built, which dereferences the section.
    if (!section) VekThrow<VekFrFOpeInputError>("FrFOpeInBadSections", "a section to couple is null");
    mappings_.emplace_back(*section, precise);
  }
}

VekFrFCoupling::~VekFrFCoupling() = default;

std::size_t VekFrFCoupling::CheckedIndex(int section) const {
  vek::freeform::RequireIndex(section, sections_.size(), "section");
  return section;
}

VekFrFCompositeCurve& VekFrFCoupling::GetCompositeCurve(int section) const { return *sections_[CheckedIndex(section)]; }

const VekFrFCompositeCurveMapping& VekFrFCoupling::GetMapping(int section) const {
  return mappings_[CheckedIndex(section)];
}

std::optional<VekMathPoint> VekFrFCoupling::EvalPoint(double w, int section) const {
  const auto place = Eval(w, section);
  if (!place) return std::nullopt;
  return GetMapping(section).EvalPoint(*place);
}

std::optional<VekMathPlane> VekFrFCoupling::GetPlane(double) const { return std::nullopt; }

void VekFrFCoupling::AddCouplingLine(VekFrFCouplingLine) {
  VekThrow<VekFrFOpeInputError>("FrFOpeInCouplingLineRefused", "this kind of coupling takes no imposed line");
}

std::span<const VekFrFCouplingLine> VekFrFCoupling::GetCouplingLines() const { return {}; }
