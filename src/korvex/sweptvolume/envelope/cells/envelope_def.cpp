/*
 * Keeps the data of one tool face and the results of its current run: skins, bifurcation zones and
 * envelope function. Neighbours and boundary points must be set before CreateEnvelopeFunction,
 * because GetEnvelopeFace reads them as they stand at the call. ResetRunData drops the run's
 * results and leaves the description of the face in place for the next interval.
 */
#include "sweptvolume/envelope/cells/envelope_def.h"

#include <vek/base/configuration.h>
#include <vek/base/error.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces.h>

#include "sweptvolume/envelope/cells/bifurcation_tracker.h"
#include "sweptvolume/envelope/cells/surface.h"
#include "sweptvolume/envelope/functions/envelope_function.h"

namespace korvex::sweptvolume {

VekVswpEnvelopeDef::VekVswpEnvelopeDef(VekSurface* surface, VekBody* tool_body, const VekMathVector& axis_direction,
                                       VekGeoFactory* factory, VekSoftwareConfiguration* configuration)
    : surface_(surface),
      tool_body_(tool_body),
      axis_direction_(axis_direction),
      factory_(factory),
      tolerance_(factory ? factory->GetTolerance() : VekGetDefaultTolerance()),
      levels_{GetNoxLevel(configuration, "VekVswpEnvelopeDef::VekVswpEnvelopeDef")},
      configuration_(configuration) {
  // The lines below test both pointers again: without a factory, the default tolerance set
  // supplies the resolution.
  if (!surface || !factory) VekNoxnull();
  is_plane_ = surface && surface->IsATypeOf(VekGeometricType::kPlane);
  half_resolution_ = 0.5 * (factory ? factory->GetResolution() : tolerance_.Resolution());
  // With a resolution of 0.001 the solver tolerance is 0.01, while half_resolution_ is 0.0005 if
  // the factory reports the same value.
  solver_tolerance_ = 10 * tolerance_.Resolution();
  confusion_tolerance_ = tolerance_.SmallLength();
}

VekVswpEnvelopeDef::~VekVswpEnvelopeDef() {
  // The neighbours are plain pointers to definitions owned elsewhere, so they are only cleared,
  // whereas the run data is owned and destroyed here.
  ResetRunData();
  neighbours_[0] = {};
  neighbours_[1] = {};
}

void VekVswpEnvelopeDef::SetBoundaryPoints(const VekMathPoint& side0, const VekMathPoint& side1) {
  boundary_points_[0] = side0;
  boundary_points_[1] = side1;
  has_boundary_points_ = true;
}

VekVswpSurface* VekVswpEnvelopeDef::GetSkin(int index) const {
  // Positions start at 1: with three skins, 1 to 3 are valid, and 0 or 4 gives null.
  if (index < 1 || index > GetSkinCount()) return nullptr;
  return skins_[index - 1].get();
}

VekVswpSurface* VekVswpEnvelopeDef::RegisterSkin(std::unique_ptr<VekVswpSurface> skin, const VekTopData& top_data) {
  if (!skin) {
    VekNoxnull();
    return nullptr;
  }
  // The skin is computed before it is stored, so the table holds only skins whose computation
  // raised no kernel error. On such an error the unique_ptr still owns the skin and deletes it on
  // return.
  if (VekCatch([&] { skin->ComputeSkin(top_data); })) return nullptr;
  skins_.push_back(std::move(skin));
  // The pointer survives later growth of the table, since the vector moves only the owning
  // pointers, but it ends with ResetRunData.
  return skins_.back().get();
}

void VekVswpEnvelopeDef::AddBifurcationZone(std::unique_ptr<VekVswpBifurcationTracker> zone) {
  if (!zone) {
    VekNoxnull();
    return;
  }
  zones_.push_back(std::move(zone));
}

VekVswpEnvelopeFace VekVswpEnvelopeDef::GetEnvelopeFace() const {
  VekVswpEnvelopeFace face;
  face.surface = surface_;
  face.axis_direction = VekMathDirection(axis_direction_);
  face.boundary_points = {boundary_points_[0], boundary_points_[1]};
  for (int side = 0; side < 2; ++side) {
    const VekVswpEnvelopeDef* neighbour = neighbours_[side].definition;
    // The null test must come first, as IsPlane is called on the neighbour.
    face.neighbours[side] = !neighbour             ? VekVswpNeighbourKind::kMissing
                            : neighbour->IsPlane() ? VekVswpNeighbourKind::kPlanar
                                                   : VekVswpNeighbourKind::kCurved;
  }
  face.solver_tolerance = solver_tolerance_;
  face.confusion_tolerance = confusion_tolerance_;
  return face;
}

std::unique_ptr<VekVswpEnvelopeFunction> VekVswpEnvelopeDef::CreateEnvelopeFunction(
    const VekBodyMotion& motion, const VekMathInterval& interval) const {
  if (!factory_) {
    VekNoxnull();
    VekThrow<VekInternalError>("VswpEnvelopeDef", "an envelope definition without factory");
  }
  // The caller owns the new function; envelope_function_ is not touched.
  return std::make_unique<VekVswpEnvelopeFunction>(GetEnvelopeFace(), motion, interval, configuration_);
}

void VekVswpEnvelopeDef::SetEnvelopeFunction(std::unique_ptr<VekVswpEnvelopeFunction> function) {
  envelope_function_ = std::move(function);
}

void VekVswpEnvelopeDef::ResetRunData() {
  skins_.clear();
  // Each zone is reset while it still exists, before the table is cleared. The neighbours, the
  // boundary points and bifurcation_step_done_ are kept.
  for (const auto& zone : zones_) zone->ResetZone();
  zones_.clear();
  envelope_function_.reset();
}

}  // namespace korvex::sweptvolume
