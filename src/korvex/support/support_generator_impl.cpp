/*
 * Turns a part and its settings into a list of support domains. The setters keep their values and
 * pass them to the observer; Run checks them, works on a copy of the part and leaves the rest to
 * Generate. There the copy enters the build frame, its triangles are classified, and support
 * meshes are built and checked before they leave the frame as bodies. The caller's list is touched
 * only once all domains exist.
 */
#include "support/support_generator_impl.h"

#include <vek/mesh/conversion.h>

#include <algorithm>

#include "support/build_frame.h"
#include "support/holds.h"
#include "support/records/tolerances.h"
#include "support/volumes/support_volumes.h"
#include "support/volumes/volume_check.h"

namespace korvex::support {
namespace {

constexpr VekPolyBodyDefaultAttributes kSolid{.domain_dimension = 3};

// Limits come in radians and are compared in degrees. NaN fails the first test.
bool IsValidLimit(double angle) { return angle >= 0 && VekRadiansToDegrees(angle) <= kSteepestAngle + kAngleNoise; }

double MinimumWidthOf(const VekMathBox2D& box) {
  // The shorter side counts: a box of 3 by 5 gives 3.
  return box.IsEmpty() ? kDefaultMinimumWidth : std::min(box.GetSize().x, box.GetSize().y);
}

VekRef<VekPolyBody> MakeBody(const VekRef<VekIPolyMesh>& mesh, const BuildFrame& frame,
                             const VekPolyBodyDefaultAttributes& attributes = {}) {
  if (!mesh) return nullptr;
  // Changes the mesh in place, so whatever needs build coordinates must be done before.
  frame.Leave(*mesh);
  VekRef<VekPolyBody> body = VekPolyBody::NewNative();
  body->AdoptFace(mesh);
  body->Absorb(attributes);
  return body;
}

std::unique_ptr<VekAdMfgVolSupportDomain> MakeDomain(const SupportMeshes& support, const BuildFrame& frame) {
  const VekRef<VekPolyBody> top = MakeBody(support.top, frame);
  const VekRef<VekPolyBody> bottom = MakeBody(support.bottom, frame);
  const VekRef<VekPolyBody> volume = MakeBody(support.volume, frame, kSolid);
  return std::unique_ptr<VekAdMfgVolSupportDomain>(
      VekCreateSupportDomain(HandOut(top), HandOut(bottom), HandOut(volume)));
}

}  // namespace

VekAdMfgVolSupportGeneratorImpl::VekAdMfgVolSupportGeneratorImpl() {
  if (VekechSetup::IsPlaybackActivated()) recording_ = VekechHandle::CreateBehavior(kGeneratorId);
  if (recording_) recording_->Send(VekechFlux::kCreate, static_cast<VekAdMfgVolSupportGenerator*>(this));
  if (observer_) observer_->OnCreated();
}

VekAdMfgVolSupportGeneratorImpl::~VekAdMfgVolSupportGeneratorImpl() {
  if (observer_) observer_->OnDestroyed();
}

void VekAdMfgVolSupportGeneratorImpl::SetInput(VekPolyBody* body) {
  body_ = body;
  // Records the call, even with null: IsReady refuses a generator that was given both kinds of
  // input.
  has_body_input_ = true;
  if (observer_) observer_->OnInputBody(body);
}

void VekAdMfgVolSupportGeneratorImpl::SetInput(VekIPolyMesh* mesh) {
  mesh_ = mesh;
  has_mesh_input_ = true;
  // Serves the observer, while CopyPart reads mesh_.
  body_of_mesh_ = mesh ? VekPolyBodyFromMeshBuilder::Run(*mesh) : nullptr;
  if (body_of_mesh_) body_of_mesh_->Absorb(kSolid);
  // The mesh is reported only when no body could be made from it.
  if (observer_) body_of_mesh_ ? observer_->OnInputBody(body_of_mesh_) : observer_->OnInputMesh(mesh);
}

void VekAdMfgVolSupportGeneratorImpl::SetPlane(const VekMathPlane* plane) {
  plane_ = plane;
  if (observer_) observer_->OnPlane(plane);
}

void VekAdMfgVolSupportGeneratorImpl::SetComputeTopBottomSurfaces(const bool& compute) {
  computes_surfaces_ = compute;
  if (observer_) observer_->OnComputeTopBottomSurfaces(compute);
}

void VekAdMfgVolSupportGeneratorImpl::SetMinimumArea(double area) {
  minimum_area_ = area;
  if (observer_) observer_->OnMinimumArea(area);
}

void VekAdMfgVolSupportGeneratorImpl::SetMinimumBox(const VekMathBox2D& box) {
  minimum_box_ = box;
  if (observer_) observer_->OnMinimumBox(box);
}

void VekAdMfgVolSupportGeneratorImpl::RepeatSettings() {
  // Goes through the setters so that the observer hears each value. An input never set is skipped,
  // as SetInput would raise its flag and IsReady could then refuse.
  if (has_body_input_) SetInput(body_);
  if (has_mesh_input_) SetInput(mesh_);
  SetPlane(plane_);
  SetComputeTopBottomSurfaces(computes_surfaces_);
  SetMinimumArea(minimum_area_);
  SetMinimumBox(minimum_box_);
}

bool VekAdMfgVolSupportGeneratorImpl::IsReady() const {
  // Exactly one kind of input, and not null, together with a plane.
  return has_body_input_ != has_mesh_input_ && (body_ || mesh_) && plane_;
}

VekRef<VekIPolyMesh> VekAdMfgVolSupportGeneratorImpl::CopyPart() const {
  if (body_) return VekPolyBodyToPolyMeshConverter::Run(*body_);
  // Generate moves the part into the build frame and repairs add triangles to it, so the input
  // mesh must not be used directly.
  VekRef<VekIPolyMesh> part = VekPolyMeshImpl::New();
  VekPolyMeshCopier::Copy(*mesh_, *part);
  return part;
}

auto VekAdMfgVolSupportGeneratorImpl::Generate(VekIPolyMesh& part, double bottom_limit_angle,
                                               double top_limit_angle) const -> std::optional<Domains> {
  const BuildFrame frame(*plane_);
  if (!frame.Enter(part)) return std::nullopt;
  // The limits may come in either order.
  const auto [low, high] = std::minmax(bottom_limit_angle, top_limit_angle);
  const SizeFilter filter{minimum_area_, MinimumWidthOf(minimum_box_)};
  Classification classified =
      ClassifyTriangles(ListTriangles(part), {VekRadiansToDegrees(low), VekRadiansToDegrees(high)}, filter);
  const Surfaces surfaces = computes_surfaces_ ? Surfaces::kTopAndBottom : Surfaces::kNone;
  const std::vector<SupportMeshes> supports = BuildSupportVolumes(std::move(classified), filter, surfaces);
  // Every volume is checked before any leaves the build frame: a wrong one fails the run and nothing is handed out.
  const SupportVolumeCheck check(part);
  for (std::size_t i = 0; i < supports.size(); ++i) {
    // A support without a volume is not checked, and numbers start at 1.
    if (supports[i].volume) check.Require(*supports[i].volume, static_cast<int>(i) + 1, supports[i].footprint);
  }
  Domains domains;
  for (const SupportMeshes& support : supports) {
    // Null means no memory for a domain; those made so far are freed along with the local list.
    if (!domains.emplace_back(MakeDomain(support, frame))) return std::nullopt;
  }
  return domains;
}

VekStatus VekAdMfgVolSupportGeneratorImpl::Run(double bottom_limit_angle, double top_limit_angle,
                                               VekListPtrVekAdMfgVolSupportDomain& domains) {
  // Refused before the observer hears of the run or the part is copied.
  if (!IsValidLimit(bottom_limit_angle) || !IsValidLimit(top_limit_angle) || !IsReady()) return kVekFail;
  if (observer_) observer_->OnRun(bottom_limit_angle, top_limit_angle);
  std::optional<Domains> generated;
  try {
    const VekRef<VekIPolyMesh> part = CopyPart();
    if (observer_) observer_->OnRunBegin();
    generated = Generate(*part, bottom_limit_angle, top_limit_angle);
  } catch (const std::bad_alloc&) {
    // Nothing has been appended yet, so the caller's list is unchanged.
    return kVekFail;
  }
  if (!generated) return kVekFail;

  for (std::unique_ptr<VekAdMfgVolSupportDomain>& domain : *generated) domains.Append(domain.release());
  // Counts this run alone, since the list may have held domains before.
  appended_ = static_cast<int>(generated->size());
  if (observer_) observer_->OnResult(domains);
  if (observer_) observer_->OnRunEnd();
  return kVekOk;
}

}  // namespace korvex::support

VekAdMfgVolSupportGeneratorObserver::~VekAdMfgVolSupportGeneratorObserver() = default;

VekAdMfgVolSupportGenerator::~VekAdMfgVolSupportGenerator() = default;

VekAdMfgVolSupportGenerator* VekCreateSupportGenerator() {
  // Null when there is no memory for the generator.
  return new (std::nothrow) korvex::support::VekAdMfgVolSupportGeneratorImpl;
}
