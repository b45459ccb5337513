/*
 * Builds the sheets a face sweeps over one time interval and appends them to the caller's list. A
 * surface other than a sphere gets one skin per branch; the two skins are then tested against each
 * other, and where they cut, each is given a trimmed piece as its connection, which replaces its
 * full face in the output. A sphere skips that splitting and yields bodies directly, as an exact
 * cylinder when the motion allows it. The skins are registered with the definition and the bodies
 * belong to the factory, so intermediate bodies have to be removed from it explicitly. In the
 * surface parameters used here, u is time and v is the profile.
 */
#include "sweptvolume/envelope/cells/generic_sheets.h"

#include <vek/base/error.h>
#include <vek/base/output.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/solvers.h>
#include <vek/modeling/analysis/body_distance.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "sweptvolume/envelope/cells/envelope_def.h"
#include "sweptvolume/envelope/cells/skin_operations.h"
#include "sweptvolume/envelope/cells/surface.h"
#include "sweptvolume/envelope/cells/twist_zones.h"
#include "sweptvolume/envelope/functions/canonical_evaluators.h"
#include "sweptvolume/envelope/functions/envelope_function.h"
#include "sweptvolume/envelope/functions/pqr_functions.h"
#include "sweptvolume/envelope/surfaces/generic_envelope.h"
#include "sweptvolume/envelope/surfaces/utilities.h"

