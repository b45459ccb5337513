// The replay stream of the volumetric sweep, its loader and its dump.
//
// After the common part, one header holds "iVersion", then by version: the half profile and its radii (even versions
// from 2 to 12), the reference and target planes (from 4 on) or the axis direction and origin (below 4), and the
// motion. Odd versions from 3 to 13 have the tool body as their first declared input.

#include <korvex/sweptvolume/top_sweep_volume.h>
#include <vek/base/output.h>
#include <vek/geometry/factory.h>
#include <vek/topology/replay/loader.h>

#include <vector>

#include "services/replay_block.h"
#include "services/traced_fields.h"

namespace {

// The loader turns away versions outside 1 to this one.
constexpr short kNewestVersion = 13;
constexpr short kPlanesVersion = 4;

// Version 6 holds a profile and version 7 a tool body; version 1 holds neither. The two tests
// never both hold, and the loader picks the operator's constructor by them.
bool HoldsProfile(short version) { return version >= 2 && version <= 12 && version % 2 == 0; }
bool HoldsToolBody(short version) { return version >= 3 && version <= 13 && version % 2 == 1; }

// The stream's values between operator and stream, used for writing and reading alike. The version
// must be set first, because VisitFields picks the fields by it.
struct StreamRecord {
  short version = 0;
  std::vector<VekMathPoint2D> points;
  std::vector<double> radii;
  VekTopSweepVolume::StreamPlanes planes;
  VekMathVector axis_direction;
  VekMathPoint axis_origin;
};

// Counts are checked against what the stream still holds: at least two doubles a point, one a radius.
template <class Fields, class List>
void Count(Fields& fields, const char* label, List& list, std::size_t item_bytes) {
  // On reading, the list is sized here and the caller then fills its items. The branch is chosen
  // at compile time, so the const list of the writer never meets resize.
  if constexpr (Fields::kReads) {
    list.resize(fields.GetStream().ReadCount(label, item_bytes));
  } else {
    fields.GetStream().WriteCount(list.size(), label);
  }
}

// Writes or reads three doubles under one label, in the order x, y, z.
template <class Fields, class Value>
void Triple(Fields& fields, const char* label, Value& value) {
  fields.Double(label, value.x);
  fields.Double(label, value.y);
  fields.Double(label, value.z);
}

// One visit serves both directions, so the writer and the loader cannot drift apart in field
// order. That order is the stored format: changing it for an existing version makes streams
// already written unreadable.
template <class Fields, class Record>
void VisitFields(Fields& fields, Record& record) {
  if (HoldsProfile(record.version)) {
    // The count precedes the items because reading sizes the list by it; the loop then runs over
    // exactly that many.
    Count(fields, "NumberOfBodyProfilePoints", record.points, 2 * sizeof(double));
    for (auto& point : record.points) {
      fields.Double("BodyProfilePointX", point.x);
      fields.Double("BodyProfilePointY", point.y);
    }
    Count(fields, "NumberOfBodyProfileRadii", record.radii, sizeof(double));
    for (auto& radius : record.radii) fields.Double("BodyProfileRadius", radius);
  }
  auto& planes = record.planes;
  // From version 4 on, six triples give two planes; below it, two triples give the axis, direction
  // before origin.
  if (record.version >= kPlanesVersion) {
    Triple(fields, "", planes.reference_origin);
    Triple(fields, "", planes.reference_first);
    Triple(fields, "", planes.reference_second);
    Triple(fields, "", planes.target_origin);
    Triple(fields, "", planes.target_first);
    Triple(fields, "", planes.target_second);
  } else {
    Triple(fields, "BodyAxisDirection", record.axis_direction);
    Triple(fields, "BodyAxisOrigin", record.axis_origin);
  }
}

// Builds a plane from an origin and two directions, and rejects the stream when the directions do
// not span one.
VekMathPlane ReadPlane(VekNoxStream& stream, const VekMathPoint& origin, const VekMathVector& first,
                       const VekMathVector& second) {
  VekMathPlane plane;
  if (!plane.Set(origin, first, second)) stream.Reject("a plane of the volumetric sweep has no two directions");
  return plane;
}

}  // namespace

// The order is the common part, the operator's own fields, then the motion; the loader reads the
// last two in the same order.
void VekTopSweepVolume::WriteInput(VekNoxStream& stream) {
  VekTopOperator::WriteInput(stream);
  StreamRecord record;
  record.version = version_;
  record.points = points_.Items();
  record.radii = radii_.Items();
  // The planes are written from the values kept for the stream, not from `axis_plane_`, which
  // supplies the axis used below version 4.
  record.planes = stream_planes_;
  record.axis_direction = VekMathVector(axis_plane_.GetFirstDirection());
  record.axis_origin = axis_plane_.GetOrigin();
  korvex::services::OpenOwnBlock(stream, version_);
  VekFieldWriter fields(stream);
  // The const view makes the shared visit work on fields that cannot be changed while writing.
  VisitFields(fields, std::as_const(record));
  motion_.Get().Write(stream);
  stream.CloseWriteStreamHeader();
}

