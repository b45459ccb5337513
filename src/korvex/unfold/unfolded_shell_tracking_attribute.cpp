#include <korvex/unfold/unfolded_shell_tracking_attribute.h>
#include <vek/geometry/domain_binder.h>
#include <vek/geometry/object_stream.h>

namespace {

VekRef<VekNoxAttribute> ReadTracking(VekObjectReader& reader, VekGeometry&) {
  const VekRef<VekUnfoldedShellTrackingAttribute> attribute = VekCreateUnfoldedShellTrackingAttribute();
  attribute->SetUnfoldedShellTag(reader.ReadInt());
  return attribute;
}

}  // namespace

const VekNoxAttrId& VekUnfoldedShellTrackingAttribute::GetId() {
  static const VekNoxAttrId id("UnfoldedShellTrackingAttribute", nullptr, ReadTracking);
  return id;
}

void VekUnfoldedShellTrackingAttribute::Write(VekObjectWriter& writer) const { writer.WriteInt(tag_); }

VekRef<VekUnfoldedShellTrackingAttribute> VekCreateUnfoldedShellTrackingAttribute() {
  return VekMakeRef<VekUnfoldedShellTrackingAttribute>();
}

// Streamed attributes are found by name when a body is read, so the identifier exists from the start.
[[maybe_unused]] static const VekNoxAttrId& kTrackingId = VekUnfoldedShellTrackingAttribute::GetId();

namespace {

/// Answers the domain of the attribute, for whoever meets it in a stream.
class UnfoldedShellTrackingAttributeExt final : public VekINoxDomainBinder {
 public:
  VEK_META_CLASS(UnfoldedShellTrackingAttributeExt, VekINoxDomainBinder);
  const char* GetDomainName() const override { return "UnfoldedShellTrackingAttribute"; }
};

VekRef<VekBaseUnknown> CreateBOAVekINoxDomainBinderUnfoldedShellTrackingAttributeExt(VekBaseUnknown*) {
  return VekMakeRef<UnfoldedShellTrackingAttributeExt>();
}

const VekFillDictionary kBinder("UnfoldedShellTrackingAttribute", "VekINoxDomainBinder",
                                CreateBOAVekINoxDomainBinderUnfoldedShellTrackingAttributeExt);

}  // namespace
