/*
 * Turns the parts of a print set-up into the inputs of the 2-D and 3-D nestings. The orientation
 * pass has to run first: it stores a motion in each exact part, and the builders then measure the
 * geometry under that motion. Tessellation at the definition's sag supplies the boxes, the volumes
 * and the 3-D bodies. Each built part carries the index of its record as its id, so a result can
 * be traced back even when other records were left out.
 */
#include "printing/print_setup_preparation.h"

#include "printing/contours/nesting_2d_parts.h"
#include "printing/orientation/orientation_optimizer.h"

#include <korvex/nesting/nesting_job_launcher.h>
#include <vek/base/environment.h>
#include <vek/base/error.h>
#include <vek/base/output.h>
#include <vek/geometry/clone_manager.h>
#include <vek/geometry/factory.h>
#include <vek/math/constants.h>
#include <vek/math/exact_arithmetic.h>
#include <vek/mesh/conversion.h>
#include <vek/mesh/measures.h>
#include <vek/modeling/tessellation/tess_body.h>
#include <vek/topology/body.h>

#include <algorithm>
#include <cmath>

// With distance 4 and factor 0.5 each face moves by 2, so a side of 10 becomes 14. An empty box is
// left alone, because shifting its sentinel limits would give no meaningful box.
void VekInflateBox(double distance, double factor, VekMathBox& box) {
  if (box.IsEmpty()) return;
  const double d = distance * factor;
  box = VekMathBox(box.GetLow() - VekMathVector(d, d, d), box.GetHigh() + VekMathVector(d, d, d));
}

VekMathBox VekPrintSetupPreparation::ComputeOrientedBox(const VekPrintSetupPart& part) const {
  // Box parts are returned as given: the orientation pass computes no motion for them.
  if (const auto* box = std::get_if<VekPrintSetupPart::kBox>(&part.geometry)) return *box;
  std::vector<VekRef<VekPolyBody>> bodies;
  if (const auto* exact = std::get_if<VekPrintSetupPart::kBodies>(&part.geometry)) {
    for (const VekBody* body : *exact) bodies.push_back(TessellateBody(*body));
  } else {
    bodies.push_back(VekPolyBodyFromMeshBuilder::Run(*std::get<VekPrintSetupPart::kMesh>(part.geometry)));
  }
  // Bodies without facets come back null and must go before the box is computed.
  std::erase(bodies, VekRef<VekPolyBody>());
  return ComputePolyBodyBox(bodies, part.orientation);
}

// The returned list can be shorter than the definition's: mesh parts, parts with an empty box and
// parts that do not fit the tray are left out. Callers have to go by the part id, not by the
// position in the list.
std::vector<VekNesting2DPart> VekPrintSetupPreparation::Build2DNestingParts(const VekNestingGeometryContext& context,
                                                                            bool layers, bool by_contour,
                                                                            const VekMathBox& tray_box,
                                                                            std::vector<double>& areas) const {
  std::vector<VekNesting2DPart> parts;
  // One entry per record, 0 for those skipped early. On the box path the area is stored before the
  // fit test, so a part too large for the tray still has one.
  areas.assign(definition_.parts.size(), 0.0);
  // Each part takes half the spacing on every side, so two grown contours that touch leave the
  // full distance between the parts. With a distance of 4, a 10 by 6 box grows to 14 by 10.
  const double h = definition_.distance_between_parts * 0.5;
  const VekMathVector tray = tray_box.GetSize();
  const double resolution = factory_ ? factory_->GetResolution() : 0;
  for (std::size_t i = 0; i < definition_.parts.size(); ++i) {
    const VekPrintSetupPart& record = definition_.parts[i];
    if (record.GetKind() == VekPrintSetupPart::kMesh) continue;
    // Without a factory no contours can be built, so exact parts fall through to the box path
    // below.
    if (record.GetKind() == VekPrintSetupPart::kBodies && by_contour && factory_) {
      const VekPartContours contours(*factory_, configuration_, context, definition_.sag);
      std::optional<VekNesting2DPart> part =
          BuildBodyNestingPart(contours, *factory_, context, record, static_cast<int>(i), tray_box,
                               definition_.distance_between_parts, definition_.fill_holes, layers, &areas[i]);
      if (part) parts.push_back(std::move(*part));
      continue;
    }
    const VekMathBox box = ComputeOrientedBox(record);
    if (box.IsEmpty()) continue;
    areas[i] = box.GetSize().x * box.GetSize().y;
    const VekMathBox grown(box.GetLow().x - h, box.GetHigh().x + h, box.GetLow().y - h, box.GetHigh().y + h, 0, 0);
    const double w = grown.GetSize().x, d = grown.GetSize().y;
    std::vector<double> angles;
    // A quarter turn swaps the sides. On a 12 by 20 tray, a grown 14 by 10 box fails unturned
    // since 12 < 14, but fits turned, since 12 >= 10 and 20 >= 14. A box that is square within the
    // resolution gets no second angle, which would only repeat the first.
    if (tray.x >= w && tray.y >= d) angles.push_back(0);
    if (tray.x >= d && tray.y >= w && std::abs(w - d) > resolution) angles.push_back(VekPI / 2);
    if (angles.empty()) continue;
    VekNestingPolygonSet contour;
    contour.AddPolygon(VekNestingPolygonSetMember::kOuter, true, VekNestingPolygon(grown));
    VekNesting2DPart part(context, contour, angles, static_cast<int>(i), record.count);
    // Layers need the part's height; the box gives it for every kind of part.
    if (layers) part.SetHeightRange(box.GetLow().z, box.GetHigh().z);
    parts.push_back(std::move(part));
  }
  return parts;
}

