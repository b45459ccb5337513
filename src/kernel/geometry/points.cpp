/*
 * Implements points given by coordinates, points given by a parameter on a surface or an edge
 * curve, and macro points that gather several such points as one. Points on a carrier store the
 * carrier and a parameter, and work out their position on request. Each kind can be cloned through
 * a manager and written to or read from a stream, where reading must follow the order of writing.
 */
#include <vek/geometry/clone_manager.h>
#include <vek/geometry/curves/edge_curve.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/object_stream.h>
#include <vek/geometry/points.h>
#include <vek/geometry/surfaces/surface.h>

#include <algorithm>

#include "geometry/checks.h"

using namespace vek::geometry;

VEK_REGISTER_GEOMETRY(VekCartesianPoint);
VEK_REGISTER_GEOMETRY(VekPointOnSurface);
VEK_REGISTER_GEOMETRY(VekPointOnEdgeCurve);
VEK_REGISTER_GEOMETRY(VekMacroPoint);

VekCartesianPoint* VekGeoFactory::CreateCartesianPoint(const VekMathPoint& point) {
  return Make<VekCartesianPoint>(point);
}

VekCartesianPoint::VekCartesianPoint(VekGeoFactory& factory, const VekMathPoint& point)
    : VekPoint(factory), point_(point) {
  RequireFinite(point, "A point");
}

// Coordinates have no carrier to move with, so the manager has to map them itself.
VekGeometry* VekCartesianPoint::Clone(VekCloneManager& manager) const {
  return manager.GetFactory().CreateCartesianPoint(manager.Map(point_));
}

void VekCartesianPoint::Write(VekObjectWriter& writer) const { writer.WritePoint(point_); }

VekGeometry* VekCartesianPoint::Read(VekObjectReader& reader) {
  return reader.GetFactory().CreateCartesianPoint(reader.ReadPoint());
}

VekPointOnSurface* VekGeoFactory::CreatePointOnSurface(VekSurface& surface, const VekSurParam& param) {
  return Make<VekPointOnSurface>(surface, param);
}

VekPointOnSurface::VekPointOnSurface(VekGeoFactory& factory, VekSurface& surface, const VekSurParam& param)
    : VekPoint(factory), surface_(&surface), param_(param) {
  // The point keeps a reference to the surface, so both must belong to one factory. The parameter
  // has to be finite but is not compared with the surface's limits.
  RequireSameFactory(factory, surface);
  RequireFinite(param, "The parameter of a point");
}

// Evaluated afresh on each call, so the position follows later changes of the surface.
VekMathPoint VekPointOnSurface::GetMathPoint() const { return surface_->EvalPoint(param_); }

void VekPointOnSurface::ListUsed(std::vector<const VekGeometry*>& used) const { used.push_back(surface_); }

VekGeometry* VekPointOnSurface::Clone(VekCloneManager& manager) const {
  // The parameter is passed on as it is, because the image of the surface carries the
  // transformation. This relies on surfaces keeping the meaning of their parameters when cloned,
  // as the elementary ones do by adjusting their scales.
  return manager.GetFactory().CreatePointOnSurface(manager.Image(*surface_), param_);
}

void VekPointOnSurface::Write(VekObjectWriter& writer) const {
  writer.WriteObject(surface_);
  writer.WriteParam(param_);
}

VekGeometry* VekPointOnSurface::Read(VekObjectReader& reader) {
  // The surface is read in a statement of its own because C++ does not fix the order in which call
  // arguments are evaluated.
  VekSurface& surface = reader.ReadObject<VekSurface>();
  return reader.GetFactory().CreatePointOnSurface(surface, reader.ReadParam());
}

VekPointOnCurve::VekPointOnCurve(VekGeoFactory& factory, VekCrvParam param) : VekPoint(factory), param_(param) {
  RequireFinite(param, "The parameter of a point");
}

VekPointOnEdgeCurve* VekGeoFactory::CreatePointOnEdgeCurve(VekEdgeCurve& curve, VekCrvParam param) {
  return Make<VekPointOnEdgeCurve>(curve, param);
}

VekPointOnEdgeCurve::VekPointOnEdgeCurve(VekGeoFactory& factory, VekEdgeCurve& curve, VekCrvParam param)
    : VekPointOnCurve(factory, param), curve_(&curve) {
  RequireSameFactory(factory, curve);
}

VekMathPoint VekPointOnEdgeCurve::GetMathPoint() const { return curve_->EvalPoint(GetParam()); }

void VekPointOnEdgeCurve::ListUsed(std::vector<const VekGeometry*>& used) const { used.push_back(curve_); }

