/*
 * Couples sections by imposed lines and runs straight between them. A line becomes a station: one
 * fraction per section along its coupled stretch, with their mean as its w. stations_ holds the
 * start, the lines in order and the end, so line i is station i + 1; paced_ is what Eval and
 * InvEval read, and adds stations at paired vertices when the option asks for it. An edit changes
 * the data, calls UpdateStations and takes the change back if that throws; Invalidate drops what a
 * derived class built on the old data.
 */
#include <vek/freeform/coupling/imposed_points_coupling.h>

#include <vek/base/error.h>

#include <algorithm>

#include "freeform/composite/arc_path.h"

namespace {

[[noreturn]] void RefuseLine(const std::string& reason) {
  VekThrow<VekFrFOpeInputError>("FrFOpeInCouplingLineRefused", "a coupling line " + reason);
}

// An empty interval gives 0 instead of a division by zero; it occurs where a section stands still
// between two stations.
double FractionBetween(double value, double from, double to) {
  return to > from ? std::clamp((value - from) / (to - from), 0.0, 1.0) : 0;
}

}  // namespace

// The stations at 0 and 1 stay for good, so a search between them finds a neighbour on either
// side. stations_ has to be declared before paced_, which copies it.
VekFrFImposedPointsCoupling::VekFrFImposedPointsCoupling(std::span<const VekFrFCompositeCurveRef> sections,
                                                         bool precise)
    : VekFrFCoupling(sections, precise),
      stations_{{0, std::vector(sections.size(), 0.0)}, {1, std::vector(sections.size(), 1.0)}},
      paced_(stations_) {
  for (const VekFrFCompositeCurveRef& section : sections) stretches_.push_back({section->GetLimits()});
}

VekFrFImposedPointsCoupling::~VekFrFImposedPointsCoupling() = default;

std::optional<VekFrFCCvParam> VekFrFImposedPointsCoupling::Eval(double w, int section) const {
  if (!VekMathInterval{0, 1}.Contains(w, GetFractionTolerance(section))) return std::nullopt;
  // With one line at fractions 0.2 and 0.6, so at w = 0.4, w = 0.2 lies halfway to it and gives
  // 0.1 and 0.3; w = 0.7 lies halfway from it to the end and gives 0.6 and 0.8.
  const auto after = std::ranges::upper_bound(paced_.begin() + 1, paced_.end() - 1, w, {}, &Station::mean);
  const Station& before = after[-1];
  const double share = FractionBetween(w, before.mean, after->mean);
  return ToPlace(section, std::lerp(before.fractions[section], after->fractions[section], share));
}

std::optional<double> VekFrFImposedPointsCoupling::InvEval(int section, const VekFrFCCvParam& place) const {
  const auto fraction = ToFraction(section, place);
  // A fraction of 0 would find the first station, which has none before it. A fraction of 1 stays
  // w = 1 even if an earlier line already ends there.
  if (!fraction || *fraction == 0 || *fraction == 1) return fraction;
  const auto on_section = [&](const Station& station) { return station.fractions[section]; };
  const auto after = std::ranges::lower_bound(paced_, *fraction, {}, on_section);
  const Station& before = after[-1];
  return std::lerp(before.mean, after->mean, FractionBetween(*fraction, on_section(before), on_section(*after)));
}

void VekFrFImposedPointsCoupling::AddCouplingLine(VekFrFCouplingLine line) {
  RequireFree();
  const int count = GetNbCompositeCurves();
  if (std::ssize(line) != count) RefuseLine(VekText("has ", line.size(), " places for ", count, " sections"));
  Station station;
  for (int section = 0; section < count; ++section) {
    const auto fraction = ToFraction(section, line[section]);
    if (!fraction) RefuseLine(VekText("lies outside the limits of section ", section));
    station.fractions.push_back(*fraction);
    station.mean += *fraction / count;
  }

  // The mean decides the place among the lines, and the loop below then asks each section to
  // agree. After a line at 0.2 and 0.6, one at 0.4 and 0.5 has the greater mean but goes back on
  // section 1, so it is refused.
  const auto after =
      std::ranges::upper_bound(stations_.begin() + 1, stations_.end() - 1, station.mean, {}, &Station::mean);
  for (int section = 0; section < count; ++section) {
    const VekMathInterval room{after[-1].fractions[section], after->fractions[section]};
    double& fraction = station.fractions[section];
    if (!room.Contains(fraction, GetFractionTolerance(section)))
      RefuseLine(VekText("crosses another on section ", section));
    // A slip within the tolerance is pulled onto the neighbour, so the fractions of a section
    // never decrease, as the search in InvEval requires.
    fraction = room.Clamp(fraction);
  }
  // Taken before the insertion, which invalidates the iterator. The 1 stands for the start
  // station, which has no line.
  const auto rank = after - stations_.begin() - 1;
  lines_.insert(lines_.begin() + rank, std::move(line));
  stations_.insert(after, std::move(station));
  const VekRef<VekError> error = VekCatch([&] { UpdateStations(); });
  // paced_ needs no repair here, because UpdateStations replaces it only when it succeeds.
  if (error) {
    lines_.erase(lines_.begin() + rank);
    stations_.erase(stations_.begin() + rank + 1);
    error->Throw();
  }
  Invalidate();
}

