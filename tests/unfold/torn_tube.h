#pragma once

#include <korvex/unfold/shell_unfold.h>
#include <korvex/unfold/shell_unfold_transfer.h>
#include <vek/base/configuration.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces.h>
#include <vek/modeling/builders/curve_spans.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/topology/topology.h>

#include <memory>

#include "kit/fixtures.h"

/// The tube of radius 10 and height 20, in two half faces whose parameters are the arc length round the axis and the
/// height, and its pattern, torn along the ruling at angle 0: a p-line of one half lies flat with its (u, v) length.
class TornTube : public KernelTest {
 protected:
  TornTube() {
    tube = &Skin(*cylinder);
    VekListPtrVekEdge tear;
    for (VekEdge* edge : tube->GetEdges()) {
      if (edge->GetMidPoint().DistanceTo({10, 0, 10}) < 1e-6) tear.Append(edge);
    }
    unfold.reset(VekCreateTopShellUnfold(&factory, &top_data, tube, static_cast<VekListPtrVekFace*>(nullptr), &tear));
    flat = &unfold->RunForResult();
    for (VekFace* face : tube->GetFaces()) {
      // The half over angles 0 to pi has y >= 0.
      (face->GetBoundingBox().GetLow().y > -1e-6 ? upper : lower) = face;
    }
  }

  /// The transfer service between the tube and its pattern at a kernel level.
  std::unique_ptr<VekTopShellUnfoldTransfer> ServiceAt(short level, bool clean = true) {
    VekTopData older = top_data;
    older.SetSoftwareConfiguration(GetNoxSoftwareConfiguration(level));
    std::unique_ptr<VekTopShellUnfoldTransfer> service(
        VekCreateTopShellUnfoldTransfer(&factory, &older, tube, flat, {}, {}));
    service->SetClean(clean ? 1 : 0);
    return service;
  }

  /// The flat image of a face of the tube.
  VekFace* ImageOf(VekFace* face) {
    VekListPtrVekCell images;
    EXPECT_EQ(unfold->GetCellImage(face, images, 0), 0);
    EXPECT_EQ(images.Size(), 1);
    return images.IsEmpty() ? nullptr : images[1]->As<VekFace>();
  }

  /// The straight wire of the tube's surface between two of its parameters.
  VekBody& Segment(const VekSurParam& from, const VekSurParam& to) {
    return *VekCreateWire(factory, VekTopData(), {VekSpanOf(*factory.CreatePLine(*cylinder, from, to))});
  }

  VekCylinder* cylinder = factory.CreateCylinder(VekMathAxis(kOrigin), 10, {0, 20});
  VekBody* tube = nullptr;
  std::unique_ptr<VekTopShellUnfold> unfold;
  VekBody* flat = nullptr;
  VekFace* upper = nullptr;
  VekFace* lower = nullptr;
};
