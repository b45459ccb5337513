#pragma once

#include <vek/base/export.h>
#include <vek/math/point.h>
#include <vek/math/point2d.h>
#include <vek/mesh/mesh.h>
#include <vek/topology/fwd.h>

#include <cstdint>
#include <string>
#include <vector>

class VekGeoFactory;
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
