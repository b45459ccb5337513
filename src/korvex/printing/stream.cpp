// The replay stream: the inputs, read back by the loader through the public operations, and the outputs.
#include "printing/print_setup_cx2.h"
#include "printing/replay_observer.h"

#include <korvex/services/korvex_factory.h>
#include <vek/base/environment.h>
#include <vek/base/output.h>
#include <vek/base/stream.h>
#include <vek/geometry/object_stream.h>
#include <vek/math/value_stream.h>
#include <vek/topology/body.h>
#include <vek/topology/replay/loader.h>
#include <vek/topology/replay/replay_factory.h>

namespace {

// Load accepts versions 1 to this one and tests the version for later fields: the interactive flag
// from 8, the support height from 13, the stop after the first iteration from 14. A field added to
// WriteInput needs a higher number here and a matching test in Load, or older streams are read out
// of step.
constexpr short kInputVersion = 14;
constexpr short kOutputVersion = 1;

// Target codes. A support-area goal, which the format once lost, has a code of its own.
enum TargetCode : short {
  // These values are stored in streams, so they must keep their meaning. WriteInput writes 3 for a
  // bounding box goal; 2 is understood on reading alone.
  kNoTarget = 0,
  kSupportVolume = 1,
  kBoundingBoxLegacy = 2,
  kBoundingBox = 3,
  kSupportArea = 4
};

// Gives the number that Load passes to SetNestingCriterion, independent of the enumerators' own
// values. Any other criterion gives 0, on which Load leaves the operator's default in place.
short NestingCriterionOf(VekPlacementCriterion code) {
  switch (code) {
    case VekPlacementCriterion::kSmallestUnitedBox:
      return 1;
    case VekPlacementCriterion::kUnitedBoxKept:
      return 2;
    case VekPlacementCriterion::kLowestFirst:
      return 3;
    case VekPlacementCriterion::kLeftmostFirst:
      return 4;
    default:
      return 0;
  }
}

// ReadMesh takes the values back in this same order. The vertices go first because a triangle that
// names a vertex not yet added is rejected there.
void WriteMesh(VekNoxStream& stream, const VekIPolyMesh& mesh) {
  stream.WriteLong(mesh.GetNbVertices());
  for (const VekMathPoint& p : mesh.GetPositions()) {
    stream.WriteDouble(p.x);
    stream.WriteDouble(p.y);
    stream.WriteDouble(p.z);
  }
  stream.WriteLong(mesh.GetNbTriangles());
  for (const VekPolyTriangle& t : mesh.GetTriangles()) {
    for (const int v : t) stream.WriteLong(v);
  }
}

VekRef<VekIPolyMesh> ReadMesh(VekNoxStream& stream) {
  VekRef<VekIPolyMesh> mesh = VekPolyMeshImpl::New();
  // The second argument is what one vertex takes in the stream, 3 doubles or 24 bytes; for a
  // triangle below it is three 32-bit numbers, 12 bytes.
  const int vertices = stream.ReadCount("", 3 * sizeof(double));
  for (int i = 0; i < vertices; ++i) {
    const double x = stream.ReadFinite(), y = stream.ReadFinite(), z = stream.ReadFinite();
    mesh->AddVertex({x, y, z});
  }
  const int triangles = stream.ReadCount("", 3 * sizeof(std::int32_t));
  for (int i = 0; i < triangles; ++i) {
    // Read into variables one after another: the order in which function arguments are evaluated
    // is not fixed, so reading inside the call could swap the indices.
    const int a = stream.ReadLong(), b = stream.ReadLong(), c = stream.ReadLong();
    if (mesh->AddTriangle(a, b, c) == 0) stream.Reject("a triangle names a vertex that does not exist");
  }
  return mesh;
}

}  // namespace