VekNestingPolygonSet VekPrintSetupPreparation::BuildTrayExclusions(const VekNestingGeometryContext& context) const {
  // With no factory, or neither exclusions nor zones, the set is empty and closes nothing.
  if (!factory_ || (definition_.exclusion_bodies.empty() && definition_.nesting_zone_bodies.empty())) return {};
  const VekPartContours contours(*factory_, configuration_, context, definition_.sag);
  return VekTrayExclusions::Compute(contours, context, definition_.exclusion_bodies, definition_.nesting_zone_bodies,
                                    definition_.tray_box)
      .Unite(context);
}

// Instances are laid out part after part, each part taking as many slots as its count. SlotOf in
// the definition relies on this order.
void VekPrintSetupPreparation::ComputePartOrientations(bool smallest_extent_vertical) {
  std::vector<VekPrintSetupInstance>& instances = results_.instances;
  instances.clear();
  results_.has_transformations = results_.has_optimized_values = true;
  // Statuses count as absent until a nesting has placed something, so IsPlaced is false for every
  // slot after this pass.
  results_.has_statuses = false;
  for (VekPrintSetupPart& part : definition_.parts) {
    const auto* bodies = std::get_if<VekPrintSetupPart::kBodies>(&part.geometry);
    if (!bodies) {
      // Boxes and meshes get default instances; leaving them out would shift the slots of the
      // parts that follow.
      instances.insert(instances.end(), part.count, VekPrintSetupInstance());
      continue;
    }
    // The part's own target wins. Without one, a nesting run minimizes the support area, while an
    // orientation-only run keeps the default target.
    VekPrintSetupOrientationTarget target;
    if (part.target) {
      target = *part.target;
    } else if (definition_.nesting_optimization_target != VekNestingTarget::kOrientationOnly) {
      target.SetMinimizeSupportArea();
    }
    VekPrintSetupOrientationOptimizer optimizer(*bodies, target, part.constraint);
    optimizer.Run();
    VekMathTransformation motion = optimizer.GetTransformation();
    if (smallest_extent_vertical) {
      // Turns the smallest extent to z. Extents 2, 5, 8 meet the first case and become 5, 8, 2;
      // extents 5, 2, 8 meet the second and become 8, 5, 2. If z is already smallest, or ties for
      // it, nothing changes. Both matrices permute the axes cyclically, so they are rotations and
      // never mirror the part. Multiplying on the left applies the turn after the optimizer's
      // motion.
      const VekMathVector d = optimizer.GetBox().GetSize();
      if (d.y > d.x && d.z > d.x) {
        motion = VekMathTransformation(VekMath3x3Matrix(0, 1, 0, 0, 0, 1, 1, 0, 0), {}) * motion;
      } else if (d.x >= d.y && d.z > d.y) {
        motion = VekMathTransformation(VekMath3x3Matrix(0, 0, 1, 1, 0, 0, 0, 1, 0), {}) * motion;
      }
    }
    // Kept in the part as well as in its instances: the box and 3-D builders read it from here.
    part.orientation = motion;
    part.optimized_value = optimizer.GetValue();
    instances.insert(instances.end(), part.count, {.transformation = motion, .optimized_value = part.optimized_value});
  }
}

// Nothing is cached here, so each call tessellates the body again.
VekRef<VekPolyBody> VekPrintSetupPreparation::TessellateBody(const VekBody& body) const {
  VekNoxTessellateParam param;
  param.sag = definition_.sag;
  return VekNoxCreateTessBody(body, param).GetPolyBody();
}

