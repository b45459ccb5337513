#pragma once

// The temporary bodies of a run: whatever a step makes for a while is held here, and goes from the factory with the
// guard by whichever way the step ends, unless the step releases it to its caller first.

#include <vek/geometry/factory.h>
#include <vek/topology/body.h>
#include <vek/topology/tools/topological_operator.h>

#include <algorithm>
#include <vector>

namespace korvex::silhouette {

class VekSilhBodyGuard {
 public:
  /// How a held body leaves the factory: with every cell that nothing else uses, or alone, its cells kept.
  enum class Removal { kSparingUsed, kAlone };

  explicit VekSilhBodyGuard(VekGeoFactory& factory, Removal removal = Removal::kSparingUsed)
      : factory_(factory), removal_(removal) {}
  ~VekSilhBodyGuard() { RemoveAll(); }
  VekSilhBodyGuard(const VekSilhBodyGuard&) = delete;
  VekSilhBodyGuard& operator=(const VekSilhBodyGuard&) = delete;

  /// Holds a body, once however often it comes; a null one is passed through.
  VekBody* Hold(VekBody* body) {
    if (body && std::find(held_.begin(), held_.end(), body) == held_.end()) held_.push_back(body);
    return body;
  }
  /// Lets a body go to the caller: the guard no longer removes it.
  VekBody* Release(VekBody* body) {
    held_.erase(std::remove(held_.begin(), held_.end(), body), held_.end());
    return body;
  }
  /// Removes a body now, held or not, and clears the pointer.
  void Remove(VekBody*& body) {
    if (!body) return;
    Release(body);
    RemoveFromFactory(body);
    body = nullptr;
  }
  /// Removes every held body now, the last held first.
  void RemoveAll() {
    while (!held_.empty()) {
      VekBody* body = held_.back();
      held_.pop_back();
      RemoveFromFactory(body);
    }
  }

 private:
  void RemoveFromFactory(VekBody* body) {
    if (removal_ == Removal::kAlone) {
      factory_.Remove(body, VekRemoveMode::kAlone);
    } else {
      VekTopologicalOperator(factory_).RemoveBody(body);
    }
  }

  VekGeoFactory& factory_;
  Removal removal_;
  std::vector<VekBody*> held_;
};

}  // namespace korvex::silhouette
