/*
 * Turns loose geometry into bodies, builds errors located on such bodies, keeps warnings in a
 * first-in, first-out queue and reduces a chain of curves to simpler ones. The reduction orients
 * the curves into a chain, runs an improvement on it and turns the resulting pieces back into
 * plain curves. The object counts its own references and deletes itself at zero. A hook shared by
 * the whole process stands apart from that object.
 */
#include <vek/freeform/host/call_backs.h>

#include <vek/freeform/improvement/curves_improvement.h>
#include <vek/geometry/curves/nurbs_curve.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/fitting.h>
#include <vek/modeling/builders/top_skin.h>
#include <vek/modeling/builders/top_vertex.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <atomic>

namespace {

using Piece = VekCurvesImprovement::Piece;

std::atomic<VekCreateOrRemoveCallBacks> installed_hook = nullptr;

// The kinds are tried in turn and the first that fits decides. Geometry of no listed kind gives
// null, which callers must expect.
VekBody* MakeBody(VekGeoFactory& factory, const VekTopData& top_data, VekGeometry& geometry) {
  if (auto* body = geometry.As<VekBody>()) return factory.Claim(body);
  if (auto* cell = geometry.As<VekCell>()) return VekBody::Create(*cell);
  if (auto* point = geometry.As<VekPoint>()) return VekCreateVertex(factory, top_data, *point);
  if (auto* curve = geometry.As<VekCurve>()) return VekCreateWire(factory, top_data, {VekSpanOf(*curve)});
  if (auto* surface = geometry.As<VekSurface>()) return &VekCreateTopSkin(factory, top_data, *surface)->RunForResult();
  return nullptr;
}

// The result can be shorter than the list: null entries and geometry that yields no body are left
// out, so positions in the two need not correspond.
VekNoxDiagnosis::Bodies MakeBodies(VekGeoFactory& factory, const VekTopData& top_data,
                                   const VekListPtrVekGeometry* geometries) {
  VekNoxDiagnosis::Bodies bodies;
  if (!geometries) return bodies;
  const VekFactoryScope scope(factory);
  for (VekGeometry* geometry : *geometries) {
    if (VekBody* body = geometry ? MakeBody(factory, top_data, *geometry) : nullptr) bodies.push_back(body);
  }
  return bodies;
}

double DistanceToEnds(const VekMathPoint& point, const Piece& piece) {
  return std::min(point.DistanceTo(piece.curve->EvalPoint(piece.limits.low)),
                  point.DistanceTo(piece.curve->EvalPoint(piece.limits.high)));
}

/// Each curve gets the sense in which it follows its neighbours.
std::vector<Piece> MakeChain(const VekListPtrVekCurve& curves, const VekListPtrVekCrvLimits& limits) {
  std::vector<Piece> chain;
  // The lists count from 1. Where limits are missing or null, the curve is taken over its own full
  // limits.
  for (int rank = 1; rank <= curves.Size(); ++rank) {
    if (!curves[rank]) VekThrow<VekTopOpInError>("TopOpInNull", VekText("curve ", rank, " is null"));
    const VekCrvLimits* given = rank <= limits.Size() ? limits[rank] : nullptr;
    chain.push_back({curves[rank], given ? *given : curves[rank]->GetLimits()});
  }
  for (std::size_t i = 0; i < chain.size() && chain.size() > 1; ++i) {
    Piece& piece = chain[i];
    const VekMathPoint low = piece.curve->EvalPoint(piece.limits.low);
    const VekMathPoint high = piece.curve->EvalPoint(piece.limits.high);
    // The first curve has no predecessor, so its nearer end to the second curve decides. If it
    // runs from 0 to 10 and the second from 0 to -5, its low end is at distance 0 and its high end
    // at 10, so it is reversed. The margin keeps it forward when both ends are about equally near.
    if (i == 0) {
      const double margin = piece.curve->GetFactory().GetResolution();
      if (DistanceToEnds(low, chain[1]) + margin < DistanceToEnds(high, chain[1])) piece.orientation = kVekNegative;
      continue;
    }
    const Piece& before = chain[i - 1];
    // The sense of the curve before is settled by now, so this is the end at which travel leaves
    // it.
    const VekMathPoint end = before.curve->EvalPoint(before.orientation > 0 ? before.limits.high : before.limits.low);
    if (end.DistanceTo(high) < end.DistanceTo(low)) piece.orientation = kVekNegative;
  }
  return chain;
}

/// The piece as a curve that needs no limits and no sense beside it.
VekCurve* MakeWholeCurve(VekGeoFactory& factory, const Piece& piece) {
  // A forward piece that covers its full curve is returned as that very curve, so a result may
  // hold curves that the caller passed in.
  if (piece.orientation > 0 && piece.limits == piece.curve->GetLimits()) return piece.curve;
  const VekSpline spline = VekSplineOfCurve(*piece.curve, piece.limits, factory.GetResolution() / 10).spline;
  return VekCreateNurbsCurve(factory, piece.orientation > 0 ? spline : spline.Reversed());
}

}  // namespace