// In mesh mode the parts keep their bodies and h is not used; otherwise each part is replaced by
// its box, grown by h on every side.
std::vector<VekNesting3DPart> VekPrintSetupPreparation::Build3DNestingParts(bool mesh_mode, double h) const {
  std::vector<VekNesting3DPart> parts;
  parts.reserve(definition_.parts.size());
  for (std::size_t i = 0; i < definition_.parts.size(); ++i) {
    const VekPrintSetupPart& record = definition_.parts[i];
    const int id = static_cast<int>(i);
    VekNesting3DPart part;
    if (const auto* box = std::get_if<VekPrintSetupPart::kBox>(&record.geometry)) {
      part = VekNesting3DPart(*box, id, record.count);
    } else {
      if (const auto* bodies = std::get_if<VekPrintSetupPart::kBodies>(&record.geometry)) {
        for (const VekBody* body : *bodies) part.bodies.push_back(TessellateBody(*body));
      } else {
        VekRef<VekPolyBody> body =
            VekPolyBodyFromMeshBuilder::Run(*std::get<VekPrintSetupPart::kMesh>(record.geometry));
        if (body) body->Absorb({.domain_dimension = 3});
        part.bodies.push_back(std::move(body));
      }
      // Nulls have to go before the loop below, which dereferences every body.
      std::erase(part.bodies, VekRef<VekPolyBody>());
      part.transformation = record.orientation;
      part.box = ComputePolyBodyBox(part.bodies, part.transformation);
      part.part_id = id;
      part.count = record.count;
      for (const VekRef<VekPolyBody>& body : part.bodies) {
        part.volume += VekPolyBodyVolume::ComputeBodyVolumeAndInertia(*body).volume;
      }
    }
    if (!mesh_mode) {
      // Boxes stand for the parts: a box part as it is, the others by the box of their oriented geometry.
      VekMathBox box = part.box;
      VekInflateBox(h, 1.0, box);
      // This replaces the whole part, dropping the bodies, motion and volume gathered above.
      part = VekNesting3DPart(box, id, record.count);
    }
    // Set after the possible replacement, which would otherwise overwrite it.
    part.free_orientation = record.constraint.IsFreeOrientation();
    parts.push_back(std::move(part));
  }
  return parts;
}

// Gives one volume per record, for a single instance and not multiplied by the count. The
// orientation is left out, as a rigid motion does not change a volume.
std::vector<double> VekPrintSetupPreparation::ComputePartVolumes() const {
  std::vector<double> volumes;
  for (const VekPrintSetupPart& record : definition_.parts) {
    if (const auto* box = std::get_if<VekPrintSetupPart::kBox>(&record.geometry)) {
      volumes.push_back(box->Volume());
      continue;
    }
    std::vector<VekRef<VekPolyBody>> bodies;
    if (const auto* exact = std::get_if<VekPrintSetupPart::kBodies>(&record.geometry)) {
      for (const VekBody* body : *exact) bodies.push_back(TessellateBody(*body));
    } else {
      bodies.push_back(VekPolyBodyFromMeshBuilder::Run(*std::get<VekPrintSetupPart::kMesh>(record.geometry)));
      if (bodies.back()) bodies.back()->Absorb({.domain_dimension = 3});
    }
    double volume = 0;
    for (const VekRef<VekPolyBody>& body : bodies) {
      if (body) volume += VekPolyBodyVolume::ComputeBodyVolumeAndInertia(*body).volume;
    }
    // Facets that face inwards give a negative signed volume, so a sum of -30 is reported as 30.
    // The sign is dropped from the sum, not from each body.
    volumes.push_back(std::abs(volume));
  }
  return volumes;
}

std::vector<VekNesting3DPart> VekPrintSetupPreparation::BuildExclusionParts(bool mesh_mode) const {
  std::vector<VekNesting3DPart> obstacles;
  for (const VekBody* body : definition_.exclusion_bodies) {
    VekNesting3DPart obstacle;
    // Part ids are indices from 0 upwards, so -1 cannot collide with one.
    obstacle.part_id = -1;
    obstacle.bodies.push_back(TessellateBody(*body));
    // The default motion leaves exclusion bodies where the caller put them; they are not oriented
    // as parts are.
    obstacle.box = ComputePolyBodyBox(obstacle.bodies, {});
    if (!mesh_mode) obstacle = VekNesting3DPart(obstacle.box, -1, 0);
    obstacles.push_back(std::move(obstacle));
  }
  return obstacles;
}
