/*
 * Turns the limit of a sweep into the faces that cut it, and cuts a body with them. MakeKnife asks
 * GetLimitingBody whether a body supplies those faces. A bare surface or a lone face is laid out
 * as a sheet by MakeSheet, while a face that propagates first gathers its neighbours in Propagate.
 * SplitByKnife passes the body and the finished knife to the Open CASCADE splitter and can be used
 * with a knife from elsewhere.
 */
#include "freeform/extrusion/solid/knife.h"

#include <vek/base/ordered_map.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces.h>
#include <vek/modeling/builders/domains.h>
#include <vek/modeling/builders/top_skin.h>
#include <vek/topology/tools/sharpness.h>
#include <vek/topology/topology.h>

#include <BRepAlgoAPI_Splitter.hxx>

#include "modeling/builders/input_errors.h"
#include "occt/algorithm_run.h"

namespace vek::freeform {
namespace {

// The ordered set is both the queue and the record of visited faces. Inserting a face again adds
// nothing, so the walk ends, and the loop goes by index because the set grows under it.
VekBody& Propagate(VekFace& seed, const VekBody& body, VekSweepPropagation propagation) {
  if (!body.Contains(seed))
    modeling::ThrowBadGeometry("the limiting face is not in the body along which it propagates");
  const double angle = body.GetFactory().GetTolerance().AngularResolution();
  VekOrderedSet<VekFace*> reached;
  reached.Insert(&seed);
  for (std::size_t next = 0; next < reached.size(); ++next) {
    const VekFace& face = *reached[next];
    for (const VekEdge* edge : face.GetEdges()) {
      VekFace* other = edge->GetOtherFace(face, body);
      if (!other) continue;
      // Unless faces need only be connected, a neighbour joins when the crease between them is no
      // larger than the angular resolution, that is, when they are tangent.
      if (propagation == VekSweepPropagation::kConnected || VekGetCreaseAngle(*edge, face, *other) <= angle) {
        reached.Insert(other);
      }
    }
  }
  VekBody& knife = *VekBody::Create(body.GetFactory());
  VekCreateTopCreateDomains(knife, reached.Items());
  return knife;
}

/// A single face limits by its whole surface.
const VekBody& Widen(const VekBody& skin, const VekMathBox& box) {
  const std::vector<VekFace*> faces = skin.GetFaces();
  if (faces.empty()) modeling::ThrowInvalidType("a limiting body has no face");
  return faces.size() == 1 ? MakeSheet(*faces.front()->GetSurface(), box) : skin;
}

}  // namespace

VekBody& MakeSheet(VekSurface& surface, const VekMathBox& box) {
  VekGeoFactory& factory = surface.GetFactory();
  if (const auto* plane = surface.As<VekPlane>()) {
    VekMathPlane centred = plane->GetMathPlane();
    // What a plane shares with the box lies within half a diagonal of the projected centre, so a
    // full diagonal each way leaves a margin all round.
    centred.SetOrigin(centred.Project(box.GetCenter()));
    const VekCrvLimits range{-box.Diagonal(), box.Diagonal()};
    return VekCreateTopSkin(factory, {}, *factory.CreatePlane(centred, {range, range}))->RunForResult();
  }
  VekSurLimits limits = surface.GetLimits();
  for (const VekSurDirection direction : {VekSurDirection::kU, VekSurDirection::kV}) {
    // A periodic direction is opened to its greatest limits; the other keeps the limits the
    // surface has.
    if (surface.GetPeriod(direction)) limits[direction] = surface.GetMaxLimits()[direction];
  }
  return VekCreateTopSkin(factory, {}, surface, limits)->RunForResult();
}

// A body given as the limit itself wins for every type. The trim body is the last resort of types
// other than kUntil.
const VekBody* GetLimitingBody(const VekSweepLimit& limit, const VekBody* trim) {
  if (limit.limit && limit.limit->As<VekBody>()) return limit.limit->As<VekBody>();
  if (limit.type != VekSweepLimitType::kUntil) return limit.propagation_body ? limit.propagation_body.Get() : trim;
  const bool propagates = limit.limit && limit.limit->As<VekFace>() && limit.propagation != VekSweepPropagation::kNone;
  return propagates ? limit.propagation_body.Get() : nullptr;
}

const VekBody& MakeKnife(const VekSweepLimit& limit, const VekBody* trim, const VekMathBox& box) {
  const VekBody* body = GetLimitingBody(limit, trim);
  if (limit.type != VekSweepLimitType::kUntil) {
    if (!body) modeling::ThrowNull("a limit of the sweep has no body to meet");
    return *body;
  }
  if (!limit.limit) modeling::ThrowNull("a limit of the sweep has no geometry");
  if (auto* surface = limit.limit->As<VekSurface>()) return MakeSheet(*surface, box);
  if (auto* face = limit.limit->As<VekFace>()) {
    return body ? Widen(Propagate(*face, *body, limit.propagation), box) : MakeSheet(*face->GetSurface(), box);
  }
  if (!body) modeling::ThrowInvalidType("a sweep can end on a surface, a face or a body");
  return Widen(*body, box);
}

VekBody& SplitByKnife(const VekBody& body, const VekBody& knife, VekNoxJournalList* journal) {
  occt::AlgorithmRun run(body.GetFactory(), "cut the sweep at its limit");
  BRepAlgoAPI_Splitter splitter;
  splitter.SetArguments(run.ToShapes(body));
  splitter.SetTools(run.ToShapes(knife));
  splitter.SetFuzzyValue(body.GetFactory().GetResolution() / 10);
  // The splitter must leave its arguments as they are, because callers go on using the body and
  // compare its cells with those of the pieces.
  splitter.SetNonDestructive(true);
  return run.Build(splitter, journal);
}

}  // namespace vek::freeform
