#include <vek/geometry/clone_manager.h>
#include <vek/geometry/curves/edge_curve.h>
#include <vek/geometry/curves/pcurve.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/object_stream.h>
#include <vek/geometry/surfaces/surface.h>

#include <algorithm>
#include <array>
#include <span>

#include "geometry/checks.h"
#include "geometry/curves/edge_curve_members.h"
#include "geometry/curves/facing.h"
#include "geometry/knots.h"

using namespace vek::geometry;

VEK_REGISTER_GEOMETRY(VekSimCurve);
VEK_REGISTER_GEOMETRY(VekIntCurve);
VEK_REGISTER_GEOMETRY(VekMergedCurve);

namespace {

/// Curves met so far in a search, as the nested edge curves entered. An edge curve nests a few at most, so the first
/// ones are kept in place: this is asked at every turn, and a list on the heap would cost more than the search.
class CurveSet {
 public:
  bool Contains(const VekCurve* curve) const {
    return std::ranges::count(std::span(first_.data(), first_count_), curve) > 0 ||
           std::ranges::count(more_, curve) > 0;
  }
  void Add(const VekCurve* curve) {
    if (first_count_ < first_.size()) {
      first_[first_count_++] = curve;
    } else {
      more_.push_back(curve);
    }
  }

 private:
  std::array<const VekCurve*, 8> first_{};
  std::size_t first_count_ = 0;
  std::vector<const VekCurve*> more_;
};

/// Calls `visit` for each curve beneath an edge curve until it returns true. Nested edge curves may be shared, so each
/// is entered only once.
template <class Visit>
bool FindBeneath(const VekEdgeCurve& curve, CurveSet& entered, const Visit& visit) {
  for (const auto& representation : curve.GetRepresentations()) {
    const auto* nested = representation.curve->As<VekEdgeCurve>();
    if (nested && entered.Contains(nested)) continue;
    if (visit(*representation.curve)) return true;
    if (!nested) continue;
    entered.Add(nested);
    if (FindBeneath(*nested, entered, visit)) return true;
  }
  return false;
}

template <class Visit>
bool FindBeneath(const VekEdgeCurve& curve, const Visit& visit) {
  CurveSet entered;
  return FindBeneath(curve, entered, visit);
}

VekPCurve* AsPCurveOn(VekCurve& curve, const VekSurface& surface) {
  auto* pcurve = curve.As<VekPCurve>();
  return pcurve && &pcurve->GetSurface() == &surface ? pcurve : nullptr;
}

/// Whether `curve` is, or holds at any depth, the edge curve `used`. Surfaces never hold edge curves.
bool Uses(const VekCurve& curve, const VekEdgeCurve& used) {
  const auto* edge_curve = curve.As<VekEdgeCurve>();
  return edge_curve && edge_curve->Contains(used);
}

/// The table of `pairs`, or the affine map through its ends if that keeps facing points within `tolerance`.
VekParamMap Simplest(const VekCurve& first, const VekCurve& second, std::vector<VekParamMap::Pair> pairs,
                     double tolerance) {
  VekParamMap table = VekParamMap::Table(std::move(pairs));
  const VekParamMap affine = VekParamMap::Affine(table.GetFactor(), table.GetShift());
  const VekCrvLimits range{table.GetTable().front().from, table.GetTable().back().from};
  const bool spans_second = affine.Map(range).Contains(second.GetLimits(), KnotTolerance(second.GetLimits()));
  return spans_second && FacingCurves{first, second, affine}.MeasureGap(range) <= tolerance ? affine : table;
}

using Representation = VekEdgeCurve::Representation;

/// The first of `representations` that is `curve`; null when none is.
const Representation* DirectIn(std::span<const Representation> representations, const VekCurve& curve) {
  for (const Representation& representation : representations) {
    if (representation.curve == &curve) return &representation;
  }
  return nullptr;
}

/// The representation that holds `member`: the member itself, else the first nested edge curve that holds it.
const Representation* HolderIn(std::span<const Representation> representations, const VekCurve& member) {
  if (const Representation* direct = DirectIn(representations, member)) return direct;
  for (const Representation& representation : representations) {
    const auto* nested = representation.curve->As<VekEdgeCurve>();
    if (nested && nested->Contains(member)) return &representation;
  }
  return nullptr;
}

/// One edge curve on the way down from the one searched, with the edge curve it was entered from.
struct Level {
  const VekEdgeCurve& curve;
  const Level* outer = nullptr;
};

/// What `GetRange` gives for `member`, a representation of `level`'s curve met on the way down from the searched edge
/// curve for the first time: the stretch given where the member is a representation highest up, taken up through the
/// nested edge curves that were passed. Those are the holders that `GetRange` would search for, as any holder before
/// them would have been walked, and the member met in it, first.
VekCrvLimits RangeAlong(const Level& level, const VekCurve& member) {
  const Level* given_at = nullptr;
  const Representation* given = nullptr;
  for (const Level* at = &level; at; at = at->outer) {
    if (const Representation* direct = DirectIn(at->curve.GetRepresentations(), member)) given_at = at, given = direct;
  }
  VekCrvLimits range = given->range;
  for (const Level* at = given_at; at->outer; at = at->outer) {
    const Representation& holder = *DirectIn(at->outer->curve.GetRepresentations(), at->curve);
    const FacingCurves facing{at->outer->curve, *holder.curve, holder.map};
    range = VekCrvLimits::Between(facing.Backward(range.low), facing.Backward(range.high));
  }
  return range;
}

/// `FindBeneath`, with the way down to each curve: calls `visit(curve, level)` for each curve beneath `level`'s, as a
/// representation of `level`'s curve, until it returns true.
template <class Visit>
bool FindBeneathAlong(const Level& level, CurveSet& entered, const Visit& visit) {
  for (const auto& representation : level.curve.GetRepresentations()) {
    const auto* nested = representation.curve->As<VekEdgeCurve>();
    if (nested && entered.Contains(nested)) continue;
    if (visit(*representation.curve, level)) return true;
    if (!nested) continue;
    entered.Add(nested);
    if (FindBeneathAlong(Level{*nested, &level}, entered, visit)) return true;
  }
  return false;
}

}  // namespace

