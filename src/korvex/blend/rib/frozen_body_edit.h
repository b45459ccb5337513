#pragma once

#include <vek/topology/body.h>

namespace korvex::blend {

/// Opens a result body that an earlier run froze to one more edit, and freezes it again on every way out.
class FrozenBodyEdit {
 public:
  explicit FrozenBodyEdit(VekBody& body) : body_(body), was_frozen_(body.IsFrozen()) { body_.Unfreeze(); }
  FrozenBodyEdit(const FrozenBodyEdit&) = delete;
  FrozenBodyEdit& operator=(const FrozenBodyEdit&) = delete;
  ~FrozenBodyEdit() {
    if (was_frozen_) body_.Freeze();
  }

 private:
  VekBody& body_;
  bool was_frozen_;
};

}  // namespace korvex::blend
