/*
 * Builds a conical support with a rounded foot on a horizontal tray, hollow and perforated on
 * request, and meshes it. RunOperator checks the input, then runs steps that pass bodies on
 * through members: the cone's wall and the tray give the fillet, and post-processing closes that
 * open skin, hollows it, trims it and perforates it. A step runs only while the status is still
 * kOk, and a result is kept only if the final check accepts it. The rest stores the cone's
 * definition and writes and reads it as a record.
 */
#include <korvex/services/operator_ids.h>
#include <korvex/support/support_fillet.h>
#include <vek/base/output.h>
#include <vek/base/stream.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/constants.h>
#include <vek/modeling/analysis/body_checker.h>
#include <vek/modeling/boolean/boolean.h>
#include <vek/modeling/boolean/intersect.h>
#include <vek/modeling/builders/curve_spans.h>
#include <vek/modeling/builders/solid_cuboid.h>
#include <vek/modeling/builders/top_revol.h>
#include <vek/modeling/builders/top_skin.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/modeling/fillet/dyn_fillet.h>
#include <vek/modeling/sewing/close_operator.h>
#include <vek/topology/replay/loader.h>
#include <vek/topology/topology.h>

#include <cmath>

#include "support/fillet/fillet_text.h"
#include "support/fillet/support_perforation.h"

namespace {

enum Status { kOk = 0, kStepFailed = 1, kBadInput = 2 };

bool IsPlanar(const VekFace& face) {
  return face.GetSurface() && face.GetSurface()->GetType() == VekGeometricType::kPlane;
}

/// The cone support fillet's run: the construction steps on the members of the interface class.
/// The bodies of a list that are not null.
std::vector<const VekBody*> Present(const std::vector<VekRef<VekBody>>& bodies) {
  std::vector<const VekBody*> present;
  for (const VekRef<VekBody>& body : bodies) {
    if (body) present.push_back(body.Get());
  }
  return present;
}

class VekConeSupportFilletImpl final : public VekConeSupportFillet {
 public:
  VekConeSupportFilletImpl(VekGeoFactory* factory, VekSoftwareConfiguration* configuration)
      : VekConeSupportFillet(factory, configuration) {}

 protected:
  int RunOperator() override;
  void RequireDefinitionOfInputAndOutputObjects() override { AddInputBody(perforation_profile_); }

 private:
  int CheckInputs() const;
  int CreateInputCone();
  int CreateTray();
  int ComputeBottomContour();
  int FilletOperation();
  int PostProcess();
  int RemoveTrayFace();
  int CloseBody(VekRef<VekBody>& body);
  void RemoveFrom(VekRef<VekBody>& body, const VekBody& tool);
  int HorizontalCut();
  int CheckResult() const;
  VekBody* ConeOfTwoPoints(const VekMathPoint& first, const VekMathPoint& second, const VekMathAxis& axis);

