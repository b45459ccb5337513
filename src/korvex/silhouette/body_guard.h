#pragma once

// The temporary bodies of a run: whatever a step makes for a while is held here, and goes from the factory with the
// guard by whichever way the step ends, unless the step releases it to its caller first.

#include <vek/geometry/factory.h>
#include <vek/topology/body.h>
#include <vek/topology/tools/topological_operator.h>

#include <algorithm>
#include <vector>

#include "silhouette/inspection.h"

namespace korvex::silhouette {

class VekSilhBodyGuard {
 public:
  /// How a held body leaves the factory: with every cell that nothing else uses, or alone, its cells kept.
  enum class Removal { kSparingUsed, kAlone };

  explicit VekSilhBodyGuard(VekGeoFactory& factory, Removal removal = Removal::kSparingUsed)
      : factory_(factory), removal_(removal) {}
  /// Whether the guard's removals take the bodies out of the factory, or keep them there for inspection, as the debug
  /// switch asks: a kept body is let go and its pointer cleared all the same.
  enum class Inspection { kRemoves, kKeeps };
  VekSilhBodyGuard(VekGeoFactory& factory, Removal removal, Inspection inspection)
      : factory_(factory), removal_(removal), inspection_(inspection) {}
  static Inspection KeepsWhen(bool debug) { return debug ? Inspection::kKeeps : Inspection::kRemoves; }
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
  /// Removes a body now, held or not, even when the guard keeps its bodies for inspection: one that the run replaces,
  /// or that goes whatever the debug switch asks.
  void Discard(VekBody*& body) {
    if (!body) return;
    Release(body);
    RemoveFromFactory(body, true);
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
  void RemoveFromFactory(VekBody* body, bool even_when_kept = false) {
    if (inspection_ == Inspection::kKeeps) {
      if (!even_when_kept) return InspectionKeep::Keep(body);
      InspectionKeep::Forget(body);
    }
    if (removal_ == Removal::kAlone) {
      factory_.Remove(body, VekRemoveMode::kAlone);
    } else {
      VekTopologicalOperator(factory_).RemoveBody(body);
    }
  }

  VekGeoFactory& factory_;
  Removal removal_;
  Inspection inspection_ = Inspection::kRemoves;
  std::vector<VekBody*> held_;
};

}  // namespace korvex::silhouette
