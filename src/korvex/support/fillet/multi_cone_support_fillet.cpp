/*
 * Computes support fillets for a list of cones by running the single-cone operator on them and
 * keeping body, mesh and success flag in vectors indexed like the cones. The perforation setters
 * only store values, which RunCone hands on during Run. When sharing is switched on, a cone whose
 * key matches a registered one gets a turned and moved copy of that mesh and no body. The result
 * getters pick the entry of the current result number.
 */
#include <korvex/services/korvex_factory.h>
#include <korvex/services/operator_ids.h>
#include <korvex/support/support_fillet.h>
#include <vek/base/output.h>
#include <vek/base/stream.h>
#include <vek/geometry/factory.h>
#include <vek/mesh/mesh.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <tuple>

#include "support/fillet/fillet_switches.h"
#include "support/fillet/fillet_text.h"

namespace {

struct ConeConfiguration {
  int index;
  double angle;
  double radius;
  VekMathVector axis;
  VekMathPoint top;
  VekMathPoint bottom;
  double sag;
  double fillet_radius;
  double thickness;
};

// Position and heading about Z are left out of the key, as CopyConeMesh makes up for both: axes
// (3,0,4) and (0,3,4) have equal tilt and z and count as one shape. Values are compared exactly,
// without a tolerance.
struct ConeConfigurationLess {
  bool operator()(const ConeConfiguration& a, const ConeConfiguration& b) const {
    const auto key = [](const ConeConfiguration& c) {
      return std::make_tuple(c.angle, c.radius, c.axis.AngleTo(VekMathVector(0, 0, 1)), c.axis.z, c.sag,
                             c.fillet_radius, c.thickness);
    };
    return key(a) < key(b);
  }
};

/// The angle from u to w about Z, seen from above; 0 between horizontal projections that are null.
double SignedAngleAboutZ(VekMathVector u, VekMathVector w) {
  u.z = 0;
  w.z = 0;
  if (u.SquareNorm() == 0 || w.SquareNorm() == 0) return 0;
  // With z removed the normal is plus or minus Z and supplies the sign: (1,0) to (0,1) gives
  // +pi/2, the reverse -pi/2. Parallel vectors have no normal, and their 0 or pi is returned
  // unsigned.
  const VekMathVector n = u.Cross(w).Normalized();
  const double angle = u.GetAngleTo(w);
  return n.SquareNorm() > 0 ? angle * n.z : angle;
}

class VekMultiConeSupportFilletImpl final : public VekMultiConeSupportFillet {
 public:
  VekMultiConeSupportFilletImpl(VekGeoFactory* factory, VekSoftwareConfiguration* configuration)
      : VekMultiConeSupportFillet(factory, configuration) {}

  void SetTopConesList(int count, const VekMathPoint* tops, const VekMathPoint* bottoms, const double* angles,
                       const double* radii) override {
    // A null array or a count below 1 empties the list. The result vectors are sized along with
    // the inputs, because Run writes them by cone index.
    count = count > 0 && tops && bottoms && angles && radii ? count : 0;
    count_ = count;
    tops_.assign(tops, tops + count);
    bottoms_.assign(bottoms, bottoms + count);
    angles_.assign(angles, angles + count);
    radii_.assign(radii, radii + count);
    meshes_.assign(count, nullptr);
    exact_results_.assign(count, nullptr);
    succeeded_.assign(count, false);
  }

  int Run() override;

  void Dump(VekNoxOutput& output) override {
    VekMultiConeSupportFillet::Dump(output);
    output << "\t Currently " << GetNumberOfResults() << " results have been computed.\n"
           << "\t There are " << static_cast<int>(configurations_.size()) << " different configurations.\n";
    // Limited to the cones, since the vectors read below have count_ entries.
    const int results = std::min(GetNumberOfResults(), count_);
    for (int i = 0; i < results; ++i) {
      output << "Result " << i + 1 << "/" << GetNumberOfResults() << "\t" << (succeeded_[i] ? "OK" : "KO") << "\t"
             << " Body tag " << static_cast<long long>(exact_results_[i] ? exact_results_[i]->GetPersistentTag() : 0)
             << "\t";
      if (meshes_[i])
        output << " Mesh: " << meshes_[i]->GetNbTriangles() << " tri." << meshes_[i]->GetNbVertices() << " vert. \t";
      else
        output << " Mesh: null.";
      const VekMathVector axis = tops_[i] - bottoms_[i];
      output << "\t\t(TestSupportFillet Single -top " << axis.x << " " << axis.y << " " << axis.z << " -angle "
             << angles_[i] << " -rad " << radii_[i] << " -filletRad " << fillet_radius_ << " -sag " << sag_
             << " -thickness " << thickness_ << " )\n";
    }
  }

 protected:
  int RunOperator() override { return Run(); }

