#pragma once

#include <vek/base/meta_class.h>
#include <vek/freeform/composite/composite_curve.h>
#include <vek/topology/body.h>
#include <vek/topology/operator/top_data.h>

#include <vector>

/// Turns a composite curve into a wire body on the same curves, and reports to the journal of the top data.
///
/// The body has one wire, unless the curve has several parts, `tolerance` is positive or there is a `pattern`. It is
/// then split: into wires of as many edges as the domains of the pattern have cells and, where no pattern is left,
/// between parts and at gaps wider than the tolerance, by default the resolution.
class KORVEX_API VekFrFConvertCCVToWire : public VekNoxVirtual {
 public:
  VEK_META_CLASS(VekFrFConvertCCVToWire, VekNoxVirtual);

  /// Throws "TopOpInNull" for null top data or a null curve.
  VekFrFConvertCCVToWire(VekGeoFactory* factory, const VekTopData* top_data, const VekFrFCompositeCurve* curve,
                         VekBodyFreezeMode freeze_mode = VekBodyFreezeMode::kOn, double tolerance = -1,
                         const VekBody* pattern = nullptr);

  /// Makes the body and claims it for the caller. A wire that cannot be made throws, and nothing is left of the others.
  void Run();
  /// Null before a run.
  VekBody* GetBody() const { return body_; }
  /// The body's last wire.
  VekWire* GetWire() const;

 private:
  /// The arcs from `first` up to, but without, `last`.
  struct Group {
    int first;
    int last;
  };

  std::vector<Group> SplitIntoGroups() const;
  bool ClosesOnItself(const Group& group) const;
  VekWire& MakeWire(const Group& group, const VekTopData& top_data) const;

  VekGeoFactory* factory_;
  VekTopData top_data_;
  VekRef<const VekFrFCompositeCurve> curve_;
  VekBodyFreezeMode freeze_mode_;
  double tolerance_;
  VekRef<const VekBody> pattern_;
  VekWeak<VekBody> body_;
};

/// The other way: the composite curve of one wire, on a support that may be null.
KORVEX_API VekFrFCompositeCurveRef VekFrFConvertWireToCCV(VekGeoFactory* factory, const VekTopData* top_data,
                                                          const VekBody* wire, const VekBody* support = nullptr);
