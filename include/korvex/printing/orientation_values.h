#pragma once

#include <vek/base/export.h>
#include <vek/math/matrix.h>

#include <optional>
#include <vector>

/// What a part's orientation should minimise. A new target has no goal.
class VekPrintSetupOrientationTarget {
 public:
  enum class Goal { kNone, kSupportVolume, kBoundingBoxVolume, kSupportArea };

  bool IsTarget() const { return goal_ != Goal::kNone; }
  Goal GetGoal() const { return goal_; }

  /// Faces steeper than `min_angle` (radians from the horizontal) need no support; `min_height` is added under every
  /// supported column.
  void SetMinimizeSupportVolume(double min_angle, double min_height) {
    goal_ = Goal::kSupportVolume;
    min_angle_ = min_angle;
    min_height_ = min_height;
  }
  bool GetMinimizeSupportVolume() const { return goal_ == Goal::kSupportVolume; }
  bool GetMinimizeSupportVolume(double& min_angle, double& min_height) const {
    min_angle = min_angle_;
    min_height = min_height_;
    return GetMinimizeSupportVolume();
  }
  void SetMinimizeBoundingBoxVolume() { goal_ = Goal::kBoundingBoxVolume; }
  bool GetMinimizeBoundingBoxVolume() const { return goal_ == Goal::kBoundingBoxVolume; }
  void SetMinimizeSupportArea() { goal_ = Goal::kSupportArea; }
  bool GetMinimizeSupportArea() const { return goal_ == Goal::kSupportArea; }

  friend bool operator==(const VekPrintSetupOrientationTarget&, const VekPrintSetupOrientationTarget&) = default;

 private:
  Goal goal_ = Goal::kNone;
  double min_angle_ = 0;
  double min_height_ = 0;
};

/// How a part may be turned. A new constraint leaves the orientation free, at no distance above the tray.
class VekPrintSetupOrientationConstraint {
 public:
  void SetFixedOrientation() { free_ = false; }
  void SetFreeOrientation() { free_ = true; }
  bool IsFreeOrientation() const { return free_; }

  void SetMinTrayDistance(double distance) { min_tray_distance_ = distance; }
  double GetMinTrayDistance() const { return min_tray_distance_; }

  /// The turns allowed about Z after an initial rotation. Without a list (or with an empty one) the part is not
  /// turned: nesting uses angle 0 alone.
  void SetRotationList(const VekMath3x3Matrix& initial, const std::vector<double>* angles, bool mirror) {
    initial_rotation_ = initial;
    angles_ = angles ? std::optional(*angles) : std::nullopt;
    mirror_ = mirror;
  }
  /// An empty list when none was set.
  void GetRotationList(VekMath3x3Matrix& initial, std::vector<double>& angles, bool& mirror) const {
    initial = initial_rotation_;
    angles = angles_.value_or(std::vector<double>{});
    mirror = mirror_;
  }
  /// Whether no list was set.
  bool IsFreeRotation2D() const { return !angles_; }

  friend bool operator==(const VekPrintSetupOrientationConstraint&,
                         const VekPrintSetupOrientationConstraint&) = default;

 private:
  bool free_ = true;
  double min_tray_distance_ = 0;
  VekMath3x3Matrix initial_rotation_;
  std::optional<std::vector<double>> angles_;
  bool mirror_ = false;
};