void VekTopoOpeCallBacks::ConstructsBodyFromGeometry(VekGeoFactory* factory, VekSoftwareConfiguration* configuration,
                                                     VekGeometry* geometry, VekBody*& body) {
  body = factory && geometry ? MakeBody(*factory, VekTopData(configuration), *geometry) : nullptr;
}

VekRef<VekError> VekTopoOpeCallBacks::CreateTopOpInError(const char* key, VekGeoFactory* factory,
                                                         VekSoftwareConfiguration* configuration,
                                                         const VekListPtrVekGeometry* location,
                                                         const VekListPtrVekGeometry* context) {
  if (!key) return nullptr;
  const VekRef<VekError> error = VekMakeRef<VekTopOpInError>(key);
  if (factory && (location || context)) {
    const VekTopData top_data(configuration);
    // Made in its own statement because the evaluation order of arguments is not fixed; this way
    // the location's bodies come before those of the context.
    VekNoxDiagnosis::Bodies located = MakeBodies(*factory, top_data, location);
    error->Locate(std::move(located), MakeBodies(*factory, top_data, context));
  }
  return error;
}

void VekTopoOpeCallBacks::AddWarning(VekNoxDiagnosis* warning) {
  // Nulls are not queued, so a null from GetWarning means an empty queue.
  if (warning) warnings_.emplace_back(warning);
}

VekRef<VekNoxDiagnosis> VekTopoOpeCallBacks::GetWarning() {
  if (warnings_.empty()) return nullptr;
  VekRef<VekNoxDiagnosis> oldest = std::move(warnings_.front());
  warnings_.pop_front();
  return oldest;
}

int VekTopoOpeCallBacks::AddRef(const void*) { return count_++; }

int VekTopoOpeCallBacks::Release(const void*) {
  // Copied first, as no member may be read after the object has deleted itself.
  const int count = --count_;
  if (count == 0) delete this;
  return count;
}

void VekTopoOpeCallBacks::CurvesReduction(VekGeoFactory* factory, VekSoftwareConfiguration*,
                                          const VekListPtrVekCurve& curves, const VekListPtrVekCrvLimits& limits,
                                          VekRawCollint& indices, double deformation, double angle,
                                          VekListPtrVekCurve& reduced) {
  if (!factory || curves.IsEmpty()) return;
  VekFactoryScope scope(*factory);
  VekCurvesImprovement improvement(*factory, MakeChain(curves, limits));
  improvement.SetMaxDeformationThreshold(deformation);
  improvement.SetG0Threshold(deformation);
  improvement.SetG1Threshold(VekRadiansToDegrees(angle));
  improvement.SetSmallCurvesManagement(VekCurvesImprovement::SmallCurves::kModified);
  improvement.SetDataReduction(true);
  improvement.Run();
  // The outputs are still untouched here, so a caller that catches the error keeps its old values.
  if (improvement.GetMaxReachedDeformation() > deformation) {
    VekThrow<VekTopOpInError>("TopOpInCleanCrvDeformationConstraintNotReached_ERR_6500",
                              "the curves cannot be merged within the deformation");
  }
  std::vector<VekCurve*> made;
  for (const Piece& piece : improvement.GetResult().pieces) made.push_back(MakeWholeCurve(*factory, piece));
  for (VekCurve* curve : made) scope.Keep(curve);
  reduced = std::move(made);
  indices = improvement.GetResult().target_map;
}

void SetCreateOrRemoveDebugAutomaticVekFrFTopologyCallBacks(VekCreateOrRemoveCallBacks hook) { installed_hook = hook; }

void CreateOrRemoveDebugAutomaticVekFrFTopologyCallBacks(VekFrFTopologyCallBacks*& call_backs) {
  // Read once into a local, so the pointer tested is the one called even if another thread
  // replaces the hook in between.
  if (const VekCreateOrRemoveCallBacks hook = installed_hook) hook(call_backs);
}
