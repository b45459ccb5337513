/*
 * Computes the turning profile of a solid: the outline left on one side of the axis when a plane
 * through the axis and a chosen vertex cuts the solid. ComputeProfile picks the vertex;
 * ProfileSection then subtracts the solid from a cut plane, keeps the outer piece on the vertex's
 * side, strips the plane's border and the axis, merges the remaining edges and rotates them about
 * the axis. The steps log to a private journal, from which the caller's journal is filled at the
 * end. KeptBodies holds the intermediate bodies between runs.
 */
#include "turning/profile_section.h"

#include <korvex/curve/most_continuous.h>
#include <vek/base/output.h>
#include <vek/base/scope_exit.h>
#include <vek/geometry/clone_manager.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/line.h>
#include <vek/math/transformation.h>
#include <vek/math/week_versioning.h>
#include <vek/modeling/boolean/boolean.h>
#include <vek/modeling/builders/domains.h>
#include <vek/modeling/builders/top_skin.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/modeling/split/disconnect_shell.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <set>

namespace korvex::turning {
namespace {

// Of equally far vertices, the one nearest to the plane y = 0.
bool IsPreferred(const VekMathPoint& later, const VekMathPoint& kept) {
  return std::abs(later.y) < std::abs(kept.y) ||
         (later.y == kept.y && (later.x > kept.x || later.z != 0 || kept.z != 0));
}

// A vertex on the turning axis defines no plane with it.
std::optional<VekMathPoint> FindFarthestVertex(const VekBody& body, const VekMathAxis& axis, double resolution) {
  // Distance is measured from the line along the axis's first direction; the turning axis, along
  // the third, serves to skip vertices that lie on it.
  const VekMathLine turning_axis(axis.GetOrigin(), axis.GetThirdDirection());
  const VekMathLine measuring_line(axis.GetOrigin(), axis.GetFirstDirection());
  std::optional<VekMathPoint> farthest;
  double greatest = -1;
  for (const VekVertex* vertex : body.GetVertices()) {
    const VekMathPoint point = vertex->GetPosition();
    if (turning_axis.DistanceTo(point) <= resolution) continue;
    const double distance = measuring_line.DistanceTo(point);
    if (distance < greatest || (distance == greatest && !IsPreferred(point, *farthest))) continue;
    greatest = distance;
    farthest = point;
  }
  return farthest;
}

// One run of the section, used once: axis_edges_ and steps_ gather what this run made, and
// top_data_ points at this object's own steps_, so a copy would log into the original.
class ProfileSection {
 public:
  ProfileSection(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& solid, const VekMathAxis& axis,
                 const VekMathPoint& vertex, KeptBodies& kept)
      : factory_(factory),
        kept_(kept),
        journal_(top_data.GetJournal()),
        top_data_(top_data.WithJournal(&steps_)),
        solid_(solid),
        axis_in_force_(axis),
        axis_(axis.GetOrigin(), axis.GetThirdDirection()),
        outward_(vertex - axis_.Project(vertex)) {
    // The cut plane reaches this far from center_ both ways and must surround the solid's section.
    // With a box diagonal of 10 and a box centre 3 off the axis, reach_ is 13, while no point of
    // the solid is more than 5 + 3 = 8 from center_.
    const VekMathBox box = solid.GetBoundingBox();
    center_ = axis_.Project(box.GetCenter());
    reach_ = box.Diagonal() + center_.DistanceTo(box.GetCenter());
  }

  /// Null, with `reason` saying why, when there is no profile.
  VekBody* Compute(std::string& reason) {
    VekBody* profile = nullptr;
    // The last run's steps go first; the axis body and the cut plane stay, as they serve again for
    // the same axis. The placed profile is not added to the steps, so a later run does not drop
    // it.
    kept_.DropSteps();
    const VekRef<VekError> error = VekCatch([&] {
      if (!kept_.cut_plane) kept_.cut_plane = VekRef<VekBody>(&BuildCutPlane());
      VekBody& cut_plane = *kept_.cut_plane;
      VekBody* outside = ExtractExternalSplitFace(cut_plane);
      if (!outside) {
        reason = "the cutting plane has no piece round the body on the side of its farthest vertex";
        return;
      }
      profile = MakeProfileMostContinuous(ExtractProfileEdges(cut_plane, *outside), *outside);
      if (!profile) reason = "the profile's edges could not be merged into the fewest continuous ones";
    });
    if (error) {
      reason = VekText("the section failed: ", error->GetKey(), ": ", error->GetMessage());
      return nullptr;
    }
    if (!profile) return nullptr;
    if (profile->IsEmpty()) {
      reason = "the section has no edge off the axis and the cutting plane's border";
      return nullptr;
    }
    const Canonics canonics = CountProfileCanonics(*profile);
    VekNoxOutput::GetOut() << "Turning profile: " << canonics.lines << " lines, " << canonics.circles << " circles, "
                           << canonics.splines << " splines\n";
    VekBody* placed = RotateProfileToXZPlane(*profile);
    if (!placed) reason = "this release leaves the profile in its cutting plane, and gives none";
    return placed;
  }

