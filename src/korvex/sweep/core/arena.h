#pragma once

#include <vek/geometry/factory.h>
#include <vek/topology/body.h>

#include <string_view>
#include <vector>

#include "sweep/core/naming.h"

namespace korvex::sweep {

/// Holds the working bodies of a run, whose cells the report looks up long after the stage that made them.
class Arena {
 public:
  /// With `leaves_bodies`, a debugging aid, the bodies stay in the factory when the arena goes.
  Arena(VekGeoFactory& factory, bool leaves_bodies) : factory_(factory), leaves_bodies_(leaves_bodies) {}
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena() {
    if (!leaves_bodies_) return;
    for (VekBody* body : bodies_) {
      if (body->GetContainer()) factory_.Claim(body);
    }
  }

  VekBody* Hold(VekBody* body) {
    if (body) bodies_.emplace_back(body);
    return body;
  }

  VekBody* Hold(VekBody* body, std::string_view role, int number = 0) {
    PutObjectName(body, role, number);
    return Hold(body);
  }

  const std::vector<VekRef<VekBody>>& GetBodies() const { return bodies_; }

 private:
  VekGeoFactory& factory_;
  bool leaves_bodies_;
  std::vector<VekRef<VekBody>> bodies_;
};

}  // namespace korvex::sweep