VekOrientation vek::geometry::ToMemberOriented(const VekEdgeCurve& curve, const VekCurve& member,
                                               std::span<VekCrvParam> params) {
  if (&member == &curve) return kVekPositive;
  const Representation* holder = HolderIn(curve.GetRepresentations(), member);
  if (!holder) ThrowInvalid(member.GetClassName(), "is no member of the edge curve");
  const FacingCurves facing{curve, *holder->curve, holder->map};
  for (VekCrvParam& param : params) param = facing.Forward(param);
  const VekOrientation orientation = holder->map.GetOrientation();
  if (holder->curve == &member) return orientation;
  return static_cast<VekOrientation>(orientation *
                                     ToMemberOriented(*holder->curve->As<VekEdgeCurve>(), member, params));
}

VekSimCurve* VekGeoFactory::CreateSimCurve(VekCurve& curve) { return Make<VekSimCurve>(curve); }

VekIntCurve* VekGeoFactory::CreateIntCurve(VekPCurve& first, VekPCurve& second, const VekParamMap& map, double gap) {
  if (&first == &second) ThrowInvalid("An intersection curve", "needs two p-curves");
  VekFactoryScope scope(*this);
  VekIntCurve* curve = Make<VekIntCurve>(first);
  curve->AddCurve(second, map, gap);
  return scope.Keep(curve);
}

VekMergedCurve* VekGeoFactory::CreateMergedCurve(VekCurve& curve) { return Make<VekMergedCurve>(curve); }

VekMergedCurve* VekGeoFactory::CreateMergedCurve(const VekSetOfPointsMapX& table) {
  return CreateMergedCurve(std::span(&table, 1));
}