 private:
  VekBody& BuildCutPlane() {
    const VekSurLimits limits = {{-reach_, reach_}, {-reach_, reach_}};
    VekPlane& plane = *factory_.CreatePlane({center_, axis_.GetDirection(), outward_}, limits);
    VekBody& skin = VekCreateTopSkin(factory_, top_data_, plane)->RunForResult();
    skin.SetName("CutPlaneBody");
    return skin;
  }

  VekBody& Combine(VekDynBooleanType type, const VekBody& first, const VekBody& second) {
    return Step(VekDynBoolean(factory_, top_data_, type, first, second).RunForResult());
  }

  /// A body of a step, kept until the next run.
  VekBody& Step(VekBody& body) {
    kept_.steps.emplace_back(&body);
    return body;
  }

  /// The part of the plane that surrounds the solid, split along the axis, on the side of the chosen vertex.
  VekBody* ExtractExternalSplitFace(const VekBody& cut_plane) {
    VekBody& pieces = Combine(VekDynBooleanType::kRemoval, cut_plane, solid_);
    pieces.SetName("IntersectBody");
    // The plane's corners lie outside the solid, so the piece at one of them is the one that
    // surrounds it; pieces within holes of the section do not touch it. This needs the Boolean to
    // keep the plane's own vertex.
    const std::vector<VekFace*> around = cut_plane.GetVertices().front()->GetFaces(pieces);
    if (around.size() != 1) return nullptr;
    const VekBody& axis_body = kept_.BuildAxisBody(axis_in_force_, top_data_);
    VekBody& extracted = Step(*VekBody::Create(*around.front()));
    VekBody& split = Step(VekCreateTopDisconnectShell(factory_, top_data_, extracted, axis_body)->RunForResult());
    CollectAxisEdges(axis_body, extracted);
    // The pieces that the axis separates lie each on one side of it: the vertices of the chosen side's piece are on
    // the axis or beyond it.
    std::vector<VekOrientedCell> kept;
    for (VekFace* face : split.GetFaces()) {
      VekMathVector beyond;
      for (const VekVertex* vertex : face->GetVertices())
        beyond += vertex->GetPosition() - axis_.Project(vertex->GetPosition());
      // Vertices on the axis add nothing to the sum. A piece with its other two vertices at 4 and
      // 6 towards outward_ scores 10 and is kept; its mirror image scores -10.
      if (beyond.Dot(outward_) > 0) kept.push_back({face, 1});
    }
    if (kept.empty()) return nullptr;
    VekBody& half = Step(*VekBody::Create(factory_));
    VekCreateTopCreateDomains(half, kept);
    half.Complete();
    half.SetName("External(Split)Face");
    return &half;
  }

  /// The edges that the split made along the axis: the last images of the axis edge, and the edges made inside the
  /// face.
  void CollectAxisEdges(const VekBody& axis_body, const VekBody& extracted) {
    for (const VekEdge* edge : steps_.FindLasts<VekEdge>(*axis_body.GetEdges().front())) axis_edges_.insert(edge);
    for (const VekEdge* edge : steps_.FindLasts<VekEdge>(*extracted.GetFaces().front())) axis_edges_.insert(edge);
  }

  // Cutting the plane along the axis leaves the half three border edges: two from the axis to a
  // corner and one from corner to corner. A corner at either end is therefore enough to recognise
  // them.
  VekBody& ExtractProfileEdges(const VekBody& cut_plane, const VekBody& outside) {
    std::vector<VekOrientedCell> outline;
    for (const VekFace* face : outside.GetFaces()) {
      for (const auto [edge, side] : face->GetOrientedEdges()) {
        const bool is_plane_border =
            cut_plane.Contains(*edge->GetStartVertex()) || cut_plane.Contains(*edge->GetEndVertex());
        if (!is_plane_border && !axis_edges_.contains(edge)) outline.push_back({edge, side});
      }
    }
    VekBody& profile = Step(*VekBody::Create(factory_));
    VekCreateTopCreateDomains(profile, outline);
    profile.Complete();
    return profile;
  }

  // A profile or outside face of several domains is passed on as it is, and so is an empty
  // profile, which Compute reports. Null tells that the merge itself failed.
  VekBody* MakeProfileMostContinuous(VekBody& profile, VekBody& outside) {
    if (profile.GetNbDomains() != 1 || outside.GetNbDomains() != 1) return &profile;
    const std::unique_ptr<VekTopOperator> reduction(
        VekCreateTopMostContinuousGeoInWireOperator(&factory_, &top_data_, &profile, &outside));
    if (reduction->Run() != 0 || !reduction->GetResult()) return nullptr;
    return &Step(*reduction->GetResult());
  }

