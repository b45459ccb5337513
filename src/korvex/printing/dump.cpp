// What a replay prints and checks: the inputs and results as text, the consistency of the results, and their
// comparison with a recorded run.
#include "printing/print_setup_cx2.h"

#include <korvex/nesting/nesting_geometry.h>
#include <korvex/printing/print_setup_debug.h>
#include <vek/base/error.h>
#include <vek/base/output.h>
#include <vek/base/stream.h>
#include <vek/geometry/clone_manager.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/math/constants.h>
#include <vek/math/value_stream.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/occt/debug_save.h>
#include <vek/topology/body.h>

#include <cmath>
#include <cstdio>

namespace {

// Numbers differ by 10 % of the larger, or by at least 2.
bool DifferLoosely(double a, double b) {
  // The larger of the two limits decides. 100 and 109 agree, since 9 is below 10.9; 100 and 112
  // differ, since 12 exceeds 11.2; 3 and 4.5 agree, since 1.5 is below 2.
  return std::abs(a - b) >= std::max(0.1 * std::max(std::abs(a), std::abs(b)), 2.0);
}

// Rotations differ on a vector when they turn it more than a sixteenth of a half turn apart.
bool RotationsDiffer(const VekMathTransformation& a, const VekMathTransformation& b, const VekMathVector& u) {
  // The vector is taken as it is, not normalised: (1, 1, 1) gives 3 for equal rotations.
  return !((a * u).Dot(b * u) > 0.9807852804);
}

const char* TargetName(VekNestingTarget target) {
  // Indexed by the value of the enumerator, so the entries must keep the order of the enumeration
  // and a new target needs its entry here. The texts are those of the dump, not the enumerator
  // names.
  static const char* const kNames[] = {"NoOptimization", "MinimizeLength", "MaximizeNbPart",
                                       "MaximizeNbPartWithRegularity", "Nesting3D"};
  // Keeps the index inside the table; for a value outside the range the caller gets null and
  // prints no name.
  const bool named = target >= VekNestingTarget::kOrientationOnly && target <= VekNestingTarget::kNesting3D;
  return named ? kNames[static_cast<int>(target)] : nullptr;
}

const char* MethodName(VekNesting3DMethod method) {
  // Indexed by the enumerator's value in the same way as the target names, so the order matters
  // here too.
  static const char* const kNames[] = {"Default", "LayerByLayer", "CavingDegree", "HAPE3D"};
  const bool named = method >= VekNesting3DMethod::kDefault && method <= VekNesting3DMethod::kMeshes;
  return named ? kNames[static_cast<int>(method)] : nullptr;
}

void WriteBox(VekNoxOutput& output, const VekMathBox& box) {
  const std::array<double, 6> l = box.GetLimits();
  output << "[ " << l[0] << " , " << l[1] << " , " << l[2] << " , " << l[3] << " , " << l[4] << " , " << l[5] << " ]";
}

std::string DescribeTransformation(const VekMathTransformation& t) {
  const VekMathVector& v = t.GetVector();
  // Only the image of the X axis is shown: a quarter turn about Z reads (0, 1, 0), while a turn
  // about X itself reads (1, 0, 0), as no turn does.
  const VekMathVector x = t.GetMatrix() * VekMathVector(1, 0, 0);
  return VekText("moved by (", v.x, ", ", v.y, ", ", v.z, ") with X turned to (", x.x, ", ", x.y, ", ", x.z, ")");
}

}  // namespace

