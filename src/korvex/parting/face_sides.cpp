/*
 * Sorts the faces of a body by how they meet a motion, comparing the outward normal with the
 * direction of travel at one inner point. ComputeFaceSides walks the topology and SideOf judges
 * each face. That point speaks for the whole face, even where a curved face turns across the
 * motion.
 */
#include "parting/face_sides.h"

#include <vek/base/output.h>
#include <vek/geometry/surfaces.h>
#include <vek/topology/tools/face_classifier.h>
#include <vek/topology/topology.h>

namespace korvex::parting {
namespace {

int SideOf(const VekTolerance& tolerance, const VekBody& body, const VekFace& face, const VekMathVector& linear,
           const VekMathVector& angular, const VekMathPoint* eye) {
  const double small = tolerance.SmallAngle();
  const bool rotates = angular.Norm() > tolerance.Resolution();
  const VekSurParam inner = VekFaceClassifier(face).FindInnerPoint();
  const VekMathVector normal = face.GetOutwardNormal(inner, VekTopContext(body));
  const VekMathPoint point = face.GetPoint(inner);
  const bool along_ray = eye && (point - *eye).Norm() > tolerance.Resolution();
  // Without an eye, a point p moves by linear + angular x p, with the axis through the origin:
  // angular (0,0,1) moves (2,0,0) along (0,2,0).
  const VekMathDirection velocity(along_ray ? point - *eye
                                  : rotates ? linear + angular.Cross(point.AsVector())
                                            : linear);
  const VekSurface& surface = *face.GetSurface();
  // Rays from an eye fan out: only a plane through the eye lies along them.
  const bool translates = !along_ray && angular.Norm() < small;
  if (surface.As<VekPlane>() && std::abs(normal.Dot(velocity)) <= small) return 0;
  // The cross product measures the sine of the angle to the axis, so a cylinder counts as sliding
  // only when the motion runs along it.
  if (const auto* cylinder = surface.As<VekCylinder>(); cylinder && translates) {
    if (cylinder->GetAxis().GetThirdDirection().Cross(velocity).Norm() <= small) return 0;
  }
  if (const auto* extruded = surface.As<VekTabulatedCylinder>(); extruded && translates) {
    if (extruded->GetDirection().Cross(velocity).Norm() <= small) return 0;
  }
  // Zero comes from the cases above only; here an exact tie counts as -1.
  return normal.Dot(velocity) > 0 ? 1 : -1;
}

}  // namespace

std::vector<FaceSide> ComputeFaceSides(const VekTolerance& tolerance, const VekBody& body, const VekMathVector& linear,
                                       const VekMathVector& angular, const VekMathPoint* eye) {
  std::vector<FaceSide> sides;
  for (const VekLump* lump : body.GetLumps()) {
    for (const VekVolume* volume : lump->GetVolumes()) {
      for (const VekShell* shell : volume->GetShells()) {
        for (VekFace* face : shell->GetFaces()) {
          // Skipped faces leave no entry, so match results by face pointer, not by position.
          if (!face->GetSurface()) continue;
          sides.push_back({face, SideOf(tolerance, body, *face, linear, angular, eye)});
          VekNoxOutput::GetOut() << "Parting line: face #" << face->GetPersistentTag() << " on side "
                                 << sides.back().side << '\n';
        }
      }
    }
  }
  return sides;
}

}  // namespace korvex::parting
