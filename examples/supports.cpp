// Lifts a part above the tray and writes the supports that its overhangs need.
#include <korvex/support/support_generator.h>
#include <vek/base/error.h>
#include <vek/mesh/conversion.h>
#include <vek/mesh/measures.h>
#include <vek/mesh/mesh_files.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr char kUsage[] =
    "usage: example-supports MESH.stl OUT.stl\n"
    "Lifts the part 5 above the tray z = 0 and writes supports for what overhangs by more than 45 degrees.\n"
    "Either file may also be an OBJ file.\n";
constexpr double kClearance = 5;

int WriteSupports(const std::string& input, const std::string& output) {
  const VekRef<VekIPolyMesh> part = VekReadMeshFile(input);
  // Brings the lowest point to z = 5 wherever the part starts: a low of -3 gives a lift of 8, a
  // low of 12 gives -7, which lowers it.
  const double lift = kClearance - part->GetBoundingBox().GetLow().z;
  // Moves the mesh in place, before the generator gets it, so the supports fit the lifted part.
  // The part itself is not written; whoever uses OUT must move it by the `lift` printed at the
  // end.
  VekPolyBodyTransformOper::Transform(*part, VekMathTransformation::Translation({0, 0, lift}));

  const std::unique_ptr<VekAdMfgVolSupportGenerator> generator(VekCreateSupportGenerator());
  generator->SetInput(part.Get());
  generator->SetPlane(&VekMathOIJ);
  VekListPtrVekAdMfgVolSupportDomain domains;
  // The angle is in radians: pi / 4 is the 45 degrees of the usage text.
  if (VekFailed(generator->Run(0, VekPI / 4, domains))) {
    std::fprintf(stderr, "example-supports: no supports can be computed for %s\n", input.c_str());
    return 1;
  }

  // Gathers the volumes of all domains into one mesh, since one file is written. Without any
  // domain it stays empty.
  const VekRef<VekIPolyMesh> supports = VekPolyMeshImpl::New();
  for (VekAdMfgVolSupportDomain* domain : domains) {
    VekIPolyMesh* volume = domain->GetVolumeMesh();
    // The copy comes before the volume is released and its domain deleted; afterwards `supports`
    // depends on neither.
    VekPolyMeshCopier::Copy(*volume, *supports);
    volume->Release();
    delete domain;
  }
  VekWriteMeshFile(output, *supports);
  // The pointers in `domains` are dangling by now; only its size may still be read.
  std::printf("%d supports of volume %g in %d triangles, for the part moved by %g along z\n", domains.Size(),
              VekPolyBodyVolume::ComputeMeshVolumeAndInertia(*supports).volume, supports->GetNbTriangles(), lift);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc != 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  try {
    return WriteSupports(argv[1], argv[2]);
  } catch (const VekException& caught) {
    std::fprintf(stderr, "example-supports: %s\n", caught.Error().GetMessage().c_str());
    return 1;
  }
}
