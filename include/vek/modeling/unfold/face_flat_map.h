#pragma once

#include <vek/math/transformation2d.h>
#include <vek/modeling/unfold/ruled_development.h>
#include <vek/topology/fwd.h>

#include <memory>
#include <optional>

/// The map between a developable face and its flat image: the face's development, placed in space by a frame whose
/// first two directions carry x and y of the development (a left-handed frame mirrors it). Points and curves go both
/// ways; a curve on a closed surface is first brought into the period of the face.
class VEK_API VekFaceFlatMap {
 public:
  /// The placement is known; `stretch` as VekRuledSurfaceDevelopment's.
  VekFaceFlatMap(const VekFace& folded, const VekMathAxis& frame, double tolerance, double stretch = 1);
  /// The placement is found from a planar face that is the flat image of `folded`, outline for outline: the
  /// developed vertices and the middles of the edges of each outer loop are matched, in either sense and from any
  /// start, by a rigid motion, mirrored or not. Throws "TopOpIntInvalidInput" when none brings them within `tolerance`.
  VekFaceFlatMap(const VekFace& folded, const VekFace& flat, double tolerance);
  /// The placement is found from the plane transformation that takes the folded surface's parameters to those of
  /// `flat`'s planar surface: a grid of points of the face's box, developed, is matched to their images by a rigid
  /// motion, mirrored or not. Throws "TopOpIntInvalidInput" when the transformation is no placed development of the
  /// face within `tolerance`.
  VekFaceFlatMap(const VekFace& folded, const VekFace& flat, const VekMathTransformation2D& transformation,
                 double tolerance);

  const VekFace& GetFace() const { return *folded_; }
  const VekRuledSurfaceDevelopment& GetDevelopment() const { return *development_; }
  const VekMathAxis& GetFrame() const { return frame_; }

  VekMathPoint ToFlat(const VekSurParam& param) const;
  /// The (u, v) on the folded surface, in the period of the face; nothing off the developed surface.
  std::optional<VekSurParam> ToFolded(const VekMathPoint& point) const;

  /// A new, claimed curve in the flat plane; see VekDevelopPCurve.
  VekCurve* CurveToFlat(VekGeoFactory& factory, const VekPCurve& curve, const VekCrvLimits& limits) const;
  /// A new, claimed p-curve on the folded surface; see VekWrapCurve.
  VekPCurve* CurveToFolded(VekGeoFactory& factory, const VekCurve& curve, const VekCrvLimits& limits) const;

 private:
  VekRef<const VekFace> folded_;
  std::unique_ptr<VekRuledSurfaceDevelopment> development_;
  VekMathAxis frame_;
};
