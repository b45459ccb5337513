#pragma once

#include <vek/topology/replay/replay_factory.h>

/// The library's replay factory: what every recordable operator returns from `IsRecordable`.
class KORVEX_API VekKorvexFactory final : public VekExtNoxReplay {
 public:
  VEK_META_CLASS(VekKorvexFactory, VekExtNoxReplay);

  /// "VekKorvex" for every id, known or not, but for three that other libraries serve.
  void GetSharedlibOfOperator(const char* operator_id, char*& library) override;
  long GetAvailableOperators(VekListValVekString& ids) override;
};