namespace korvex::sweptvolume {

namespace {

bool IsSphere(const VekVswpEnvelopePass& pass) {
  return pass.definition.GetSurface()->IsATypeOf(VekGeometricType::kSphere);
}

/// The (u, v) box of a p-curve span of an edge.
VekSurLimits BoxOf(const VekPCurveSpan& span) { return span.curve->GetUVBox(span.GetLimits()); }

/// The (u, v) box of the p-curves of the section's edges on a face.
VekSurLimits EdgeBoxOn(const VekBody& section, const VekFace& face) {
  // Stays empty until an edge with a p-curve on this surface turns up, so a default box cannot
  // widen the union. Edges spanning u 0 to 2 and 1 to 5 give 0 to 5.
  std::optional<VekSurLimits> box;
  for (const VekEdge* edge : section.GetEdges()) {
    const std::optional<VekPCurveSpan> span = edge->GetPCurveOn(*face.GetSurface());
    if (!span) continue;
    const VekSurLimits own = BoxOf(*span);
    if (!box) {
      box = own;
    } else {
      box->u = {std::min(box->u.low, own.u.low), std::max(box->u.high, own.u.high)};
      box->v = {std::min(box->v.low, own.v.low), std::max(box->v.high, own.v.high)};
    }
  }
  // With no usable edge the caller gets a default-constructed box, not a failure.
  return box.value_or(VekSurLimits{});
}

/// Whether every edge of the section runs along the border of both sheets: the sheets then only touch where they
/// meet (the two arcs of a rim swept together) and do not cut each other.
bool RunsAlongBorders(const VekBody& section, const VekBody& a, const VekBody& b) {
  // Eight steps give nine points per edge, both ends included: parameters 0 to 4 are sampled every
  // 0.5.
  constexpr int kSamples = 8;
  const VekDistanceMinPtBody on_a(a);
  const VekDistanceMinPtBody on_b(b);
  const std::vector<VekEdge*> edges = section.GetEdges();
  // An empty section proves no border contact, so it must not pass the loop below unchallenged.
  if (edges.empty()) return false;
  for (const VekEdge* edge : edges) {
    const VekCrvParam start = edge->GetStartParam();
    const VekCrvParam end = edge->GetEndParam();
    for (int i = 0; i <= kSamples; ++i) {
      const VekMathPoint point = edge->GetPoint(start + (end - start) * i / kSamples);
      for (const VekDistanceMinPtBody* sheet : {&on_a, &on_b}) {
        const VekCell* support = sheet->Nearest(point).support;
        // The nearest cell decides: dimension 0 or 1 is a vertex or an edge, hence the border,
        // while a face means the point lies inside the sheet. One such point on either sheet is
        // enough to call the section a real cut.
        if (!support || support->GetDimension() > 1) return false;
      }
    }
  }
  return true;
}

}  // namespace

VekStatus VekVswpGenericSheets::ComputeGenericEnvelope(const VekMathInterval& profile, const VekMathInterval& interval,
                                                       VekListPtrVekBody& output, bool& volume_flag) const {
  const bool sphere = IsSphere(pass_);
  int sheet_count = 2;
  if (sphere) {
    sheet_count = pass_.function.HasNoNeighbour() && pass_.Levels().full_sphere_profile ? 2 : 1;
  }
  // Results are gathered locally and reach the output only at the end, so a failing call leaves
  // the caller's list as it was.
  VekListPtrVekBody results;
  VekListPtrVekBody fills;
  std::vector<VekVswpSurface*> skins;
  for (int sheet = 0; sheet < sheet_count; ++sheet) {
    VekMathInterval range = profile;
    int branch = sheet;
    if (sphere) {
      branch = 0;
      // Two sphere sheets share the profile by halves instead of by branch: a profile of 0 to 6
      // gives 0 to 3 and 3 to 6.
      if (sheet_count == 2)
        range = sheet == 0 ? VekMathInterval{profile.low, profile.Middle()}
                           : VekMathInterval{profile.Middle(), profile.high};
    }
    VekVswpSurface* skin = nullptr;
    VekBody* body = ComputeGenericEnvelopeSurface(branch, range, interval, skin, fills);
    if (sphere) {
      // The body is taken here, not the skin, because the cylinder case returns a body without
      // setting a skin.
      if (body) results.Append(body);
    } else if (skin) {
      skins.push_back(skin);
    }
  }

  if (!sphere) {
    // Splitting needs both branches; if either one produced no skin, the whole interval fails.
    if (skins.size() != 2) return kVekFail;
    // The profile end where the branches join; both sheets are split relative to this same value.
    const double split = pass_.function.IsStartJoined() ? profile.low : profile.high;
    if (VekFailed(SplitBranchSkins(interval, profile, *skins[0], *skins[1], split, split))) return kVekFail;
    // The flag is only ever raised here, so the caller has to clear it beforehand.
    if (pass_.Levels().closes_volume_sub_pieces && skins[0]->HasConnection() && skins[1]->HasConnection()) {
      volume_flag = true;
    }
    for (const VekVswpSurface* skin : skins) {
      if (skin->HasConnection()) {
        // A connection may hold a null element, in which case that skin contributes nothing; its
        // full face is not used as a fallback.
        if (skin->GetConnectionElement()) results.Append(skin->GetConnectionElement());
      } else if (skin->GetFace()) {
        results.Append(skin->GetFace());
      }
    }
  }
  if (results.IsEmpty() && fills.IsEmpty()) return kVekFail;
  output.Append(results);
  output.Append(fills);
  return kVekOk;
}

VekBody* VekVswpGenericSheets::ComputeSphereCylinder(const VekMathInterval& profile, const VekMathInterval& interval,
                                                     bool& canonical) const {
  canonical = false;
  const VekVswpCheckCanonicCylinder check(pass_.function, interval, pass_.Tolerance());
  const double alpha = pass_.Tolerance().AngularResolution();
  const VekMathExtrema maxima = VekMaximize(VekFunctionXRef(check), interval, VekMathSearch{alpha});
  // A constant check has no distinct extremum to read, so any point serves and the middle is
  // taken. Otherwise the value at the first maximum must vanish within the angular resolution.
  if (maxima.diagnostic == VekMathDiagnostic::kConstant) {
    canonical = std::fabs(check.Eval(interval.Middle())) < alpha;
  } else {
    canonical = !maxima.extrema.empty() && std::fabs(check.Eval(maxima.extrema.front().x)) < alpha;
  }
  if (!canonical) return nullptr;
  VekBody* body = nullptr;
  // Errors while building are caught here, and canonical stays true even if no body results; the
  // caller then returns null and does not go on to the great-circle sheet.
  VekCatch([&] {
    const VekVswpCylinderParams params = check.GetCylinderParams(profile);
    VekCylinder* cylinder = pass_.factory.CreateCylinder(params.axis, params.radius,
                                                         {params.start_height, params.start_height + params.height});
    // Angles become surface parameters through the u scale, while heights are used unscaled. A
    // start angle of 0.5 with a span of 1 and a scale of 10 gives limits 5 to 15.
    const double scale = cylinder->GetScale(VekSurDirection::kU);
    const double a = params.start_angle * scale;
    const double b = (params.start_angle + params.angle_span) * scale;
    cylinder->SetLimits(
        {VekCrvLimits::Between(a, b), VekCrvLimits::Between(params.start_height, params.start_height + params.height)});
    body = VekVswpUtilities::CreateSkin(pass_.factory, pass_.top_data, *cylinder);
  });
  return body;
}

VekBody* VekVswpGenericSheets::ComputeGenericEnvelopeSurface(int branch, const VekMathInterval& profile,
                                                             const VekMathInterval& interval, VekVswpSurface*& skin,
                                                             VekListPtrVekBody& fills) const {
  skin = nullptr;
  // The sheet's evaluator: the generic one, or the sphere's great circle.
  std::optional<VekVswpGenericEnvelopeXY> generic;
  // The evaluator pointer refers into one of these two optionals, so it is valid only until this
  // call returns.
  std::optional<VekVswpSphereEnvelopeXY> sphere;
  VekVswpPointFunctionXY* evaluator = nullptr;
  if (!IsSphere(pass_)) {
    evaluator = &generic.emplace(pass_.function, pass_.Tolerance(), branch, false, 0);
  } else {
    bool canonical = false;
    VekBody* cylinder = ComputeSphereCylinder(profile, interval, canonical);
    if (canonical) return cylinder;
    sphere.emplace(pass_.function, profile, interval, pass_.Tolerance());
    const double e = pass_.E();
    // The fourth power of the solver tolerance serves both as search tolerance and as zero
    // threshold: 0.1 gives 0.0001.
    const double tau = e * e * e * e;
    const VekVswpDeltaFunctionXY measure(pass_.function, pass_.Tolerance(), interval, profile, false);
    const double v_c = sphere->GetCharacteristicParameter();
    const auto along_time = [&](double t) { return measure.Eval(t, v_c); };
    const VekMathExtrema minima = VekMinimize(VekFunctionXRef(along_time), interval, VekMathSearch{tau});
    // Testing a single time is enough because the minimum search has already reported the measure
    // as constant over the interval.
    if (minima.diagnostic == VekMathDiagnostic::kConstant && std::fabs(along_time(interval.low)) < tau) {
      return nullptr;  // the sphere only turns in itself
    }
    evaluator = &*sphere;
  }

  VekMathInterval range = profile;
  VekVswpTwistZones twist(*evaluator, interval, profile, 0, pass_.factory, pass_.top_data,
                          pass_.definition.GetHalfResolution());
  std::vector<VekMathInterval> regular;
  if (VekFailed(twist.GetRegularZones(regular))) return nullptr;
  // The profile is narrowed only when exactly one regular zone exists; with none or several, the
  // skin is built over the full profile.
  if (regular.size() == 1) range = regular.front();
  VekBody* face = nullptr;
  // A thrown error is logged and thrown again, whereas a failed fill step just leaves the face and
  // skin null, which ComputeGenericEnvelope counts as a missing branch.
  if (VekRef<VekError> error = VekCatch([&] {
        if (VekFailed(twist.GetFillBodies(fills))) return;
        // The definition receives ownership of the new skin, so only the pointer it returns is
        // used from here on. Skin and face are set together: a non-null skin from this method has
        // a face.
        VekVswpSurface* kept = pass_.definition.RegisterSkin(
            std::make_unique<VekVswpSurface>(&pass_.factory, &pass_.function, evaluator, interval, range,
                                             pass_.definition.GetHalfResolution()),
            pass_.top_data);
        if (kept && kept->GetFace()) {
          face = kept->GetFace();
          skin = kept;
        }
      })) {
    VekNoxOutput::GetOut() << "Error in VekVswpEnvelopeDef::ComputeGenericEnvelopeSurface"
                           << "\n";
    error->Throw();
  }
  return face;
}

VekStatus VekVswpGenericSheets::SplitBranchSkins(const VekMathInterval& interval, const VekMathInterval& profile,
                                                 VekVswpSurface& a, VekVswpSurface& b, double split_a,
                                                 double split_b) const {
  VekGeoFactory& factory = pass_.factory;
  const VekTopData& top_data = pass_.top_data;
  VekBody* face_a = a.GetFace();
  VekBody* face_b = b.GetFace();
  if (!face_a || !face_b) {
    VekNoxnull();
    return kVekFail;
  }
  // Sheets that meet only at shared corners do not cut each other; their section (slow on large sheets) would be
  // empty or those corners.
  if (VekVswpSkinOperations::MeetOnlyAtSharedCorners(*face_a, *face_b, factory.GetResolution())) return kVekOk;
  VekBody* first_section = VekVswpSkinOperations::ComputeIntersection(factory, top_data, *face_a, *face_b);
  // No section counts as success: neither skin receives a connection, and the caller appends their
  // full faces.
  if (!first_section) return kVekOk;
  if (RunsAlongBorders(*first_section, *face_a, *face_b)) {
    VekVswpUtilities::RemoveBody(first_section, &factory);
    return kVekOk;
  }

  // The first section only showed that the sheets cut. Trimming by the tool at both ends of the
  // interval changes their extent, so the section is computed again on the trimmed bodies.
  std::vector<VekBody*> relimited = {face_a, face_b};
  const VekBody* tool = pass_.definition.GetToolBody();
  if (!tool ||
      VekFailed(VekVswpSkinOperations::RelimitByToolAtEnds(factory, top_data, pass_.function, *tool, interval,
                                                           relimited, true, true)) ||
      relimited.size() != 2 || !relimited[0] || !relimited[1]) {
    VekNoxnull();
    VekVswpUtilities::RemoveBody(first_section, &factory);
    return kVekFail;
  }
  VekVswpUtilities::RemoveBody(first_section, &factory);
  bool flag = false;
  VekBody* section = VekVswpSkinOperations::ComputeIntersection(factory, top_data, *relimited[0], *relimited[1], &flag);
  if (!section) return kVekFail;

  // Removes the trimmed bodies that are not being kept. A trimmed entry can still be the skin's
  // own face when trimming left it alone, and that must survive because the skin refers to it.
  const auto cleanup = [&](VekBody* kept_a, VekBody* kept_b) {
    const VekBody* kept[2] = {kept_a, kept_b};
    const VekBody* own[2] = {face_a, face_b};
    for (int place = 0; place < 2; ++place) {
      if (relimited[place] != kept[place] && relimited[place] != own[place]) {
        VekVswpUtilities::RemoveBody(relimited[place], &factory);
      }
    }
    relimited.clear();
  };
  const std::vector<VekFace*> faces_a = relimited[0]->GetFaces();
  const std::vector<VekFace*> faces_b = relimited[1]->GetFaces();
  // The split below handles one face per side and one connected section; anything else is given up
  // as a failure.
  if (faces_a.size() != 1 || faces_b.size() != 1 || section->GetDomains().size() != 1) {
    cleanup(nullptr, nullptr);
    VekVswpUtilities::RemoveBody(section, &factory);
    return kVekFail;
  }
  VekFace& fa = *faces_a.front();
  VekFace& fb = *faces_b.front();
  const VekSurLimits box_a = EdgeBoxOn(*section, fa);
  const VekSurLimits box_b = EdgeBoxOn(*section, fb);
  VekMathInterval range_a{box_a.u.low, box_a.u.high};
  VekMathInterval range_b{box_b.u.low, box_b.u.high};
  // When the intersection raises its flag, the time ranges come from the whole interval instead of
  // the section, and the edge selection further down is skipped.
  if (flag) range_a = range_b = interval;
  relimited[0]->SetName("ToSplit1");
  relimited[1]->SetName("ToSplit2");

  const VekSurLimits own_b = fb.GetSurface()->GetLimits();
  const double resolution = factory.GetResolution();
  VekBody* kept_a = relimited[0];
  VekBody* kept_b = nullptr;
  // If the section spans the full profile extent of sheet b, no split is made: a keeps its whole
  // trimmed body and b ends with a null one. With b running from 0 to 5, a section from 0 to 3
  // differs by 2 and is split, one from 0 to 5 is not.
  if (std::fabs(std::fabs(box_b.v.high - box_b.v.low) - std::fabs(own_b.v.high - own_b.v.low)) >= resolution) {
    if (VekFailed(VekVswpSkinOperations::SplitSkins(factory, top_data, split_a, split_b, *section, *relimited[0],
                                                    *relimited[1], kept_a, kept_b, &fa, &fb))) {
      cleanup(nullptr, nullptr);
      VekVswpUtilities::RemoveBody(section, &factory);
      return kVekFail;
    }
  }
  // The faces fa and fb belong to the trimmed bodies, which may be removed here, so nothing after
  // this may use them.
  cleanup(kept_a, kept_b);

  VekVswpSurface* skins[2] = {&a, &b};
  VekBody* kept[2] = {kept_a, kept_b};
  const double splits[2] = {split_a, split_b};
  if (kept_a && kept_b && !flag) {
    const VekMathInterval span{std::min(range_a.low, range_b.low), std::max(range_a.high, range_b.high)};
    for (int k = 0; k < 2; ++k) {
      const std::vector<VekFace*> kept_faces = kept[k]->GetFaces();
      if (kept_faces.size() != 1) continue;
      const VekFace& face = *kept_faces.front();
      const double s = splits[k];
      // The profile end opposite the split: for a profile of 0 to 10 split at 0 this is 10, split
      // at 10 it is 0.
      const double far = std::fabs(profile.low - s) > std::fabs(profile.high - s) ? profile.low : profile.high;
      const VekMathInterval own_range = skins[k]->GetXRange();
      VekListPtrVekCell cells;
      for (VekEdge* edge : face.GetEdges()) {
        const std::optional<VekPCurveSpan> pcurve = edge->GetPCurveOn(face);
        if (!pcurve) continue;
        const VekSurLimits limits = BoxOf(*pcurve);
        const auto nearer_far = [&](double y) { return std::fabs(y - far) < std::fabs(y - s); };
        const double middle = limits.u.Middle();
        // Picks edges that run mainly along time, lie near the far end, and have their middle time
        // outside the skin's own range but inside the joint span. With profile 0 to 10, split 0,
        // own range 4 to 8 and span 2 to 8, an edge over u 2 to 4 and v 9 to 9.5 qualifies: its
        // middle is 3.
        if (limits.v.high - limits.v.low < std::fabs(limits.u.high - limits.u.low) && nearer_far(limits.v.low) &&
            nearer_far(limits.v.high) && !own_range.Contains(middle) && span.Contains(middle)) {
          cells.Append(edge);
        }
      }
      skins[k]->SetCells(cells);
    }
  }
  for (int k = 0; k < 2; ++k) {
    VekMathInterval range = k == 0 ? range_a : range_b;
    // A reversed skin runs through time backwards, so its range is mirrored within the interval:
    // for 0 to 10, a range of 2 to 5 becomes 5 to 8.
    if (skins[k]->IsReversed())
      range = {interval.low + interval.high - range.high, interval.low + interval.high - range.low};
    // Both skins receive a connection, even when the kept body is null; that is how a skin without
    // a remaining piece drops out of the caller's results.
    skins[k]->SetConnection(kept[k], range);
  }
  VekVswpUtilities::RemoveBody(section, &factory);
  return kVekOk;
}

}  // namespace korvex::sweptvolume
