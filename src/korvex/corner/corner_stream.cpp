// The corners' replay streams, their loaders and their dumps: one list of settings for all three.

#include <korvex/services/korvex_factory.h>
#include <korvex/services/operator_ids.h>
#include <vek/base/error.h>
#include <vek/topology/replay/loader.h>
#include <vek/topology/topology.h>

#include "corner/corner_kinds.h"

namespace korvex::corner {

/// The bi-tangent corner's stream has its own version, and carries the angles of the angular mode and two trim
/// modes; the other kinds write version 1 with one trim mode and no angles.
constexpr short kBiTangentVersion = 3;
constexpr short kOtherVersion = 1;

namespace {

struct Settings {
  std::optional<double> radius;
  int count = 2;  // inputs with orientations
  int curvature[3] = {};
  int tangent[3] = {};
  int begin = 0;
  int mode = 0;
  double start = 0;
  double end = 0;
  int trim[2] = {};
  bool bi_tangent = false;
};

/// Visits the fields in stream order, for writer, reader and dump alike.
template <class Visitor>
void VisitSettings(Visitor& visit, Settings& s, short version, bool with_radius) {
  // The writer labels the radius "Offset", the loader reads it as "Radius": labels are not compared.
  if (s.bi_tangent && with_radius) visit.Double("Offset", *s.radius);
  for (int k = 0; k < s.count; ++k) visit.Long(VekText("CurvatureOrientation", k + 1).c_str(), s.curvature[k]);
  for (int k = 0; k < s.count; ++k) visit.Long(VekText("TangentOrientation", k + 1).c_str(), s.tangent[k]);
  visit.Long("BeginOfCorner", s.begin);
  visit.Long("CircleMode", s.mode);
  if (s.bi_tangent && s.mode == 2 && version >= 3) {
    visit.Double("StartAngle", s.start);
    visit.Double("EndAngle", s.end);
  }
  if (s.bi_tangent) {
    visit.Long("TrimMode1", s.trim[0]);
    if (version >= 3)
      visit.Long("TrimMode2", s.trim[1]);
    else
      s.trim[1] = s.trim[0];
  } else {
    visit.Long("TrimMode", s.trim[0]);
    s.trim[1] = s.trim[0];
  }
}

struct Writer {
  VekNoxStream& stream;
  void Double(const char* label, double value) { stream.WriteDouble(value, label); }
  void Long(const char* label, int value) { stream.WriteLong(value, label); }
};

struct Reader {
  VekNoxStream& stream;
  void Double(const char* label, double& value) { value = stream.ReadFinite(label); }
  void Long(const char* label, int& value) { value = stream.ReadLong(label); }
};

const char* ModeName(int mode) {
  switch (mode) {
    case 0:
      return "Direct";
    case 1:
      return "Complementary";
    case 2:
      return "Angular";
    default:
      return "Complete";
  }
}

/// Refuses a block whose codes are not among their values: an orientation is -1, 0 or 1, the circle mode one of the
/// four modes. The setters would take any other orientation as 0 and a run any other mode as the direct arc, so a
/// damaged stream would load as other settings than were recorded.
void RequireKnownCodes(const VekNoxStream& stream, const Settings& s) {
  const auto require = [&](bool known, const char* what, int value) {
    if (!known) stream.Reject(VekText("unknown ", what, " ", value));
  };
  for (int k = 0; k < s.count; ++k) {
    require(s.curvature[k] >= -1 && s.curvature[k] <= 1, "curvature orientation", s.curvature[k]);
    require(s.tangent[k] >= -1 && s.tangent[k] <= 1, "tangent orientation", s.tangent[k]);
  }
  require(s.mode >= static_cast<int>(VekCircleMode::kDirect) && s.mode <= static_cast<int>(VekCircleMode::kComplete),
          "circle mode", s.mode);
}

void PrintTag(VekNoxOutput& output, const VekBody* body) {
  if (body)
    output << body->GetPersistentTag();
  else
    output << "undefined";
}

}  // namespace

VekRef<VekExtNoxReplay> CornerCx2::IsRecordable(short& level, short& version) {
  level = 1;
  version = 1;
  return VekMakeRef<VekKorvexFactory>();
}

namespace {

Settings SettingsOf(CornerCx2& corner, const double* radius) {
  Settings s;
  s.bi_tangent = radius != nullptr;
  if (radius) s.radius = *radius;
  s.count = corner.GetNumberOfInputs();
  for (int k = 0; k < s.count; ++k) {
    s.curvature[k] = corner.GetCurvatureOrientation(k + 1);
    s.tangent[k] = corner.GetTangentOrientation(k + 1);
  }
  s.begin = corner.GetBeginOfCorner();
  VekCircleMode mode;
  corner.GetCircleMode(mode, s.start, s.end);
  s.mode = static_cast<int>(mode);
  s.trim[0] = corner.GetSupportTrim(1);
  s.trim[1] = corner.GetSupportTrim(2);
  return s;
}

}  // namespace

void CornerCx2::WriteInput(VekNoxStream& stream) {
  VekTopOperator::WriteInput(stream);
  stream.OpenWriteStreamHeader(1);
  Settings s = SettingsOf(*this, Radius());
  const short version = s.bi_tangent ? kBiTangentVersion : kOtherVersion;
  stream.WriteShort(version, "iVersion");
  Writer writer{stream};
  VisitSettings(writer, s, version, true);
  stream.CloseWriteStreamHeader();
}

bool CornerCx2::ReadSettings(VekNoxStream& stream, short version) {
  Settings s = SettingsOf(*this, Radius());
  if (s.bi_tangent ? version < 1 || version > kBiTangentVersion : version != kOtherVersion) return false;
  s.start = s.end = 0;
  Reader reader{stream};
  VisitSettings(reader, s, version, false);
  RequireKnownCodes(stream, s);
  for (int k = 0; k < s.count; ++k) {
    SetCurvatureOrientation(s.curvature[k], k + 1);
    SetTangentOrientation(s.tangent[k], k + 1);
  }
  if (s.begin != 0) SetBeginOfCorner(s.begin);
  SetCircleMode(static_cast<VekCircleMode>(s.mode), s.start, s.end);
  if (s.trim[0] != s.trim[1]) {
    SetSupportTrim(1, s.trim[0]);
    SetSupportTrim(2, s.trim[1]);
  } else {
    SetSupportTrimmingMode(s.trim[0]);
  }
  return true;
}

void CornerCx2::Dump(VekNoxOutput& output) {
  VekTopOperator::Dump(output);
  const Settings s = SettingsOf(*this, Radius());
  output << Title() << "\n- Support body : ";
  PrintTag(output, GetSupport());
  output << "\n";
  if (s.radius) output << "- Radius : " << *s.radius << "\n";
  output << "- Curve body : ";
  for (int k = 1; k <= (s.bi_tangent ? 2 : 3); ++k) {
    if (k > 1) output << "    ";
    PrintTag(output, GetInput(k));
  }
  output << "\n- Curvature Orientation  : ";
  for (int k = 0; k < s.count; ++k) output << (k ? "    " : "") << s.curvature[k];
  output << "\n- Tangent Orientation    : ";
  for (int k = 0; k < s.count; ++k) output << (k ? "    " : "") << s.tangent[k];
  output << "\n- Begin of corner : " << s.begin << "\n- Circle Mode : " << ModeName(s.mode) << "\n";
  if (s.bi_tangent && s.mode == 2) output << "- Start Angle : " << s.start << "\n- End Angle : " << s.end << "\n\n";
  output << "- Trim mode : " << s.trim[0];
  if (s.bi_tangent) output << "    " << s.trim[1];
  output << "\n";
}

}  // namespace korvex::corner

