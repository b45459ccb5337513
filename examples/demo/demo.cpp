/*
 * Writes each result to a file in the demo's folder and prints a table row for it. An operator is
 * run inside Record, and its body then goes through the overload that saves and measures bodies;
 * meshes have an overload of their own. The shared inputs are created in the same factory as the
 * results.
 */
#include "demo.h"

#include <vek/geometry/curves.h>
#include <vek/mesh/measures.h>
#include <vek/mesh/mesh_files.h>
#include <vek/modeling/analysis/mass_properties.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/occt/model_file.h>
#include <vek/topology/replay/replay.h>
#include <vek/topology/topology.h>

#include <cstdio>

namespace {

// The widths must agree with PrintHeading: count and unit fill 6 + 1 + 9 = 16 columns, measure and
// value 6 + 1 + 12 = 19.
void PrintRow(const std::string& file, std::size_t count, const char* unit, const char* measure, double value,
              const std::string& description) {
  std::printf("%-20s %6zu %-9s  %-6s %12.3f  %s\n", file.c_str(), count, unit, measure, value, description.c_str());
  // Makes the row appear at once even when the output is a pipe, since later examples can take a
  // while.
  std::fflush(stdout);
}

}  // namespace

void Demo::PrintHeading() { std::printf("%-20s %16s  %-19s  %s\n", "file", "size", "measure", "what it is"); }

VekBody& Demo::Show(const std::string& name, const std::string& description, VekTopOperator& op) {
  VekBody* result = nullptr;
  // Record calls the callback exactly once, so the pointer is set by the next line; if the
  // operator throws, that line is not reached.
  Record(name, [&] { result = &op.RunForResult(); });
  Show(name, description, *result);
  return *result;
}

void Demo::Show(const std::string& name, const std::string& description, const VekBody& body) {
  const std::string file = name + ".step";
  VekSaveModel(PathOf(file), body);
  const VekDynMassProperties3D mass = VekDynCreateMassProperties3D(body);
  // The dimension chooses both the cells to count and the measure; anything below 2 is treated as
  // a wire.
  if (body.GetDimension() == 3) {
    PrintRow(file, body.GetFaces().size(), "faces", "volume", mass.volume, description);
  } else if (body.GetDimension() == 2) {
    PrintRow(file, body.GetFaces().size(), "faces", "area", mass.area, description);
  } else {
    PrintRow(file, body.GetEdges().size(), "edges", "length", mass.length, description);
  }
}

void Demo::Show(const std::string& name, const std::string& description, const VekIPolyMesh& mesh) {
  const std::string file = name + ".stl";
  VekWriteMeshFile(PathOf(file), mesh);
  PrintRow(file, mesh.GetNbTriangles(), "triangles", "volume",
           VekPolyBodyVolume::ComputeMeshVolumeAndInertia(mesh).volume, description);
}

void Demo::Record(const std::string& name, const std::function<void()>& run) {
  // Must exist before run is called, and is asked afterwards whether anything was recorded. If
  // nothing was, no file is written.
  const VekNoxReplayRecord record;
  run();
  if (record.HasRecording()) record.Save(PathOf(name + ".replay"));
}

VekCurve& Demo::SCurve() {
  // The first and last legs of the control polygon are parallel to x, so the S starts and ends in
  // that direction.
  const VekNurbsCurveData data{VekKnotVector::Bezier(3), {{0, 0, 0}, {30, 0, 0}, {50, 30, 0}, {80, 30, 0}}};
  return *factory.CreateNurbsCurve(VekWithLengthLikeKnots(data));
}

VekBody& Demo::Wire(VekCurve& curve) { return *VekCreateWire(factory, top_data, {VekSpanOf(curve)}); }

VekBody& Demo::Circle(const VekMathPoint& center, const VekMathVector& normal, double radius) {
  return Wire(*factory.CreateCircle(VekMathPlane(center, normal), radius));
}
