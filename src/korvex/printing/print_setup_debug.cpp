/*
 * Writes intermediate print set-up data to disk and runs single steps of a set-up on their own.
 * The point and OBJ dumps share one process-wide state: an output path put in front of the file
 * name, and a counter for each kind of dump that keeps successive names apart. The replay writer
 * takes its folder from the environment instead and reports its outcome as a return code. The
 * tessellation and export calls need a set-up whose dynamic type is VekPrintSetupCx2, because they
 * cast to it to reach its tessellation and its parts.
 */
#include <korvex/nesting/nesting_mesh.h>
#include <korvex/nesting/pallet_loading.h>
#include <korvex/printing/print_setup_debug.h>
#include <vek/base/environment.h>
#include <vek/base/stream.h>
#include <vek/geometry/factory.h>
#include <vek/mesh/mesh_files.h>
#include <vek/topology/replay/replay_factory.h>

#include "printing/print_setup_cx2.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <string>

namespace {

struct DebugState {
  std::string output_path;
  std::string replay_name;
  int point_2d_dumps = 0;
  int point_3d_dumps = 0;
  int poly_body_dumps = 0;
  int poly_mesh_dumps = 0;
  int nfp_replays = 0;
};

// The state is built on the first call, so it is ready even when a static initializer elsewhere
// gets here first.
DebugState& State() {
  static DebugState state;
  return state;
}

// Read once: the folder of the no-fit polygon replay files.
const std::string& NoFitPolygonDebugPath() {
  static const std::string path = VekGetEnv("NoFitPolygonDebugPath").value_or("");
  return path;
}

// unique_ptr does not call its deleter on null, so a failed fopen never reaches fclose.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The format must take exactly two doubles, x and then y. Numbering starts at 0 with no separator:
// output path "out/" and name "pts" give "out/pts0.txt", then "out/pts1.txt". A file that cannot
// be opened is skipped silently but still uses up its number.
template <class Point>
void DumpPoints(const std::vector<Point>& points, const std::string& name, int& counter, const char* format) {
  const File file(
      std::fopen((VekPrintSetupDebug::GetFullPath(name) + std::to_string(counter++) + ".txt").c_str(), "wt"));
  if (!file) return;
  for (const Point& point : points) std::fprintf(file.get(), format, point.x, point.y);
}

// Increments before use, so the first file of a kind ends in "_1.obj", unlike the point dumps,
// which start at 0.
std::string ObjPath(const std::string& name, int& counter) {
  return VekPrintSetupDebug::GetFullPath(name) + "_" + std::to_string(++counter) + ".obj";
}

}  // namespace

bool VekPrintSetupDebug::IsEnvVariable(const char* name) {
  const std::optional<std::string> value = VekGetEnv(name);
  if (!value) return false;
  std::string lower = *value;
  // The lambda takes an unsigned char because tolower is undefined for negative values other than
  // EOF, which a plain char can hold. Any letter case of "true" counts, while "yes" or an unset
  // variable gives false.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower == "true" || lower == "1";
}

void VekPrintSetupDebug::SetOutputPath(std::string path) { State().output_path = std::move(path); }
const std::string& VekPrintSetupDebug::GetOutputPath() { return State().output_path; }
// Plain concatenation: the output path has to end with its own separator, since "dumps" and "a"
// give "dumpsa".
std::string VekPrintSetupDebug::GetFullPath(const std::string& name) { return State().output_path + name; }

void VekPrintSetupDebug::SetNoxReplayName(const std::string& name) { State().replay_name = name.substr(0, 255); }
const std::string& VekPrintSetupDebug::GetNoxReplayName() { return State().replay_name; }

void VekPrintSetupDebug::Dump2DPointCoord(const std::vector<VekMathPoint2D>& points, const std::string& name) {
  DumpPoints(points, name, State().point_2d_dumps, "x = %.15f , y = %.15f \n");
}

void VekPrintSetupDebug::Dump3DPointCoord(const std::vector<VekMathPoint>& points, const std::string& name) {
  DumpPoints(points, name, State().point_3d_dumps, "x = %.15f , y = %.15f\n");
}

void VekPrintSetupDebug::DumpPolyBody(const std::string& name, const VekPolyBody& body) {
  VekPolyFileOBJ::Write(ObjPath(name, State().poly_body_dumps), body);
}

void VekPrintSetupDebug::DumpPolyMesh(const std::string& name, const VekIPolyMesh& mesh) {
  VekPolyFileOBJ::Write(ObjPath(name, State().poly_mesh_dumps), mesh);
}