 private:
  VekRef<VekIPolyMesh> CopyConeMesh(int source, int destination) const;
  int RunCone(int index);

  std::vector<bool> succeeded_;
  std::map<ConeConfiguration, int, ConeConfigurationLess> configurations_;
};

// Turns the source mesh about the vertical through its bottom point and moves it to the
// destination's. From axis (3,0,4) to (0,3,4) the angle is 90 degrees, so a local point (3,0,4)
// becomes (0,3,4). Heights stay as they are, which fits only axes of equal tilt and z. A source
// without a mesh gives an empty one.
VekRef<VekIPolyMesh> VekMultiConeSupportFilletImpl::CopyConeMesh(int source, int destination) const {
  VekRef<VekIPolyMesh> copy = VekPolyMeshImpl::New();
  if (!meshes_[source]) return copy;
  const double angle = SignedAngleAboutZ(tops_[source] - bottoms_[source], tops_[destination] - bottoms_[destination]);
  const double c = std::cos(angle), s = std::sin(angle);
  const VekIPolyMesh& from = *meshes_[source];
  for (const VekMathPoint& point : from.GetPositions()) {
    const VekMathVector local = point - bottoms_[source];
    copy->AddVertex(bottoms_[destination] +
                    VekMathVector(c * local.x - s * local.y, s * local.x + c * local.y, local.z));
  }
  // The vertices were added in source order, so the triangle indices hold unchanged.
  for (const VekPolyTriangle& triangle : from.GetTriangles()) copy->AddTriangle(triangle);
  return copy;
}

// Body and mesh are stored whatever the status, and succeeded_ tells whether the cone worked. If a
// call throws, Run marks the cone as failed.
int VekMultiConeSupportFilletImpl::RunCone(int index) {
  std::unique_ptr<VekConeSupportFillet> cone(VekCreateConeSupportFillet(&Factory(), GetSoftwareConfiguration()));
  cone->SetTopConeDefinition(tops_[index], bottoms_[index], angles_[index], radii_[index]);
  cone->SetFilletRadius(fillet_radius_);
  cone->SetOutpuMeshSAG(sag_);
  cone->SetThickness(thickness_);
  if (profile_) cone->SetPerforationProfile(profile_);
  if (pattern_ == kCurvilinear) cone->SetCurvilinearPerfo(curvilinear_step_);
  if (pattern_ == kOneAxis) cone->SetOneAxisPerfo(first_axis_, first_step_);
  if (pattern_ == kTwoAxis) cone->SetTwoAxisPerfo(first_axis_, second_axis_, first_step_, second_step_);
  if (pattern_ != kNoPattern) {
    cone->SetPerforationStart(start_);
    cone->SetPerforationDepth(through_all_, depth_);
  }
  const int status = cone->Run();
  succeeded_[index] = status == 0;
  exact_results_[index] = cone->GetExactResult();
  meshes_[index] = cone->GetMeshResult();
  return status;
}

// Works through all cones even after a failure and adds one null result per cone, so that the
// result numbers keep step with the vectors that hold the real bodies and meshes.
int VekMultiConeSupportFilletImpl::Run() {
  VekNoxOutput& out = VekNoxOutput::GetOut();
  ReleaseResults();
  if (count_ == 0) {
    Dump(out);
    return 0;
  }
  VekFactoryScope scope(Factory());
  int first_failure = 0;
  bool kernel_error = false;
  for (int i = 0; i < count_; ++i) {
    const ConeConfiguration configuration{
        i, angles_[i], radii_[i], tops_[i] - bottoms_[i], tops_[i], bottoms_[i], sag_, fillet_radius_, thickness_};
    const auto found = configurations_.find(configuration);
    if (found != configurations_.end()) {
      AddResult(nullptr);
      meshes_[i] = CopyConeMesh(found->second, i);
      exact_results_[i] = nullptr;
      // A copy shares the fate of its source; if that failed and no status is recorded yet, the
      // run reports 1.
      succeeded_[i] = succeeded_[found->second];
      if (!succeeded_[i] && first_failure == 0) first_failure = 1;
      continue;
    }
    // Registered before the computation, so a cone that fails is found too and is not computed
    // again for others of its shape.
    if (VekSupportFilletSwitches::Get().shares_meshes) configurations_.emplace(configuration, i);
    out << " angle: " << angles_[i] << " radius: " << radii_[i] << " bottom: " << bottoms_[i]
        << " vector: " << configuration.axis
        << " theta: " << SignedAngleAboutZ(configuration.axis, VekMathVector(1, 0, 0)) << " SAG: " << sag_
        << " FilletRadius: " << fillet_radius_ << " Thickness: " << thickness_ << "\n";
    int status = 0;
    // Errors are caught cone by cone, so the remaining cones still run.
    const VekRef<VekError> error = VekCatch([&] { status = RunCone(i); });
    AddResult(nullptr);
    if (error) {
      kernel_error = true;
      succeeded_[i] = false;
      continue;
    }
    // The first failure is the one reported: a later success must not hide it.
    if (status != 0 && first_failure == 0) first_failure = status;
  }
  for (const VekRef<VekBody>& body : exact_results_) scope.Keep(body.Get());
  Dump(out);
  // A caught error outranks the statuses: 0, 3 and 5 give 3, but 1 if another cone raised an
  // error.
  return kernel_error ? 1 : first_failure;
}

}  // namespace