VekMergedCurve* VekGeoFactory::CreateMergedCurve(std::span<const VekSetOfPointsMapX> tables) {
  const auto is_complete = [](const VekSetOfPointsMapX& table) { return table.first && table.second; };
  if (tables.empty() || !std::ranges::all_of(tables, is_complete)) ThrowInvalid("A merged curve", "lacks a curve");
  VekFactoryScope scope(*this);
  VekMergedCurve* merged = CreateMergedCurve(*tables.front().first);
  for (const VekSetOfPointsMapX& table : tables) {
    std::vector<VekParamMap::Pair> pairs = table.params;
    for (VekParamMap::Pair& pair : pairs) pair.from = merged->FromMember(*table.first, pair.from);
    // A curve merged with one that is itself off the reference may be off by both gaps.
    const double gap = table.tolerance + (table.first == &merged->GetRefCurve() ? 0 : merged->GetGap());
    merged->AddCurve(*table.second, Simplest(*merged, *table.second, std::move(pairs), tolerance_.SmallLength()), gap);
  }
  return scope.Keep(merged);
}

VekEdgeCurve::VekEdgeCurve(VekGeoFactory& factory, VekCurve& reference) : VekCurve(factory) {
  Append({&reference, {}, reference.GetLimits()});
  SetLimits(reference.GetLimits());
}

void VekEdgeCurve::Append(Representation representation) {
  RequireSameFactory(GetFactory(), *representation.curve);
  representations_.push_back(std::move(representation));
  NoteEdit();
}

VekCurve& VekEdgeCurve::GetLeafCurve() const {
  const auto* nested = GetRefCurve().As<VekEdgeCurve>();
  return nested ? nested->GetLeafCurve() : GetRefCurve();
}

double VekEdgeCurve::GetGap() const {
  double gap = gap_;
  FindBeneath(*this, [&gap](const VekCurve& curve) {
    if (const auto* nested = curve.As<VekEdgeCurve>()) gap = std::max(gap, nested->gap_);
    return false;
  });
  return gap;
}

void VekEdgeCurve::AddCurve(VekCurve& curve, const VekParamMap& map, double gap) {
  RequireFinite(gap, "The gap of an edge curve");
  if (Uses(curve, *this)) ThrowInvalid("An edge curve", "cannot hold itself");
  if (std::ranges::any_of(representations_, [&](const Representation& held) { return held.curve == &curve; })) return;
  VekCrvLimits range = map.Unmap(curve.GetLimits());
  if (!map.IsAffine()) range = {map.GetTable().front().from, map.GetTable().back().from};
  Append({&curve, map, range});
  gap_ = std::max(gap_, gap);
}

void VekEdgeCurve::AddFacingCurve(VekCurve& curve, const VekCrvLimits& range, VekOrientation orientation) {
  if (!range.IsValid() || std::abs(orientation) != 1)
    ThrowInvalid("The range or the sign of a facing curve", "is invalid");
  const VekCrvLimits& limits = curve.GetLimits();
  const VekParamMap map = PairByProjection(*this, curve, {range.low, orientation > 0 ? limits.low : limits.high},
                                           {range.high, orientation > 0 ? limits.high : limits.low},
                                           GetFactory().GetTolerance().SmallLength());
  AddCurve(curve, map, FacingCurves{*this, curve, map}.MeasureGap(range));
}

void VekEdgeCurve::RemoveCurve(const VekCurve& curve) {
  if (&curve == &GetRefCurve()) ThrowInvalid("The reference of an edge curve", "cannot be removed");
  std::erase_if(representations_, [target = &curve](const Representation& held) { return held.curve == target; });
  NoteEdit();
}

bool VekEdgeCurve::Contains(const VekCurve& member) const {
  return &member == this || FindBeneath(*this, [&member](const VekCurve& curve) { return &curve == &member; });
}

const VekEdgeCurve::Representation* VekEdgeCurve::FindHolder(const VekCurve& member) const {
  return HolderIn(representations_, member);
}

const VekEdgeCurve::Representation& VekEdgeCurve::GetHolder(const VekCurve& member) const {
  const Representation* holder = FindHolder(member);
  if (!holder) ThrowInvalid(member.GetClassName(), "is no member of the edge curve");
  return *holder;
}

