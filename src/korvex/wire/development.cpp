/*
 * Prepares two kinds of mapping around an axis of revolution, both anchored at an invariant
 * vertex. For the shell-based kind, the plane through axis and vertex cuts the shell, one piece of
 * the cut becomes a composite curve on the shell's faces, and the shell's normal near the vertex
 * orients a frame. The projection kind needs only the axis, the vertex and a radius. Both begin
 * with the radial direction, so a vertex on the axis is refused; null arguments are reported
 * through VekNoxnull before they are read.
 */
#include <korvex/wire/development.h>

#include <vek/base/levels.h>
#include <vek/base/output.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/distance.h>
#include <vek/geometry/surfaces.h>
#include <vek/modeling/analysis/body_distance.h>
#include <vek/modeling/boolean/intersect.h>
#include <vek/modeling/builders/top_skin.h>
#include <vek/occt/debug_save.h>
#include <vek/topology/topology.h>

#include "wire/level_flags.h"

namespace {

constexpr char kDevDevName[] = "VekSurTo2DGlobalDevDevMapping";
constexpr char kDevDevLabel[] = "ENTREES VekSurTo2DGlobalDevDevMapping : ";
constexpr char kDevProjLabel[] = "ENTREES VekSurTo2DGlobalDevProjMapping : ";

[[noreturn]] void ThrowBadInput() { VekThrowInput(VekKorvexInputError::kBadInput, {kDevDevName}); }

void TraceInputs(const char* label, bool is_implicit, const VekVertex& invariant, const VekMathLine& revolution) {
  const VekMathPoint point = invariant.GetPosition();
  const VekMathPoint& origin = revolution.GetOrigin();
  const VekMathVector& direction = revolution.GetDirection();
  VekNoxOutput& out = VekNoxOutput::GetOut();
  out << label << "ImplicitMapping = " << int{is_implicit} << "\n";
  out << kDevDevLabel << "InvariantPoint = " << invariant.GetPersistentTag() << "\n";
  out << " coordX    " << point.x << " coordY    " << point.y << " coordZ    " << point.z << "\n";
  out << label << "RevolAxis = (" << origin.x << ", " << origin.y << ", " << origin.z << ") (" << direction.x << ", "
      << direction.y << ", " << direction.z << ")\n";
}

VekMathVector GetOffset(const VekMathPoint& point, const VekMathLine& revolution) {
  return point - revolution.Project(point);
}

/// The direction from the axis to the invariant vertex.
VekMathDirection GetRadial(const VekVertex& invariant, const VekMathLine& revolution) {
  const VekMathVector offset = GetOffset(invariant.GetPosition(), revolution);
  // On the axis the offset is near zero and has no usable direction, so the test precedes the
  // conversion.
  if (offset.Norm() <= invariant.GetFactory().GetResolution()) ThrowBadInput();
  return offset;
}

VekMathVector GetNormalNear(const VekBody& shell, const VekMathPoint& point, const korvex::wire::LevelFlags& levels) {
  const VekBodyPoint nearest = VekDistanceMinPtBody(shell).Nearest(point);
  const VekFace* face = nearest.support->As<VekFace>();
  const bool is_inside = face != nullptr;
  // The nearest point can fall on an edge or a vertex. The first shell face bounded by that cell
  // then supplies the normal, so a sharp edge yields one face's normal, not an average.
  if (!is_inside) {
    const std::vector<VekCell*> faces = nearest.support->GetBoundedCells(2, shell);
    if (faces.empty()) ThrowBadInput();
    face = faces.front()->As<VekFace>();
  }
  const VekSurLimits limits = face->Get2DBoundingBox();
  // A point on a face is projected to its own parameters. Off the faces, levels without this flag
  // use the middle of the face's parameter box instead, wherever the point is.
  const bool is_located = is_inside || levels.locates_normal_off_faces;
  return face->GetOutwardNormal(
      is_located ? VekCreateDistanceMin(nearest.point, *face->GetSurface(), limits).param : limits.Middle(), shell);
}

/// The part of the axial plane that can meet the shell.
VekBody& MakeAxialSkin(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& shell,
                       const VekMathPlane& plane) {
  const VekMathBox box = shell.GetBoundingBox();
  const VekMathPoint2D center = plane.GetCoordinates(box.GetCenter());
  const VekSurParam middle{center.x, center.y};
  // The shell stays within half a diagonal of its box's centre, and projecting onto the plane
  // lengthens no distance, so this margin covers it. A 3 by 4 by 12 box has diagonal 13 and needs
  // 6.5.
  const VekSurLimits limits = VekSurLimits::Between(middle, middle).Inflated(box.Diagonal());
  return VekCreateTopSkin(factory, top_data, *factory.CreatePlane(plane, limits))->RunForResult();
}

const VekWire& ChooseMeridian(VekBody* section, VekBody& skin, const VekMathLine& revolution,
                              const VekMathVector& radial) {
  // The plane extends to both sides of the axis, so a shell around it can give two pieces. A null
  // section counts as none.
  const int count = section ? section->GetNbDomains() : 0;
  if (count == 0 || count > 2) {
    const auto error = VekMakeRef<VekTopOpInError>("TopOpInWireDevelopOperator_ERR_8351",
                                                   VekText("the axial plane cuts the shell in ", count, " pieces"));
    error->Locate(section ? VekNoxDiagnosis::Bodies{section} : VekNoxDiagnosis::Bodies{}, {&skin});
    error->Throw();
  }
  const VekMathPoint center = section->GetDomain(1)->GetBoundingBox().GetCenter();
  // Only the first piece is measured. With the vertex towards +X and that piece centred at x = -4,
  // the dot product is negative and piece 2 is taken untested. A lone piece is accepted on either
  // side.
  const bool takes_second = count == 2 && GetOffset(center, revolution).Dot(radial) < 0;
  const VekWire* wire = section->GetDomain(takes_second ? 2 : 1)->As<VekWire>();
  if (!wire) ThrowBadInput();
  return *wire;
}

// Takes the first face at the edge that holds its p-curve, asked for in the wire's direction of
// travel. An edge with none throws, so no arc is silently left out.
VekFrFArc GetTraceOnShell(const VekOrientedEdge& edge, const VekBody& shell) {
  for (const VekFace* face : edge->GetSupportFaces(shell)) {
    if (const std::optional<VekPCurveSpan> span = edge->GetPCurveOn(*face, edge.orientation)) {
      return {.curve = span->curve, .limits = span->GetLimits(), .orientation = span->orientation, .normal_sign = 1};
    }
  }
  ThrowBadInput();
}

VekFrFCompositeCurveRef MakeMeridian(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& shell,
                                     const VekVertex& invariant, const VekMathLine& revolution) {
  const VekFactoryScope scope(factory);
  const VekMathDirection radial = GetRadial(invariant, revolution);
  VekBody& skin = MakeAxialSkin(factory, top_data, shell, {invariant.GetPosition(), radial, revolution.GetDirection()});
  const auto intersection = VekCreateTopIntersect(factory, top_data, shell, skin);
  intersection->Run();
  const VekWire& wire = ChooseMeridian(intersection->GetResult(), skin, revolution, radial);
  std::vector<VekFrFArc> arcs;
  for (const VekOrientedEdge edge : wire.GetOrientedEdges()) arcs.push_back(GetTraceOnShell(edge, shell));
  return CreateCompositeCurve(std::move(arcs), wire.IsClosed());
}

}  // namespace