VekGeometry* VekPointOnEdgeCurve::Clone(VekCloneManager& manager) const {
  return manager.GetFactory().CreatePointOnEdgeCurve(manager.Image(*curve_), GetParam());
}

void VekPointOnEdgeCurve::Write(VekObjectWriter& writer) const {
  writer.WriteObject(curve_);
  writer.WriteDouble(GetParam());
}

VekGeometry* VekPointOnEdgeCurve::Read(VekObjectReader& reader) {
  // Read before the call, so that the curve is sure to leave the stream ahead of the parameter.
  VekEdgeCurve& curve = reader.ReadObject<VekEdgeCurve>();
  return reader.GetFactory().CreatePointOnEdgeCurve(curve, reader.ReadDouble());
}

VekMacroPoint* VekGeoFactory::CreateMacroPoint(VekPoint* first) {
  // Checked before anything is made, so a point of another factory leaves no empty macro point
  // behind. A null `first` gives an empty one.
  if (first) RequireSameFactory(*this, *first);
  VekMacroPoint* macro_point = Make<VekMacroPoint>();
  if (first) macro_point->Append(*first);
  return macro_point;
}

// Members are never macro points themselves: appending one appends its members instead, so the
// recursion goes one level deep. A point that is already a member is ignored and notes no edit.
// Duplicates are recognised by address, so two different points at the same place both stay.
void VekMacroPoint::Append(VekPoint& point) {
  RequireSameFactory(GetFactory(), point);
  if (const auto* other = point.As<VekMacroPoint>()) {
    for (const auto& member : other->points_) Append(*member);
  } else if (std::ranges::count(points_, &point, &VekRef<VekPoint>::Get) == 0) {
    points_.emplace_back(&point);
    NoteEdit();
  }
}

// Compares addresses, not positions. An edit is noted even if the point was not a member.
void VekMacroPoint::Remove(const VekPoint& point) {
  std::erase_if(points_, [target = &point](const VekPoint* member) { return member == target; });
  NoteEdit();
}

// Finds the first member that lies on this very curve object, or returns null. A curve of equal
// shape does not count.
VekPointOnEdgeCurve* VekMacroPoint::GetPointOn(const VekEdgeCurve& curve) const {
  for (const auto& member : points_) {
    auto* point = member->As<VekPointOnEdgeCurve>();
    if (point && &point->GetEdgeCurve() == &curve) return point;
  }
  return nullptr;
}

VekPointOnSurface* VekMacroPoint::GetPointOn(const VekSurface& surface) const {
  for (const auto& member : points_) {
    auto* point = member->As<VekPointOnSurface>();
    if (point && &point->GetSurface() == &surface) return point;
  }
  return nullptr;
}

// The largest distance between any two members, found by comparing each position with all earlier
// ones. Positions 0, 1 and 3 on a line give 1, then 3 and 2, so the gap is 3. With fewer than two
// members it is 0.
double VekMacroPoint::GetGap() const {
  std::vector<VekMathPoint> positions;
  double gap = 0;
  for (const auto& member : points_) {
    const VekMathPoint position = member->GetMathPoint();
    for (const VekMathPoint& earlier : positions) gap = std::max(gap, position.DistanceTo(earlier));
    positions.push_back(position);
  }
  return gap;
}

VekMathPoint VekMacroPoint::GetMathPoint() const {
  // Guards the call of front() below, which is undefined on an empty list.
  if (points_.empty()) ThrowInvalid("A macro point", "without points has no position");
  // The first member stands for the whole, so the order of the members matters, and removing the
  // first can move the macro point.
  return points_.front()->GetMathPoint();
}

void VekMacroPoint::ListUsed(std::vector<const VekGeometry*>& used) const {
  used.insert(used.end(), points_.begin(), points_.end());
}

VekGeometry* VekMacroPoint::Clone(VekCloneManager& manager) const {
  VekMacroPoint* image = manager.GetFactory().CreateMacroPoint();
  // Appending in the old order keeps the same member in front, and with it the position.
  for (const auto& member : points_) image->Append(manager.Image(*member));
  return image;
}

void VekMacroPoint::Write(VekObjectWriter& writer) const {
  writer.WriteCount(points_.size());
  for (const auto& member : points_) writer.WriteObject(member);
}

VekGeometry* VekMacroPoint::Read(VekObjectReader& reader) {
  VekMacroPoint* macro_point = reader.GetFactory().CreateMacroPoint();
  // The count is read once, before the members, as Write puts it. Going through Append applies the
  // factory and duplicate checks to stream data too.
  for (std::size_t left = reader.ReadCount(); left > 0; --left) macro_point->Append(reader.ReadObject<VekPoint>());
  return macro_point;
}