using korvex::corner::CornerCx2;
using korvex::corner::kBiTangentVersion;
using korvex::corner::kOtherVersion;

namespace {

/// The frame of the three loaders: the version, the factory call with the recorded inputs (and, for the bi-tangent
/// corner, the radius that comes first), then the recorded settings.
template <class Make>
VekNoxOperator* LoadCorner(VekNoxStream& stream, short newest, Make make) {
  return VekLoadTopOperator(stream, [&](VekLoadedInput& input) -> std::unique_ptr<VekTopOperator> {
    const short version = stream.ReadShort("iVersion");
    if (version < 1 || version > newest) {
      VekNoxnull();
      return nullptr;
    }
    std::unique_ptr<VekTopCorner> corner(make(input));
    if (!corner) return nullptr;
    if (auto* own = dynamic_cast<CornerCx2*>(corner.get())) {
      if (!own->ReadSettings(stream, version)) {
        VekNoxnull();
        return nullptr;
      }
    } else {
      stream.Reject("the recorded corner is not the library's own");
    }
    return corner;
  });
}

}  // namespace

VEK_LOADER(TopologicalCornerBiTgtRad) {
  return LoadCorner(stream, kBiTangentVersion, [&](VekLoadedInput& input) -> VekTopCorner* {
    const double scale = input.scale_manager ? input.scale_manager->GetScaleRatio() : 1.0;
    const double radius = scale * stream.ReadFinite("Radius");
    return CreateTopCornerBiTgt(input.factory, &input.top_data, input.OptionalInput<VekBody>(1),
                                input.OptionalInput<VekBody>(2), input.OptionalInput<VekBody>(3), radius);
  });
}

VEK_LOADER(TopologicalCornerCrvPocCx2) {
  return LoadCorner(stream, kOtherVersion, [&](VekLoadedInput& input) {
    return CreateTopCornerTgtByPoint(input.factory, input.OptionalInput<VekBody>(1), input.OptionalInput<VekBody>(2),
                                     input.OptionalInput<VekBody>(3), input.OptionalInput<VekBody>(4), &input.top_data);
  });
}

VEK_LOADER(TopologicalCornerTriTgtCx2) {
  return LoadCorner(stream, kOtherVersion, [&](VekLoadedInput& input) {
    return CreateTopCornerTriTangent(input.factory, input.OptionalInput<VekBody>(1), input.OptionalInput<VekBody>(2),
                                     input.OptionalInput<VekBody>(3), input.OptionalInput<VekBody>(4), &input.top_data);
  });
}
