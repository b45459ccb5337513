#pragma once

#include <vek/base/export.h>
#include <vek/math/box.h>
#include <vek/math/point.h>
#include <vek/math/point2d.h>
#include <vek/mesh/mesh.h>
#include <vek/mesh/poly_body.h>
#include <vek/occt/debug_save.h>
#include <vek/topology/fwd.h>

#include <cstdint>
#include <string>
#include <vector>

class VekGeoFactory;
class VekNestingPolygon;
class VekNestingPolygonSet;
class VekPrintSetup;
class VekSoftwareConfiguration;

/// The debug switches of print set-up, and the files with which its intermediate results are looked at. None of it
/// changes a result. Files go to the output folder (`SetOutputPath`, the current folder by default); their names end
/// in a counter per kind, so that they are unique within the process. Dumps are made from one thread at a time.
class KORVEX_API VekPrintSetupDebug {
 public:
  VekPrintSetupDebug() = delete;

  /// Whether the environment variable is set to "true", in any case, or to "1".
  static bool IsEnvVariable(const char* name);

  /// The folder that test outputs go to, given as a prefix: "out/" puts the files into the folder out.
  static void SetOutputPath(std::string path);
  static const std::string& GetOutputPath();
  /// The output folder followed by the name.
  static std::string GetFullPath(const std::string& name);
  /// The test scenario that is current, cut at 255 bytes; empty when none is.
  static void SetNoxReplayName(const std::string& name);
  static const std::string& GetNoxReplayName();

  /// A colour: red, green and blue, handed to the scene as they are.
  using Color = VekNoxDebug::Color;

  /// Begins a dump scene: a container of its own that the Add functions draw into. A scene begun before is closed
  /// unsaved. Every Add function does nothing while no scene is begun.
  static void StartDump();
  /// Saves the scene to "<name><n>" and the model file extension (n counts saves from 0), with its colours beside it
  /// (see `VekNoxDebug::Save`), and closes it.
  static void EndDump(const std::string& name);
  /// Saves the scene to the path, with its colours beside it, and closes it.
  static void SaveDumpAs(const std::string& path);
  /// The container of the scene begun, or null.
  static VekGeoFactory* GetDumpFactory();

  /// A copy of the body, in the colour.
  static void AddObject(const VekBody& object, const Color& color);
  /// The solid box; a flat box draws nothing.
  static void Add3DBox(const VekMathBox& box, const Color& color);
  /// The closed rectangle of the box's X and Y limits at Z 0.
  static void AddBox(const VekMathBox& box, const Color& color);
  /// The box's X and Y limits cut into n steps each, drawn as lines at its top height; n is at least 1.
  static void AddGrid(const VekMathBox& box, int n, const Color& color);
  /// A line along Y at each Y value from the first to the last X value, then one along X at each X value, at height z;
  /// the first `count` values of each list are used.
  static void AddGrid(const std::vector<double>& x, const std::vector<double>& y, double z, int count,
                      const Color& color);
  static void AddLine(const VekMathPoint& a, const VekMathPoint& b, const Color& color);
  static void AddPoint(const VekMathPoint& point, const Color& color);
  /// The open wire through the points.
  static void AddLines(const std::vector<VekMathPoint>& points, const Color& color);
  /// Closed wires through the points, at Z 0 for 2-D points; one per polygon of a set, in order.
  static void AddPolygon(const std::vector<VekMathPoint2D>& points, const Color& color);
  static void AddPolygon(const std::vector<VekMathPoint>& points, const Color& color);
  static void AddPolygon(const VekNestingPolygon& polygon, const Color& color);
  static void AddPolygon(const VekNestingPolygonSet& set, const Color& color);
  /// Draws nothing: a scene holds bodies, and meshes are dumped as OBJ files (`DumpPolyMesh`).
  static void AddPolyMesh(const VekIPolyMesh& mesh, const Color& color);

  /// The wire of line segments through the points, in the colour, built in `factory`. A point that lies within the
  /// factory's resolution of the segment's start is skipped; a closed list ends with a segment back to the first
  /// point unless its last point is the first. Null when no segment is left or the wire cannot be made.
  static VekBody* CreateWireFromPointList(VekGeoFactory& factory, const std::vector<VekMathPoint>& points, bool closed,
                                          const Color& color);

  /// Runs the no-fit polygon generator on the two polygons and saves a scene of it, drawn in `factory`, to
  /// "NFP<n>" and the model file extension: the orbiting polygon at the best position (8, 15, 8), at every position of
  /// the orbit (15, 1, 1), and the stationary polygon (1, 15, 15).
  static void DumpNoFitPolygon(VekGeoFactory& factory, const VekSoftwareConfiguration* configuration,
                               const std::vector<VekMathPoint>& stationary, const std::vector<VekMathPoint>& orbiting);

  /// "<name><n>.txt", one "x = ..., y = ..." line per point; nothing is written when the file cannot be opened.
  static void Dump2DPointCoord(const std::vector<VekMathPoint2D>& points, const std::string& name);
  /// The same for 3-D points, with their own counter, writing X and Y only.
  static void Dump3DPointCoord(const std::vector<VekMathPoint>& points, const std::string& name);
  /// "<name>_<n>.obj", the counter counting from 1.
  static void DumpPolyBody(const std::string& name, const VekPolyBody& body);
  static void DumpPolyMesh(const std::string& name, const VekIPolyMesh& mesh);

  /// Writes the inputs of a no-fit polygon computation to "<NoFitPolygonDebugPath>/NoFitPolygonData<n>.NFPdbg": an
  /// 8-byte little-endian byte count, then the labelled values. 0 when written, 1 on any failure; never throws.
  static int SaveNFPReplay(const VekGeoFactory* factory, const VekSoftwareConfiguration* configuration,
                           const std::vector<VekMathPoint>& stationary, const std::vector<VekMathPoint>& orbiting);

  /// A body tessellated as print set-up tessellates exact parts, as a mesh.
  static VekRef<VekIPolyMesh> ConputeTesselation(const VekPrintSetup& setup, const VekBody& body);
  /// One mesh per part record, in order: exact bodies tessellated into one mesh, a box as its 12 triangles, a mesh
  /// part as itself.
  static std::vector<VekRef<VekIPolyMesh>> ExportParts(const VekPrintSetup& setup);

  /// The number of l x w boxes that the pallet-loading solver puts on an L x W pallet.
  static std::int32_t OptimizePLP(int L, int W, int l, int w);
};