VekOrientation VekEdgeCurve::GetOrientation(const VekCurve& member) const {
  if (&member == this) return kVekPositive;
  const Representation* holder = FindHolder(member);
  if (!holder) return kVekUnknownOrientation;
  const auto* nested = holder->curve->As<VekEdgeCurve>();
  return holder->map.GetOrientation() * (nested ? nested->GetOrientation(member) : kVekPositive);
}

VekCrvLimits VekEdgeCurve::GetRange(const VekCurve& member) const {
  if (&member == this) return GetLimits();
  const Representation& holder = GetHolder(member);
  if (holder.curve == &member) return holder.range;
  const VekCrvLimits inner = holder.curve->As<VekEdgeCurve>()->GetRange(member);
  return VekCrvLimits::Between(FromMember(*holder.curve, inner.low), FromMember(*holder.curve, inner.high));
}

VekPCurve* VekEdgeCurve::GetPCurve(const VekSurface& surface) const {
  VekPCurve* found = nullptr;
  FindBeneath(*this, [&](VekCurve& curve) { return (found = AsPCurveOn(curve, surface)) != nullptr; });
  return found;
}

VekPCurve* VekEdgeCurve::GetPCurve(const VekSurface& surface, const VekCrvLimits& range) const {
  const double tolerance = KnotTolerance(range) + VekMathEpsilon;
  VekPCurve* best = nullptr;
  // A p-curve that only touches a proper range at one end belongs to the neighbouring edge.
  double best_overlap = range.Span() > 2 * tolerance ? 0 : -2 * tolerance;
  // Walked in place, as edges are asked for their p-curves at every turn: a p-curve met again has the overlap it had,
  // which never beats the best so far, so it is passed over. No overlap exceeds the range's span, so once the best
  // comes within the tolerance of it nothing after can beat it.
  const VekCurve* leaf = &GetLeafCurve();
  const double most = range.Span();
  CurveSet met, entered;
  FindBeneathAlong(Level{*this}, entered, [&](VekCurve& curve, const Level& level) {
    VekPCurve* pcurve = AsPCurveOn(curve, surface);
    if (!pcurve) return false;
    if (met.Contains(pcurve)) return false;
    met.Add(pcurve);
    const double overlap = pcurve == leaf ? most : RangeAlong(level, *pcurve).Intersection(range).Span();
    if (overlap > best_overlap + tolerance) {
      best = pcurve;
      best_overlap = overlap;
    }
    return best && best_overlap + tolerance >= most;
  });
  return best;
}

std::vector<VekPCurve*> VekEdgeCurve::GetPCurves(const VekSurface& surface) const {
  std::vector<VekPCurve*> pcurves;
  FindBeneath(*this, [&](VekCurve& curve) {
    VekPCurve* pcurve = AsPCurveOn(curve, surface);
    if (pcurve && std::ranges::count(pcurves, pcurve) == 0) pcurves.push_back(pcurve);
    return false;
  });
  return pcurves;
}

VekCrvParam VekEdgeCurve::ToMember(const VekCurve& member, VekCrvParam param) const {
  if (&member == this) return param;
  const Representation& holder = GetHolder(member);
  const double held_param = FacingCurves{*this, *holder.curve, holder.map}.Forward(param);
  return holder.curve == &member ? held_param : holder.curve->As<VekEdgeCurve>()->ToMember(member, held_param);
}

void VekEdgeCurve::ToMember(const VekCurve& member, std::span<VekCrvParam> params) const {
  if (&member == this) return;
  const Representation& holder = GetHolder(member);
  const FacingCurves facing{*this, *holder.curve, holder.map};
  for (VekCrvParam& param : params) param = facing.Forward(param);
  if (holder.curve != &member) holder.curve->As<VekEdgeCurve>()->ToMember(member, params);
}

VekCrvParam VekEdgeCurve::FromMember(const VekCurve& member, VekCrvParam member_param) const {
  if (&member == this) return member_param;
  const Representation& holder = GetHolder(member);
  const double held_param =
      holder.curve == &member ? member_param : holder.curve->As<VekEdgeCurve>()->FromMember(member, member_param);
  return FacingCurves{*this, *holder.curve, holder.map}.Backward(held_param);
}

