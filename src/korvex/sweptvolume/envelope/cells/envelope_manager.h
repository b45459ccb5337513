#pragma once

// The envelope of the closed tool over one sub-piece of the motion: every face's sheets, the connections between
// adjacent faces and the planar cells, reported in the journal and assembled into one body.

#include <vek/base/status.h>
#include <vek/math/interval.h>
#include <vek/topology/fwd.h>
#include <vek/topology/operator/top_data.h>

#include <memory>
#include <vector>

class VekBodyMotion;
class VekGeoFactory;
class VekNoxJournalList;
class VekSurface;

namespace korvex::sweptvolume {

class VekVswpEnvelopeDef;

/// Owns the envelope definitions of the closed tool, one per distinct surface, in insertion order.
class VekVswpEnvelopeManager {
 public:
  VekVswpEnvelopeManager(VekGeoFactory* factory, const VekTopData* top_data, VekBody* closed_tool);
  ~VekVswpEnvelopeManager();
  VekVswpEnvelopeManager(const VekVswpEnvelopeManager&) = delete;
  VekVswpEnvelopeManager& operator=(const VekVswpEnvelopeManager&) = delete;

  /// Takes the definition, keyed by its surface.
  void AddEnvelopeDef(std::unique_ptr<VekVswpEnvelopeDef> definition);
  /// The definition of the surface, or null.
  VekVswpEnvelopeDef* FindEnvelopeDef(const VekSurface* surface) const;
  /// The definitions in table order.
  std::vector<VekVswpEnvelopeDef*> GetEnvelopeDefs() const;
  /// Every body made by the last run, before assembly; they live in the factory.
  void GetCreatedBodies(VekListPtrVekBody& output) const;

  /// The assembled envelope of the sub-piece, or null. The bifurcation-step flag tells that a torus face ran its
  /// bifurcation step; the volume flag that a stretch of the envelope closes on its own.
  VekBody* Run(const VekBodyMotion& motion, const VekMathInterval& interval, bool& bifurcation_step, bool& volume_flag);
  /// The two passes: the faces that are not planar with their side-1 connections, then the planar faces.
  void ComputeEnvelopes(VekListPtrVekBody& output, const VekBodyMotion& motion, const VekMathInterval& interval,
                        bool& bifurcation_step, bool& volume_flag);
  /// One assembly of the bodies at that tolerance, or null.
  VekBody* Assemble(const VekListPtrVekBody& bodies, double tolerance);
  /// Reports every face of the bodies in the journal as created from the profile edge (and the second one).
  static void ReportCreation(VekEdge* profile_edge, const VekListPtrVekBody& bodies, VekNoxJournalList* journal,
                             VekEdge* second_profile_edge);

 private:
  VekGeoFactory* factory_;
  const VekTopData* top_data_;
  VekBody* closed_tool_;
  VekListPtrVekBody created_bodies_;
  std::vector<std::unique_ptr<VekVswpEnvelopeDef>> definitions_;
};

}  // namespace korvex::sweptvolume