  // Angle between the cone's axis and the horizontal, in radians: VekPIBY2 for an upright cone.
  double axis_angle_ = 0;
  VekMathVector d_;
  // Upper end of the line that is revolved. On a leaning cone it is the highest point of the rim,
  // at or above the top center.
  VekMathPoint generatrix_top_;
  VekRef<VekBody> bottom_contour_;
  // The body in the making. PostProcess hands it over with SetExactResult before the perforations;
  // the steps after that read PeekExactResult instead.
  VekRef<VekBody> exact_;
};

int VekConeSupportFilletImpl::RunOperator() {
  exact_ = nullptr;
  ClearMesh();
  int status = CheckInputs();
  // The bodies of the steps so far, saved for whoever debugs a run that a kernel error stops.
  std::vector<VekRef<VekBody>> steps;
  const VekRef<VekError> error = VekCatch([&] {
    if (status == kOk) {
      status = CreateInputCone();
      StepStatus("CreateInputCone", status);
      steps.push_back(support_body_);
    }
    if (status == kOk) {
      status = CreateTray();
      StepStatus("CreateTray", status);
      steps.push_back(tray_body_);
    }
    if (status == kOk) {
      status = ComputeBottomContour();
      StepStatus("ComputeBottomContour", status);
      steps.push_back(bottom_contour_);
      ExportNNox(Present(steps), "BottomContour");
    }
    if (status == kOk) {
      status = FilletOperation();
      StepStatus("FilletOperation", status);
      steps.push_back(exact_);
    }
    if (status == kOk) {
      status = PostProcess();
      StepStatus("PostProcess", status);
    }
    if (status == kOk) {
      status = CheckResult();
      StepStatus("CheckResult", status);
    }
  });
  // The result is cleared before the error is thrown on, so a caller that catches it does not find
  // a partial one.
  if (error) {
    steps.push_back(exact_);
    ExportNNox(Present(steps), "Run_Steps");
    Dump(VekNoxOutput::GetOut());
    SetExactResult(nullptr);
    ClearMesh();
    error->Throw();
  }
  VekNoxOutput& out = VekNoxOutput::GetOut();
  if (status == kBadInput) out << "Run failed because of invalid input\n";
  if (status != kOk) {
    out << "VekConeSupportFilletImpl::RunOperator() exited " << status << "\n";
    Dump(out);
    SetExactResult(nullptr);
    ClearMesh();
    return status;
  }
  SetResult(PeekExactResult());
  return status;
}

int VekConeSupportFilletImpl::CheckInputs() const {
  VekNoxOutput& out = VekNoxOutput::GetOut();
  int status = kOk;
  // Notes the refusal and goes on, so one run can report several broken rules.
  const auto refuse = [&](const char* message) {
    out << message << "\n";
    status = kBadInput;
  };
  const auto finite = [](const VekMathPoint& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
  };
  if (!finite(top_) || !finite(bottom_) || !std::isfinite(radius_) || !std::isfinite(fillet_radius_) ||
      !std::isfinite(thickness_) || !std::isfinite(angle_))
    refuse("Bad Input: the cone's points, angle, radii and thickness must be finite numbers.");
  if (top_.x == bottom_.x && top_.y == bottom_.y && top_.z == bottom_.z)
    refuse("Bad Input: Top Center and Bottom Center must be different.");
  if (bottom_.z >= top_.z) refuse("Bad Input: Top Center is lower than Bottom Center.");
  // The negated form also refuses NaN, for which both comparisons are false.
  if (!(angle_ > 0 && angle_ <= VekPIBY2)) refuse("Bad Input: Inner Angle of the cone must be inside ]0., VekPIBY2].");
  if (thickness_ < 0) refuse("Bad Input: the thickness must greater than 0.");
  if (radius_ < 0) refuse("Bad Input: the top radius must not be negative.");
  // At VekPIBY2 the wall is parallel to the axis, and with no radius it would collapse onto it. A
  // smaller angle may start from radius 0, as a pointed cone.
  if (radius_ == 0 && angle_ == VekPIBY2) refuse("Bad Input: a cylinder needs a top radius above 0.");
  if (fillet_radius_ < 0) refuse("Bad Input: the fillet radius must not be negative.");
  return status;
}

// Revolves the segment between two points a full turn about the axis. This gives the side wall
// alone, without discs at its ends, so it has to be closed before it can serve as a solid.
VekBody* VekConeSupportFilletImpl::ConeOfTwoPoints(const VekMathPoint& first, const VekMathPoint& second,
                                                   const VekMathAxis& axis) {
  VekFactoryScope scope(Factory());
  VekLine& line = *Factory().CreateLine(first, second);
  VekBody* wire = VekCreateWire(Factory(), GetTopData(), {VekSpanOf(line)});
  return scope.Keep(&VekCreateTopRevol(Factory(), GetTopData(), *wire, axis, 0.0, 360.0)->RunForResult());
}

int VekConeSupportFilletImpl::CreateInputCone() {
  VekNoxOutput& out = VekNoxOutput::GetOut();
  const VekMathVector a = (top_ - bottom_).Normalized();
  VekMathVector h(a.x, a.y, 0);
  VekMathVector u, w, d;
  if (h.SquareNorm() > 0) {
    // w is horizontal and at right angles to the axis. u and d are at right angles to the axis
    // too, but in its vertical plane, tipped down toward the side it leans to. Lengths do not
    // matter yet, as all are normalized below.
    w = a.Cross(h);
    u = w.Cross(a);
    d = h.Dot(u) * u + h.Dot(w) * w;
    h.Normalize();
    d.Normalize();
    u.Normalize();
    w.Normalize();
  } else {
    // An upright axis has no horizontal part to take a direction from, and a zero vector cannot be
    // normalized.
    u = VekMathVector(1, 0, 0);
    w = VekMathVector(0, 1, 0);
    h = d = u;
  }
  axis_angle_ = h.GetAngleTo(a);
  d_ = d;
  if (axis_angle_ == 0) {
    out << "Bad Input: the cone is horizontal.\n";
    return kBadInput;
  }
  const double r = radius_, alpha = angle_, theta = axis_angle_, big_r = fillet_radius_;
  const VekMathVector k(0, 0, 1);
  double r2 = r;
  VekMathPoint g, p;
  if (theta != VekPIBY2) {
    // Radius of the ring whose lowest point is level with the top center. The cone narrows upward,
    // so r2 is r less the loss over the r2 / tan(theta) climbed along the axis. With alpha and
    // theta at 60 degrees the tangents multiply to 3, and r = 4 gives r2 = 4 * 3 / 4 = 3.
    if (alpha < VekPIBY2) r2 = r * std::tan(alpha) * std::tan(theta) / (std::tan(alpha) * std::tan(theta) + 1);
    // The highest point of that ring, 2 * r2 * cos(theta) above the top center: 3 in the same
    // example. HorizontalCut takes off what rises above the center.
    g = top_ + (r2 / std::tan(theta)) * a - r2 * d;
    // Slope of the cone's side below g against the tray: 60 + 60 - 90 = 30 degrees in the example.
    // At 0 the side runs level and below 0 it rises, so it would never reach the tray.
    const double phi = alpha + theta - VekPIBY2;
    // Within the angular resolution the side is parallel to a line of the tray: the foot's ellipse would run for
    // hundreds of heights, and the fillet along it never ends.
    if (std::abs(phi) <= Factory().GetResolution(VekResolutionKind::kAngle)) {
      out << "Bad Input: The cone is not well oriented, its intersection with the tray is unbounded parabola.\n";
      return kStepFailed;
    }
    if (phi < 0) {
      out << "Bad Input: The cone is not well oriented, its intersection with the tray is unbounded hyperbola.\n"
          << "alpha is " << alpha << " and theta is " << theta << "\n";
      return kStepFailed;
    }
    // Follows that side from g down to the tray. The rest of the base ring lies lower, so the wall
    // passes right through the tray and meets it in a closed curve.
    const double height = g.z - bottom_.z;
    p = g - height * k - (height / std::tan(phi)) * h;
  } else {
    g = top_ + r * h;
    // The wall widens by height / tan(alpha): a height of 10, an angle of 45 degrees and a top
    // radius of 2 give a base radius of 12.
    const double e = alpha < VekPIBY2 ? (top_.z - bottom_.z) / std::tan(alpha) : 0;
    p = bottom_ + (r + e) * h;
  }
  // 2 * r2 * d.z + g.z is the height of the rim's lowest point, which is that of the top center.
  // The limit is thus height / (1 - d.z), where d.z is minus the cosine of the axis angle: at 60
  // degrees and a height of 30 it is 30 / 1.5 = 20, and upright it is the full height.
  if (big_r + bottom_.z > 2 * r2 * d.z + g.z + big_r * d.z) {
    out << "The fillet will not fit under the cone below the top center level.\n"
        << "Reduce fillet radius or lift the top center of the cone.\n"
        << "The top is " << top_ << "\n"
        << "FilletRadius is " << big_r << "\n"
        << "In this configuration FilletRadius shall be less than " << (2 * r2 * d.z + g.z - bottom_.z) / (1 - d.z)
        << "\n";
    return kBadInput;
  }
  generatrix_top_ = g;
  const VekMathAxis axis(bottom_, VekMathDirection(u), VekMathDirection(w), VekMathDirection(a));
  support_body_ = ConeOfTwoPoints(g, p, axis);
  inner_body_ = nullptr;
  if (thickness_ == 0) return kOk;
  // g lies on the side of d for an upright cone and on the opposite side for a leaning one, so the
  // sign turns the shift toward the axis in both. The thickness is measured at right angles to the
  // axis, not to the wall.
  const double s = theta == VekPIBY2 ? -1 : 1;
  const VekMathPoint g2 = g + s * thickness_ * d, p2 = p + s * thickness_ * d;
  // The inner wall must stay on the side of the outer one: past the axis the tube would cross itself.
  const VekMathVector outward = (g - top_) - (g - top_).Dot(a) * a;
  // Testing the top is enough, because the cone never gets narrower downward. On an upright cone
  // of top radius 2, a thickness of 3 would put the inner line at -1; a thickness of 2 leaves 0
  // and is refused too.
  if ((g2 - top_).Dot(outward.Normalized()) <= Factory().GetResolution()) {
    out << "Bad Input: the thickness takes the inner wall across the axis of the cone.\n";
    return kBadInput;
  }
  inner_body_ = ConeOfTwoPoints(g2, p2, axis);
  return kOk;
}

int VekConeSupportFilletImpl::CreateTray() {
  if (!support_body_) return kOk;
  const VekMathBox box = support_body_->GetBoundingBox();
  const double margin = 2 * fillet_radius_;
  // The plane's origin is the bottom center, so the limits are offsets from it. With bottom x at
  // 10, a cone from 5 to 15 and a fillet radius of 2, the tray runs from -9 to 9 along x.
  VekPlane& plane = *Factory().CreatePlane(VekMathPlane(bottom_, VekMathVector(1, 0, 0), VekMathVector(0, 1, 0)));
  const VekSurLimits limits =
      VekSurLimits::Between({box.GetLow().x - margin - bottom_.x, box.GetLow().y - margin - bottom_.y},
                            {box.GetHigh().x + margin - bottom_.x, box.GetHigh().y + margin - bottom_.y});
  tray_body_ = &VekCreateTopSkin(Factory(), GetTopData(), plane, limits)->RunForResult();
  const std::vector<VekFace*> faces = tray_body_->GetFaces();
  tray_face_ = faces.size() == 1 ? faces.front() : nullptr;
  // This is only reported here, since a fillet radius of 0 needs no tray face; with a larger one
  // FilletOperation stops on the missing face.
  if (!tray_face_) VekNoxOutput::GetOut() << "Failed to generate one face tray for this fillet.";
  return kOk;
}

int VekConeSupportFilletImpl::ComputeBottomContour() {
  // Only the perforations use the contour. It has to be taken before FilletOperation, which gives
  // support_body_ away when the radius is 0.
  if (!support_body_ || !tray_body_ || !GetPerforation()) return kOk;
  bottom_contour_ = &VekCreateTopIntersect(Factory(), GetTopData(), *tray_body_, *support_body_)->RunForResult();
  return bottom_contour_ && !bottom_contour_->IsEmpty() ? kOk : kStepFailed;
}

int VekConeSupportFilletImpl::FilletOperation() {
  if (fillet_radius_ == 0) {
    exact_ = support_body_;
    support_body_ = nullptr;
    return kOk;
  }
  if (!support_body_ || !tray_body_ || !tray_face_) return kStepFailed;
  std::vector<VekFace*> cone_faces;
  for (VekFace* face : support_body_->GetFaces()) {
    if (!face->GetSurface())
      VekNoxOutput::GetOut() << " ->>> Support Fillet  : Select body face Null Surface.";
    else if (!IsPlanar(*face))
      cone_faces.push_back(face);
  }
  VekDynFaceFaceFilletRibbon ribbon(*tray_body_, tray_body_->GetDomain(1), 1, {tray_face_.Get()}, *support_body_,
                                    support_body_->GetDomain(1), 1, cone_faces, {VekDynFilletRadius(fillet_radius_)});
  ribbon.SetSegmentationMode(0, 0);
  auto fillet = VekCreateDynFillet(Factory(), GetTopData(), nullptr);
  fillet->Append(ribbon);
  VekBody* result = nullptr;
  // Caught here and not in RunOperator, so that a fillet that cannot be built ends as a failed
  // status, not as an error thrown to the caller.
  const VekRef<VekError> error = VekCatch([&] { result = &fillet->RunForResult(); });
  if (error) {
    VekNoxOutput::GetOut() << "Error during fillet operation. It could be because of a too big fillet radius that "
                              "leads to a twist during the filleting.\n"
                           << error->GetMessage() << "\n";
    exact_ = nullptr;
    return kStepFailed;
  }
  exact_ = result;
  return kOk;
}

int VekConeSupportFilletImpl::RemoveTrayFace() {
  // The face of the result that lies on the tray: within the tray's box and bounded by the outline and the foot.
  const VekMathBox tray_box = tray_face_ ? tray_face_->GetBoundingBox() : VekMathBox();
  const double tolerance = Factory().GetResolution();
  VekFace* located = nullptr;
  int candidates = 0;
  for (VekFace* face : exact_->GetFaces()) {
    if (!IsPlanar(*face) || !tray_box.IsContaining(face->GetBoundingBox(), tolerance)) continue;
    ++candidates;
    if (!located) located = face;
  }
  // The removal goes ahead only when the choice is unambiguous: one flat face within the tray's
  // box, with two loops. Dropping another face would open the skin in the wrong place.
  if (!located || candidates != 1 || located->GetNbLoops() != 2) {
    VekNoxOutput& out = VekNoxOutput::GetOut();
    out << "Could not locate the face of the fillet lying on the tray from the trim. \n";
    if (located) out << located->GetNbLoops() << " domains in the face to remove.\n";
    out << "Failed to remove tray face from the result.";
    return kStepFailed;
  }
  // The body is built anew as a single shell from the remaining faces, each with the orientation
  // it had. It stays open along the foot's outline until CloseBody runs.
  std::vector<VekOrientedFace> kept;
  for (const VekShell* shell : exact_->GetShells()) {
    for (const VekOrientedFace face : shell->GetOrientedFaces()) {
      if (face.cell != located) kept.push_back(face);
    }
  }
  VekBody& body = *VekBody::Create(Factory());
  body.AddDomain(*VekShell::Create(Factory(), kept));
  body.Complete(VekBodyFreezeMode::kOff);
  exact_ = &body;
  return kOk;
}

// On success the reference is switched to the closed body; on failure it is left as it was. A
// kernel error becomes a status here, so the caller has to check it.
int VekConeSupportFilletImpl::CloseBody(VekRef<VekBody>& body) {
  if (!body) {
    VekNoxOutput::GetOut() << "Could not close null body.";
    return kStepFailed;
  }
  VekBody* closed = nullptr;
  const VekRef<VekError> error =
      VekCatch([&] { closed = &VekCreateCloseOperator(Factory(), GetTopData(), *body)->RunForResult(); });
  if (error) {
    VekNoxOutput::GetOut() << "Closing operation failed.\n" << error->GetMessage() << "\n";
    return kStepFailed;
  }
  body = closed;
  return kOk;
}

// The body must not be null. Kernel errors are not caught here and end the run through
// RunOperator.
void VekConeSupportFilletImpl::RemoveFrom(VekRef<VekBody>& body, const VekBody& tool) {
  body = &VekNoxCreateDynBoolean(Factory(), GetTopData(), VekDynBooleanType::kRemoval, *body, tool)->RunForResult();
}

int VekConeSupportFilletImpl::HorizontalCut() {
  if (axis_angle_ == VekPIBY2) return kOk;
  if (!exact_) {
    VekNoxOutput::GetOut() << "The exact support is null so no horizontal cut can be done.";
    return kStepFailed;
  }
  const VekMathBox box = exact_->GetBoundingBox();
  const VekMathPoint& low = box.GetLow();
  const VekMathPoint& high = box.GetHigh();
  if (high.z <= top_.z) return kOk;  // nothing rises above the top center
  // A box given by one corner and its three neighbours, with its floor at the top center. It ends
  // 1 above the body, so that its lid stays clear of the rim: a body that reaches 3 above the
  // center gets a box 4 high.
  VekBody& cuboid = VekTopCreateSolidCuboid(Factory(), GetTopData(), {low.x, low.y, top_.z}, {low.x, high.y, top_.z},
                                            {high.x, low.y, top_.z}, {low.x, low.y, high.z + 1})
                        ->RunForResult();
  RemoveFrom(exact_, cuboid);
  return kOk;
}

// What is handed back is one sound solid standing on the tray and no higher than the top center, with a closed mesh.
int VekConeSupportFilletImpl::CheckResult() const {
  VekNoxOutput& out = VekNoxOutput::GetOut();
  const VekBody* exact = PeekExactResult();
  if (!exact || exact->GetNbDomains() != 1 || exact->GetDimension() != 3) {
    out << "The result is not one solid.\n";
    return kStepFailed;
  }
  for (const VekBodyFault& fault : VekCheckBody(*exact)) {
    out << "The result is not sound: " << fault.message << "\n";
    return kStepFailed;
  }
  for (const VekBodyFault& fault : VekFindSelfCrossings(*exact)) {
    out << "The result crosses itself: " << fault.message << "\n";
    return kStepFailed;
  }
  const VekIPolyMesh* mesh = GetMeshResult();
  if (!mesh || mesh->GetNbTriangles() == 0) {
    out << "The result has no mesh.\n";
    return kStepFailed;
  }
  // The heights are those of the mesh, whose vertices lie on the faces: the box of a curved face may reach past it.
  const double tolerance = Factory().GetResolution();
  const VekMathBox box = mesh->GetBoundingBox();
  // Without a foot a leaning cone keeps its round base, which reaches below the tray.
  const bool stands = fillet_radius_ == 0 && axis_angle_ != VekPIBY2
                          ? box.GetLow().z <= bottom_.z + tolerance
                          : std::abs(box.GetLow().z - bottom_.z) <= tolerance;
  if (!stands || box.GetHigh().z > std::max(top_.z, generatrix_top_.z) + tolerance) {
    out << "The result does not stand between the tray and the top center: it spans z from " << box.GetLow().z << " to "
        << box.GetHigh().z << ".\n";
    return kStepFailed;
  }
  return kOk;
}

// The order matters: the skin must be closed before the inner cone is subtracted, the cut trims
// the outer and inner walls together, and the mesh comes last so that it shows the perforated
// shape.
int VekConeSupportFilletImpl::PostProcess() {
  int status = kOk;
  ExportNNox(exact_.Get(), "Raw");
  if (fillet_radius_ > 0) {
    status = RemoveTrayFace();
    StepStatus("RemoveFaceInBody", status);
    ExportNNox(exact_.Get(), "Removed_Tray");
  }
  if (status == kOk) status = CloseBody(exact_);
  StepStatus("CloseBody", status);
  ExportNNox(exact_.Get(), "Closed");
  if (status == kOk && thickness_ > 0) {
    if (!inner_body_ || !exact_) {
      VekNoxOutput::GetOut() << "Failed to remove inner cone because of null outter or inner cone.";
      status = kStepFailed;
    } else {
      VekRef<VekBody> inner = inner_body_;
      status = CloseBody(inner);
      ExportNNox(inner.Get(), "Closed_InnerCone");
      ExportNNox(exact_.Get(), "Exact_Result");
      ExportNNox({inner.Get(), exact_.Get()}, "before_cone_remove");
      if (status == kOk) RemoveFrom(exact_, *inner);
      ExportNNox(inner.Get(), "Inner_Cone");
      ExportNNox(exact_.Get(), "Inner_Cone_Removal");
    }
    StepStatus("Remove Inner Cone", status);
  }
  support_body_ = nullptr;
  inner_body_ = nullptr;
  if (status == kOk) {
    status = HorizontalCut();
    StepStatus("HorizontalCut", status);
    ExportNNox(exact_.Get(), "Horizontal_Cut");
  }
  // This happens on failure too; RunOperator then sets the result back to null.
  SetExactResult(exact_.Get());
  if (status == kOk && GetPerforation()) {
    const VekMathVector v = top_ - bottom_;
    const VekMathVector flat(v.x, v.y, 0);
    const double psi = flat.SquareNorm() == 0 ? VekPIBY2 : v.GetAngleTo(flat);
    // Takes half the angle between tray and wall, outside the cone on the side the axis leans to,
    // where it is smallest and the foot widest. An arc touching both starts radius / tan(half)
    // from their corner. An upright cylinder gives tan(45 degrees) = 1, so the width is the
    // radius; an upright cone of 60 degrees gives tan(60 degrees) = 1.73, so radius 3 makes a foot
    // about 1.73 wide.
    const double tangent = std::tan((psi + VekPIBY2 - angle_) * 0.5);
    const double foot_width = tangent > 0 ? fillet_radius_ / tangent : fillet_radius_;
    GetPerforation()->SetBottomContour(foot_width, bottom_contour_.Get());
    status = ApplyPerforations();
    StepStatus("Perforation Step", status);
    ExportNNox(PeekExactResult(), "Perforated_Cone");
  }
  if (status == kOk) {
    status = TesselateBody();
    StepStatus("TesselateBody", status);
  }
  return status;
}

}  // namespace

