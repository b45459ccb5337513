#pragma once

#include <vek/geometry/geometry.h>
#include <vek/math/fwd.h>

#include <memory>
#include <utility>
#include <vector>

/// Copies factory objects, with everything they use, into the same or another factory. What the originals share, the
/// images share. Every parameter value of an original is valid, with the same meaning, on its image.
class VEK_API VekCloneManager {
 public:
  /// What becomes of the geometry beneath the objects that were added.
  enum class Depth {
    kEverything,     ///< it is copied too
    kShareGeometry,  ///< curves, surfaces, points and laws stay shared, unless they were added themselves
  };

  explicit VekCloneManager(VekGeoFactory& target, Depth depth = Depth::kEverything);
  VekCloneManager(const VekCloneManager&) = delete;
  VekCloneManager& operator=(const VekCloneManager&) = delete;
  virtual ~VekCloneManager();

  /// Asks for a copy of `object`. With an `image`, which must be of the same class family, that object stands for it in
  /// all copies instead: passing the object itself keeps it shared.
  void Add(const VekGeometry& object, VekGeometry* image = nullptr);
  /// Copies what was added since the last run, and claims those images. A failure leaves nothing behind.
  void Run();

  /// The image of an added object or of anything beneath it; null when it has none. It takes no claim.
  template <class T>
  T* ReadImage(const T* object) const {
    return object ? VekCast<T>(FindImage(*object)) : nullptr;
  }
  /// Add, Run and ReadImage in one call.
  template <class T>
  T* ComputeImage(const T* object) {
    if (!object) return nullptr;
    Add(*object);
    Run();
    return ReadImage(object);
  }
  /// Every living pair of an original and its copy, in the order in which the copies were finished.
  std::vector<std::pair<VekGeometry*, VekGeometry*>> GetImages() const;

  // For VekGeometry::Clone.

  VekGeoFactory& GetFactory() const;
  /// The image of something that the object being copied uses; it is made when first asked for.
  template <class T>
  T& Image(const T& used) {
    return static_cast<T&>(MakeImage(used, T::kType));
  }
  /// The transformation, or null for a plain copy.
  const VekMathTransformation* GetTransformation() const;
  VekMathPoint Map(const VekMathPoint& point) const;
  VekMathVector Map(const VekMathVector& vector) const;
  /// The factor on lengths, always positive.
  double GetScale() const;
  /// Under a mirror the normal Su x Sv of an image is opposite to the mirrored normal of the original.
  bool IsMirror() const;

 protected:
  VekCloneManager(VekGeoFactory& target, const VekMathTransformation& transformation);

 private:
  struct State;

  VekGeometry* FindImage(const VekGeometry& object) const;
  VekGeometry& MakeImage(const VekGeometry& object, VekGeometricType expected);
  void FinishImages();

  std::unique_ptr<State> state_;
};

/// A clone manager whose images are moved, mirrored or uniformly scaled. Any other transformation is an error.
class VEK_API VekTransfoManager : public VekCloneManager {
 public:
  VekTransfoManager(const VekMathTransformation& transformation, VekGeoFactory& target)
      : VekCloneManager(target, transformation) {}
};
