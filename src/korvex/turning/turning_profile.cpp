/*
 * Runs the turning profile as an operator, with its creation, replay and dumps. A creating
 * function checks its arguments and takes the axis from the caller or from the body's longest
 * cylinder; RunOperator then hands the body, the axis and the kept bodies to ComputeProfile.
 * SetProfileAxis is the way to change the axis, as it also drops the bodies built for the old one.
 * WriteInput and ReadInput carry the axis through a stream, and the release week decides whether a
 * profile is computed and its canonical edges dumped.
 */
#include <korvex/services/operator_ids.h>
#include <korvex/turning/turning_profile.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/week_versioning.h>
#include <vek/topology/replay/loader.h>
#include <vek/topology/topology.h>

#include "services/replay_block.h"
#include "services/traced_fields.h"
#include "turning/profile_section.h"

using namespace korvex::turning;

namespace {

constexpr short kStreamVersion = 1;
constexpr const char* kBullet = "\x95";  // In the code page of the dumps that hosts compare with.

// The v span is divided by the cylinder's scale in v to compare true lengths: a span of 40 at
// scale 2 counts as 20. Other surfaces count as -1 and are passed over; of equal lengths the first
// face found stays.
VekMathAxis FindDefaultAxis(const VekBody& body) {
  const VekCylinder* longest = nullptr;
  double greatest = -1;
  for (const VekFace* face : body.GetFaces()) {
    const VekCylinder* cylinder = face->GetSurface()->As<VekCylinder>();
    const double length = cylinder ? face->Get2DBoundingBox().v.Span() / cylinder->GetPlacement().scales.v : -1;
    if (length <= greatest) continue;
    greatest = length;
    longest = cylinder;
  }
  if (!longest) ThrowInvalidData("the body has no cylindrical face to take an axis from");
  return longest->GetAxis();
}

void RequireArguments(const VekGeoFactory* factory, const VekTopData* top_data, const VekBody* body) {
  if (factory && top_data && top_data->GetSoftwareConfiguration() && body) return;
  ThrowInvalidData("a turning profile needs a factory, top data with a configuration, and a body");
}

}  // namespace

VekTurningProfileOpe::VekTurningProfileOpe(VekGeoFactory& factory, const VekTopData& top_data, const VekBody& body,
                                           const VekMathAxis& axis)
    : VekTopOperator(factory, top_data), body_(&body), axis_(axis), kept_(std::make_unique<KeptBodies>(factory)) {}

VekTurningProfileOpe::~VekTurningProfileOpe() = default;

void VekTurningProfileOpe::SetProfileAxis(const VekMathAxis& axis) {
  axis_ = axis;
  kept_->DropAxisBodies();
}

// The old result goes first, so a refused run leaves none. A body that gives no cutting plane
// throws out of ComputeProfile instead of being refused.
int VekTurningProfileOpe::RunOperator() {
  SetResult(nullptr);
  if (body_->GetDimension() != 3 || body_->IsPolyhedral()) {
    return Refuse(1, "TopOpInTurningProfileBody", "the body is not an exact solid");
  }
  // A release before the section algorithm computes nothing, and that is no failure.
  if (!GetWeekVersioning(kTurningDeveloper, kSectionAlgorithmWeek, "Algo1")) return 0;
  std::string reason;
  SetResult(ComputeProfile(Factory(), GetTopData(), *body_, axis_, *kept_, reason));
  return PeekResult() ? 0 : Refuse(1, "TopOpIntTurningProfileSection", reason);
}

void VekTurningProfileOpe::RequireDefinitionOfInputAndOutputObjects() { AddInputBody(body_); }

const VekString* VekTurningProfileOpe::GetDefaultOperatorId() {
  return VekGetOperatorId(VekKorvexOperatorId::kVekTurningProfile);
}

VekRef<VekExtNoxReplay> VekTurningProfileOpe::IsRecordable(short& level, short& version) {
  return korvex::services::RecordAs(2, level, version);
}

void VekTurningProfileOpe::WriteInput(VekNoxStream& stream) {
  VekTopOperator::WriteInput(stream);
  korvex::services::WriteOwnBlock(stream, kStreamVersion, [&](auto& fields) { VekWrite(fields.GetStream(), axis_); });
}

// The loader supplies the base part of the input, and just the block that WriteInput added is read
// here. Scaling moves the axis's origin and leaves its directions: with a ratio of 2, (10, 0, 5)
// becomes (20, 0, 10).
void VekTurningProfileOpe::ReadInput(VekNoxStream& stream, double scale_ratio) {
  const short version = korvex::services::ReadOwnBlock(stream, kStreamVersion, [&](auto& fields, short) {
    VekMathAxis axis;
    VekRead(fields.GetStream(), axis);
    axis.SetOrigin(VekMathPoint().Lerp(axis.GetOrigin(), scale_ratio));
    SetProfileAxis(axis);
  });
  if (version != kStreamVersion) ThrowInvalidData(VekText("a turning profile has no stream of version ", version));
}

void VekTurningProfileOpe::Dump(VekNoxOutput& output) {
  constexpr const char* kRule = "# -----------------------------\n";
  VekTopOperator::Dump(output);
  output << kRule << "#          Turning Profile       \n"
         << kRule << "\n " << kBullet << " Input Profile Axis \n"
         << korvex::services::DescribeValue(axis_) << '\n';
}

void VekTurningProfileOpe::DumpOutput(VekNoxOutput& output) {
  VekTopOperator::DumpOutput(output);
  if (!GetWeekVersioning(kTurningDeveloper, kCanonicsDumpWeek, "DumpCanonics")) return;
  // Without a profile every count is 0, and so is the share of canonical edges.
  const auto [edges, lines, circles, splines] = PeekResult() ? CountProfileCanonics(*PeekResult()) : Canonics();
  // Splines count as canonical here: 5 lines, 2 circles and 1 spline among 10 edges give 8, or
  // 80%, the other 2 being of other kinds.
  const int canonics = lines + circles + splines;
  output << "# Number of edges: " << edges << "\n# Number of canonics: " << canonics << " ("
         << (edges > 0 ? canonics * 100.0 / edges : 0.0) << "%)\n";
  for (const auto& [kind, count] : {std::pair(" Lines: ", lines), {" Circles: ", circles}, {" Splines: ", splines}}) {
    output << "          " << kBullet << kind << count << '\n';
  }
}

VekTurningProfileOpe* VekCreateTurningProfileOpe(VekGeoFactory* factory, const VekTopData* top_data, VekBody* body) {
  RequireArguments(factory, top_data, body);
  auto op = std::make_unique<VekTurningProfileOpe>(*factory, *top_data, *body, FindDefaultAxis(*body));
  // Built at creation, so that an axis no wire can be made on throws here; during a run the same
  // failure would become a reason for refusal.
  op->kept_->BuildAxisBody(op->axis_, *top_data);
  return op.release();
}

VekTurningProfileOpe* VekCreateTurningProfileOpe(VekGeoFactory* factory, const VekTopData* top_data, VekBody* body,
                                                 const VekMathAxis& axis) {
  RequireArguments(factory, top_data, body);
  return new VekTurningProfileOpe(*factory, *top_data, *body, axis);
}

VEK_LOADER(VekTurningProfile) {
  return VekLoadTopOperator(stream, [&](VekLoadedInput& in) {
    // The default axis holds until ReadInput sets the one from the stream.
    auto op = std::make_unique<VekTurningProfileOpe>(*in.factory, in.top_data, in.Input<VekBody>(1), VekMathAxis());
    op->ReadInput(stream, in.scale_manager->GetScaleRatio());
    return op;
  });
}