// Only stores the values; CheckInputs judges them when the operator runs.
void VekConeSupportFillet::SetTopConeDefinition(const VekMathPoint& top, const VekMathPoint& bottom,
                                                const double& angle, const double& radius) {
  top_ = top;
  bottom_ = bottom;
  angle_ = angle;
  radius_ = radius;
}

const VekString* VekConeSupportFillet::GetOperatorId() const {
  return VekGetOperatorId(VekKorvexOperatorId::kVekConeSupportFillet);
}

void VekConeSupportFillet::Dump(VekNoxOutput& output) {
  VekSupportFillet::Dump(output);
  output << "Dump in VekConeSupportFillet: \n"
         << "Input Cone Information:\n"
         << "   TopCenter " << top_ << "\n"
         << "   BottomCenter " << bottom_ << "\n"
         << "   InnerAngle " << angle_ << " rad.\n"
         << "   TopRadius " << radius_ << "\n";
}

// The loader reads these fields back by position, so a field added or moved here needs the same
// change there. Two points and five scalars make eleven doubles, ahead of the perforation block.
void VekConeSupportFillet::WriteInput(VekNoxStream& stream) {
  // This record stands alone: it carries its own header, not the plain support fillet's.
  VekTopOperator::WriteInput(stream);  // NOLINT(bugprone-parent-virtual-call)
  stream.OpenWriteStreamHeader();
  stream.WriteShort(1, "iVersion");
  for (const VekMathPoint& point : {top_, bottom_}) {
    for (const double value : {point.x, point.y, point.z}) stream.WriteDouble(value);
  }
  stream.WriteDouble(angle_);
  stream.WriteDouble(radius_);
  stream.WriteDouble(thickness_);
  stream.WriteDouble(sag_);
  stream.WriteDouble(fillet_radius_);
  WritePerforationBlock(stream);
  stream.CloseWriteStreamHeader();
}

