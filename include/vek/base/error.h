#pragma once

#include <vek/base/counted.h>
#include <vek/base/diagnosis.h>
#include <vek/base/meta_class.h>
#include <vek/base/text.h>

#include <exception>
#include <string>
#include <vector>

// Throw:  VekThrow<VekTopOpInError>("TopOpInNull", VekText("guide ", i, " is null"));
// Catch:  catch (const VekException& caught) { VekRef<VekError> kept = &caught.Error(); }
// Later:  kept->Throw();

/// A failure: a message key in a catalogue, a readable message, and diagnoses that locate it.
/// It is counted, so it can be kept beyond the handler that caught it, compared by address and thrown again.
class VEK_API VekError : public VekNoxVirtual, public VekNoxRefCounted {
 public:
  VEK_META_CLASS(VekError, VekNoxVirtual);

  /// An empty message is replaced by the key spelled out. An id of 0 is replaced by the number that ends the key.
  VekError(std::string key, std::string catalogue, std::string message, unsigned id = 0);

  const std::string& GetKey() const { return key_; }
  const std::string& GetCatalogue() const { return catalogue_; }
  unsigned GetId() const { return id_; }
  /// The readable message, followed by the parameters if there are any.
  std::string GetMessage() const;

  void SetParameters(std::vector<std::string> parameters) { parameters_ = std::move(parameters); }
  void SetNLSParameters(std::vector<std::string> parameters) { SetParameters(std::move(parameters)); }
  const std::vector<std::string>& GetParameters() const { return parameters_; }

  void AddDiagnosis(VekRef<VekNoxDiagnosis> diagnosis) { diagnoses_.push_back(std::move(diagnosis)); }
  /// Adds a diagnosis with this error's own key and message, located on the bodies.
  VekNoxDiagnosis& Locate(VekNoxDiagnosis::Bodies location, VekNoxDiagnosis::Bodies context = {});
  const std::vector<VekRef<VekNoxDiagnosis>>& GetDiagnoses() const { return diagnoses_; }

  /// Throws a VekException that carries this very object, which must have been made by VekMakeRef or `new`.
  [[noreturn]] void Throw();

 private:
  std::string key_;
  std::string catalogue_;
  std::string message_;
  unsigned id_;
  std::vector<std::string> parameters_;
  std::vector<VekRef<VekNoxDiagnosis>> diagnoses_;
};

/// The one exception type that leaves the libraries.
class VEK_API VekException : public std::exception {
 public:
  explicit VekException(VekError& error);

  VekError& Error() const { return *error_; }
  /// The key and the message.
  const char* what() const noexcept override;

 private:
  VekRef<VekError> error_;
  std::string what_;
};

/// Declares a kind of error whose constructor takes (key, message, id) and whose keys are in that catalogue.
#define VEK_ERROR_CLASS(Class, catalogue)                                      \
  class VEK_API Class : public VekError {                                      \
   public:                                                                     \
    VEK_META_CLASS(Class, VekError);                                           \
    explicit Class(std::string key, std::string message = {}, unsigned id = 0) \
        : VekError(std::move(key), catalogue, std::move(message), id) {}       \
  }

VEK_ERROR_CLASS(VekInputError, "VekMathematics");  ///< Bad input below the operators: values, meshes, geometry, files.
VEK_ERROR_CLASS(VekInternalError, "VekMathematics");  ///< A computation below the operators failed.
VEK_ERROR_CLASS(VekToleranceError, "VekMathematics");
VEK_ERROR_CLASS(VekStreamError, "VekMathStream");  ///< A stream is cut short or damaged.
VEK_ERROR_CLASS(VekGeoOpInError, "VekGeometricOperators");
VEK_ERROR_CLASS(VekGeoOpIntError, "VekGeometricOperators");
VEK_ERROR_CLASS(VekTopObInError, "VekTopologicalObjects");     ///< A body, domain or cell is misused.
VEK_ERROR_CLASS(VekTopOpInError, "VekTopologicalOperators");   ///< Bad input to a topological operator.
VEK_ERROR_CLASS(VekTopOpIntError, "VekTopologicalOperators");  ///< A topological operator failed.
VEK_ERROR_CLASS(VekFrFOpeInputError, "VekFreeFormOperators");
VEK_ERROR_CLASS(VekFrFOpeInternalError, "VekFreeFormOperators");

/// Bad input to a utility of the operator library: a code, which is the error's id, and free parameters.
class VEK_API VekKorvexInputError : public VekError {
 public:
  VEK_META_CLASS(VekKorvexInputError, VekError);

  enum Code : unsigned {
    kBadInput = 0x20001,
    kNullInput = 0x20002,
    kWrongTopology = 0x20003,
    kEmptyResult = 0x20004,
    kNoResult = 0x20005,
    kInvalidType = 0x20006,
    kInvalidRequest = 0x20007,
    kNotLyingOn = 0x20008,
  };

  explicit VekKorvexInputError(unsigned code, std::vector<std::string> parameters = {});
};

/// Makes an error of that kind and throws it.
template <class Kind, class... Arguments>
[[noreturn]] void VekThrow(Arguments&&... arguments) {
  VekMakeRef<Kind>(std::forward<Arguments>(arguments)...)->Throw();
  __builtin_unreachable();
}

/// Throws a VekKorvexInputError: VekThrowInput(VekKorvexInputError::kNullInput, {"Run", "VekBody"}).
[[noreturn]] VEK_API void VekThrowInput(VekKorvexInputError::Code code, std::vector<std::string> parameters = {});

/// Runs `action` and returns the kernel error that it threw, or null.
template <class Action>
VekRef<VekError> VekCatch(Action&& action) {
  try {
    action();
  } catch (const VekException& caught) {
    return &caught.Error();
  }
  return nullptr;
}

/// How many kernel errors the calling thread has thrown so far.
VEK_API long VekNoxThrowCount();

/// Reports on the trace output that a pointer was null where none was expected, and returns.
VEK_API void VekNoxnull(const char* file = __builtin_FILE(), int line = __builtin_LINE());

/// Reports on the trace output that an internal expectation does not hold, and returns.
VEK_API void veknoxerror(const char* file = __builtin_FILE(), int line = __builtin_LINE());
