#pragma once

#include <vek/base/error.h>

#include <TopoDS_Face.hxx>

#include <string>

namespace vek::occt {

[[noreturn]] inline void FailBadFile(const std::string& message) { VekThrow<VekInputError>("FileDamaged", message); }

/// A shape, or a body on its way to becoming one, does not hold together.
[[noreturn]] inline void FailBadShape(const std::string& message) {
  VekThrow<VekTopOpInError>("TopOpInInvalidGeometry", message);
}

[[noreturn]] inline void FailAlgorithm(const std::string& message) {
  VekThrow<VekTopOpIntError>("TopOpIntAlgorithmFailed", message);
}

/// The face of a shape that a failure was found on, carried by the errors that `FailBadShape` and `FailAlgorithm`
/// throw when given one, so that an operator can trace it back to a face of its input.
class FailureOnFace {
 public:
  explicit FailureOnFace(TopoDS_Face face) : face_(std::move(face)) {}
  virtual ~FailureOnFace() = default;
  const TopoDS_Face& FailedFace() const { return face_; }

 private:
  TopoDS_Face face_;
};

/// An error of `Kind`, with the same key and message, found on `face`.
template <class Kind>
class ErrorOnFace final : public Kind, public FailureOnFace {
 public:
  ErrorOnFace(std::string key, std::string message, TopoDS_Face face)
      : Kind(std::move(key), std::move(message)), FailureOnFace(std::move(face)) {}
};

/// The face that the error was found on, or a null face.
inline TopoDS_Face FailedFaceOf(const VekError& error) {
  const auto* on = dynamic_cast<const FailureOnFace*>(&error);
  return on ? on->FailedFace() : TopoDS_Face();
}

[[noreturn]] inline void FailBadShape(const std::string& message, const TopoDS_Face& face) {
  VekThrow<ErrorOnFace<VekTopOpInError>>("TopOpInInvalidGeometry", message, face);
}

[[noreturn]] inline void FailAlgorithm(const std::string& message, const TopoDS_Face& face) {
  VekThrow<ErrorOnFace<VekTopOpIntError>>("TopOpIntAlgorithmFailed", message, face);
}

}  // namespace vek::occt
