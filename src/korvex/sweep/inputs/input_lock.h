#pragma once

#include <vek/geometry/geometry.h>

#include <unordered_set>
#include <vector>

namespace korvex::sweep {

/// Holds, for as long as a run's data live, every object that the caller handed to the sweep and the curves and
/// surfaces under its edges and faces. A held object stays alive whatever the caller removes, and no step of the
/// sweep may change one in place: such a step works on a copy.
class InputLock {
 public:
  InputLock() = default;
  InputLock(const InputLock&) = delete;
  InputLock& operator=(const InputLock&) = delete;
  ~InputLock() { Unlock(); }

  /// Locks each object once, however often it is listed. Null entries are skipped.
  void Lock(std::vector<VekGeometry*> objects);
  /// Releases every lock taken so far.
  void Unlock();
  bool IsLocked(const VekGeometry* object) const { return held_.contains(object); }
  std::size_t GetLockedCount() const { return objects_.size(); }

  /// Throws the internal error when a step would change a locked object.
  void RequireUnlocked(const VekGeometry& object) const;

 private:
  void Hold(const VekGeometry* object);

  std::vector<VekRef<const VekGeometry>> objects_;  // The given objects, in the order locked.
  std::vector<VekRef<const VekGeometry>> under_;    // Their curves and surfaces.
  std::unordered_set<const VekGeometry*> held_;
};

}  // namespace korvex::sweep
