/*
 * Writes and reads the fields of NURBS curves and surfaces in a fixed order: knots, then control
 * points, then weights. Each reader mirrors its writer, so a change to one side must be made to
 * the other.
 */
#include "geometry/nurbs/nurbs_fields.h"

namespace vek::geometry {
namespace {

void WriteKnots(VekObjectWriter& writer, const VekKnotVector& knots) {
  writer.WriteInt(knots.degree);
  writer.WriteBool(knots.periodic);
  writer.WriteDoubles(knots.knots);
  // No count is written, since there is one multiplicity for each knot.
  for (const int multiplicity : knots.multiplicities) writer.WriteInt(multiplicity);
}

VekKnotVector ReadKnots(VekObjectReader& reader) {
  VekKnotVector knots;
  knots.degree = reader.ReadInt();
  knots.periodic = reader.ReadBool();
  knots.knots = reader.ReadDoubles();
  // The knots must be read first, as their number tells how many multiplicities follow.
  knots.multiplicities.resize(knots.knots.size());
  for (int& multiplicity : knots.multiplicities) multiplicity = reader.ReadInt();
  return knots;
}

void WritePoints(VekObjectWriter& writer, const std::vector<VekMathPoint>& points) {
  writer.WriteCount(points.size());
  for (const VekMathPoint& point : points) writer.WritePoint(point);
}

std::vector<VekMathPoint> ReadPoints(VekObjectReader& reader) {
  std::vector<VekMathPoint> points(reader.ReadCount(sizeof(VekMathPoint)));
  for (VekMathPoint& point : points) point = reader.ReadPoint();
  return points;
}

}  // namespace

void WriteNurbs(VekObjectWriter& writer, const VekNurbsCurveData& data) {
  WriteKnots(writer, data.knots);
  WritePoints(writer, data.points);
  writer.WriteDoubles(data.weights);
}

void WriteNurbs(VekObjectWriter& writer, const VekNurbsSurfaceData& data) {
  WriteKnots(writer, data.u_knots);
  WriteKnots(writer, data.v_knots);
  WritePoints(writer, data.points);
  writer.WriteDoubles(data.weights);
}

VekNurbsCurveData ReadNurbsCurve(VekObjectReader& reader) {
  // A braced list is evaluated from left to right, which keeps the reads in stream order; function
  // arguments would not promise that.
  return {ReadKnots(reader), ReadPoints(reader), reader.ReadDoubles()};
}

VekNurbsSurfaceData ReadNurbsSurface(VekObjectReader& reader) {
  // The first vector read is u and the second v, as written.
  return {ReadKnots(reader), ReadKnots(reader), ReadPoints(reader), reader.ReadDoubles()};
}

}  // namespace vek::geometry
