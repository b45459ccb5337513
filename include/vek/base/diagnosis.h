#pragma once

#include <vek/base/counted.h>

#include <string>
#include <vector>

class VekBody;

/// Where an error or a warning applies: bodies that show the place, and bodies that show what surrounds it.
/// The diagnosis holds its bodies, so they last as long as it does.
class VEK_API VekNoxDiagnosis : public VekNoxRefCounted {
 public:
  using Bodies = std::vector<VekRef<VekBody>>;

  explicit VekNoxDiagnosis(std::string key, std::string catalogue = "VekTopologicalOperators",
                           std::string message = {});

  const std::string& GetKey() const { return key_; }
  const std::string& GetCatalogue() const { return catalogue_; }
  /// A readable text: the one given, or else the key spelled out.
  const std::string& GetMessage() const { return message_; }

  void SetNLSParameters(std::vector<std::string> parameters) { parameters_ = std::move(parameters); }
  const std::vector<std::string>& GetNLSParameters() const { return parameters_; }

  void SetLocation(Bodies location, Bodies context = {});
  const Bodies& GetLocation() const { return location_; }
  const Bodies& GetContext() const { return context_; }

 private:
  std::string key_;
  std::string catalogue_;
  std::string message_;
  std::vector<std::string> parameters_;
  Bodies location_;
  Bodies context_;
};
