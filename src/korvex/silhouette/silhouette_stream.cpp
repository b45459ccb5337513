#include "silhouette/silhouette_stream.h"

#include <vek/base/error.h>

#include <limits>

namespace korvex::silhouette {
namespace {

/// A setting as the stream holds it, a short. A value that a short cannot hold would be recorded as another one, and
/// the recording would replay another run: it is refused.
short AsStored(int value, const char* what) {
  if (value < std::numeric_limits<short>::min() || value > std::numeric_limits<short>::max())
    VekThrow<VekTopOpIntError>("TopOpIntSilhouetteRecord", VekText("the ", what, " ", value, " cannot be recorded"));
  return static_cast<short>(value);
}

/// Every field of every version, in stream order. `visit.Short` and `visit.Double` see a field's label and value; a
/// field is visited only in the versions that hold it, and a length is marked for scaling.
template <class Record, class Visit>
void ForEachField(Record& record, short version, Visit&& visit) {
  const auto triple = [&](const char* x, const char* y, const char* z, auto& value, bool length) {
    visit.Double(x, value.x, length);
    visit.Double(y, value.y, length);
    visit.Double(z, value.z, length);
  };
  visit.Short("ViewMode", record.view_mode);
  visit.Short("ShadowDim", record.shadow_dim);
  triple("ViewPointX", "ViewPointY", "ViewPointZ", record.view_point, true);
  triple("ViewDirectionX", "ViewDirectionY", "ViewDirectionZ", record.view_direction, false);
  if (version == 2) visit.Short("ProjectionBodyDefined", record.projection_body);
  if (version >= 2) visit.Short("ShadowBodyDefined", record.shadow_body);
  if (version >= 6 && record.shadow_body == SilhouetteRecord::kScreenPlane) {
    triple("ScreenOriginX", "ScreenOriginY", "ScreenOriginZ", record.screen_origin, true);
    triple("ScreenDir1X", "ScreenDir1Y", "ScreenDir1Z", record.screen_first, false);
    triple("ScreenDir2X", "ScreenDir2Y", "ScreenDir2Z", record.screen_second, false);
  }
  if (version >= 3) {
    visit.Short("ScreenViewSide", record.screen_view_side);
    visit.Short("SilhouetteSelectionTypes", record.selection_types);
  }
  if (version >= 5) visit.Short("StoreOutputDomainTypes", record.store_output_types);
}

struct Writer {
  VekNoxStream& stream;
  void Short(const char* label, short value) { stream.WriteShort(value, label); }
  void Double(const char* label, double value, bool) { stream.WriteDouble(value, label); }
};

struct Reader {
  VekNoxStream& stream;
  double scale;
  void Short(const char* label, short& value) { value = stream.ReadShort(label); }
  void Double(const char* label, double& value, bool length) {
    value = stream.ReadFinite(label);
    if (length) value *= scale;
  }
};

}  // namespace

SilhouetteRecord SilhouetteRecord::Of(const SilhouetteSettings& settings) {
  SilhouetteRecord record;
  record.view_mode = static_cast<short>(settings.view.mode);
  record.view_point = settings.view.point;
  record.view_direction = VekMathVector(settings.view.direction);
  record.shadow_dim = AsStored(settings.shadow_dim, "shadow dimension");
  if (settings.screen_body) record.shadow_body = SilhouetteRecord::kScreenBody;
  if (settings.screen_plane) {
    record.shadow_body = SilhouetteRecord::kScreenPlane;
    record.screen_origin = settings.screen_plane->GetOrigin();
    record.screen_first = VekMathVector(settings.screen_plane->GetFirstDirection());
    record.screen_second = VekMathVector(settings.screen_plane->GetSecondDirection());
  }
  record.screen_view_side = AsStored(settings.screen_view_side, "observer side");
  record.selection_types = AsStored(settings.selection_types, "silhouette selection");
  // Any non-zero value asks for the types.
  record.store_output_types = settings.store_output_types != 0 ? 1 : 0;
  return record;
}

void WriteSilhouetteRecord(VekNoxStream& stream, const SilhouetteRecord& record) {
  stream.OpenWriteStreamHeader();
  stream.WriteShort(SilhouetteRecord::kVersion, "iVersion");
  ForEachField(record, SilhouetteRecord::kVersion, Writer{stream});
  stream.CloseWriteStreamHeader();
}

SilhouetteRecord ReadSilhouetteRecord(VekNoxStream& stream, short version, double scale) {
  SilhouetteRecord record;
  ForEachField(record, version, Reader{stream, scale});
  if (version == 3) record.screen_view_side = static_cast<short>(-record.screen_view_side);
  return record;
}

}  // namespace korvex::silhouette
