/*
 * Forwards the facade's calls to the implementation, dumps the settings and the result as text,
 * and records and reloads the operator. Recording and loading must agree: the input bodies are
 * declared in order with a screen body last, and the record holds the settings and tells which
 * kind of screen there is. The loader reads the record first, uses it to split bodies from
 * screens, then replays the settings through the same public setters a caller uses. The creation
 * functions check their pointers and leave the list's contents to the run.
 */
#include <korvex/services/korvex_factory.h>
#include <korvex/services/operator_ids.h>
#include <korvex/silhouette/top_silhouette.h>
#include <vek/base/configuration.h>
#include <vek/base/error.h>
#include <vek/base/levels.h>
#include <vek/base/output.h>
#include <vek/topology/domain.h>
#include <vek/topology/replay/loader.h>
#include <vek/topology/topology.h>

#include <new>
#include <optional>
#include <string>
#include <utility>

#include "parting/view_field.h"
#include "silhouette/silhouette_impl.h"
#include "silhouette/silhouette_stream.h"

using namespace korvex::silhouette;

VekTopSilhouette::VekTopSilhouette(VekGeoFactory& factory, const VekTopData& top_data,
                                   const std::vector<const VekBody*>& bodies)
    : VekTopOperator(&factory, &top_data, VekBodyFreezeMode::kOn, std::make_unique<VekTopSilhouetteImpl>(bodies)) {}

VekTopSilhouette::~VekTopSilhouette() = default;

// The cast rests on the constructor, which hands the base a VekTopSilhouetteImpl; another type
// there would make each forwarded call undefined.
VekTopSilhouetteImpl& VekTopSilhouette::Impl() const { return static_cast<VekTopSilhouetteImpl&>(*GetTopExtensible()); }

void VekTopSilhouette::SetProjectionScreenForShadows(const VekMathPlane& plane, unsigned char reverse_side,
                                                     unsigned char external_only) {
  Impl().SetProjectionScreenForShadows(plane, reverse_side != 0, external_only != 0);
}

void VekTopSilhouette::SetProjectionScreenForShadows(const VekBody* screen, unsigned char reverse_side,
                                                     unsigned char external_only) {
  Impl().SetProjectionScreenForShadows(screen, reverse_side != 0, external_only != 0);
}

// Holds whether called before or after SetProjectionScreenForShadows, which replaces only an unset
// dimension. SetShadowScreen overwrites it.
void VekTopSilhouette::EnableWireMode() { Impl().Settings().shadow_dim = 1; }

void VekTopSilhouette::SetViewPoint(const VekMathPoint& point) { Impl().Settings().view.SetPoint(point); }

void VekTopSilhouette::SetViewDirection(const VekMathDirection& direction) {
  Impl().Settings().view.SetDirection(direction);
}

void VekTopSilhouette::DisableReflectLineComputation() { Impl().Settings().reflect_lines_disabled = true; }

void VekTopSilhouette::SetShadowScreen(const VekBody* screen, int dimension, int side) {
  Impl().SetShadowScreen(screen, dimension, side);
}

// The types are a bit set that is not checked here: the exact run refuses one out of range. Any
// non-zero store asks for the types to be kept.
void VekTopSilhouette::SetSilhouetteSelectionMode(int types, int store) {
  Impl().Settings().selection_types = types;
  Impl().Settings().store_output_types = store;
}

void VekTopSilhouette::GetOutputDomainType(const VekDomain* domain, int& type) const {
  Impl().GetOutputDomainType(domain, type);
}

bool VekTopSilhouette::Is_PolyInputs_Allowed() const { return Impl().Is_PolyInputs_Allowed(); }

bool VekTopSilhouette::Is_MixedPolyExactInputs_Allowed() const { return Impl().Is_MixedPolyExactInputs_Allowed(); }

const VekString* VekTopSilhouette::GetDefaultOperatorId() {
  return VekGetOperatorId(VekKorvexOperatorId::kTopSilhouette);
}

VekRef<VekExtNoxReplay> VekTopSilhouette::IsRecordable(short& level, short& version) {
  level = 1;
  version = 2;
  return VekMakeRef<VekKorvexFactory>();
}

void VekTopSilhouetteImpl::WriteInput(VekNoxStream& stream) {
  VekExtTopOperator::WriteInput(stream);
  // The record is built before the block's header is opened, so a setting too large for a short,
  // such as a selection of 40000, throws without leaving that block half written.
  WriteSilhouetteRecord(stream, SilhouetteRecord::Of(Settings()));
}

namespace {

/// A number right-aligned in a field of `width` characters.
std::string Padded(long long number, std::size_t width) {
  const std::string digits = std::to_string(number);
  // The comparison keeps the unsigned subtraction from wrapping. 12 in a width of 4 gets two
  // spaces; 12345 gets none and is printed whole.
  return std::string(width > digits.size() ? width - digits.size() : 0, ' ') + digits;
}

}  // namespace