std::optional<VekParamMap> VekEdgeCurve::GetAffineMap(const VekCurve& member) const {
  if (&member == this) return VekParamMap();
  const Representation& holder = GetHolder(member);
  if (!holder.map.IsAffine()) return std::nullopt;
  if (holder.curve == &member) return holder.map;
  const std::optional<VekParamMap> inner = holder.curve->As<VekEdgeCurve>()->GetAffineMap(member);
  if (!inner) return std::nullopt;
  return VekParamMap::Affine(inner->GetFactor() * holder.map.GetFactor(), inner->Map(holder.map.GetShift()));
}

std::vector<VekKnot> VekEdgeCurve::GetInnerKnots(const VekCrvLimits& limits) const {
  return GetRefCurve().GetInnerKnots(limits);
}

VekCrvEvalResult VekEdgeCurve::Evaluate(VekCrvParam param, int order, bool before) const {
  return GetRefCurve().Eval(param, order, SideOf(before));
}

void VekEdgeCurve::ListUsed(std::vector<const VekGeometry*>& used) const {
  for (const Representation& representation : representations_) used.push_back(representation.curve);
}

template <class Kind>
VekGeometry* VekEdgeCurve::CloneAs(VekCloneManager& manager) const {
  VekEdgeCurve* image = manager.GetFactory().Make<Kind>(manager.Image(GetRefCurve()));
  image->representations_.front().range = representations_.front().range;
  for (const auto& [curve, map, range] : GetRepresentations().subspan(1))
    image->Append({&manager.Image(*curve), map, range});
  image->gap_ = gap_ * manager.GetScale();
  image->SetLimits(GetLimits());
  return image;
}

void VekEdgeCurve::Write(VekObjectWriter& writer) const {
  writer.WriteObject(&GetRefCurve());
  writer.WriteLimits(representations_.front().range);
  writer.WriteCount(representations_.size() - 1);
  for (const auto& [curve, map, range] : GetRepresentations().subspan(1)) {
    writer.WriteObject(curve);
    map.Write(writer);
    writer.WriteLimits(range);
  }
  writer.WriteDouble(gap_);
  writer.WriteLimits(GetLimits());
}

template <class Kind>
VekGeometry* VekEdgeCurve::ReadAs(VekObjectReader& reader) {
  VekEdgeCurve* curve = reader.GetFactory().Make<Kind>(reader.ReadObject<VekCurve>());
  curve->representations_.front().range = reader.ReadCrvLimits();
  for (std::size_t left = reader.ReadCount(); left > 0; --left) {
    curve->Append({&reader.ReadObject<VekCurve>(), VekParamMap::Read(reader), reader.ReadCrvLimits()});
  }
  curve->gap_ = reader.ReadDouble();
  if (curve->gap_ < 0) reader.Fail("the gap of an edge curve is negative");
  curve->SetLimits(reader.ReadCrvLimits());
  return curve;
}

VekGeometry* VekSimCurve::Clone(VekCloneManager& manager) const { return CloneAs<VekSimCurve>(manager); }
VekGeometry* VekIntCurve::Clone(VekCloneManager& manager) const { return CloneAs<VekIntCurve>(manager); }
VekGeometry* VekMergedCurve::Clone(VekCloneManager& manager) const { return CloneAs<VekMergedCurve>(manager); }

VekGeometry* VekSimCurve::Read(VekObjectReader& reader) { return ReadAs<VekSimCurve>(reader); }
VekGeometry* VekIntCurve::Read(VekObjectReader& reader) { return ReadAs<VekIntCurve>(reader); }
VekGeometry* VekMergedCurve::Read(VekObjectReader& reader) { return ReadAs<VekMergedCurve>(reader); }

VekEdgeCurveIterator::VekEdgeCurveIterator(const VekEdgeCurve& curve, VekGeometricType type, Scan scan) {
  FindBeneath(curve, [&](VekCurve& member) {
    const bool wanted = member.IsATypeOf(type) && (scan == Scan::kEverything || !member.As<VekEdgeCurve>());
    if (wanted && std::ranges::count(curves_, &member) == 0) curves_.push_back(&member);
    return false;
  });
}
