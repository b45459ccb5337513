#pragma once

// A closed tool of revolution about the x axis with one envelope definition per distinct surface, linked across the
// circles where its faces meet, as the volume manager sets them up; and the close of an envelope between the tool
// placed at the two ends of the motion.

#include <korvex/sweptvolume/motion_pieces.h>
#include <korvex/sweptvolume/tool_profile.h>
#include <vek/freeform/motion/body_motion.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/axis.h>
#include <vek/modeling/builders/top_revol.h>
#include <vek/modeling/sewing/close_operator.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/tools/sharpness.h>
#include <vek/topology/topology.h>

#include <memory>

#include "kit/fixtures.h"
#include "sweptvolume/envelope/cells/envelope_def.h"
#include "sweptvolume/envelope/cells/envelope_manager.h"
#include "sweptvolume/envelope_closer.h"

namespace envelope_cells {

using korvex::sweptvolume::VekVswpEnvelopeDef;
using korvex::sweptvolume::VekVswpEnvelopeManager;

inline VekBodyMotion Translation(const VekMathVector& displacement) {
  const VekRef<VekBodyMotionImpl> motion = VekMakeRef<VekBodyMotionImpl>();
  motion->AddTranslation(displacement);
  return VekBodyMotion(motion);
}

class EnvelopeCellsTest : public KernelTest {
 protected:
  static VekMathPoint P(double x, double y) { return {x, y, 0}; }

  /// The profile wire of the points, each corner off the axis rounded by the radius.
  VekBody& RoundedWire(const std::vector<VekMathPoint2D>& points, double radius) {
    std::vector<double> radii = {radius};
    const auto definition = VolumetricSweepConvertProfileData(points, radii, 1e-3, factory.GetTolerance());
    return *VolumetricSweepCreateAxiSymProfile(factory, top_data, *definition->surface, true, 1e-3, 1e-3, true);
  }

  /// The envelope of the tool over the motion's time [0, 1], closed; null when either step fails.
  VekBody* Sweep(const VekBody& profile, const VekBodyMotion& motion) {
    VekVswpEnvelopeManager& manager = Tool(profile);
    bool bifurcation = false;
    bool volume = false;
    VekBody* envelope = manager.Run(motion, {0, 1}, bifurcation, volume);
    manager.GetCreatedBodies(created_);
    return Close(envelope, motion);
  }

  /// The bodies that the last sweep's envelope was assembled from.
  VekListPtrVekBody created_;

  /// The profile drawn in the xy plane revolved about the x axis and closed, with its definitions.
  VekVswpEnvelopeManager& Tool(const VekBody& profile) {
    VekNoxJournalList revolution;
    const VekMathAxis axis(VekMathPoint(), VekMathDirection(0, 1, 0), VekMathDirection(0, 0, 1),
                           VekMathDirection(1, 0, 0));
    VekBody& revolved =
        VekCreateTopRevol(factory, top_data.WithJournal(&revolution), profile, axis, 0, 360)->RunForResult();
    tool_ = &VekCreateCloseOperator(factory, top_data.WithJournal(&revolution), revolved)->RunForResult();
    manager_ = std::make_unique<VekVswpEnvelopeManager>(&factory, &local_, tool_);
    Link(profile, revolution);
    return *manager_;
  }

  /// The envelope of the tool over the motion's time [0, 1], closed against the tool placed at both ends.
  VekBody* Close(VekBody* envelope, const VekBodyMotion& motion) {
    if (!envelope) return nullptr;
    VekBody* start = VolumetricSweepCreateMotionSnapshot(factory, local_, motion.Get(), 0, *tool_);
    VekBody* end = VolumetricSweepCreateMotionSnapshot(factory, local_, motion.Get(), 1, *tool_, VekMotionSide::kLeft);
    return korvex::sweptvolume::VekVswpEnvelopeCloser(factory, local_).CloseEnvelope(start, end, envelope);
  }

  VekVswpEnvelopeDef& DefinitionOf(VekGeometricType type) {
    for (VekVswpEnvelopeDef* definition : manager_->GetEnvelopeDefs()) {
      if (definition->GetSurface()->IsATypeOf(type)) return *definition;
    }
    throw std::runtime_error("no definition of that kind");
  }

  VekBody* tool_ = nullptr;
  std::unique_ptr<VekVswpEnvelopeManager> manager_;
  VekTopData local_ = VekTopData();

 private:
  VekVswpEnvelopeDef& FindOrCreate(VekSurface* surface) {
    if (VekVswpEnvelopeDef* found = manager_->FindEnvelopeDef(surface)) return *found;
    auto created = std::make_unique<VekVswpEnvelopeDef>(surface, tool_, VekMathVector(1, 0, 0), &factory,
                                                        local_.GetSoftwareConfiguration());
    VekVswpEnvelopeDef& definition = *created;
    manager_->AddEnvelopeDef(std::move(created));
    return definition;
  }

  // Each face learns its profile edge and boundary points from the journal, and the neighbours across the ends of
  // its profile edge; a planar face records none itself.
  void Link(const VekBody& profile, const VekNoxJournalList& journal) {
    for (VekFace* face : tool_->GetFaces()) {
      VekVswpEnvelopeDef& definition = FindOrCreate(face->GetSurface());
      VekEdge* edge = nullptr;
      for (VekGeometry* first : journal.FindFirsts(*face)) {
        if (VekEdge* found = first->As<VekEdge>()) edge = found;
      }
      if (!edge) continue;
      definition.SetProfileEdge(edge);
      const VekMathPoint a = edge->GetStartPoint();
      const VekMathPoint b = edge->GetEndPoint();
      const VekMathPoint upper = b.x > a.x ? b : a;
      const VekMathPoint lower = b.x > a.x ? a : b;
      if (!definition.HasBoundaryPoints()) {
        definition.SetBoundaryPoints(upper, lower);
      } else {
        definition.SetBoundaryPoints(
            definition.GetBoundaryPoint(0).x > upper.x ? definition.GetBoundaryPoint(0) : upper,
            definition.GetBoundaryPoint(1).x < lower.x ? definition.GetBoundaryPoint(1) : lower);
      }
      if (definition.IsPlane()) continue;
      for (VekVertex* vertex : edge->GetVertices()) {
        VekEdge* other_edge = nullptr;
        for (VekEdge* candidate : vertex->GetEdges(profile)) {
          if (candidate != edge) other_edge = candidate;
        }
        if (!other_edge) continue;
        const std::vector<VekGeometry*> lasts = journal.FindLasts(*other_edge);
        VekFace* other_face = lasts.empty() ? nullptr : lasts.front()->As<VekFace>();
        if (!other_face || other_face->GetSurface() == face->GetSurface()) continue;
        VekVswpEnvelopeDef& neighbour = FindOrCreate(other_face->GetSurface());
        const bool linked = CheckTangencyContinuity(*vertex, *edge, *other_edge, 0.0087266463) == VekSharpness::kSharp;
        const VekMathPoint here = edge->GetPointAt(*vertex);
        const VekMathPoint there = vertex == edge->GetStartVertex() ? b : a;
        const int side = here.x < there.x ? 1 : 0;
        definition.SetNeighbour(&neighbour, linked, side);
        if (!neighbour.GetNeighbour(1 - side)) neighbour.SetNeighbour(&definition, linked, 1 - side);
      }
    }
  }
};

}  // namespace envelope_cells
