#pragma once

#include <korvex/unfold/shell_unfold.h>
#include <korvex/unfold/shell_unfold_transfer.h>
#include <vek/base/configuration.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces.h>
#include <vek/modeling/builders/curve_spans.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/topology/tools/topological_operator.h>
#include <vek/topology/topology.h>

#include <memory>
#include <vector>

#include "kit/fixtures.h"

/// The straight wire of a surface between two of its parameters.
inline VekBody& ParameterSegment(VekGeoFactory& factory, VekSurface& surface, const VekSurParam& from,
                                 const VekSurParam& to) {
  return *VekCreateWire(factory, VekTopData(), {VekSpanOf(*factory.CreatePLine(surface, from, to))});
}

/// Marks on a surface's parameters whose domains share vertices: an L of two sides of 10, one wire for each, meeting
/// at (20, 5), and a closed 10 x 3 rectangle that the second side's far end touches at its corner (20, 15); the body
/// `marks` holds the three wires, with 6 vertices. The vertex merger that joins them lives as long as the marks.
struct SharedCornerMarks {
  SharedCornerMarks(VekGeoFactory& factory, VekSurface& surface)
      : joiner(factory),
        across(ParameterSegment(factory, surface, {10, 5}, {20, 5})),
        up(ParameterSegment(factory, surface, {20, 5}, {20, 15})),
        square(*VekCreateWire(factory, VekTopData(),
                              {VekSpanOf(*factory.CreatePLine(surface, {20, 15}, {30, 15})),
                               VekSpanOf(*factory.CreatePLine(surface, {30, 15}, {30, 18})),
                               VekSpanOf(*factory.CreatePLine(surface, {30, 18}, {20, 18})),
                               VekSpanOf(*factory.CreatePLine(surface, {20, 18}, {20, 15}))})),
        marks(Join(factory)) {}

  VekTopologicalOperator joiner;
  VekBody& across;
  VekBody& up;
  VekBody& square;
  VekBody& marks;

 private:
  VekBody& Join(VekGeoFactory& factory) {
    for (VekBody* body : {&across, &up, &square}) body->Unfreeze();
    joiner.MergeVertices(*across.GetSingleWire()->GetEndVertex(), *up.GetSingleWire()->GetStartVertex());
    joiner.MergeVertices(*square.GetSingleWire()->GetStartVertex(), *up.GetSingleWire()->GetEndVertex());
    return *VekBody::Create(factory,
                            std::vector<VekDomain*>{across.GetDomain(1), up.GetDomain(1), square.GetDomain(1)});
  }
};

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
    return ParameterSegment(factory, *cylinder, from, to);
  }

  VekCylinder* cylinder = factory.CreateCylinder(VekMathAxis(kOrigin), 10, {0, 20});
  VekBody* tube = nullptr;
  std::unique_ptr<VekTopShellUnfold> unfold;
  VekBody* flat = nullptr;
  VekFace* upper = nullptr;
  VekFace* lower = nullptr;
};