// Writes the definition alone and touches no result, so unlike `DumpOutput` it does not wait for
// the jobs.
void VekPrintSetupCx2::Dump(VekNoxOutput& output) {
  output << " --------------------------- \n  VekPrintSetup Operator \n --------------------------- \n";
  output << " Part Number = " << definition_.parts.size() << "\n";
  for (std::size_t k = 0; k < definition_.parts.size(); ++k) {
    const VekPrintSetupPart& part = definition_.parts[k];
    output << " Part_" << k + 1 << " : \n -- Nb Instance = " << part.count << "\n -- Nb Body = " << part.GetNbBodies()
           << "\n -- Body List Dump : \n";
    if (const auto* bodies = std::get_if<VekPrintSetupPart::kBodies>(&part.geometry)) {
      for (std::size_t j = 0; j < bodies->size(); ++j) {
        output << "   #" << j + 1 << " : BodyTag = " << static_cast<unsigned>((*bodies)[j]->GetPersistentTag()) << "\n";
      }
    } else {
      // Only a box or a mesh reaches this branch, as the bodies were taken by the test above.
      output << (part.GetKind() == VekPrintSetupPart::kBox ? "VekMathBox" : "VekIPolyMesh") << "\n";
    }
    double angle = 0, height = 0;
    // A part without a target and a part whose target asks for nothing are reported alike.
    if (part.target && part.target->IsTarget()) {
      output << " -- Orientation Target : \n";
      // The call both tells whether this is the target and fills in the angle and height, so it
      // must come before they are printed.
      if (part.target->GetMinimizeSupportVolume(angle, height)) {
        output << "     MinimizeSupportVolume , MinimalAngle = " << angle << ", MinimalHeight = " << height << "\n";
      } else if (part.target->GetMinimizeBoundingBoxVolume()) {
        output << "     MinimizeBoundingBoxVolume \n";
      }
    } else {
      output << " -- No Orientation Target : \n";
    }
    output << " -- Orientation Constraint : \n     MinTrayDistance = " << part.constraint.GetMinTrayDistance() << "\n";
    if (part.constraint.IsFreeOrientation()) {
      output << "     Free orientation \n";
    } else {
      VekMath3x3Matrix rotation;
      std::vector<double> angles;
      bool mirror = false;
      // Fills all three arguments, of which the dump shows only the angles.
      part.constraint.GetRotationList(rotation, angles, mirror);
      output << "     Specified orientation : \n";
      for (const double a : angles) output << "     -- " << a << "\n";
    }
  }
  output << "\n VekNestingOptimizationTarget = ";
  if (const char* name = TargetName(definition_.nesting_optimization_target)) output << name << "\n";
  if (definition_.nesting_optimization_target == VekNestingTarget::kNesting3D) {
    output << " Nesting3DMethod = ";
    if (const char* name = MethodName(definition_.nesting_3d_method)) output << name << "\n";
  }
  output << (definition_.contour_nesting ? "  --Nesting with contour" : "  --Nesting with BoxUV") << "\n";
  if (!definition_.exclusion_bodies.empty()) output << "  --With ExclusionZone\n";
  // An orientation run places nothing on the tray, so the pattern, tray and distance lines are
  // left out.
  if (definition_.nesting_optimization_target == VekNestingTarget::kOrientationOnly) return;
  if (definition_.nesting_optimization_target == VekNestingTarget::kMaximizeNbPartWithRegularity) {
    // The solution is named only for the target with regularity; a grid value without a text is
    // printed as its number.
    switch (definition_.nesting_criterion) {
      case VekPatternGrid::kColumns:
        output << " Solution 1 : first column along Y, duplicate first column along X without rotation ";
        break;
      case VekPatternGrid::kTurnedColumns:
        output << " Solution 2 : first column along Y, duplicate first column along X with rotation 180";
        break;
      case VekPatternGrid::kTurnedRows:
        output << " Solution 3 : first raw along X, duplicate first raw along Y with rotation 180";
        break;
      default:
        output << "Solution definition error : " << static_cast<short>(definition_.nesting_criterion);
    }
    output << "\n";
  }
  if (definition_.tray_box.IsEmpty()) {
    output << "  Warnning : TrayDimensions is empty! \n";
  } else {
    output << "  --TrayDimensions : ";
    WriteBox(output, definition_.tray_box);
    output << "\n";
  }
  output << "  --NbPartInPattern = " << definition_.nb_part_in_pattern
         << "\n  --MinimalDistanceBetweenParts = " << definition_.distance_between_parts
         << "\n Sag = " << definition_.sag << "\n";
}