// Flattens the parts into parallel lists, then writes those and the settings. The order, types and
// conditions of the writes are the format: Load repeats them step by step, so a change here needs
// the same change there.
void VekPrintSetupCx2::WriteInput(VekNoxStream& stream) {
  stream.OpenWriteStreamHeader();
  stream.WriteShort(kInputVersion, "Version");
  const VekSoftwareConfiguration* configuration = GetSoftwareConfiguration();
  stream.WriteBoolean(configuration != nullptr);
  if (configuration) VekExtNoxReplay::StreamConfig(configuration, stream);

  // Bodies, boxes and meshes go into lists of their own, in part order. For a box, a part of two
  // bodies and another box, `kinds` gets 3 entries, `boxes` 12 values and `objects` 2; kinds and
  // body counts let Load deal them out again.
  std::vector<const VekGeometry*> objects;
  std::vector<short> kinds, target_codes;
  std::vector<double> boxes;
  std::vector<const VekIPolyMesh*> meshes;
  std::vector<std::int32_t> counts, body_counts;
  for (const VekPrintSetupPart& part : definition_.parts) {
    counts.push_back(part.count);
    kinds.push_back(static_cast<short>(part.GetKind()));
    body_counts.push_back(part.GetNbBodies());
    if (const auto* bodies = std::get_if<VekPrintSetupPart::kBodies>(&part.geometry)) {
      objects.insert(objects.end(), bodies->begin(), bodies->end());
    } else if (const auto* box = std::get_if<VekPrintSetupPart::kBox>(&part.geometry)) {
      const std::array<double, 6> limits = box->GetLimits();
      boxes.insert(boxes.end(), limits.begin(), limits.end());
    } else {
      meshes.push_back(std::get<VekPrintSetupPart::kMesh>(part.geometry).Get());
    }
    const auto& target = part.target;
    // The first goal that holds decides. A target with none of these goals is written as 5, which
    // Load reads back as a target without a goal; kNoTarget gives no target at all.
    target_codes.push_back(!target                                  ? kNoTarget
                           : target->GetMinimizeSupportVolume()     ? kSupportVolume
                           : target->GetMinimizeBoundingBoxVolume() ? kBoundingBox
                           : target->GetMinimizeSupportArea()       ? kSupportArea
                                                                    : 5);
  }
  // Exclusions and then zones follow the parts' bodies. Load walks this list with a single index
  // and depends on that order.
  objects.insert(objects.end(), definition_.exclusion_bodies.begin(), definition_.exclusion_bodies.end());
  objects.insert(objects.end(), definition_.nesting_zone_bodies.begin(), definition_.nesting_zone_bodies.end());

  stream.WriteCount(definition_.parts.size(), "PartSize");
  stream.WriteCount(objects.size(), "TotalBodySize");
  stream.WriteShorts(kinds, "BodyTypes");
  // This counts limits, not boxes: two boxes give 12.
  stream.WriteCount(boxes.size(), "NbBoxes");
  stream.WriteDoubles(boxes, "Boxes");
  stream.WriteCount(meshes.size(), "NbPolyMeshes");
  for (const VekIPolyMesh* mesh : meshes) WriteMesh(stream, *mesh);
  VekNoxQHTScaleManager::WriteFactory(stream, Factory());
  WriteGeometryKa(stream, objects, "All Objects");
  stream.WriteLongs(counts, "NbInstanceInPart");
  stream.WriteLongs(body_counts, "NbBodyInPart");
  stream.WriteCount(definition_.exclusion_bodies.size(), "ExclusionBodySize");
  stream.WriteCount(definition_.nesting_zone_bodies.size(), "NestingZoneBodySize");
  stream.WriteShorts(target_codes, "HasOrientationTarget");
  // The pair is written just for parts coded kSupportVolume, since that goal is tested first when
  // the codes are chosen. Load reads it on that code and would otherwise lose its place.
  for (const VekPrintSetupPart& part : definition_.parts) {
    double angle = 0, height = 0;
    if (part.target && part.target->GetMinimizeSupportVolume(angle, height)) {
      stream.WriteDouble(angle, "OrientationMiniAngle");
      stream.WriteDouble(height, "OrientationMiniHeight");
    }
  }
  // The flag is 1 for each part written here. On a 0, Load reads nothing more for the part and
  // keeps a default constraint.
  stream.WriteShorts(std::vector<short>(definition_.parts.size(), 1), "HasOrientationConstraint");
  for (const VekPrintSetupPart& part : definition_.parts) {
    VekMath3x3Matrix rotation;
    std::vector<double> angles;
    bool mirror = false;
    part.constraint.GetRotationList(rotation, angles, mirror);
    stream.WriteDouble(part.constraint.GetMinTrayDistance(), "MinTrayDistance");
    stream.WriteShort(part.constraint.IsFreeOrientation() ? 0 : 1, "FixedOrientation");
    VekWrite(stream, rotation);
    // No list means free rotation in the plane, which is not the same as a list without angles;
    // the count alone could not tell them apart.
    const bool has_list = !part.constraint.IsFreeRotation2D();
    stream.WriteShort(has_list ? 1 : 0, "HasAngleList");
    if (has_list) {
      stream.WriteCount(angles.size());
      stream.WriteDoubles(angles, "AngleList");
    }
    stream.WriteShort(mirror ? 1 : 0, "IsMirror");
  }
  VekWrite(stream, definition_.tray_box);
  stream.WriteDouble(definition_.distance_between_parts, "DistanceBetweenParts");
  stream.WriteBoolean(definition_.interlocking, "Interlocking");
  stream.WriteBoolean(definition_.fill_holes, "FillHoles");
  stream.WriteShort(static_cast<short>(definition_.nesting_optimization_target), "NestingOptimizationTarget");
  stream.WriteLong(definition_.nb_part_in_pattern, "NbPartInPattern");
  stream.WriteBoolean(definition_.contour_nesting, "ContourNesting");
  stream.WriteShort(NestingCriterionOf(definition_.nesting_criterion_code), "NestingCriterion");
  stream.WriteShort(static_cast<short>(definition_.nesting_3d_method), "Nesting3DMethod");
  stream.WriteDouble(definition_.sag, "Sag");
  stream.WriteShort(observer_ ? 1 : 0, "InteractiveSolution");
  if (observer_) {
    stream.WriteShort(observer_->InterruptRequest.load() ? 1 : 0, "StopAfterFirstIteration");
    const auto* replayed = dynamic_cast<const VekPrintSetupReplayObserver*>(observer_.get());
    // The stop density is taken from a replay observer, and from that one only when IsUnderQHT
    // holds. An operator's own observer fails the cast, and 0.5 is written.
    stream.WriteDouble(replayed && VekNoxIsUnderQHT::IsUnderQHT() ? replayed->GetStopDensity() : 0.5, "StopDensity");
  }
  stream.CloseWriteStreamHeader();
}

