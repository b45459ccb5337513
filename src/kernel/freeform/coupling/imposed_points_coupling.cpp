#include <vek/freeform/coupling/imposed_points_coupling.h>

#include <vek/base/error.h>

#include <algorithm>

#include "freeform/composite/arc_path.h"

namespace {

[[noreturn]] void RefuseLine(const std::string& reason) {
  VekThrow<VekFrFOpeInputError>("FrFOpeInCouplingLineRefused", "a coupling line " + reason);
}

double FractionBetween(double value, double from, double to) {
  return to > from ? std::clamp((value - from) / (to - from), 0.0, 1.0) : 0;
}

}  // namespace

VekFrFImposedPointsCoupling::VekFrFImposedPointsCoupling(std::span<const VekFrFCompositeCurveRef> sections,
                                                         bool precise)
    : VekFrFCoupling(sections, precise),
      stations_{{0, std::vector(sections.size(), 0.0)}, {1, std::vector(sections.size(), 1.0)}} {
  for (const VekFrFCompositeCurveRef& section : sections) stretches_.push_back({section->GetLimits()});
}

VekFrFImposedPointsCoupling::~VekFrFImposedPointsCoupling() = default;

std::optional<VekFrFCCvParam> VekFrFImposedPointsCoupling::Eval(double w, int section) const {
  if (!VekMathInterval{0, 1}.Contains(w, GetFractionTolerance(section))) return std::nullopt;
  const auto after = std::ranges::upper_bound(stations_.begin() + 1, stations_.end() - 1, w, {}, &Station::mean);
  const Station& before = after[-1];
  const double share = FractionBetween(w, before.mean, after->mean);
  return ToPlace(section, std::lerp(before.fractions[section], after->fractions[section], share));
}

std::optional<double> VekFrFImposedPointsCoupling::InvEval(int section, const VekFrFCCvParam& place) const {
  const auto fraction = ToFraction(section, place);
  if (!fraction || *fraction == 0 || *fraction == 1) return fraction;
  const auto on_section = [&](const Station& station) { return station.fractions[section]; };
  const auto after = std::ranges::lower_bound(stations_, *fraction, {}, on_section);
  const Station& before = after[-1];
  return std::lerp(before.mean, after->mean, FractionBetween(*fraction, on_section(before), on_section(*after)));
}

void VekFrFImposedPointsCoupling::AddCouplingLine(VekFrFCouplingLine line) {
  const int count = GetNbCompositeCurves();
  if (std::ssize(line) != count) RefuseLine(VekText("has ", line.size(), " places for ", count, " sections"));
  Station station;
  for (int section = 0; section < count; ++section) {
    const auto fraction = ToFraction(section, line[section]);
    if (!fraction) RefuseLine(VekText("lies outside the limits of section ", section));
    station.fractions.push_back(*fraction);
    station.mean += *fraction / count;
  }

  const auto after =
      std::ranges::upper_bound(stations_.begin() + 1, stations_.end() - 1, station.mean, {}, &Station::mean);
  for (int section = 0; section < count; ++section) {
    const VekMathInterval room{after[-1].fractions[section], after->fractions[section]};
    double& fraction = station.fractions[section];
    if (!room.Contains(fraction, GetFractionTolerance(section)))
      RefuseLine(VekText("crosses another on section ", section));
    fraction = room.Clamp(fraction);
  }
  lines_.insert(lines_.begin() + (after - stations_.begin() - 1), std::move(line));
  stations_.insert(after, std::move(station));
  Invalidate();
}

std::vector<double> VekFrFImposedPointsCoupling::GetLineParameters() const {
  std::vector<double> parameters;
  for (std::size_t i = 1; i + 1 < stations_.size(); ++i) parameters.push_back(stations_[i].mean);
  return parameters;
}

void VekFrFImposedPointsCoupling::SetLimits(int section, const VekFrFCCvLimits& limits) {
  const VekMathInterval range{GetMapping(section).ToW(limits.start), GetMapping(section).ToW(limits.end)};
  if (!(range.Length() > 0)) {
    VekThrow<VekFrFOpeInputError>("FrFOpeInBadLimits", "the start of a coupled stretch does not come before its end");
  }
  Stretch& stretch = EditStretch(section);
  stretch.limits = limits;
  stretch.range = range;
}

void VekFrFImposedPointsCoupling::SetOrientation(int section, VekOrientation orientation) {
  EditStretch(section).orientation = orientation < 0 ? kVekNegative : kVekPositive;
}

const VekFrFImposedPointsCoupling::Stretch& VekFrFImposedPointsCoupling::GetStretch(int section) const {
  vek::freeform::RequireIndex(section, stretches_.size(), "section");
  return stretches_[section];
}

VekFrFImposedPointsCoupling::Stretch& VekFrFImposedPointsCoupling::EditStretch(int section) {
  vek::freeform::RequireIndex(section, stretches_.size(), "section");
  if (!lines_.empty()) {
    VekThrow<VekFrFOpeInputError>("FrFOpeInBadLimits", "a coupled stretch cannot change once lines are imposed");
  }
  Invalidate();
  return stretches_[section];
}

VekFrFCCvParam VekFrFImposedPointsCoupling::ToPlace(int section, double fraction) const {
  const Stretch& stretch = GetStretch(section);
  if (stretch.orientation < 0) fraction = 1 - fraction;
  if (fraction <= 0 || fraction >= 1) return fraction <= 0 ? stretch.limits.start : stretch.limits.end;
  return GetMapping(section).ToParam(stretch.range.At(fraction));
}

std::optional<double> VekFrFImposedPointsCoupling::ToFraction(int section, const VekFrFCCvParam& place) const {
  const Stretch& stretch = GetStretch(section);
  const double w = GetMapping(section).ToW(place);
  if (!stretch.range.Contains(w, GetFractionTolerance(section) * stretch.range.Length())) return std::nullopt;
  const double fraction = FractionBetween(w, stretch.range.low, stretch.range.high);
  return stretch.orientation < 0 ? 1 - fraction : fraction;
}

double VekFrFImposedPointsCoupling::GetFractionTolerance(int section) const {
  const double resolution = GetCompositeCurve(section).GetTolerance().Resolution();
  return resolution / std::max(GetMapping(section).GetLength() * GetStretch(section).range.Length(), resolution);
}

VekRef<VekFrFImposedPointsCoupling> CreateImposedPointsCoupling(std::span<const VekFrFCompositeCurveRef> sections,
                                                                bool precise) {
  return VekMakeRef<VekFrFImposedPointsCoupling>(sections, precise);
}