void VekPrintSetupCx2::DumpOutput(VekNoxOutput& output) {
  jobs_.Wait();  // the results of a job on another thread are final only once it has ended
  output << "\n\n ==========  Dump PrintSetup Operator Result ===========\n\n";
  // Slot of the part's first instance in the results. The parts take their slots one after
  // another: counts of 2 and 3 give slots 0 and 1 to the first part and 2 to 4 to the second.
  int first = 0;
  for (std::size_t k = 0; k < definition_.parts.size(); ++k) {
    const VekPrintSetupPart& part = definition_.parts[k];
    output << " Part_ " << k + 1 << " : \n";
    if (part.target && results_.NbOptimizedValues() > 0) {
      output << " Orientation Optimization Result :\n";
      const auto slot = static_cast<std::size_t>(first);
      // The value of the first instance stands for the whole part; it prints as 0 when there are
      // fewer values than slots.
      const double value = slot < results_.NbOptimizedValues() ? results_.instances[slot].optimized_value : 0;
      if (part.target->GetMinimizeSupportVolume()) {
        output << "  --MinimizeSupportVolume = " << value << "\n";
      } else if (part.target->GetMinimizeBoundingBoxVolume()) {
        output << "  --MinimizeBoundingBoxVolume = " << value << "\n";
      }
    } else {
      output << " No Orientation Optimization Target\n";
    }
    if (definition_.nesting_optimization_target != VekNestingTarget::kOrientationOnly) {
      const bool pattern = IsPatternTarget(definition_.nesting_optimization_target);
      // A pattern run fills the tray with as many parts as fit, so the number placed counts there
      // and not the number asked for.
      const int n = pattern ? results_.nb_placed_parts : part.count;
      output << " Nesting Optimization Result :\n"
             << (pattern ? "      MaximizeNbPart = " : "      NbInstance = ") << n << "\n";
      int succeeded = 0, failed = 0, not_requested = 0;
      // Also bounded by the statuses present: with n = 3 and only two statuses from `first` on,
      // the three counts add up to 2.
      for (int s = first; s < first + n && s < static_cast<int>(results_.NbStatuses()); ++s) {
        const VekTrayStatus status = results_.instances[s].status;
        succeeded += status == VekTrayStatus::kPlaced;
        failed += status == VekTrayStatus::kNotPlaced;
        not_requested += status == VekTrayStatus::kNotRequested;
      }
      output << "      NbNestingSucceeded  = " << succeeded << "\n      NbNestingFailed = " << failed << "\n";
      if (not_requested > 0) output << "      NbNestingNotRequested = " << not_requested << "\n";
    }
    output << "\n";
    first += part.count;
  }
  if (definition_.nesting_optimization_target != VekNestingTarget::kOrientationOnly && !results_.filled_box.IsEmpty()) {
    output << "  --Filled box : ";
    WriteBox(output, results_.filled_box);
    output << "\n";
  }
}

