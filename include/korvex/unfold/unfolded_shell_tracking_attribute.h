#pragma once

#include <vek/base/export.h>
#include <vek/geometry/attribute.h>
#include <vek/topology/fwd.h>

/// Remembers, on a flat body, the folded body it was unfolded from: by convention the folded body's persistent tag. The
/// host attaches it; the unfold transfer reads it (`VekTopShellUnfoldTransfer::IsInputShellFlattenedInputBody`). It is
/// streamed with its body, under the name "UnfoldedShellTrackingAttribute".
class KORVEX_API VekUnfoldedShellTrackingAttribute final : public VekNoxAttribute {
 public:
  /// The identifier under which a body holds it.
  static const VekNoxAttrId& GetId();
  const VekNoxAttrId& GetAttrId() const override { return GetId(); }

  int GetUnfoldedShellTag() const { return tag_; }
  void SetUnfoldedShellTag(int tag) { tag_ = tag; }

  void Write(VekObjectWriter& writer) const override;

 private:
  int tag_ = 0;
};

/// A new attribute with the tag 0, for the caller to tag and attach.
KORVEX_API VekRef<VekUnfoldedShellTrackingAttribute> VekCreateUnfoldedShellTrackingAttribute();