void GetSurTo2DDevProjAxis(const VekVertex* invariant, const VekMathLine& revolution, VekMathAxis& axis,
                           VekSoftwareConfiguration*) {
  if (!invariant) return VekNoxnull();
  const VekMathDirection radial = GetRadial(*invariant, revolution);
  const VekMathDirection first = -revolution.GetDirection();
  // With the axis along +Z and the vertex towards +X, this gives -Z, X cross -Z = +Y, and +X, a
  // right-handed frame.
  axis = VekMathAxis(invariant->GetPosition(), first, radial.Cross(first), radial);
}

void GetSurTo2DDevDevAxis(VekGeoFactory* factory, const VekBody* shell, bool is_implicit, const VekVertex* invariant,
                          const VekMathLine& revolution, VekMathAxis& axis, int& flip, double& sign,
                          VekSoftwareConfiguration* configuration) {
  if (!factory || !shell || !invariant) return VekNoxnull();
  const korvex::wire::LevelFlags levels{GetNoxLevel(configuration, "StabilizeDevAxis")};
  const VekMathPoint point = invariant->GetPosition();
  const VekMathDirection radial = GetRadial(*invariant, revolution);
  const VekMathDirection about = revolution.GetDirection().Cross(radial);
  const VekMathVector meridian = about.Cross(GetNormalNear(*shell, point, levels));
  // A shell normal along the circumferential direction makes this product vanish, and no meridian
  // direction can be had from it.
  if (meridian.Norm() <= VekMathLooseEpsilon) ThrowBadInput();
  // Crossing back removes the normal's circumferential part, leaving a vector in the plane of the
  // axis and the vertex.
  const VekMathVector normal = meridian.Cross(about);
  const bool faces_axis = normal.Dot(radial) < 0;
  // For a normal towards the axis, the implicit case reverses the first and third directions,
  // while the other case only sets flip. With axis +Z, radial +X and normal -X the frame is (+Z,
  // +Y, -X), or (-Z, +Y, +X) when implicit. Reversing two directions keeps it right-handed.
  sign = is_implicit && faces_axis ? -1 : 1;
  flip = !is_implicit && faces_axis;
  axis = VekMathAxis(point, sign * meridian, about, sign * normal);
}

