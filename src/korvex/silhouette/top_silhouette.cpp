#include <korvex/services/korvex_factory.h>
#include <korvex/services/operator_ids.h>
#include <korvex/silhouette/top_silhouette.h>
#include <vek/base/configuration.h>
#include <vek/base/error.h>
#include <vek/base/levels.h>
#include <vek/base/output.h>
#include <vek/topology/replay/loader.h>
#include <vek/topology/topology.h>

#include <string>

#include "silhouette/silhouette_impl.h"
#include "silhouette/silhouette_stream.h"

using namespace korvex::silhouette;

VekTopSilhouette::VekTopSilhouette(VekGeoFactory& factory, const VekTopData& top_data,
                                   const std::vector<const VekBody*>& bodies)
    : VekTopOperator(factory, top_data), impl_(std::make_unique<VekTopSilhouetteImpl>(bodies)) {}

VekTopSilhouette::~VekTopSilhouette() = default;

void VekTopSilhouette::SetProjectionScreenForShadows(const VekMathPlane& plane, unsigned char reverse_side,
                                                     unsigned char external_only) {
  SilhouetteSettings& settings = impl_->Settings();
  settings.screen_plane = plane;
  settings.screen_view_side = reverse_side ? -1 : 1;
  if (external_only) settings.external_only = true;
}

void VekTopSilhouette::SetViewPoint(const VekMathPoint& point) {
  impl_->Settings().view_mode = ViewMode::kConical;
  impl_->Settings().view_point = point;
}

void VekTopSilhouette::SetViewDirection(const VekMathDirection& direction) {
  impl_->Settings().view_mode = ViewMode::kCylindrical;
  impl_->Settings().view_direction = direction;
}

const VekString* VekTopSilhouette::GetDefaultOperatorId() {
  return VekGetOperatorId(VekKorvexOperatorId::kTopSilhouette);
}

VekRef<VekExtNoxReplay> VekTopSilhouette::IsRecordable(short& level, short& version) {
  level = 1;
  version = 1;
  return VekMakeRef<VekKorvexFactory>();
}

void VekTopSilhouette::WriteInput(VekNoxStream& stream) {
  VekTopOperator::WriteInput(stream);
  WriteSilhouetteRecord(stream, SilhouetteRecord::Of(impl_->Settings()));
}

namespace {

/// A number right-aligned in a field of `width` characters.
std::string Padded(long long number, std::size_t width) {
  const std::string digits = std::to_string(number);
  return std::string(width > digits.size() ? width - digits.size() : 0, ' ') + digits;
}

}  // namespace

void VekTopSilhouette::Dump(VekNoxOutput& output) {
  VekTopOperator::Dump(output);
  const SilhouetteRecord record = SilhouetteRecord::Of(impl_->Settings());
  constexpr const char* kRule = "# -----------------------------\n";
  output << kRule << "#          TopSilhouette       \n" << kRule << '\n';
  output << "#  Contextual SoftwareConfig - NoxLevel = "
         << Padded(GetNoxLevel(GetSoftwareConfiguration(), "VekTopSilhouetteImpl::Dump"), 6) << "\n\n";
  const std::vector<const VekBody*>& bodies = impl_->GetInputBodies();
  output << "  Number of input bodies = " << static_cast<int>(bodies.size()) << '\n';
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    output << "    * Input body #" << static_cast<int>(i + 1) << " = ";
    if (bodies[i]) {
      output << bodies[i]->GetMetaClass().GetName() << "#" << bodies[i]->GetPersistentTag() << '\n';
    } else {
      output << "NULL\n";
    }
  }
  const auto triple = [&](const auto& value) {
    output << "(" << value.x << ", " << value.y << ", " << value.z << ")\n";
  };
  output << "\n  View Mode = ";
  if (record.view_mode == 0) output << "UnknownMode\n";
  if (record.view_mode == 1) {
    output << "CylindricalMode\n  View Direction = ";
    triple(record.view_direction);
  }
  if (record.view_mode == 2) {
    output << "ConicalMode\n  View Point = ";
    triple(record.view_point);
  }
  if (record.shadow_body == 2) {
    output << "\n Shadow Screen Plane : \n  Plane Origin = ";
    triple(record.screen_origin);
    output << "  Plane Dir  1  = ";
    triple(record.screen_first);
    output << "  Plane Dir  2  = ";
    triple(record.screen_second);
    output << "        Shadow Dim Output = " << static_cast<int>(record.shadow_dim) << '\n'
           << "        Observer Shadow Side = " << static_cast<int>(record.screen_view_side) << '\n';
  } else {
    output << "\n 3D Wire Output mode. \n";
  }
  output << "\n Silhouette Selection Mode = ";
  if (record.selection_types == 0) output << " DEFAULT ";
  if (record.selection_types & 1) output << " EXTERNAL ";
  if (record.selection_types & 2) output << " INTERNAL ";
  if (record.selection_types & 4) output << " INNER ";
  if (record.selection_types & 8) output << " UNKNOWN ";
  output << "\n Store Silhouette Types for Output Domains  = " << (record.store_output_types ? " YES " : " NO ")
         << "\n\n";
}

