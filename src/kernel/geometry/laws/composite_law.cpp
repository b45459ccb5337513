/*
 * Joins laws end to end over adjoining intervals. Each piece keeps its own limits, and Transfer
 * maps parameters between these and the interval the piece fills here. Evaluation, nodes and parts
 * all go through that mapping, so the whole can be reparametrised without touching the pieces.
 */
#include <vek/geometry/laws/composite_law.h>

#include <vek/geometry/factory.h>
#include <vek/geometry/object_stream.h>

#include "geometry/operators/operator_errors.h"

#include <algorithm>
#include <cmath>

using namespace vek::geometry;

VEK_REGISTER_GEOMETRY(VekCompositeLaw);

namespace {

/// From one interval to another; exact when they are the same.
double Transfer(double w, const VekCrvLimits& from, const VekCrvLimits& to) {
  // For example, 3 in [2, 4] has the fraction 0.5 and becomes 5 in [0, 10]. The clamp stops
  // rounding from leaving the target.
  return to.Clamp(from == to ? w : to.At(from.FractionOf(w)));
}

}  // namespace

VekCompositeLaw::VekCompositeLaw(VekGeoFactory& factory, std::vector<double> bounds, std::vector<VekRef<VekLaw>> laws)
    : VekLaw(factory), bounds_(std::move(bounds)), laws_(std::move(laws)) {
  if (laws_.empty() || bounds_.size() != laws_.size() + 1)
    ThrowInvalidInput("A composite law needs a law for each interval.");
  for (size_t i = 0; i < laws_.size(); ++i) {
    RequireInterval(bounds_[i], bounds_[i + 1]);
    if (!laws_[i] || laws_[i]->GetContainer() != &factory)
      ThrowInvalidInput("A piece of a law is null or of another factory.");
  }
}

void VekCompositeLaw::Reparametrise(const VekCrvLimits& limits) {
  RequireInterval(limits.low, limits.high);
  // The old limits are copied first, because the loop overwrites the bounds they come from.
  const VekCrvLimits old_limits = GetLimits();
  for (double& bound : bounds_) bound = Transfer(bound, old_limits, limits);
  NoteEdit();
}

double VekCompositeLaw::EvalInside(double w, int order, bool from_left) const {
  // Only inner bounds are searched, so the ends always fall into the first or last piece. With
  // bounds {0, 1, 2} and w = 1, the left side gives index 0 and the right side index 1.
  const auto first = bounds_.begin() + 1, end = bounds_.end() - 1;
  const size_t index = (from_left ? std::lower_bound(first, end, w) : std::upper_bound(first, end, w)) - first;
  const VekLaw& law = *laws_[index];
  const VekCrvLimits interval = IntervalOf(index), own = law.GetLimits();
  double inner = Transfer(w, interval, own);
  if (interval != own) {
    // Rounding must not carry a parameter across a node of the piece.
    const double nudged = own.Clamp(inner + (from_left ? -1e-14 : 1e-14) * (std::abs(own.low) + std::abs(own.high)));
    // The nudge goes towards the side being evaluated. Parameters exactly at an end of the piece
    // stay there.
    if (inner != own.low && inner != own.high) inner = nudged;
  }
  // The chain rule: a piece with limits [0, 10] that fills [0, 2] has its first derivative
  // multiplied by 5 and its second by 25.
  return law.EvalInside(inner, order, from_left) * std::pow(own.Span() / interval.Span(), order);
}

std::vector<double> VekCompositeLaw::GetNodes() const {
  std::vector<double> nodes{bounds_.front()};
  for (size_t i = 0; i < laws_.size(); ++i) {
    for (double node : laws_[i]->GetNodes()) {
      const double w = Transfer(node, laws_[i]->GetLimits(), IntervalOf(i));
      // The last node of a piece coincides with the first of the next, so only a node beyond the
      // previous one is added.
      if (w > nodes.back()) nodes.push_back(w);
    }
  }
  return nodes;
}

VekLaw* VekCompositeLaw::MakePart(VekGeoFactory& factory, const Part& part) const {
  const VekCrvLimits source = VekCrvLimits::Between(part.from, part.to);
  // A part with from > to runs through the pieces in reverse. Taking [0, 4] with bounds {0, 1, 4}
  // backwards onto [0, 4] gives the bounds {0, 3, 4}.
  const bool backwards = part.from > part.to;
  VekFactoryScope scope(factory);
  std::vector<double> bounds{part.limits.low};
  std::vector<VekRef<VekLaw>> laws;
  for (size_t rank = 0; rank < laws_.size(); ++rank) {
    const size_t i = backwards ? laws_.size() - 1 - rank : rank;
    const VekCrvLimits kept = IntervalOf(i).Intersection(source);
    // Pieces that the source misses or barely touches would give empty intervals, so they are
    // skipped.
    if (kept.Span() <= 1e-12 * source.Span()) continue;
    const double from = backwards ? kept.high : kept.low, to = backwards ? kept.low : kept.high;
    const VekCrvLimits target{
        bounds.back(), backwards ? part.limits.At(1 - source.FractionOf(to)) : Transfer(to, source, part.limits)};
    const auto inner = [&](double w) { return Transfer(w, IntervalOf(i), laws_[i]->GetLimits()); };
    laws.push_back(laws_[i]->CreatePart(factory, {inner(from), inner(to), target, part.factor}));
    bounds.push_back(target.high);
  }
  // Rounding or a skipped last piece could leave the final bound slightly off the requested limit.
  bounds.back() = part.limits.high;
  return scope.Keep(factory.Make<VekCompositeLaw>(std::move(bounds), std::move(laws)));
}

void VekCompositeLaw::ListUsed(std::vector<const VekGeometry*>& used) const {
  used.insert(used.end(), laws_.begin(), laws_.end());
}

void VekCompositeLaw::Write(VekObjectWriter& writer) const {
  writer.WriteDoubles(bounds_);
  for (const VekLaw* law : laws_) writer.WriteObject(law);
  WriteScaleOption(writer);
}

// The number of laws is not in the stream: n bounds call for n - 1 laws. Fewer than two bounds
// read none, which the constructor rejects.
VekGeometry* VekCompositeLaw::Read(VekObjectReader& reader) {
  std::vector<double> bounds = reader.ReadDoubles();
  std::vector<VekRef<VekLaw>> laws;
  while (laws.size() + 1 < bounds.size()) laws.push_back(&reader.ReadObject<VekLaw>());
  VekCompositeLaw* law = reader.GetFactory().Make<VekCompositeLaw>(std::move(bounds), std::move(laws));
  law->ReadScaleOption(reader);
  return law;
}
