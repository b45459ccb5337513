/*
 * Takes one reference on each distinct object in the list and, for a body, on the curves and
 * surfaces under its edges and faces as well. The two lists of references share one set of raw
 * pointers, which keeps an object from being held twice and answers whether it is locked.
 */
#include "sweep/inputs/input_lock.h"

#include <vek/geometry/curves/edge_curve.h>
#include <vek/geometry/surfaces.h>
#include <vek/topology/body.h>
#include <vek/topology/edge.h>
#include <vek/topology/face.h>

#include <algorithm>

#include "sweep/core/errors.h"

namespace korvex::sweep {

void InputLock::Lock(std::vector<VekGeometry*> objects) {
  std::erase(objects, nullptr);
  // Sorting puts repeated entries side by side, which the unique below needs to find them.
  std::ranges::sort(objects, VekByTag());
  objects.erase(std::unique(objects.begin(), objects.end()), objects.end());
  for (VekGeometry* object : objects) {
    if (!held_.insert(object).second) continue;
    objects_.emplace_back(object);
    const VekBody* body = object->As<VekBody>();
    // Only a body has edges and faces to go through; any other object is held by itself.
    if (!body) continue;
    for (const VekEdge* edge : body->GetEdges()) {
      const VekEdgeCurve* curve = edge->GetCurve();
      if (!curve) continue;
      Hold(curve);
      // An edge curve stands on a curve of its own, which a step could reach through it.
      Hold(&curve->GetRefCurve());
    }
    for (const VekFace* face : body->GetFaces()) Hold(face->GetSurface());
  }
}

void InputLock::Hold(const VekGeometry* object) {
  if (object && held_.insert(object).second) under_.emplace_back(object);
}

void InputLock::Unlock() {
  under_.clear();
  objects_.clear();
  held_.clear();
}

void InputLock::RequireUnlocked(const VekGeometry& object) const {
  if (IsLocked(&object)) ThrowInternalError("a step of the sweep would change an object of the caller's in place");
}

}  // namespace korvex::sweep
