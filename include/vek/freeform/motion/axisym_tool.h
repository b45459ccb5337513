#pragma once

#include <vek/base/export.h>
#include <vek/math/point.h>
#include <vek/math/point2d.h>
#include <vek/math/transformation.h>
#include <vek/math/vector.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

/// The axis of a tool of revolution: an origin, the axis direction and the direction in which its half profile lies,
/// with the length tolerance under which a point is on the axis. Profile coordinates are (axial, radial).
class VEK_API VswpAxisOfRotation {
 public:
  VswpAxisOfRotation(double tolerance, const VekMathPoint& origin, const VekMathDirection& axis,
                     const VekMathDirection& profile);

  double GetTolerance() const { return tolerance_; }
  const VekMathPoint& GetOrigin() const { return origin_; }
  const VekMathDirection& GetAxisDirection() const { return axis_; }
  const VekMathDirection& GetProfileDirection() const { return profile_; }
  /// The third direction, axis x profile.
  VekMathDirection GetNormalDirection() const { return VekMathDirection::FromUnit(axis_.Cross(profile_)); }
  /// From the profile's plane, (axial, radial, 0), to space.
  const VekMathTransformation& GetTransformation() const { return to_space_; }
  /// (axial, radial) of a point of space: the distance along the axis and from it.
  VekMathPoint2D ToProfile(const VekMathPoint& point) const;

 private:
  double tolerance_;
  VekMathPoint origin_;
  VekMathDirection axis_;
  VekMathDirection profile_;
  VekMathTransformation to_space_;
};

/// The half profile of a tool of revolution: a chain of straight segments and circular arcs in (axial, radial)
/// coordinates, each starting where the one before ends, with the axis it turns about.
class VEK_API VswpRotSurfDef {
 public:
  struct RotSectionDef {
    VekMathPoint2D start;
    VekMathPoint2D end;
    short kind = 0;            ///< 0 a segment, 1 an arc
    unsigned char sense = 1;   ///< an arc: 1 when it turns clockwise run from start to end; a segment: 1
    unsigned char active = 1;  ///< 0 for a segment of a tool body that lies on the axis
    double radius = 0;         ///< of an arc
    double reserved[2] = {0, 0};
    VekMathPoint2D center;  ///< of an arc

    bool IsArc() const { return kind == 1; }
  };

  /// Takes the sections over.
  VswpRotSurfDef(std::vector<RotSectionDef> sections, const VswpAxisOfRotation& axis);

  const VswpAxisOfRotation& GetAxis() const { return axis_; }
  /// The axis tolerance: a point whose radial coordinate is below it lies on the axis.
  double GetAxisTolerance() const { return axis_.GetTolerance(); }
  const std::vector<RotSectionDef>& GetSections() const { return sections_; }
  bool IsEmpty() const { return sections_.empty(); }
  /// The first and the last section of the whole chain; null when it is empty.
  const RotSectionDef* Begin() const { return sections_.empty() ? nullptr : &sections_.front(); }
  const RotSectionDef* End() const { return sections_.empty() ? nullptr : &sections_.back(); }
  /// The section after `section` in the chain, or null after the last.
  const RotSectionDef* Next(const RotSectionDef* section) const;
  /// The region of interest, the first run of active sections, as its first and last section; nothing when no
  /// section is active.
  std::optional<std::pair<const RotSectionDef*, const RotSectionDef*>> ExtractRoi() const;

 private:
  std::vector<RotSectionDef> sections_;
  VswpAxisOfRotation axis_;
};

/// A tool of revolution as the volumetric sweep describes it: a name, a type and its rotational surface.
struct VEK_API VswpAxisymBodyDef {
  std::string name;
  std::string type;
  std::unique_ptr<VswpRotSurfDef> surface;

  VswpAxisymBodyDef(std::string name, std::string type, std::unique_ptr<VswpRotSurfDef> surface);
};

/// The trace level of the volumetric sweep: messages of a level above it are not printed. 0 by default.
VEK_API int& CurrVswpTraceLevel();
