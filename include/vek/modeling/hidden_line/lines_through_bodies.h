#pragma once

#include <vek/base/export.h>
#include <vek/math/point.h>

#include <memory>
#include <vector>

class VekBody;

/// Answers whether straight segments meet the faces of some bodies. The faces are taken once; each is prepared when a
/// segment first passes through its box, since most segments cross few.
class VEK_API VekLinesThroughBodies {
 public:
  /// Throws a kernel error when a body cannot be read.
  explicit VekLinesThroughBodies(const std::vector<const VekBody*>& bodies);
  ~VekLinesThroughBodies();
  VekLinesThroughBodies(const VekLinesThroughBodies&) = delete;
  VekLinesThroughBodies& operator=(const VekLinesThroughBodies&) = delete;

  /// Does the segment meet a face, its border included within the border's tolerance?
  bool Meets(const VekMathPoint& start, const VekMathPoint& end);

 private:
  struct Faces;
  std::unique_ptr<Faces> faces_;
};