// Reads the flat lists and checks that their counts agree, reads the targets and constraints, then
// builds the operator and deals out the geometry part by part. The remaining settings are read
// straight into the operator, so their order must stay that of WriteInput.
std::unique_ptr<VekPrintSetupCx2> VekPrintSetupCx2::Load(VekNoxStream& stream) {
  stream.OpenReadStreamHeader();
  const short version = stream.ReadShort("Version");
  if (version < 1 || version > kInputVersion) stream.Reject("its version is unknown");
  const auto configuration =
      stream.ReadBoolean() ? VekExtNoxReplay::UnStreamConfig(stream) : VekCreateSoftwareConfiguration();
  // A part takes at least its instance count and its kind, 4 + 2 = 6 bytes.
  const int part_count = stream.ReadCount("PartSize", sizeof(std::int32_t) + sizeof(short));
  const int object_count = stream.ReadCount("TotalBodySize");
  const std::vector<short> kinds = stream.ReadShorts(part_count, "BodyTypes");
  const int box_values = stream.ReadCount("NbBoxes", sizeof(double));
  if (box_values % 6 != 0) stream.Reject("the box values do not make whole boxes");
  const std::vector<double> boxes = stream.ReadDoubles(box_values, "Boxes");
  const int mesh_count = stream.ReadCount("NbPolyMeshes", 2 * sizeof(std::int32_t));
  std::vector<VekRef<VekIPolyMesh>> meshes;
  for (int i = 0; i < mesh_count; ++i) meshes.push_back(ReadMesh(stream));
  const auto manager = VekMakeRef<VekNoxQHTScaleManager>(stream);
  const std::vector<VekGeometry*> objects = manager->ReadObjects(stream, "All Objects");
  if (static_cast<int>(objects.size()) != object_count) stream.Reject("the number of objects is wrong");
  const std::vector<std::int32_t> counts = stream.ReadLongs(part_count, "NbInstanceInPart");
  const std::vector<std::int32_t> body_counts = stream.ReadLongs(part_count, "NbBodyInPart");
  // The element size is 0 because no elements follow this count: the bodies have already been read
  // with the object list.
  const int exclusion_count = stream.ReadCount("ExclusionBodySize", 0);
  const int zone_count = stream.ReadCount("NestingZoneBodySize", 0);

  // Every count must add up before anything is built.
  long long body_total = 0;
  int box_parts = 0, mesh_parts = 0;
  for (int i = 0; i < part_count; ++i) {
    // The kinds are compared with the geometry variant's indices, so a new kind of geometry has to
    // widen this range.
    if (kinds[i] < 0 || kinds[i] > 2) stream.Reject("a part is of an unknown kind");
    if (body_counts[i] < 0 || (kinds[i] != VekPrintSetupPart::kBodies && body_counts[i] != 0)) {
      stream.Reject("a part's number of bodies is wrong");
    }
    // Summed in 64 bits, since two counts near the 32-bit limit would overflow an int and could
    // then seem to match.
    body_total += body_counts[i];
    box_parts += kinds[i] == VekPrintSetupPart::kBox;
    mesh_parts += kinds[i] == VekPrintSetupPart::kMesh;
  }
  // Once this holds, the loops below can index `boxes`, `meshes` and `objects` without further
  // range tests. Two box parts, for instance, need exactly 12 box values.
  if (box_parts * 6 != box_values || mesh_parts != mesh_count ||
      body_total + exclusion_count + zone_count != object_count) {
    stream.Reject("the parts' counts do not match their geometry");
  }
  const std::vector<short> target_codes = stream.ReadShorts(part_count, "HasOrientationTarget");
  std::vector<std::optional<VekPrintSetupOrientationTarget>> targets(part_count);
  for (int i = 0; i < part_count; ++i) {
    const short code = target_codes[i];
    if (code == kNoTarget) continue;
    VekPrintSetupOrientationTarget target;
    if (code == kSupportVolume) {
      const double angle = stream.ReadFinite("OrientationMiniAngle");
      // Streams before version 13 hold no height here; reading one would take the bytes of the
      // next field.
      const double height = version >= 13 ? stream.ReadFinite("OrientationMiniHeight") : 0.0;
      target.SetMinimizeSupportVolume(angle, height);
    } else if (code == kBoundingBox || code == kBoundingBoxLegacy) {
      target.SetMinimizeBoundingBoxVolume();
    } else if (code == kSupportArea) {
      target.SetMinimizeSupportArea();
    }
    targets[i] = target;
  }
  const std::vector<short> has_constraint = stream.ReadShorts(part_count, "HasOrientationConstraint");
  std::vector<VekPrintSetupOrientationConstraint> constraints(part_count);
  for (int i = 0; i < part_count; ++i) {
    if (has_constraint[i] == 0) continue;
    VekPrintSetupOrientationConstraint& constraint = constraints[i];
    constraint.SetMinTrayDistance(stream.ReadFinite("MinTrayDistance"));
    if (stream.ReadShort("FixedOrientation") != 0) constraint.SetFixedOrientation();
    const auto rotation = VekRead<VekMath3x3Matrix>(stream);
    std::optional<std::vector<double>> angles;
    if (stream.ReadShort("HasAngleList") != 0) {
      const int count = stream.ReadCount("", sizeof(double));
      angles = stream.ReadDoubles(count, "AngleList");
    }
    const bool mirror = stream.ReadShort("IsMirror") != 0;
    // A null list stands for free rotation, while a stored list with no angles is passed on as an
    // empty vector.
    constraint.SetRotationList(rotation, angles ? &*angles : nullptr, mirror);
  }

  auto op = std::make_unique<VekPrintSetupCx2>(&manager->GetFactory(), configuration.Get());
  op->SetNoxQHTScaleManager(manager.Get());
  // Positions in the flat lists, moved on as parts of each kind take their share. `object` runs on
  // past the parts, through the exclusions and then the zones.
  int object = 0, box = 0, mesh = 0;
  for (int i = 0; i < part_count; ++i) {
    const auto* target = targets[i] ? &*targets[i] : nullptr;
    if (kinds[i] == VekPrintSetupPart::kBox) {
      // The six values are the low and high limits in X, then Y, then Z, as the box constructor
      // takes them. The second box starts at boxes[6].
      const double* l = &boxes[6 * box++];
      op->AddPart(VekMathBox(l[0], l[1], l[2], l[3], l[4], l[5]), counts[i], target, &constraints[i]);
    } else if (kinds[i] == VekPrintSetupPart::kMesh) {
      op->AddPart(meshes[mesh++], counts[i], target, &constraints[i]);
    } else {
      VekListPtrVekBody bodies;
      for (int b = 0; b < body_counts[i]; ++b) {
        VekBody* body = dynamic_cast<VekBody*>(objects[object++]);
        if (!body) stream.Reject("a part's object is not a body");
        bodies.Append(body);
      }
      op->AddPart(bodies, counts[i], target, &constraints[i]);
    }
  }
  VekListPtrVekBody exclusions;
  for (int e = 0; e < exclusion_count; ++e) {
    // The index moves on even when the object is not a body, so such an exclusion is left out
    // without shifting those after it.
    if (VekBody* body = dynamic_cast<VekBody*>(objects[object++])) exclusions.Append(body);
  }
  op->definition_.exclusion_bodies = exclusions.Items();  // Already copies in the replay's factory.
  for (int z = 0; z < zone_count; ++z) op->AddNestingZoneBody(dynamic_cast<VekBody*>(objects[object++]));
  op->SetTrayDimensions(VekRead<VekMathBox>(stream));
  op->SetDistanceBetweenParts(stream.ReadFinite("DistanceBetweenParts"));
  op->SetInterlocking(stream.ReadBoolean("Interlocking"));
  op->SetFillHoles(stream.ReadBoolean("FillHoles"));
  op->SetNestingOptimizationTarget(stream.ReadShort("NestingOptimizationTarget"));
  op->SetNbPartInPattern(stream.ReadLong("NbPartInPattern"));
  op->SetContourNesting(stream.ReadBoolean("ContourNesting"));
  // The number is read whatever its value, which keeps the stream in step; 0 leaves the default
  // criterion.
  if (const short criterion = stream.ReadShort("NestingCriterion"); criterion >= 1) op->SetNestingCriterion(criterion);
  op->SetNesting3DMethod(stream.ReadShort("Nesting3DMethod"));
  op->SetSag(stream.ReadFinite("Sag"));
  // An interactive run is replayed with an observer that stops the job at the recorded density.
  if (version >= 8 && stream.ReadShort("InteractiveSolution") != 0) {
    // The version is tested before the read, because a stream older than 14 goes straight on to
    // the density. The test for version 8 above guards its flag in the same way.
    const bool stop_at_once = version >= 14 && stream.ReadShort("StopAfterFirstIteration") != 0;
    // The observer keeps a reference to the operator. It stays valid when `op` is returned, since
    // that moves the pointer and not the object.
    auto observer = std::make_unique<VekPrintSetupReplayObserver>(*op, stream.ReadFinite("StopDensity"));
    observer->InterruptRequest = stop_at_once;
    op->SetObserver(std::move(observer));
  }
  stream.CloseReadStreamHeader();
  return op;
}

