#pragma once

#include <vek/topology/face.h>

#include <memory>

/// Where a point of a surface is relative to a face on that surface.
enum class VekFacePosition : short { kInside = -1, kOutside = 1, kOnBorder = 2 };

struct VekFaceLocation {
  VekFacePosition position = VekFacePosition::kOutside;
  VekCell* cell = nullptr;  ///< The face, or the edge or vertex of its border that carries the point; null outside.
  VekCrvParam param{};      ///< On an edge: the parameter of its p-curve.
};

/// Locates many (u, v) points in one face, which must not be edited meanwhile. On a closed surface a point may be given
/// in any period.
class VEK_API VekFaceClassifier {
 public:
  explicit VekFaceClassifier(const VekFace& face);
  ~VekFaceClassifier();
  VekFaceClassifier(VekFaceClassifier&&) noexcept;

  /// A point is on the border when it is within `tolerance` of it in space; by default, within the resolution.
  VekFaceLocation Locate(const VekSurParam& uv) const;
  VekFaceLocation Locate(const VekSurParam& uv, double tolerance) const;
  /// Whether the point is inside or on the border.
  bool Contains(const VekSurParam& uv) const { return Locate(uv).position != VekFacePosition::kOutside; }
  /// A point well inside the face.
  VekSurParam FindInnerPoint() const;

 private:
  class Outline;
  std::unique_ptr<Outline> outline_;
};
