#pragma once

#include <vek/topology/fwd.h>

namespace korvex::sweep {

struct RunData;

/// Wire bodies for the roles that the caller's bodies do not fill, made from the geometric sweep and reported.
class ImplicitBodies {
 public:
  explicit ImplicitBodies(RunData& run) : run_(run) {}

  /// The master guide of a blend without spine.
  VekBody* CreateImplicitBlendGuideBody();
  /// The master profile, on the very curves of the geometric sweep's.
  VekBody* CreateImplicitProfileBody();
  /// The last one made; null before.
  VekBody* GetImplicitProfileBody() const { return implicit_profile_; }
  /// The section at a ratio of the initial spine.
  VekBody* CreateProfileBodyAt(double ratio);

 private:
  /// The caller's profile of which an implicit one is a copy, or null.
  VekBody* FindProfileOrigin() const;

  RunData& run_;
  VekBody* implicit_profile_ = nullptr;
};

}  // namespace korvex::sweep