int VekTopSilhouette::RunOperator() {
  SetResult(impl_->Run(Factory(), GetTopData()));
  return 0;
}

void VekTopSilhouette::RequireDefinitionOfInputAndOutputObjects() {
  for (const VekBody* body : impl_->GetInputBodies()) AddInputBody(body);
}

VekTopSilhouette* VekCreateTopSilhouette(VekGeoFactory* factory, const VekTopData* top_data,
                                         const std::vector<const VekBody*>& bodies) {
  bool given = factory && top_data && !bodies.empty();
  for (const VekBody* body : bodies) given = given && body;
  if (!given)
    VekThrow<VekTopOpInError>("TopOpInInvalidInternalData", "a silhouette needs a factory, top data and bodies");
  return new VekTopSilhouette(*factory, *top_data, bodies);
}

// Rebuilds a recorded silhouette. Null for a stream of an unknown version, without bodies, or asking for what this
// operator does not do: a screen body, wire output, stored domain types or another selection of silhouette types.
VEK_LOADER(TopSilhouette) {
  return VekLoadTopOperator(stream, [&](VekLoadedInput& in) -> std::unique_ptr<VekTopOperator> {
    const short version = stream.ReadShort("iVersion");
    if (version < 1 || version > SilhouetteRecord::kVersion) {
      VekNoxnull();
      return nullptr;
    }
    const double scale = in.scale_manager ? in.scale_manager->GetScaleRatio() : 1.0;
    const SilhouetteRecord record = ReadSilhouetteRecord(stream, version, scale);
    // This operator casts on a plane only, as faces, and keeps either every silhouette or the outer one.
    if (record.projection_body == 1 || record.shadow_body == 1) return nullptr;
    if (record.shadow_body == 2 && record.shadow_dim == 1) return nullptr;
    if (record.store_output_types != 0) return nullptr;
    if (record.selection_types != 0 && (record.selection_types != 1 || record.shadow_body != 2)) return nullptr;
    if (!in.factory || in.inputs.Size() < 1) return nullptr;
    std::vector<const VekBody*> bodies;
    for (int i = 1; i <= in.inputs.Size(); ++i) {
      const VekBody* body = in.OptionalInput<VekBody>(i);
      if (!body) return nullptr;
      bodies.push_back(body);
    }
    auto op = std::make_unique<VekTopSilhouette>(*in.factory, in.top_data, bodies);
    if (record.view_mode == 1) {
      const VekMathVector& direction = record.view_direction;
      op->SetViewDirection(direction.Norm() > 0 ? VekMathDirection(direction) : VekMathDirection(1, 0, 0));
    }
    if (record.view_mode == 2) op->SetViewPoint(record.view_point);
    if (record.shadow_body == 2) {
      const VekMathPlane plane =
          version >= 6 ? VekMathPlane(record.screen_origin, record.screen_first, record.screen_second) : VekMathPlane();
      op->SetProjectionScreenForShadows(plane, record.screen_view_side < 1, record.selection_types == 1);
    }
    return op;
  });
}
