/*
 * Sets up the frame of a rotation axis and keeps the profile sections of a body turned about it.
 * The axis constructor checks its input first, so a failed check throws before the frame is built.
 * A surface definition holds its sections in order, and Next and ExtractRoi hand out pointers into
 * that storage, which stay good only while it lives unchanged.
 */
#include <vek/base/error.h>
#include <vek/freeform/motion/axisym_tool.h>

#include <cmath>

namespace {

void Require(bool holds, const char* what) {
  if (!holds) VekThrow<VekInputError>("MathInBadToolAxis", what);
}

}  // namespace

VswpAxisOfRotation::VswpAxisOfRotation(double tolerance, const VekMathPoint& origin, const VekMathDirection& axis,
                                       const VekMathDirection& profile)
    : tolerance_(tolerance), origin_(origin), axis_(axis), profile_(profile) {
  Require(std::isfinite(tolerance) && tolerance >= 0, "The tolerance of a tool axis must be finite and not negative.");
  Require(origin.IsFinite(), "The origin of a tool axis must be finite.");
  Require(!axis.IsFromNullVector() && !profile.IsFromNullVector(), "A tool axis needs two directions.");
  Require(std::abs(axis.Dot(profile)) <= 1e-9, "The profile direction of a tool axis must be orthogonal to the axis.");
  to_space_ = VekMathTransformation::Placement({origin, axis, profile, GetNormalDirection()});
}

VekMathPoint2D VswpAxisOfRotation::ToProfile(const VekMathPoint& point) const {
  // The axial part is taken off and the length of the rest is the distance from the axis, so the
  // second coordinate is not negative. With the origin at zero and the axis along x, (2, 3, 4)
  // gives (2, 5).
  const VekMathVector offset = point - origin_;
  const double axial = offset.Dot(axis_);
  return {axial, (offset - axial * axis_).Norm()};
}

VswpRotSurfDef::VswpRotSurfDef(std::vector<RotSectionDef> sections, const VswpAxisOfRotation& axis)
    : sections_(std::move(sections)), axis_(axis) {}

const VswpRotSurfDef::RotSectionDef* VswpRotSurfDef::Next(const RotSectionDef* section) const {
  if (!section || section < sections_.data() || section >= sections_.data() + sections_.size()) return nullptr;
  return section + 1 == sections_.data() + sections_.size() ? nullptr : section + 1;
}

std::optional<std::pair<const VswpRotSurfDef::RotSectionDef*, const VswpRotSurfDef::RotSectionDef*>>
VswpRotSurfDef::ExtractRoi() const {
  const RotSectionDef* first = nullptr;
  const RotSectionDef* last = nullptr;
  // Only the first unbroken run of active sections counts: flags 0 1 1 0 1 give the second and
  // third section.
  for (const RotSectionDef& section : sections_) {
    if (section.active) {
      if (!first) first = &section;
      last = &section;
    } else if (first) {
      break;
    }
  }
  if (!first) return std::nullopt;
  return std::pair{first, last};
}

VswpAxisymBodyDef::VswpAxisymBodyDef(std::string name, std::string type, std::unique_ptr<VswpRotSurfDef> surface)
    : name(std::move(name)), type(std::move(type)), surface(std::move(surface)) {}

int& CurrVswpTraceLevel() {
  static int level = 0;
  return level;
}
