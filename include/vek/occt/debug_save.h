#pragma once

#include <vek/base/export.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>

class VekBody;
class VekGeoFactory;

/// Saves intermediate bodies to model files, for whoever debugs an operator:
///
///   if (const auto debug = VekCX_NNox::GetDebug("Develop")) debug->Save({wire, support});
///
/// The environment variable "VekDebugSave" lists the switches that are on, separated by commas, and "VekDebugSaveDir"
/// names the folder for the files, by default the current one.
class VEK_API VekCX_NNox {
 public:
  /// The saver of a switch that is on. A name such as "Develop-12" is on when it, or "Develop", is listed.
  static std::optional<VekCX_NNox> GetDebug(std::string_view name);
  /// A saver whose files have another name, whether or not that is a switch that is on.
  VekCX_NNox Named(std::string_view name) const { return VekCX_NNox(name); }

  /// Writes the bodies that are not null to "<name>_<number>.brep", or ".stl" if one is polyhedral, and returns the
  /// path. A save never fails its caller: what goes wrong is traced, and the path is then empty.
  std::string Save(std::span<const VekBody* const> bodies) const;
  std::string Save(std::initializer_list<const VekBody*> bodies) const { return Save({bodies.begin(), bodies.size()}); }

 private:
  explicit VekCX_NNox(std::string_view name) : name_(name) {}

  std::string name_;
};

/// Whole factories, used as scenes to look at.
class VEK_API VekNoxDebug {
 public:
  /// Writes all bodies of the factory to a model file. False, with a trace, when that fails.
  static bool Save(const VekGeoFactory& factory, const std::string& path);
};