// Checks that placements are isometries, that the filled box lies within the tray and that a
// pattern run has as many placements as it claims. The first failure ends the check; the drawing
// has no say in the verdict.
VekNoxOperator::VekCheckDiagnostic VekPrintSetupCx2::CheckOutput(VekNoxOutput&) {
  // The results may still be changing on another thread until the jobs have ended.
  jobs_.Wait();
  std::vector<VekMathTransformation> placements;
  // With several parts to a pattern, each placement is the one within the pattern followed by that
  // of the pattern: 3 patterns of 2 parts give 6 placements. Otherwise the results hold the
  // placements directly.
  if ((IsPatternTarget(definition_.nesting_optimization_target)) && definition_.nb_part_in_pattern >= 2) {
    for (const VekMathTransformation& pattern : results_.pattern_transformations) {
      for (const VekMathTransformation& within : results_.transformations_within_pattern)
        placements.push_back(pattern * within);
    }
  } else {
    placements = results_.Transformations();
  }
  for (const VekMathTransformation& placement : placements) {
    // A part may be turned and moved but not scaled.
    if (!placement.IsIsometry()) return VekCheckDiagnostic::kFailed;
  }
  // Slack for a filled box that touches the border of the tray; without a factory the comparison
  // is exact.
  const double r = GetFactory() ? GetFactory()->GetResolution() : 0;
  VekMathBox check;
  if (definition_.nesting_optimization_target == VekNestingTarget::kNesting3D) {
    // Nesting in 3D uses the height of the tray, so the slack is added in Z as well.
    check = definition_.tray_box.IsEmpty() ? definition_.tray_box : definition_.tray_box.Inflated(r);
  } else if (definition_.nesting_optimization_target != VekNestingTarget::kOrientationOnly &&
             !definition_.tray_box.IsEmpty()) {
    // Other nestings are flat and the box has no height: a tray of 200 by 100 from the origin with
    // a resolution of 0.001 allows x from -0.001 to 200.001, y from -0.001 to 100.001 and z = 0
    // only.
    check = VekMathBox(definition_.tray_box.GetLow().x - r, definition_.tray_box.GetHigh().x + r,
                       definition_.tray_box.GetLow().y - r, definition_.tray_box.GetHigh().y + r, 0, 0);
  }
  if (!results_.filled_box.IsEmpty() && !check.IsContaining(results_.filled_box)) return VekCheckDiagnostic::kFailed;
  // With the switch, a scene of the placed parts, the tray and the filled box is saved under the scenario's name.
  const bool dump = VekPrintSetupDebug::IsEnvVariable("VekPrintSetupStreamOutput") && GetFactory();
  if (dump) VekPrintSetupDebug::StartDump();
  const bool pattern = IsPatternTarget(definition_.nesting_optimization_target);
  if (pattern) {
    // The placements put together above must be as many as the run reports. The test of the kind
    // also guards the `std::get` below, which throws for a part not made of bodies.
    if (static_cast<int>(placements.size()) != results_.nb_placed_parts || definition_.parts.empty() ||
        definition_.parts.front().GetKind() != VekPrintSetupPart::kBodies) {
      return VekCheckDiagnostic::kFailed;
    }
    if (dump) {
      for (const VekBody* body : std::get<VekPrintSetupPart::kBodies>(definition_.parts.front().geometry)) {
        for (const VekMathTransformation& placement : placements) AddMovedToScene(*body, placement, {2, 2, 15});
      }
    }
  } else if (dump) {
    AddPlacedPartsToScene();
  }
  if (definition_.nesting_optimization_target != VekNestingTarget::kOrientationOnly) {
    const VekTopData top_data(GetSoftwareConfiguration());
    // These rectangles go into the operator's own factory with or without a dump; the scene gets
    // its own further down. A missing factory or an empty box is dealt with by the function, whose
    // return value is not needed here.
    DrawBoxRectangle(GetFactory(), top_data, definition_.tray_box, {1, 15, 15});
    if (!results_.filled_box.IsEmpty()) DrawBoxRectangle(GetFactory(), top_data, results_.filled_box, {5, 15, 5});
    if (dump) {
      for (const VekBody* body : definition_.exclusion_bodies) VekPrintSetupDebug::AddObject(*body, {1, 15, 15});
      for (const VekBody* body : definition_.nesting_zone_bodies) VekPrintSetupDebug::AddObject(*body, {1, 15, 15});
      VekPrintSetupDebug::AddBox(definition_.tray_box, {1, 15, 15});
      if (!results_.filled_box.IsEmpty()) VekPrintSetupDebug::AddBox(results_.filled_box, {5, 15, 5});
    }
  }
  if (dump) {
    // The save comes last because it also closes the scene. The name carries no number, so a
    // second run of the same scenario writes to the same path.
    VekPrintSetupDebug::SaveDumpAs(VekPrintSetupDebug::GetFullPath(VekPrintSetupDebug::GetNoxReplayName() + "_Output" +
                                                                   VekNoxDebug::kModelFileExtension));
  }
  return VekCheckDiagnostic::kPassed;
}