// An index equal to the number of points adds one. In both cases AddCouplingLine ranks the line by
// its mean, so it can end up at another index than the one asked for.
void VekFrFImposedPointsCoupling::SetCouplingPoint(int index, std::span<const VekFrFCCvParam> places) {
  RequireFree();
  if (index < 0 || index > GetNbCouplingPoints() || std::ssize(places) != GetNbCompositeCurves()) {
    VekThrowInput(VekKorvexInputError::kWrongTopology, {"CouplingPoint"});
  }
  VekFrFCouplingLine line(places.begin(), places.end());
  if (index == GetNbCouplingPoints()) {
    AddCouplingLine(std::move(line));
    return;
  }
  // The point is taken out and put in again at its new place; one that cannot go there leaves the old one.
  VekFrFCouplingLine old = lines_[index];
  Station station = stations_[index + 1];
  // The old line goes first, or the new place would be tested for crossing against it.
  lines_.erase(lines_.begin() + index);
  stations_.erase(stations_.begin() + index + 1);
  const VekRef<VekError> error = VekCatch([&] { AddCouplingLine(std::move(line)); });
  if (error) {
    lines_.insert(lines_.begin() + index, std::move(old));
    stations_.insert(stations_.begin() + index + 1, std::move(station));
    UpdateStations();
    Invalidate();
    error->Throw();
  }
}

const VekFrFCouplingLine& VekFrFImposedPointsCoupling::GetCouplingPoint(int index) const {
  if (index < 0 || index >= GetNbCouplingPoints()) {
    VekThrowInput(VekKorvexInputError::kWrongTopology, {"CouplingPoint"});
  }
  return lines_[index];
}

void VekFrFImposedPointsCoupling::SetOption(Option option) {
  RequireFree();
  const Option old = option_;
  option_ = option;
  const VekRef<VekError> error = VekCatch([&] { UpdateStations(); });
  if (error) {
    option_ = old;
    UpdateStations();
    error->Throw();
  }
  Invalidate();
}

void VekFrFImposedPointsCoupling::RequireFree() const {
  if (state_ == State::kFixed) VekThrowInput(VekKorvexInputError::kInvalidRequest, {"CouplingState"});
}

std::vector<double> VekFrFImposedPointsCoupling::VertexFractions(int section) const {
  const VekFrFCompositeCurveMapping& mapping = GetMapping(section);
  const Stretch& stretch = GetStretch(section);
  const double tolerance = GetFractionTolerance(section);
  std::vector<double> fractions;
  for (int arc = 1; arc < GetCompositeCurve(section).GetNbCurves(); ++arc) {
    // For a stretch from 0.2 to 0.8, a vertex at 0.35 lies at 0.15 / 0.6 = 0.25, or at 0.75 if the
    // stretch is reversed.
    double fraction = (mapping.GetArcInterval(arc).low - stretch.range.low) / stretch.range.Length();
    if (stretch.orientation < 0) fraction = 1 - fraction;
    if (fraction > tolerance && fraction < 1 - tolerance) fractions.push_back(fraction);
  }
  // A reversed stretch yields the fractions in falling order, and pairing by rank needs them
  // rising.
  std::ranges::sort(fractions);
  return fractions;
}

