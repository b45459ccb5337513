#include "turning/profile_section.h"

#include <korvex/curve/most_continuous.h>
#include <vek/base/output.h>
#include <vek/geometry/clone_manager.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/line.h>
#include <vek/math/transformation.h>
#include <vek/math/week_versioning.h>
#include <vek/modeling/boolean/boolean.h>
#include <vek/modeling/builders/domains.h>
#include <vek/modeling/builders/solid_cuboid.h>
#include <vek/modeling/builders/top_skin.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/topology.h>

#include <algorithm>

namespace korvex::turning {
namespace {

// Of equally far vertices, the one nearest to the plane y = 0.
bool IsPreferred(const VekMathPoint& later, const VekMathPoint& kept) {
  return std::abs(later.y) < std::abs(kept.y) ||
         (later.y == kept.y && (later.x > kept.x || later.z != 0 || kept.z != 0));
}

// A vertex on the turning axis defines no plane with it.
std::optional<VekMathPoint> FindFarthestVertex(const VekBody& body, const VekMathAxis& axis, double resolution) {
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

class ProfileSection {
 public:
  ProfileSection(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& solid, const VekMathAxis& axis,
                 const VekMathPoint& vertex, KeptBodies& kept)
      : factory_(factory),
        kept_(kept),
        journal_(top_data.GetJournal()),
        top_data_(top_data.WithJournal(&steps_)),
        solid_(solid),
        axis_(axis.GetOrigin(), axis.GetThirdDirection()),
        outward_(vertex - axis_.Project(vertex)) {
    const VekMathBox box = solid.GetBoundingBox();
    center_ = axis_.Project(box.GetCenter());
    reach_ = box.Diagonal() + center_.DistanceTo(box.GetCenter());
  }

  VekBody* Compute() {
    VekBody* profile = nullptr;
    kept_.DropSteps();
    VekCatch([&] {
      if (!kept_.cut_plane) kept_.cut_plane = VekRef<VekBody>(&BuildCutPlane());
      VekBody& cut_plane = *kept_.cut_plane;
      if (VekBody* outside = ExtractExternalSplitFace(cut_plane))
        profile = MakeProfileMostContinuous(ExtractProfileEdges(cut_plane, *outside), *outside);
    });
    if (!profile || profile->IsEmpty()) return nullptr;
    const Canonics canonics = CountProfileCanonics(*profile);
    VekNoxOutput::GetOut() << "Turning profile: " << canonics.lines << " lines, " << canonics.circles << " circles, "
                           << canonics.splines << " splines\n";
    return RotateProfileToXZPlane(*profile);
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

  /// The part of the plane that surrounds the solid, on the side of the chosen vertex.
  VekBody* ExtractExternalSplitFace(const VekBody& cut_plane) {
    VekBody& pieces = Combine(VekDynBooleanType::kRemoval, cut_plane, solid_);
    pieces.SetName("IntersectBody");
    const std::vector<VekFace*> around = cut_plane.GetVertices().front()->GetFaces(pieces);
    if (around.size() != 1) return nullptr;
    const VekMathVector along = 4 * reach_ * axis_.GetDirection();
    const VekMathVector across = along.Cross(outward_);
    const VekMathPoint corner = center_ - along / 2 - across / 2;
    VekSolidCuboid half_space(factory_, top_data_.WithoutJournal(), corner,
                              {corner + along, corner + across, corner + 2 * reach_ * outward_});
    VekBody& half = Combine(VekDynBooleanType::kIntersection, Step(*VekBody::Create(*around.front())),
                            Step(half_space.RunForResult()));
    half.SetName("External(Split)Face");
    return &half;
  }

  bool IsOnAxis(const VekEdge& edge) const {
    return std::ranges::all_of(std::array{0.0, 0.3, 0.5, 0.7, 1.0}, [&](double fraction) {
      return axis_.DistanceTo(edge.GetPoint(edge.GetLimits().At(fraction))) <= factory_.GetResolution();
    });
  }

  VekBody& ExtractProfileEdges(const VekBody& cut_plane, const VekBody& outside) {
    std::vector<VekOrientedCell> outline;
    for (const VekFace* face : outside.GetFaces()) {
      for (const auto [edge, side] : face->GetOrientedEdges()) {
        const bool is_plane_border =
            cut_plane.Contains(*edge->GetStartVertex()) || cut_plane.Contains(*edge->GetEndVertex());
        if (!is_plane_border && !IsOnAxis(*edge)) outline.push_back({edge, side});
      }
    }
    VekBody& profile = Step(*VekBody::Create(factory_));
    VekCreateTopCreateDomains(profile, outline);
    profile.Complete();
    return profile;
  }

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
    const VekMathVector x_side = VekMathVector(1, 0, 0).Rejection(about);
    const VekMathVector target = x_side.Norm() > VekMathLooseEpsilon ? x_side : VekMathVector(0, 0, 1);
    VekTransfoManager rotation(VekMathTransformation::Rotation(axis_, outward_.GetAngleTo(target, about)), factory_);
    VekBody* result = rotation.ComputeImage(&profile);
    result->SetName("ResultProfileBody");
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
  VekNoxJournalList steps_;
  VekTopData top_data_;
  const VekBody& solid_;
  VekMathLine axis_;
  VekMathDirection outward_;
  VekMathPoint center_;  // On the axis, beside the solid.
  double reach_ = 0;     // The solid stays well within it of that centre.
};

}  // namespace

void ThrowInvalidData(std::string message) {
  VekThrow<VekTopOpInError>("TopOpInInvalidInternalData", std::move(message));
}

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
  DropCutPlane();
}

void KeptBodies::DropCutPlane() {
  factory.Remove(cut_plane.Get());
  cut_plane = nullptr;
}

void KeptBodies::DropSteps() {
  for (const VekRef<VekBody>& body : steps) factory.Remove(body.Get());
  steps.clear();
}

VekBody* ComputeProfile(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& solid,
                        const VekMathAxis& axis, KeptBodies& kept) {
  const std::optional<VekMathPoint> vertex = FindFarthestVertex(solid, axis, factory.GetResolution());
  if (!vertex) ThrowInvalidData("the body has no vertex off the axis to decide the cutting plane");
  return ProfileSection(factory, top_data, solid, axis, *vertex, kept).Compute();
}

}  // namespace korvex::turning