void VekPrintSetupCx2::AddMovedToScene(const VekBody& body, const VekMathTransformation& placement,
                                       const VekPrintSetupDebug::Color& color) const {
  // The moved image is made in the operator's factory, where it stays, and a copy of it goes to the scene.
  if (!VekPrintSetupDebug::GetDumpFactory() || !GetFactory()) return;
  VekTransfoManager moves(placement, *GetFactory());
  // Without an image nothing is added, which `AddPlacedPartsToScene` notices by counting the
  // bodies of the scene.
  if (const VekBody* image = moves.ComputeImage(&body)) VekPrintSetupDebug::AddObject(*image, color);
}

// Needs a scene already begun, since it reads the scene's factory without a test; `CheckOutput`
// calls it only after `StartDump`.
void VekPrintSetupCx2::AddPlacedPartsToScene() const {
  const bool orientation_only = definition_.nesting_optimization_target == VekNestingTarget::kOrientationOnly;
  const auto placed = [&](int slot) { return results_.IsPlaced(static_cast<std::size_t>(slot)); };
  int first = 0;
  std::uint32_t c = 0;  // the images shown so far, which choose the colours
  for (const VekPrintSetupPart& part : definition_.parts) {
    if (const auto* bodies = std::get_if<VekPrintSetupPart::kBodies>(&part.geometry)) {
      // The bodies of a part share its slots, as they move together: two bodies with a count of 3
      // give six images from three transformations.
      for (const VekBody* body : *bodies) {
        for (int j = 0; j < part.count; ++j) {
          const int slot = first + j;
          // An orientation run has no tray status to go by, so an instance is shown when its part
          // has a target and a transformation exists for its slot.
          const bool shown = orientation_only
                                 ? part.target.has_value() && slot < static_cast<int>(results_.NbTransformations())
                                 : placed(slot);
          if (!shown) continue;
          VekGeoFactory* const scene = VekPrintSetupDebug::GetDumpFactory();
          const std::size_t before = scene->GetObjects(VekGeometricType::kBody).size();
          // The factors spread the colours while the remainders keep each component from 0 to 15:
          // c = 0 gives (2, 2, 15), c = 1 gives (3, 9, 4) and c = 2 gives (4, 0, 9).
          AddMovedToScene(*body, results_.instances[slot].transformation,
                          {(c + 2) % 16, (7 * c + 2) % 16, (5 * (c + 3)) % 16});
          // A body that could not be moved shows nothing and takes no colour.
          if (scene->GetObjects(VekGeometricType::kBody).size() > before) ++c;
        }
      }
    } else if (const auto* box = std::get_if<VekPrintSetupPart::kBox>(&part.geometry)) {
      for (int j = 0; j < part.count; ++j) {
        if (!placed(first + j)) continue;
        // A copy, because `TransformBox` changes the box it is given and the definition must stay
        // as it is.
        VekMathBox moved = *box;
        TransformBox(results_.instances[first + j].transformation, moved);
        VekPrintSetupDebug::AddBox(moved, {2, 2, 15});
      }
    }
    // Parts that draw nothing, such as meshes, still use up their slots, or the parts after them
    // would take the wrong transformations. A negative count uses none.
    first += std::max(part.count, 0);
  }
}

// Draws the outline of the box at z = 0 in the factory given. Returns 1 when there is nothing to
// draw and 0 once a wire has been tried, even if the kernel refuses it.
int DrawBoxRectangle(VekGeoFactory* factory, const VekTopData& top_data, const VekMathBox& box,
                     const VekPrintSetupDebug::Color& color) {
  if (!factory || box.IsEmpty()) return 1;
  const VekMathPoint& l = box.GetLow();
  const VekMathPoint& h = box.GetHigh();
  const std::array<VekMathPoint, 4> q = {VekMathPoint(l.x, l.y, 0), VekMathPoint(h.x, l.y, 0),
                                         VekMathPoint(h.x, h.y, 0), VekMathPoint(l.x, h.y, 0)};
  std::vector<VekCurveSpan> spans;
  std::vector<VekRef<VekCurve>> lines;
  for (int i = 0; i < 4; ++i) {
    // The remainder leads from the fourth corner back to the first.
    if (q[i].DistanceTo(q[(i + 1) % 4]) <= factory->GetResolution()) continue;  // a flat box has no such side
    VekCurve* line = factory->CreateLine(q[i], q[(i + 1) % 4]);
    lines.emplace_back(line);
    spans.push_back(VekSpanOf(*line));
  }
  for (const VekRef<VekCurve>& line : lines) factory->Remove(line.Get());  // the wire holds what it uses
  // A box flat in one direction keeps two sides, there and back, and is still drawn; one flat in
  // both keeps none.
  if (spans.size() < 2) return 1;
  const std::unique_ptr<VekTopWire> wire = VekCreateTopWire(*factory, top_data, std::move(spans));
  wire->CloseWire();
  if (VekCatch([&] { wire->Run(); })) return 0;
  if (VekBody* body = wire->GetResult()) VekNoxDebug::PutColor(*body, color[0], color[1], color[2]);
  return 0;
}