void VekTopSilhouetteImpl::Dump(VekNoxOutput& output) {
  VekExtTopOperator::Dump(output);
  const SilhouetteSettings& settings = Settings();
  constexpr const char* kRule = "# -----------------------------\n";
  output << kRule << "#          TopSilhouette       \n" << kRule << '\n';
  output << "#  Contextual SoftwareConfig - NoxLevel = "
         << Padded(GetNoxLevel(GetTopData().GetSoftwareConfiguration(), "VekTopSilhouetteImpl::Dump"), 6) << "\n\n";
  const std::vector<VekRef<const VekBody>>& bodies = GetInputBodies();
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
  korvex::parting::DumpView(output, settings.view);
  // The setters keep plane and body exclusive; were both set through Settings(), the plane would
  // be shown, as the record prefers it too.
  if (const std::optional<VekMathPlane>& plane = settings.screen_plane) {
    output << "\n Shadow Screen Plane : \n  Plane Origin = ";
    triple(plane->GetOrigin());
    output << "  Plane Dir  1  = ";
    triple(plane->GetFirstDirection());
    output << "  Plane Dir  2  = ";
    triple(plane->GetSecondDirection());
    output << "        Shadow Dim Output = " << settings.shadow_dim << '\n'
           << "        Observer Shadow Side = " << settings.screen_view_side << '\n';
  } else if (const VekBody* screen = settings.screen_body) {
    output << "\n Shadow Screen Data : \n        Shadow Screen body = " << screen->GetMetaClass().GetName() << "#"
           << screen->GetPersistentTag() << '\n'
           << "        Shadow Dim Output = " << settings.shadow_dim << '\n'
           << "        Observer Shadow Side = " << settings.screen_view_side << '\n';
  } else {
    output << "\n 3D Wire Output mode. \n";
  }
  output << "\n Silhouette Selection Mode = ";
  const int types = settings.selection_types;
  // A selection can name several types: 5 prints EXTERNAL and INNER, and DEFAULT appears for 0
  // alone.
  if (types == 0) output << " DEFAULT ";
  if (types & 1) output << " EXTERNAL ";
  if (types & 2) output << " INTERNAL ";
  if (types & 4) output << " INNER ";
  if (types & 8) output << " UNKNOWN ";
  output << "\n Store Silhouette Types for Output Domains  = " << (settings.store_output_types ? " YES " : " NO ")
         << "\n\n";
}

void VekTopSilhouette::DumpOutput(VekNoxOutput& output) {
  VekTopOperator::DumpOutput(output);
  const VekBody* result = PeekResult();
  if (!result) return;
  output << "\n VekTopSilhouette::DumpOutput\n Tag(_Result) = "
         << Padded(static_cast<int>(result->GetPersistentTag()), 8)
         << "\n Number of domains = " << Padded(result->GetNbDomains(), 4) << '\n';
  constexpr std::pair<int, const char*> kNames[] = {{kVekExternalSilhType, "VekExternalSilhType "},
                                                    {kVekInternalSilhType, "VekInternalSilhType "},
                                                    {kVekInnerSilhType, "VekInnerSilhType "},
                                                    {kVekUnknownSilhType, "VekUnknownSilhType "}};
  for (int i = 1; i <= result->GetNbDomains(); ++i) {
    const VekDomain* domain = result->GetDomain(i);
    int type = 0;
    // A domain without a stored type still gets a bit here, the single selected type or unknown,
    // so the unexpected line below is left for a stored value with none of the four bits.
    GetOutputDomainType(domain, type);
    output << "Domain[" << Padded(i, 2) << "] - Tag = " << Padded(domain->GetPersistentTag(), 8)
           << " - Dim = " << domain->GetDimension() << "\n                   - SilhouetteType = ";
    bool any = false;
    for (const auto& [bit, name] : kNames) {
      if (!(type & bit)) continue;
      if (any) output << "   +   ";
      output << name;
      any = true;
    }
    if (!any) output << "Unexpected Silhouette Type ! ";
    output << "\n\n";
  }
}

namespace {

/// The operator, or null with the null report when a factory or top data is missing or an allocation fails.
VekTopSilhouette* CreateSilhouette(VekGeoFactory* factory, const VekTopData* top_data,
                                   const std::vector<const VekBody*>& bodies) {
  if (!factory || !top_data) {
    VekNoxnull();
    return nullptr;
  }
  VekTopSilhouette* op = new (std::nothrow) VekTopSilhouette(*factory, *top_data, bodies);
  if (!op) VekNoxnull();
  return op;
}

}  // namespace

// The caller owns the operator returned. An empty list or a null entry passes here and is refused
// by the checks in Run.
VekTopSilhouette* VekCreateTopSilhouette(VekGeoFactory* factory, const VekTopData* top_data,
                                         const std::vector<const VekBody*>& bodies) {
  return CreateSilhouette(factory, top_data, bodies);
}

