/*
 * Maps parameters either by a factor and a shift or by linear interpolation in a table of pairs.
 * Affine and Table check what they are given, and Through, Inverse and Read all build their result
 * by way of them. A table is kept with `from` rising and `to` strictly rising or falling, which
 * both directions of lookup rely on.
 */
#include <vek/geometry/curves/param_map.h>
#include <vek/geometry/object_stream.h>

#include <algorithm>

#include "geometry/checks.h"

using namespace vek::geometry;

namespace {

/// Exact at both pairs.
double Lerp(double x, double x0, double x1, double y0, double y1) {
  // At x0 the added term is zero, but at x1 rounding could miss y1, so that end is returned
  // directly.
  return x == x1 ? y1 : y0 + (x - x0) / (x1 - x0) * (y1 - y0);
}

}  // namespace

VekParamMap VekParamMap::Affine(double factor, double shift) {
  RequirePositive(std::abs(factor), "The factor of a parameter map");
  RequireFinite(shift, "The shift of a parameter map");
  VekParamMap map;
  map.factor_ = factor;
  map.shift_ = shift;
  return map;
}

VekParamMap VekParamMap::Through(const Pair& a, const Pair& b) {
  const double factor = (b.to - a.to) / (b.from - a.from);
  return Affine(factor, a.to - factor * a.from);
}

VekParamMap VekParamMap::Table(std::vector<Pair> pairs) {
  if (pairs.size() < 2) ThrowInvalid("A table of parameters", "needs two pairs");
  // Inverting a falling table leaves `from` descending: (0, 5), (1, 2) swaps to (5, 0), (2, 1) and
  // is turned round here.
  if (pairs.front().from > pairs.back().from) std::ranges::reverse(pairs);
  // The end pairs set the direction that every step must then follow.
  VekParamMap map = Through(pairs.front(), pairs.back());
  for (std::size_t i = 1; i < pairs.size(); ++i) {
    const bool advances =
        pairs[i].from > pairs[i - 1].from && (pairs[i].to - pairs[i - 1].to) * map.GetOrientation() > 0;
    if (!advances) ThrowInvalid("A table of parameters", "is not strictly monotone");
  }
  map.table_ = std::move(pairs);
  return map;
}

double VekParamMap::Interpolate(double from) const {
  const auto after = std::ranges::lower_bound(table_.begin() + 1, table_.end() - 1, from, {}, &Pair::from);
  return Lerp(from, after[-1].from, after->from, after[-1].to, after->to);
}

double VekParamMap::Unmap(double to) const {
  if (IsAffine()) return (to - shift_) / factor_;
  // Multiplying by the sign makes the keys ascend for the search even when `to` falls.
  const double sign = GetOrientation();
  const auto after = std::ranges::lower_bound(table_.begin() + 1, table_.end() - 1, sign * to, {},
                                              [sign](const Pair& pair) { return sign * pair.to; });
  return Lerp(to, after[-1].to, after->to, after[-1].from, after->from);
}

VekParamMap VekParamMap::Inverse() const {
  if (IsAffine()) return Affine(1 / factor_, -shift_ / factor_);
  std::vector<Pair> pairs = table_;
  for (Pair& pair : pairs) std::swap(pair.from, pair.to);
  return Table(std::move(pairs));
}

void VekParamMap::Write(VekObjectWriter& writer) const {
  writer.WriteCount(table_.size());
  if (IsAffine()) writer.WriteParam({factor_, shift_});
  for (const Pair& pair : table_) writer.WriteParam({pair.from, pair.to});
}

// A count of zero marks an affine map, whose factor and shift follow in place of pairs.
VekParamMap VekParamMap::Read(VekObjectReader& reader) {
  std::vector<Pair> pairs(reader.ReadCount(sizeof(Pair)));
  for (Pair& pair : pairs) pair = {reader.ReadDouble(), reader.ReadDouble()};
  if (!pairs.empty()) return Table(std::move(pairs));
  const auto [factor, shift] = reader.ReadParam();
  return Affine(factor, shift);
}
