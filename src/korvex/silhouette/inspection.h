#pragma once

#include <vek/base/counted.h>
#include <vek/geometry/geometry.h>

#include <vector>

namespace korvex::silhouette {

/// What a silhouette run leaves in the factory for inspection when the debug switch asks for it: the bodies that it
/// does not remove and the points that it makes to be looked at. A run collects on its own thread while the object
/// lives, and holds what it collected beyond the factory scope of the run; steps note their objects without knowing
/// whether anyone collects. An inner collector hides the outer one until it goes.
class InspectionKeep {
 public:
  InspectionKeep();
  ~InspectionKeep();
  InspectionKeep(const InspectionKeep&) = delete;
  InspectionKeep& operator=(const InspectionKeep&) = delete;

  /// Notes the object for the collector of this thread, when there is one; a null one is passed over.
  static void Keep(const VekGeometry* object);
  /// Lets go of an object noted before that the run removes after all.
  static void Forget(const VekGeometry* object);
  /// What was noted, in the order it was, each object once; the collector is left empty.
  std::vector<VekRef<const VekGeometry>> Take();

 private:
  std::vector<VekRef<const VekGeometry>> kept_;
  InspectionKeep* outer_;
};

/// Claims each object for the innermost scope of its factory, so that it stays there with the caller's objects; those
/// claimed already, or whose factory is closed, are passed over.
void ClaimForInspection(const std::vector<VekRef<const VekGeometry>>& objects);

}  // namespace korvex::silhouette
