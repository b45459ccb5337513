#pragma once

#include <vek/modeling/hidden_line/view.h>

#include <vector>

class VekBody;
class VekFace;
class VekGeoFactory;

/// The reflect lines of the faces of a body: wires of exact curves where the face normal is normal to the view vector.
/// Spheres, cylinders, cones and tori seen along their axis or from a point on it give circles and lines; other
/// faces are traced in their parameters and fitted. A body without any reflect line throws
/// "TopOpIntDraftInitialization". The wire body is claimed for the caller.
///
/// Each switch changes what the run gives; none is on until it is called.
class VEK_API VekTopReflectLineCx {
 public:
  VekTopReflectLineCx(VekGeoFactory& factory, const VekBody& body, const VekReflectView& view);

  /// Only these faces of the body, such as the outer skin of a solid with voids. An empty list means all faces.
  void SetFaces(std::vector<const VekFace*> faces) { faces_ = std::move(faces); }

  /// Ends of pieces from neighbouring faces that meet within a millionth of the body's size share one vertex, so that
  /// the pieces chain into wires. Otherwise each piece has vertices of its own.
  void ShareEndVertices() { share_end_vertices_ = true; }
  /// Pieces that run along the edges of their face, within the resolution of them all the way, are left out: the body
  /// is already cut there.
  void SkipCurvesOnEdges() { skip_curves_on_edges_ = true; }
  /// Each edge runs so that the side of its face that faces the observer (n.w < 0, the normal n pointing out of the
  /// face) lies on its left, seen from outside. Otherwise edges run the way their curves do.
  void OrientByFacing() { orient_by_facing_ = true; }
  /// A face grazed everywhere (a plane along the view, a cylinder along its axis) is a solution as a whole: the edges
  /// that bound it join the result, also when `SkipCurvesOnEdges` is on. Otherwise such a face gives nothing.
  void EnableSurfaceSolutions() { surface_solutions_ = true; }
  /// The view vector becomes the velocity L + W x P of a rigid motion, in place of the view given at creation.
  void SetVelocityField(const VekMathVector& linear, const VekMathVector& angular) {
    view_ = VekReflectView::Moving(linear, angular);
  }

  VekBody* Run();
  /// After a run: for each edge of its wire body, in the order of `VekBody::GetEdges`, the face of the body that it was
  /// found on; null for the edges that bound a face grazed everywhere, which lie on two faces.
  const std::vector<const VekFace*>& GetSourceFaces() const { return source_faces_; }

 private:
  VekGeoFactory& factory_;
  const VekBody& body_;
  VekReflectView view_;
  std::vector<const VekFace*> faces_;
  bool share_end_vertices_ = false;
  bool skip_curves_on_edges_ = false;
  bool orient_by_facing_ = false;
  bool surface_solutions_ = false;
  std::vector<const VekFace*> source_faces_;
};

/// The reflect lines with shared end vertices, and no other switch.
VEK_API VekBody* VekCreateTopReflectLine(VekGeoFactory& factory, const VekBody& body, const VekReflectView& view);

/// The same for some faces of the body only. An empty list means all faces.
VEK_API VekBody* VekCreateTopReflectLine(VekGeoFactory& factory, const VekBody& body, const VekReflectView& view,
                                         const std::vector<const VekFace*>& faces);

class VekPCurve;
class VekSurface;
struct VekSurParam;

/// One piece of a characteristic curve: a p-curve on the surface, and 1 when the side of the surface that the motion
/// leaves behind (n.(L + W x P) < 0, n the surface's normal) lies on the left of the p-curve seen from where n points,
/// -1 when it lies on the right.
struct VekSweepCharacteristicPiece {
  VekPCurve* curve = nullptr;
  short orientation = 1;
};

/// The characteristic curve of a surface under the rigid velocity field L + W x P, through the seed points: the pieces,
/// within the surface's limits, of the connected parts of n.(L + W x P) = 0 that pass within the resolution of a seed.
/// Limits may straddle the seam of a periodic direction: the pieces are cut where they cross it, and each p-curve lies
/// within the limits.
/// The pieces are made in the factory and claimed for the caller. A seed that no characteristic curve passes through,
/// and a surface that the field grazes everywhere, throw "TopOpIntVswpNoCharacteristicCurve".
VEK_API std::vector<VekSweepCharacteristicPiece> VekCreateSweepCharacteristicCurve(
    VekGeoFactory& factory, VekSurface& surface, const VekMathVector& linear, const VekMathVector& angular,
    const std::vector<VekSurParam>& seeds);
