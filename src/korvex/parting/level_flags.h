#pragma once

#include <vek/base/levels.h>

namespace korvex::parting {

/// The changes of behaviour of the parting line that a kernel level has reached. Build it as `LevelFlags{level}`.
struct LevelFlags : VekKernelLevelRecord {
  using VekKernelLevelRecord::VekKernelLevelRecord;

  /// The reflect lines also solve on the surfaces, beside their sampled curves.
  bool solves_on_surfaces = level >= VekNoxVersionLevel_ReflectLineSurfaceSolutions;
  /// A split that only adds edges, and parts no face, is dropped for a copy of the body.
  bool preserves_face_count = level >= VekNoxVersionLevel_PartingLinePreserveNumberOfFaces;
  /// Slivers that the split left beside an edge are merged into their neighbours.
  bool removes_thin_faces = level >= VekNoxVersionLevel_PartingLineThinFacesTreatment;
};

}  // namespace korvex::parting