VekSurTo2DGlobalDevDevMapping* CreateDevDevMapping(VekGeoFactory* factory, const VekBody* shell, bool is_implicit,
                                                   const VekVertex* invariant, const VekMathLine& revolution,
                                                   VekSoftwareConfiguration* configuration) {
  if (!factory || !shell || !invariant) {
    VekNoxnull();
    return nullptr;
  }
  if (VekCX_NNox::GetDebug("Develop")) {
    VekNoxOutput::GetOut() << kDevDevLabel << "TAG SupportShell = " << shell->GetPersistentTag() << "\n";
    TraceInputs(kDevDevLabel, is_implicit, *invariant, revolution);
  }
  const VekFrFCompositeCurveRef meridian =
      MakeMeridian(*factory, VekTopData(configuration), *shell, *invariant, revolution);
  VekMathAxis axis;
  int flip = 0;
  double sign = 1;
  GetSurTo2DDevDevAxis(factory, shell, is_implicit, invariant, revolution, axis, flip, sign, configuration);
  // The caller owns the result and can release it through RemoveMapping.
  return new VekSurTo2DGlobalDevDevMapping(*meridian, axis, sign, revolution);
}

VekSurTo2DGlobalDevProjMapping* CreateDevProjMapping(VekGeoFactory* factory, bool is_implicit,
                                                     const VekVertex* invariant, const VekMathLine& revolution,
                                                     const double& radius, VekSoftwareConfiguration* configuration) {
  if (!factory || !invariant) {
    VekNoxnull();
    return nullptr;
  }
  if (VekCX_NNox::GetDebug("Develop")) {
    TraceInputs(kDevProjLabel, is_implicit, *invariant, revolution);
    VekNoxOutput::GetOut() << kDevProjLabel << "Radius = " << radius << "\n";
  }
  VekMathAxis axis;
  GetSurTo2DDevProjAxis(invariant, revolution, axis, configuration);
  // The negated test also refuses NaN, which compares false; a radius of zero passes.
  if (!(radius >= 0)) ThrowBadInput();
  return new VekSurTo2DGlobalDevProjMapping(axis, revolution, radius);
}

// The caller's pointer becomes null before the delete, so a repeated call deletes null, which does
// nothing.
void RemoveMapping(VekSurTo2DGlobalDevDevMapping*& mapping) { delete std::exchange(mapping, nullptr); }