VekMultiSupportFillet::VekMultiSupportFillet(VekGeoFactory* factory, VekSoftwareConfiguration* configuration)
    : VekTopMultiResult(factory, nullptr), configuration_(configuration) {
  if (configuration) SetSoftwareConfiguration(configuration);
}

// GetExactResult hands out plain pointers. Bodies still held here leave the factory with the
// operator, so a caller must not use them afterwards.
VekMultiSupportFillet::~VekMultiSupportFillet() {
  for (const VekRef<VekBody>& body : exact_results_) {
    if (body) Factory().Remove(body.Get());
  }
}

// The last pattern setter called wins. Values of the other patterns stay stored, but RunCone
// passes on only those that pattern_ selects.
void VekMultiSupportFillet::SetCurvilinearPerfo(double step) {
  curvilinear_step_ = step;
  pattern_ = kCurvilinear;
}

void VekMultiSupportFillet::SetOneAxisPerfo(const VekMathVector& axis, double step) {
  first_axis_ = axis;
  first_step_ = step;
  pattern_ = kOneAxis;
}

// Overwrites the first axis and step, which the one-axis pattern uses as well.
void VekMultiSupportFillet::SetTwoAxisPerfo(const VekMathVector& axis1, const VekMathVector& axis2, double step1,
                                            double step2) {
  first_axis_ = axis1;
  second_axis_ = axis2;
  first_step_ = step1;
  second_step_ = step2;
  pattern_ = kTwoAxis;
}

// Any nonzero throughAll counts as true; the depth is stored in both cases.
void VekMultiSupportFillet::SetPerforationDepth(unsigned char throughAll, double depth) {
  through_all_ = throughAll != 0;
  depth_ = depth;
}

// A current number below 0 reads as the first cone, and one past the end gives null. A cone with a
// copied mesh has no body and gives null as well.
VekBody* VekMultiSupportFillet::GetExactResult() const {
  const int current = GetNumCur() < 0 ? 0 : GetNumCur();
  return current < count_ && current < static_cast<int>(exact_results_.size()) ? exact_results_[current].Get()
                                                                               : nullptr;
}

VekIPolyMesh* VekMultiSupportFillet::GetMeshResult() const {
  const int current = GetNumCur() < 0 ? 0 : GetNumCur();
  return current < count_ && current < static_cast<int>(meshes_.size()) ? meshes_[current].Get() : nullptr;
}

void VekMultiSupportFillet::Dump(VekNoxOutput& output) {
  VekTopOperator::Dump(output);
  output << "Dump in VekMultiSupportFillet\n";
}

const VekString* VekMultiConeSupportFillet::GetOperatorId() const {
  return VekGetOperatorId(VekKorvexOperatorId::kVekMultiConeSupportFillet);
}

void VekMultiConeSupportFillet::Dump(VekNoxOutput& output) {
  VekMultiSupportFillet::Dump(output);
  output << "Dump in VekMultiConeSupportFillet\n"
         << "Input cones definition: ";
  for (std::size_t i = 0; i < tops_.size(); ++i) {
    output << "\n" << tops_[i] << "\t" << bottoms_[i] << "\t" << angles_[i] << "\t" << radii_[i];
  }
  output << "\n";
}

void VekMultiConeSupportFillet::WriteInput(VekNoxStream& stream) {
  VekTopOperator::WriteInput(stream);
  stream.OpenWriteStreamHeader();
  stream.WriteShort(1, "iVersion");
  stream.WriteDouble(sag_, "SAG");
  stream.WriteDouble(fillet_radius_, "Fillet Radius");
  stream.CloseWriteStreamHeader();
}

VekRef<VekExtNoxReplay> VekMultiConeSupportFillet::IsRecordable(short& level, short& version) {
  level = 1;
  version = 2;
  return VekMakeRef<VekKorvexFactory>();
}

// Without a factory the answer is null. Otherwise the caller owns the new operator and must delete
// it, as RunCone does for a single cone through unique_ptr.
VekMultiConeSupportFillet* VekCreateMultiConeSupportFillet(VekGeoFactory* factory,
                                                           VekSoftwareConfiguration* configuration) {
  return factory ? new VekMultiConeSupportFilletImpl(factory, configuration) : nullptr;
}