VEK_LOADER(VekTopSweepVolume) {
  return VekLoadTopOperator(stream, [&](VekLoadedInput& in) -> std::unique_ptr<VekTopOperator> {
    StreamRecord record;
    record.version = stream.ReadShort("iVersion");
    // Checked before any other field is read, since the version decides the layout of all that
    // follows.
    if (record.version < 1 || record.version > kNewestVersion) {
      VekNoxnull();
      return nullptr;
    }
    VekFieldReader fields(stream);
    VisitFields(fields, record);
    const VekBody* tool = nullptr;
    // Odd versions from 3 on cannot be built without their tool body, so a missing one gives no
    // operator.
    if (HoldsToolBody(record.version)) {
      tool = in.OptionalInput<VekBody>(1);
      if (!tool) return nullptr;
    }
    const VekBodyMotion motion(VekBodyMotionImpl::Read(stream, *in.factory));

    const VekTopSweepVolume::StreamPlanes& planes = record.planes;
    // Below version 4 no reference plane is stored, so a version 3 tool body is passed a
    // default-constructed one.
    VekMathPlane reference, target;
    if (record.version >= kPlanesVersion) {
      reference = ReadPlane(stream, planes.reference_origin, planes.reference_first, planes.reference_second);
      target = ReadPlane(stream, planes.target_origin, planes.target_first, planes.target_second);
    } else {
      // The older layout has a single direction; the plane's second one is computed as a
      // perpendicular to it.
      target = ReadPlane(
          stream, record.axis_origin, record.axis_direction,
          VekTopSweepVolume::ComputePerpendicularDirection(record.axis_direction, in.factory->GetTolerance()));
    }
    std::unique_ptr<VekTopSweepVolume> op;
    if (tool) {
      op = std::make_unique<VekTopSweepVolume>(in.factory, &in.top_data, *tool, reference, target, motion);
    } else {
      // Version 1 comes here too, with empty points and radii.
      op = std::make_unique<VekTopSweepVolume>(in.factory, &in.top_data, VekListValVekMathPoint2D(record.points),
                                               VekRawColldouble(record.radii), target, motion);
    }
    // The operator takes over the stream's version, which selects how SweptMotion reads the axis
    // plane.
    op->SetOpVersion(record.version);
    if (record.version >= kPlanesVersion) {
      // The origins and directions are handed over as read, not taken back from the planes built
      // from them.
      op->SetRefPlaneInfoForStream(planes.reference_origin, planes.reference_first, planes.reference_second);
      op->SetTargetPlaneInfoForStream(planes.target_origin, planes.target_first, planes.target_second);
    }
    return op;
  });
}

// Prints the profile, the axis and the motion in turn. An operator built from a tool body may have
// no points or radii; the headings are printed regardless.
void VekTopSweepVolume::Dump(VekNoxOutput& output) {
  using korvex::services::DescribeValue;
  VekTopOperator::Dump(output);
  output << "Volumetric sweeping operator"
         << "\n";
  output << " Axisymmetric body profile points   : "
         << "\n";
  // These lists are indexed from 1, so the loop includes Size().
  for (int i = 1; i <= points_.Size(); ++i) {
    output << "  Point " << i << " : " << VekText("(", points_[i].x, ", ", points_[i].y, ")") << "\n";
  }
  output << " Axisymmetric body profile radii   : "
         << "\n";
  for (int i = 1; i <= radii_.Size(); ++i) output << "  radius " << i << " : " << radii_[i] << "\n";
  output << " Axisymmetric body axis origin    : " << DescribeValue(axis_plane_.GetOrigin()) << "\n";
  output << " Axisymmetric body axis direction : " << DescribeValue(axis_plane_.GetFirstDirection()) << "\n";
  output << " Axisymmetric body profile direction : " << DescribeValue(axis_plane_.GetSecondDirection()) << "\n";
  // A missing motion is reported after the profile and axis are printed, and the dump stops before
  // anything reads the motion.
  if (motion_.IsNull()) {
    VekNoxnull();
    return;
  }
  const VekBodyMotionImpl& motion = motion_.Get();
  const VekCrvLimits limits = motion.GetParameterLimits();
  output << " Motion of " << motion.GetPieces().size() << " pieces over [" << limits.low << ", " << limits.high
         << "]\n";
  // One line for each piece, with its kind as a plain integer and its duration.
  for (const VekBodyMotionImpl::Piece& piece : motion.GetPieces()) {
    output << "  kind " << static_cast<int>(piece.kind) << " for " << piece.duration << "\n";
  }
}