void VekFrFImposedPointsCoupling::UpdateStations() {
  if (option_ == Option::kByLength) {
    paced_ = stations_;
    return;
  }
  const int count = GetNbCompositeCurves();
  std::vector<std::vector<double>> vertices;
  vertices.reserve(count);
  for (int section = 0; section < count; ++section) vertices.push_back(VertexFractions(section));
  std::vector<Station> paced = {stations_.front()};
  for (std::size_t i = 1; i < stations_.size(); ++i) {
    const Station& low = stations_[i - 1];
    const Station& high = stations_[i];
    // The vertices of each section strictly between the two lines, rank by rank.
    std::vector<std::vector<double>> between(count);
    for (int section = 0; section < count; ++section) {
      const double tolerance = GetFractionTolerance(section);
      for (const double fraction : vertices[section]) {
        // The tolerance leaves out a vertex that lies on an imposed line, which is a station
        // already.
        if (fraction > low.fractions[section] + tolerance && fraction < high.fractions[section] - tolerance) {
          between[section].push_back(fraction);
        }
      }
      if (between[section].size() != between[0].size()) {
        VekThrow<VekFrFOpeInputError>(
            "FrFOpeInCouplingVertices",
            VekText("between two coupling points section 0 has ", between[0].size(), " vertices and section ", section,
                    " has ", between[section].size(), ": they cannot be coupled rank by rank"));
      }
    }
    for (std::size_t rank = 0; rank < between[0].size(); ++rank) {
      Station station;
      for (int section = 0; section < count; ++section) {
        station.fractions.push_back(between[section][rank]);
        station.mean += between[section][rank] / count;
      }
      paced.push_back(std::move(station));
    }
    paced.push_back(high);
  }
  paced_ = std::move(paced);
}

std::vector<double> VekFrFImposedPointsCoupling::GetStationParameters() const {
  std::vector<double> parameters;
  for (std::size_t i = 1; i + 1 < paced_.size(); ++i) parameters.push_back(paced_[i].mean);
  return parameters;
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
  const Stretch old = stretch;
  stretch.limits = limits;
  stretch.range = range;
  const VekRef<VekError> error = VekCatch([&] { UpdateStations(); });
  if (error) {
    stretch = old;
    UpdateStations();
    error->Throw();
  }
}

void VekFrFImposedPointsCoupling::SetOrientation(int section, VekOrientation orientation) {
  Stretch& stretch = EditStretch(section);
  const Stretch old = stretch;
  stretch.orientation = orientation < 0 ? kVekNegative : kVekPositive;
  const VekRef<VekError> error = VekCatch([&] { UpdateStations(); });
  if (error) {
    stretch = old;
    UpdateStations();
    error->Throw();
  }
}

const VekFrFImposedPointsCoupling::Stretch& VekFrFImposedPointsCoupling::GetStretch(int section) const {
  vek::freeform::RequireIndex(section, stretches_.size(), "section");
  return stretches_[section];
}

VekFrFImposedPointsCoupling::Stretch& VekFrFImposedPointsCoupling::EditStretch(int section) {
  vek::freeform::RequireIndex(section, stretches_.size(), "section");
  RequireFree();
  // Stations hold fractions of the stretch: with another stretch the same fractions would stand
  // for other places than the lines given.
  if (!lines_.empty()) {
    VekThrow<VekFrFOpeInputError>("FrFOpeInBadLimits", "a coupled stretch cannot change once lines are imposed");
  }
  Invalidate();
  return stretches_[section];
}

VekFrFCCvParam VekFrFImposedPointsCoupling::ToPlace(int section, double fraction) const {
  const Stretch& stretch = GetStretch(section);
  // Done first, so that fraction 0 of a reversed stretch is its end. On a stretch from 0.2 to 0.8,
  // 0.25 then becomes 0.75 and gives 0.2 + 0.75 * 0.6 = 0.65.
  if (stretch.orientation < 0) fraction = 1 - fraction;
  if (fraction <= 0 || fraction >= 1) return fraction <= 0 ? stretch.limits.start : stretch.limits.end;
  return GetMapping(section).ToParam(stretch.range.At(fraction));
}

std::optional<double> VekFrFImposedPointsCoupling::ToFraction(int section, const VekFrFCCvParam& place) const {
  const Stretch& stretch = GetStretch(section);
  const double w = GetMapping(section).ToW(place);
  // The tolerance is a share of the stretch while w is measured on the whole section, hence the
  // factor. A place just outside passes and is clamped to the end.
  if (!stretch.range.Contains(w, GetFractionTolerance(section) * stretch.range.Length())) return std::nullopt;
  const double fraction = FractionBetween(w, stretch.range.low, stretch.range.high);
  return stretch.orientation < 0 ? 1 - fraction : fraction;
}

double VekFrFImposedPointsCoupling::GetFractionTolerance(int section) const {
  const double resolution = GetCompositeCurve(section).GetTolerance().Resolution();
  // A resolution of 0.001 on half of a section of length 200 gives 0.001 / 100 = 0.00001. The
  // maximum caps the result at 1 and avoids a division by zero for a section of no length.
  return resolution / std::max(GetMapping(section).GetLength() * GetStretch(section).range.Length(), resolution);
}

VekRef<VekFrFImposedPointsCoupling> CreateImposedPointsCoupling(std::span<const VekFrFCompositeCurveRef> sections,
                                                                bool precise) {
  return VekMakeRef<VekFrFImposedPointsCoupling>(sections, precise);
}