// Returns 0 once everything is written and 1 for a null argument, a file that does not open, a
// short write or an exception, none of which leaves this method.
int VekPrintSetupDebug::SaveNFPReplay(const VekGeoFactory* factory, const VekSoftwareConfiguration* configuration,
                                      const std::vector<VekMathPoint>& stationary,
                                      const std::vector<VekMathPoint>& orbiting) {
  if (!factory || !configuration) return 1;
  try {
    // Without a folder set, the files go to the current one rather than to the root.
    const std::string& folder = NoFitPolygonDebugPath();
    const std::string path = (folder.empty() ? std::string() : folder + "/") + "NoFitPolygonData" +
                             std::to_string(State().nfp_replays++) + ".NFPdbg";
    VekNoxStream stream;
    stream.WriteLong(static_cast<std::int32_t>(factory->GetTolerance().ScaleCategory()), "ScaleCat");
    stream.WriteDouble(factory->GetResolution(), "Tolerance");
    VekExtNoxReplay::StreamConfig(configuration, stream);
    stream.WriteLong(static_cast<std::int32_t>(stationary.size()), "NbPoint_S");
    stream.WriteLong(static_cast<std::int32_t>(orbiting.size()), "NbPoint_O");
    // Flattens the points to x, y, z in turn, so 2 points give 6 values; the point counts written
    // before tell how long each list is.
    auto coordinates = [](const std::vector<VekMathPoint>& points) {
      std::vector<double> values;
      values.reserve(3 * points.size());
      for (const VekMathPoint& p : points) values.insert(values.end(), {p.x, p.y, p.z});
      return values;
    };
    stream.WriteDoubles(coordinates(stationary), "StationaryPolygon");
    stream.WriteDoubles(coordinates(orbiting), "OrbitingPolygon");
    const std::string& bytes = stream.GetBytes();
    // Opened only after the stream is complete, so an exception while filling it leaves no file
    // behind. Binary mode keeps newline bytes from being translated on Windows.
    const File file(std::fopen(path.c_str(), "wb"));
    if (!file) return 1;
    unsigned char size[8];
    // The length goes first as 8 bytes, lowest byte first on every machine: 300 gives 44, 1 and
    // six zeros. The cast to 64 bits keeps shifts of up to 56 defined where size_t is narrower.
    for (int i = 0; i < 8; ++i)
      size[i] = static_cast<unsigned char>(static_cast<std::uint64_t>(bytes.size()) >> (8 * i));
    if (std::fwrite(size, 1, 8, file.get()) != 8) return 1;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) return 1;
    return 0;
  } catch (...) {
    return 1;
  }
}

VekRef<VekIPolyMesh> VekPrintSetupDebug::ConputeTesselation(const VekPrintSetup& setup, const VekBody& body) {
  // The reference cast throws std::bad_cast for any other kind of set-up. A body without facets
  // gives a new mesh rather than null.
  const VekRef<VekPolyBody> poly = dynamic_cast<const VekPrintSetupCx2&>(setup).TessellateBody(body);
  return poly ? CreatePolyMeshFromPolyBody(*poly) : VekPolyMeshImpl::New();
}

// Gives one mesh per part record in the parts' order, whatever the instance count, and without
// applying the part's orientation.
std::vector<VekRef<VekIPolyMesh>> VekPrintSetupDebug::ExportParts(const VekPrintSetup& setup) {
  const auto& operator_ = dynamic_cast<const VekPrintSetupCx2&>(setup);
  std::vector<VekRef<VekIPolyMesh>> meshes;
  for (const VekPrintSetupPart& part : operator_.GetParts()) {
    switch (part.GetKind()) {
      case VekPrintSetupPart::kBodies: {
        VekRef<VekIPolyMesh> mesh = VekPolyMeshImpl::New();
        for (const VekBody* body : std::get<VekPrintSetupPart::kBodies>(part.geometry)) {
          if (const VekRef<VekPolyBody> poly = operator_.TessellateBody(*body)) FillPolyMeshFromPolyBody(*poly, *mesh);
        }
        // Pushed even when no body gave facets, so that mesh indices keep matching part indices.
        meshes.push_back(std::move(mesh));
        break;
      }
      case VekPrintSetupPart::kBox:
        meshes.push_back(CreatePolyMeshFromBox(std::get<VekPrintSetupPart::kBox>(part.geometry)));
        break;
      case VekPrintSetupPart::kMesh:
        // This hands out the part's own mesh, not a copy, so changing it changes the part.
        meshes.push_back(std::get<VekPrintSetupPart::kMesh>(part.geometry));
        break;
    }
  }
  return meshes;
}

std::int32_t VekPrintSetupDebug::OptimizePLP(int L, int W, int l, int w) {
  return VekPalletLoadingSolver().Solve(L, W, l, w);
}