VekTopSilhouette* VekCreateTopSilhouette(VekGeoFactory* factory, const VekTopData* top_data, const VekBody* body) {
  if (!body) {
    VekNoxnull();
    return nullptr;
  }
  return CreateSilhouette(factory, top_data, {body});
}

VekTopSilhouette* VekCreateTopSilhouette(VekGeoFactory* factory, const VekTopData* top_data,
                                         const std::vector<const VekBody*>* bodies) {
  if (!bodies) {
    VekNoxnull();
    return nullptr;
  }
  return CreateSilhouette(factory, top_data, *bodies);
}

// Rebuilds a recorded silhouette. Null for a stream of an unknown version or without bodies; the screen body, when
// there is one, is the last input.
VEK_LOADER(TopSilhouette) {
  return VekLoadTopOperator(stream, [&](VekLoadedInput& in) -> std::unique_ptr<VekTopOperator> {
    const short version = stream.ReadShort("iVersion");
    // A number above kVersion may stand for fields that ForEachField does not know, and reading on
    // would misplace the values after them.
    if (version < 1 || version > SilhouetteRecord::kVersion) {
      VekNoxnull();
      return nullptr;
    }
    // Applies to the eye point and the plane's origin, which are lengths; directions are read
    // unscaled. Without a scale manager lengths keep their recorded values.
    const double scale = in.scale_manager ? in.scale_manager->GetScaleRatio() : 1.0;
    const SilhouetteRecord record = ReadSilhouetteRecord(stream, version, scale);
    const int size = in.inputs.Size();
    // Version 2 can hold two screens behind the bodies. With five inputs and both flags set, 5 - 1
    // - 1 leaves three bodies, the projection screen is input 4 and the shadow screen input 5. In
    // the other versions projection_body keeps its 0.
    const int count = size - (record.projection_body == SilhouetteRecord::kScreenBody ? 1 : 0) -
                      (record.shadow_body == SilhouetteRecord::kScreenBody ? 1 : 0);
    if (!in.factory || count < 1) return nullptr;
    std::vector<const VekBody*> bodies;
    for (int i = 1; i <= count; ++i) {
      const VekBody* body = in.OptionalInput<VekBody>(i);
      if (!body) return nullptr;
      bodies.push_back(body);
    }
    // The unique pointer frees the operator when a screen below turns out missing and null is
    // returned.
    auto op = std::make_unique<VekTopSilhouette>(*in.factory, in.top_data, bodies);
    const auto view_mode = static_cast<ViewMode>(record.view_mode);
    if (view_mode == ViewMode::kCylindrical) {
      const VekMathVector& direction = record.view_direction;
      // A vector of length zero has no direction to normalise, so the view falls back to +x.
      op->SetViewDirection(direction.Norm() > 0 ? VekMathDirection(direction) : VekMathDirection(1, 0, 0));
    }
    if (view_mode == ViewMode::kConical) op->SetViewPoint(record.view_point);
    if (record.projection_body == SilhouetteRecord::kScreenBody) {
      const VekBody* screen =
          in.OptionalInput<VekBody>(size - (record.shadow_body == SilhouetteRecord::kScreenBody ? 1 : 0));
      if (!screen) return nullptr;
      // The projection screen has no recorded dimension or side of its own. When a shadow screen
      // is stored too, the next block replaces this one, so their order matters.
      op->SetShadowScreen(screen, kShadowWires, 0);
    }
    if (record.shadow_body == SilhouetteRecord::kScreenBody) {
      const VekBody* screen = in.OptionalInput<VekBody>(size);
      if (!screen) return nullptr;
      op->SetShadowScreen(screen, record.shadow_dim, record.screen_view_side);
    }
    if (record.shadow_body == SilhouetteRecord::kScreenPlane) {
      // Older versions kept no coordinates: their screen is the default plane. A plane is always written with two
      // directions; without them no plane can be told, and none is guessed.
      VekMathPlane plane;
      if (version >= 6 && !plane.Set(record.screen_origin, record.screen_first, record.screen_second))
        stream.Reject("the screen plane has no two independent directions");
      // Any side below 1 is reversed: -1 stays -1, 1 stays 1, and the 0 left by version 2, which
      // has no side field, becomes -1. The external-only flag stays off, as the selection is set
      // below.
      op->SetProjectionScreenForShadows(plane, record.screen_view_side < 1, 0);
      // The plane setter takes no dimension and makes an unset one faces, so only recorded wires
      // need restoring.
      if (record.shadow_dim == kShadowWires) op->EnableWireMode();
    }
    // Versions before 3 hold neither value, so both stay 0 and the operator keeps its defaults.
    // One call sets both, so either being non-zero is enough.
    if (record.selection_types != 0 || record.store_output_types != 0)
      op->SetSilhouetteSelectionMode(record.selection_types, record.store_output_types);
    return op;
  });
}
