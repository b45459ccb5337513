#pragma once

#include <vek/base/list.h>
#include <vek/base/status.h>
#include <vek/mesh/polygon2d.h>

#include <memory>
#include <optional>
#include <vector>

/// Families of parallel lines, walked one at a time.
///
/// Line k of a family runs at its angle, in radians, through its origin plus k times its offset: `offset[0]` along the
/// lines and `offset[1]` to their left. A dash pattern repeats from that point in both directions: a positive length
/// is a dash, a negative one a gap, and 0 a dot.
class VEK_API VekPolyHatchPattern2D {
 public:
  virtual ~VekPolyHatchPattern2D() = default;

  virtual void Begin() = 0;
  virtual unsigned char End() const = 0;
  virtual void operator++() = 0;

  virtual double GetAngle() const = 0;
  virtual void GetOrigin(VekMathPoint2D& origin) const = 0;
  virtual void GetOffset(double offset[2]) const = 0;
  /// Returns whether the lines are dashed.
  virtual unsigned char GetDashedLinePattern(VekRawColldouble& dashes) const = 0;
};

/// A pattern that holds its families.
class VEK_API VekPolyHatchGenericPattern2D final : public VekPolyHatchPattern2D {
 public:
  struct Family {
    double angle = 0;
    VekMathPoint2D origin;
    std::array<double, 2> offset = {};
    VekRawColldouble dashes;
  };

  /// Without dashes the lines are solid.
  void AddLineFamily(double angle, const VekMathPoint2D& origin, const double offset[2],
                     const VekRawColldouble& dashes = {}) {
    families_.push_back({angle, origin, {offset[0], offset[1]}, dashes});
  }

  void Begin() override { current_ = 0; }
  unsigned char End() const override { return current_ >= families_.size(); }
  void operator++() override { ++current_; }

  /// These throw at the end.
  double GetAngle() const override { return Current().angle; }
  void GetOrigin(VekMathPoint2D& origin) const override { origin = Current().origin; }
  void GetOffset(double offset[2]) const override;
  unsigned char GetDashedLinePattern(VekRawColldouble& dashes) const override;

 private:
  const Family& Current() const;

  std::vector<Family> families_;
  std::size_t current_ = 0;
};

/// Dots and dashes, family after family, line after line, and along each line in its direction.
struct VekPolyHatchResult2D {
  struct Element {
    int dimension;  ///< 0 for a dot, whose two points are the same; 1 for a dash.
    VekMathPoint2D start;
    VekMathPoint2D end;
  };

  std::vector<Element> elements;
};

/// Walks a result, which must outlive it. It is at its end until `Begin`.
class VEK_API VekPolyHatchResultIter2D {
 public:
  VekPolyHatchResultIter2D(const VekPolyHatchResult2D& result, bool skips_dots, bool skips_dashes)
      : result_(&result), skips_{skips_dots, skips_dashes}, current_(result.elements.size()) {}

  void Begin() { Seek(0); }
  bool End() const { return current_ >= result_->elements.size(); }
  void operator++() { Seek(current_ + 1); }

  /// -1 at the end. Asking for a dot or a dash where there is none changes nothing.
  int GetDimension() const { return End() ? -1 : result_->elements[current_].dimension; }
  void GetDot(VekMathPoint2D& dot) const;
  void GetDash(VekMathPoint2D& start, VekMathPoint2D& end) const;

 private:
  void Seek(std::size_t from);

  const VekPolyHatchResult2D* result_;
  std::array<bool, 2> skips_;
  std::size_t current_;
};

/// Clips the lines of a pattern to a region, which must outlive the operator. Of the lines that run along its border,
/// those that have the region on their left are kept.
class VEK_API VekPolyHatchOper2D {
 public:
  /// Dashes shorter than `least_length` are left out.
  VekPolyHatchOper2D(const VekPolyPolygon2D& polygon, double least_length)
      : polygon_(polygon), least_length_(least_length) {}

  /// Hatches only within `width` of the border. With a `sag`, the strip is rounded at re-entrant corners.
  void DefineALimitingBorderStrip(double width, const double* sag);
  void UnsetLimitingBorderStrip();
  /// What the strip leaves of the region; null without a usable strip.
  const VekPolyPolygon2D* GetOffsetPolygon() const { return inner_ ? &*inner_ : nullptr; }
  /// Hatches the families side by side. The result is the same.
  void SetMultiTasksMode(bool on) { is_parallel_ = on; }

  /// The pattern is first turned by `angle` and scaled by `scale`, about the origin. A pattern without family gives
  /// success and no result. Fails for a value that is not finite, a scale or a strip that is not positive, a line
  /// origin so far from the region (about 1e15 times the least length) that places along its lines lose that length,
  /// and a pattern so fine that it would take tens of millions of dashes.
  VekStatus Hatch(VekPolyHatchPattern2D& pattern, double angle, double scale,
                  std::unique_ptr<VekPolyHatchResult2D>& result) const;

 private:
  const VekPolyPolygon2D& polygon_;
  double least_length_;
  bool has_strip_ = false;
  std::optional<VekPolyPolygon2D> inner_;
  bool is_parallel_ = false;
};