bool VekPrintSetupCx2::ValidateOutput(VekNoxStream& stream, VekNoxOutput& output, int) {
  // A replayed run may have handed its job to another thread: the comparison waits for the final solution.
  jobs_.Wait();
  return CompareResults(stream, output);
}

// Reads the recorded results in the order of the stream and compares each group with the replay.
// It does not wait for the jobs itself, so the caller must. Differences are counted and reported
// rather than ending the comparison, so that one replay shows them all.
bool VekPrintSetupCx2::CompareResults(VekNoxStream& stream, VekNoxOutput& output) const {
  int mismatches = 0;
  stream.OpenReadStreamHeader();
  stream.ReadShort("iVersion");
  auto read_list = [&](const char* label) {
    // A transformation is twelve doubles: nine of the matrix and three of the vector.
    std::vector<VekMathTransformation> list(stream.ReadCount(label, 12 * sizeof(double)));
    for (VekMathTransformation& t : list) t = VekRead<VekMathTransformation>(stream);
    return list;
  };
  // Each finding is one line of the comparison: which result differs, how often, and the first instance that does.
  const auto report_list = [&](const char* name, const std::vector<VekMathTransformation>& recorded,
                               const std::vector<VekMathTransformation>& replayed, const VekMathVector& axis,
                               bool moves) {
    // Lists of unequal length count as one mismatch and are not compared further, since their
    // entries no longer pair up.
    if (recorded.size() != replayed.size()) {
      ++mismatches;
      output << "VekPrintSetup::ValidateOutput KO : " << recorded.size() << " " << name << " recorded, "
             << replayed.size() << " replayed\n";
      return;
    }
    int differing = 0;
    std::size_t first = 0;
    for (std::size_t i = 0; i < recorded.size(); ++i) {
      const VekMathTransformation& ref = recorded[i];
      const VekMathTransformation& now = replayed[i];
      // Adds up two tests, so an instance can fail twice. A turn about Z leaves the axis (0, 0, 1)
      // as it is, but it moves the point (1, 1, 1): half a turn takes it to (-1, -1, 1), about
      // 2.83 away.
      const int failed =
          RotationsDiffer(ref, now, axis) +
          (moves && (ref * VekMathPoint(1, 1, 1)).DistanceTo(now * VekMathPoint(1, 1, 1)) >= VekMathEpsilon);
      if (failed == 0) continue;
      // `differing` counts the instances and `mismatches` the failed tests; the index of the first
      // is kept for the message, which numbers from 1.
      if (differing++ == 0) first = i;
      mismatches += failed;
    }
    if (differing == 0) return;
    output << "VekPrintSetup::ValidateOutput KO : " << differing << " of " << recorded.size() << " " << name
           << " differ; the first, number " << first + 1 << ", was " << DescribeTransformation(recorded[first])
           << ", is " << DescribeTransformation(replayed[first]) << "\n";
  };
  // Decides which lists are read, so it must agree with the way the stream was recorded: either
  // the two pattern lists, in this order, or the single list of instances.
  if (definition_.nb_part_in_pattern >= 2) {
    const std::vector<VekMathTransformation> within = read_list("NbTransfoWithinPattern");
    const std::vector<VekMathTransformation> patterns = read_list("NbTransfoPattern");
    // For patterns only the rotations are compared; a change of position alone is not reported.
    report_list("placements within the pattern", within, results_.transformations_within_pattern, {1, 1, 1}, false);
    report_list("pattern placements", patterns, results_.pattern_transformations, {1, 1, 1}, false);
  } else {
    // Every instance is compared, also after an orientation run, which has no tray status.
    report_list("instance transformations", read_list("NbTransfo"), results_.Transformations(), {0, 0, 1}, true);
  }
  const std::vector<double> values =
      stream.ReadDoubles(stream.ReadCount("NbOptimizedValues", sizeof(double)), "OptimizedValue");
  const std::vector<double> replayed_values = results_.OptimizedValues();
  int values_differing = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    // A recorded value without a replayed one counts as different, and testing that first keeps
    // the index in range. With three recorded and two replayed, the third differs.
    values_differing += i >= replayed_values.size() || DifferLoosely(values[i], replayed_values[i]);
  }
  if (values_differing > 0) {
    mismatches += values_differing;
    output << "VekPrintSetup::ValidateOutput KO : " << values_differing << " of " << values.size()
           << " optimised values differ\n";
  }
  // The statuses and the filled box are read for nesting runs only; after an orientation run the
  // stream is taken to go on without them.
  if (definition_.nesting_optimization_target != VekNestingTarget::kOrientationOnly) {
    const std::vector<std::int32_t> status =
        stream.ReadLongs(stream.ReadCount("NbTrayStatus", sizeof(std::int32_t)), "TrayStatus");
    const std::vector<int> replayed_status = results_.TrayStatuses();
    // Unequal lengths count as one difference, then the common part is compared: {1, 1, 2} against
    // {1, 2} gives one for the length and one for the second entry.
    int status_differing = status.size() != replayed_status.size();
    for (std::size_t i = 0; i < status.size() && i < replayed_status.size(); ++i)
      status_differing += status[i] != replayed_status[i];
    if (status_differing > 0) {
      mismatches += status_differing;
      output << "VekPrintSetup::ValidateOutput KO : the tray status differs (" << status.size() << " recorded, "
             << replayed_status.size() << " replayed, " << status_differing << " differences)\n";
    }
    // Read even if it is not compared, so that the stream stands at the next item.
    const auto box = VekRead<VekMathBox>(stream);
    // The boxes are compared only when both runs have one.
    if (!box.IsEmpty() && !results_.filled_box.IsEmpty()) {
      const VekMathVector a = box.GetSize(), b = results_.filled_box.GetSize();
      // Up to six differences, for the low corner and the three sizes, each with the loose limit:
      // a width of 105 instead of 100 passes, as does a corner moved by 1.5 from 0.
      const int box_differing = DifferLoosely(box.GetLow().x, results_.filled_box.GetLow().x) +
                                DifferLoosely(box.GetLow().y, results_.filled_box.GetLow().y) +
                                DifferLoosely(box.GetLow().z, results_.filled_box.GetLow().z) +
                                DifferLoosely(a.x, b.x) + DifferLoosely(a.y, b.y) + DifferLoosely(a.z, b.z);
      if (box_differing > 0) {
        mismatches += box_differing;
        output << "VekPrintSetup::ValidateOutput KO : the filled box was " << a.x << " x " << a.y << " x " << a.z
               << " at (" << box.GetLow().x << ", " << box.GetLow().y << ", " << box.GetLow().z << "), is " << b.x
               << " x " << b.y << " x " << b.z << " at (" << results_.filled_box.GetLow().x << ", "
               << results_.filled_box.GetLow().y << ", " << results_.filled_box.GetLow().z << ")\n";
      }
    }
  }
  // The number is not compared; it is read to reach the end of the record before the header is
  // closed.
  if (IsPatternTarget(definition_.nesting_optimization_target)) stream.ReadLong("NbPlacedPart");
  stream.CloseReadStreamHeader();
  output << (mismatches > 0 ? "VekPrintSetup replay ValidateOutput : KO \n"
                            : "VekPrintSetup replay ValidateOutput : OK \n");
  return mismatches == 0;
}
