#pragma once

#include <vek/base/export.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

class VekBody;
class VekGeoFactory;
class VekGeometry;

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

/// Whole factories, used as scenes to look at. A scene is a container (a factory of its own) into which bodies are
/// drawn and coloured; `Save` writes its bodies to a model file and their colours beside it.
class VEK_API VekNoxDebug {
 public:
  using Color = std::array<std::uint32_t, 3>;  ///< red, green, blue, kept as the caller gives them

  /// A new, empty container whose length resolution is `resolution`. The caller owns it and closes it.
  static VekGeoFactory* VekCreateNoxContainer(double resolution);
  /// Destroys a container, and with it all that was drawn in it; the pointer becomes null. Null is allowed.
  static void VekCloseNoxContainer(VekGeoFactory*& container);

  /// Gives an object a colour, in place of any it had. Colours do not follow copies.
  static void PutColor(VekGeometry& object, std::uint32_t red, std::uint32_t green, std::uint32_t blue);
  static std::optional<Color> GetColor(const VekGeometry& object);

  /// Writes all bodies of the factory to a model file, in the order of their tags. When some of them are coloured, the
  /// text file "<path>.colors" gets one line "<n> <red> <green> <blue>" per coloured body, n being its place (from 1)
  /// among the bodies written. False, with a trace, when that fails.
  static bool Save(const VekGeoFactory& factory, const std::string& path);

  /// The extension of the model files that scenes are saved to.
  static constexpr const char* kModelFileExtension = ".brep";
};