void VekPrintSetupCx2::WriteOutput(VekNoxStream& stream) {
  // While a job may still write its solutions, they are read under the monitor's lock; once the monitor is
  // detached, the job writes nothing more.
  bool written = false;
  if (monitor_) monitor_->WithObserver([&](VekPrintSetupObserver&) { WriteResults(stream), written = true; });
  // WithObserver does not run the lambda once the observer is detached, so `written` decides
  // whether the results still have to go out; without it they could be missing or written twice.
  if (!written) WriteResults(stream);
}

// Which lists are written depends on the definition, not on flags in the stream, so a reader needs
// the same definition to know what follows.
void VekPrintSetupCx2::WriteResults(VekNoxStream& stream) const {
  stream.OpenWriteStreamHeader();
  stream.WriteShort(kOutputVersion, "iVersion");
  auto write_list = [&](const std::vector<VekMathTransformation>& list, const char* count_label) {
    stream.WriteCount(list.size(), count_label);
    for (const VekMathTransformation& t : list) VekWrite(stream, t);
  };
  // From two copies per pattern on, the result is two lists, and copy c of pattern p stands at
  // pattern_transformations[p] * transformations_within_pattern[c]. Three patterns of two copies
  // are thus 5 transformations for 6 copies.
  if (definition_.nb_part_in_pattern >= 2) {
    write_list(results_.transformations_within_pattern, "NbTransfoWithinPattern");
    write_list(results_.pattern_transformations, "NbTransfoPattern");
  } else {
    write_list(results_.Transformations(), "NbTransfo");
  }
  const std::vector<double> values = results_.OptimizedValues();
  stream.WriteCount(values.size(), "NbOptimizedValues");
  stream.WriteDoubles(values, "OptimizedValue");
  if (definition_.nesting_optimization_target != VekNestingTarget::kOrientationOnly) {
    const std::vector<int> statuses = results_.TrayStatuses();
    stream.WriteCount(statuses.size(), "NbTrayStatus");
    stream.WriteLongs(std::vector<std::int32_t>(statuses.begin(), statuses.end()), "TrayStatus");
    VekWrite(stream, results_.filled_box);
  }
  if (IsPatternTarget(definition_.nesting_optimization_target)) {
    stream.WriteLong(results_.nb_placed_parts, "NbPlacedPart");
  }
  stream.CloseWriteStreamHeader();
}

VEK_LOADER(PrintSetup) {
  // release() ends the unique_ptr's ownership, so the loaded operator leaves here as a raw pointer
  // that the receiver has to take over.
  return VekLoadOrNull(stream, [&] { return VekPrintSetupCx2::Load(stream).release(); });
}