// The caller owns the new operator. Without a factory there is none, and the loader passes that
// null on.
VekConeSupportFillet* VekCreateConeSupportFillet(VekGeoFactory* factory, VekSoftwareConfiguration* configuration) {
  return factory ? new VekConeSupportFilletImpl(factory, configuration) : nullptr;
}

VEK_LOADER(VekConeSupportFillet) {
  return VekLoadTopOperator(stream, [&](VekLoadedInput& input) -> std::unique_ptr<VekTopOperator> {
    stream.ReadShort("iVersion");
    const auto read_point = [&] {
      // The declarators run from left to right, which keeps x, y and z in stream order; as
      // arguments of one call in parentheses, the reads could run in any order.
      const double x = stream.ReadFinite(), y = stream.ReadFinite(), z = stream.ReadFinite();
      return VekMathPoint(x, y, z);
    };
    const VekMathPoint top = read_point();
    const VekMathPoint bottom = read_point();
    const double angle = stream.ReadFinite();
    const double radius = stream.ReadFinite();
    const double thickness = stream.ReadFinite();
    const double sag = stream.ReadFinite();
    const double fillet_radius = stream.ReadFinite();
    std::unique_ptr<VekConeSupportFillet> cone(
        VekCreateConeSupportFillet(input.factory, input.top_data.GetSoftwareConfiguration()));
    if (!cone) return nullptr;
    cone->SetTopConeDefinition(top, bottom, angle, radius);
    cone->SetOutpuMeshSAG(sag);
    cone->SetFilletRadius(fillet_radius);
    cone->SetThickness(thickness);
    VekSupportFillet::ReadPerforationBlock(stream, *cone);
    // The profile body is not among the numbers of the record but comes as an input of the
    // operator. With any count of inputs other than one, the cone gets no profile.
    cone->SetPerforationProfile(input.inputs.Size() == 1 ? input.OptionalInput<VekBody>(1) : nullptr);
    return cone;
  });
}