  /// Null in a release that left the profile in its cut plane.
  VekBody* RotateProfileToXZPlane(const VekBody& profile) const {
    if (!GetWeekVersioning(kTurningDeveloper, kPlacementWeek, "CutPlane_XZPlane_Angle")) return nullptr;
    const VekMathVector& about = axis_.GetDirection();
    // The part of x square to the axis is the side to turn to; an axis along x leaves none, and z
    // takes its place. For an axis along z and a vertex out along y, the profile makes a quarter
    // turn to x.
    const VekMathVector x_side = VekMathVector(1, 0, 0).Rejection(about);
    const VekMathVector target = x_side.Norm() > VekMathLooseEpsilon ? x_side : VekMathVector(0, 0, 1);
    VekTransfoManager rotation(VekMathTransformation::Rotation(axis_, outward_.GetAngleTo(target, about)), factory_);
    VekBody* result = rotation.ComputeImage(&profile);
    result->SetName("ResultProfileBody");
    // Each profile cell is traced back through the private journal, and origins on the cut plane
    // or the axis are dropped, so the caller's journal links placed cells to cells of the solid.
    // Without a journal the list is empty.
    for (const VekCell* cell : journal_ ? profile.GetCells() : std::vector<VekCell*>()) {
      std::vector<VekCell*> origins = steps_.FindFirsts<VekCell>(*cell);
      std::erase_if(origins, [&](const VekCell* origin) { return !solid_.Contains(*origin); });
      journal_->ReportCreation(origins, rotation.ReadImage(cell));
    }
    return result;
  }

  VekGeoFactory& factory_;
  KeptBodies& kept_;
  VekNoxJournalList* journal_;
  // Declared before top_data_, which is built with its address; likewise axis_ stands before
  // outward_, whose initialiser projects on it.
  VekNoxJournalList steps_;
  VekTopData top_data_;
  const VekBody& solid_;
  VekMathAxis axis_in_force_;
  VekMathLine axis_;
  std::set<const VekEdge*> axis_edges_;  // Looked up, never walked: their order does not matter.
  VekMathDirection outward_;
  VekMathPoint center_;  // On the axis, beside the solid.
  double reach_ = 0;     // The solid stays well within it of that centre.
};

}  // namespace

void ThrowInvalidData(std::string message) {
  VekThrow<VekTopOpInError>("TopOpInInvalidInternalData", std::move(message));
}

// Sorts by the leaf curve. An edge on another kind of curve counts in edges only, so the three
// kinds may add up to less.
Canonics CountProfileCanonics(const VekBody& profile) {
  Canonics counts;
  for (const VekEdge* edge : profile.GetEdges()) {
    const VekCurve& curve = edge->GetCurve()->GetLeafCurve();
    ++counts.edges;
    if (curve.AsLine()) {
      ++counts.lines;
    } else if (curve.AsCircle()) {
      ++counts.circles;
    } else if (curve.As<VekNurbsCurve>() || curve.As<VekPNurbs>()) {
      ++counts.splines;
    }
  }
  return counts;
}

KeptBodies::~KeptBodies() {
  DropSteps();
  DropAxisBodies();
}

// Later calls return the body already built, whatever axis they pass, so after a change of axis
// DropAxisBodies has to come first. The wire is built without a journal, which leaves its creation
// unrecorded.
VekBody& KeptBodies::BuildAxisBody(const VekMathAxis& axis, const VekTopData& top_data) {
  if (axis_body) return *axis_body;
  VekBody* wire = nullptr;
  const VekRef<VekError> failure = VekCatch([&] {
    VekLine* line = factory.CreateLine(axis.GetOrigin(), VekMathVector(axis.GetThirdDirection()));
    const VekScopeExit drop_line([&] { factory.Remove(line); });  // The edge holds it.
    wire = VekCreateWire(factory, top_data.WithoutJournal(), {VekSpanOf(*line)});
  });
  if (!wire) {
    ThrowInvalidData(VekText("the axis body cannot be built", failure ? ": " + failure->GetMessage() : ""));
  }
  wire->SetName("AxisBody");
  axis_body = VekRef<VekBody>(wire);
  return *wire;
}

// Both go together: Compute reuses a cut plane that is there, and one left from an old axis would
// cut in the wrong plane.
void KeptBodies::DropAxisBodies() {
  for (VekRef<VekBody>* body : {&axis_body, &cut_plane}) {
    factory.Remove(body->Get());
    *body = nullptr;
  }
}

void KeptBodies::DropSteps() {
  for (const VekRef<VekBody>& body : steps) factory.Remove(body.Get());
  steps.clear();
}

// A solid with no vertex off the axis throws, as it gives no direction for the plane; failures of
// the cutting steps come back as null and a reason.
VekBody* ComputeProfile(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& solid,
                        const VekMathAxis& axis, KeptBodies& kept, std::string& reason) {
  const std::optional<VekMathPoint> vertex = FindFarthestVertex(solid, axis, factory.GetResolution());
  if (!vertex) ThrowInvalidData("the body has no vertex off the axis to decide the cutting plane");
  return ProfileSection(factory, top_data, solid, axis, *vertex, kept).Compute(reason);
}

}  // namespace korvex::turning
