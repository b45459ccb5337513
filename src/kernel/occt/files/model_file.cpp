/*
 * Loads bodies from model and mesh files and saves them again, choosing the route by the file's
 * extension. A STEP, BREP or IGES text is parsed into shapes and each shape is imported as a body,
 * while a mesh file becomes a single polyhedral body. Loaded bodies are kept through a factory
 * scope and frozen before they are returned. Saving drops empty bodies first, then either meshes
 * the rest or exports them to shapes and formats those as text.
 */
#include <vek/base/file.h>
#include <vek/geometry/factory.h>
#include <vek/mesh/conversion.h>
#include <vek/mesh/measures.h>
#include <vek/mesh/mesh_files.h>
#include <vek/occt/model_file.h>
#include <vek/topology/poly_domain.h>

#include <BRepLib.hxx>
#include <BRep_Tool.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include "geometry/occt/guard.h"
#include "occt/failure.h"
#include "occt/files/brep_file.h"
#include "occt/files/iges_file.h"
#include "occt/files/step_file.h"
#include "occt/meshing/body_mesh.h"
#include "occt/shape_exporter.h"
#include "occt/shape_importer.h"

namespace {

using namespace vek::occt;
using vek::geometry::Guarded;

// kMesh bypasses the OCCT shapes in both directions, and kIges can be read but is refused on
// saving.
enum class Format { kStep, kBrep, kIges, kMesh };

Format FormatOf(const std::string& path) {
  const std::string extension = VekFileExtension(path);
  if (extension == "step" || extension == "stp") return Format::kStep;
  if (extension == "brep") return Format::kBrep;
  if (extension == "iges" || extension == "igs") return Format::kIges;
  if (extension == "stl" || extension == "obj") return Format::kMesh;
  VekThrow<VekInputError>("FileUnknownFormat", path + " is not a .step, .stp, .brep, .iges, .igs, .stl or .obj file");
}

VekBody* LoadMesh(VekGeoFactory& factory, const std::string& path) {
  const VekRef<VekPolyBody> facets = VekPolyBodyFromMeshBuilder::Run(*VekReadMeshFile(path));
  // Closed facets bound a volume and give a domain of dimension 3; an open sheet gives a surface
  // of dimension 2.
  const int dimension = VekPolyBodyIsClosed::IsBodyClosed(*facets) ? 3 : 2;
  facets->Absorb({dimension});
  return VekBody::Create(*VekPolyDomain::Create(factory, *facets, dimension));
}

// A file may leave it to its reader to bring the curves of an edge onto one parameter.
void AlignParameters(const TopoDS_Shape& shape) {
  for (TopExp_Explorer explorer(shape, TopAbs_EDGE); explorer.More(); explorer.Next()) {
    const TopoDS_Edge& edge = TopoDS::Edge(explorer.Current());
    // An edge between two faces comes up twice; the second visit passes it over if the first one
    // settled its flags.
    if (BRep_Tool::SameParameter(edge) && BRep_Tool::SameRange(edge)) continue;
    // The space curve has to exist first, since SameParameter fits the curves on the faces to it.
    BRepLib::BuildCurve3d(edge);
    BRepLib::SameParameter(edge);
  }
}

std::vector<VekBody*> LoadShapes(VekGeoFactory& factory, const std::string& path, Format format) {
  const std::string text = VekReadFile(path);
  const auto shapes = format == Format::kStep   ? ParseStep(text, factory.GetResolution())
                      : format == Format::kIges ? ParseIges(text)
                                                : ParseBrep(text);
  std::vector<VekBody*> bodies;
  for (const TopoDS_Shape& shape : shapes) {
    // This changes the edges in place, through the data that copies of a shape share, so it must
    // come before the import that reads them.
    AlignParameters(shape);
    VekBody* body = ImportShape(factory, shape).body;
    if (!body->IsEmpty()) bodies.push_back(body);
  }
  if (bodies.empty()) FailBadFile(path + " holds no shape");
  return bodies;
}

void SaveMesh(const std::string& path, std::span<const VekBody* const> bodies, double sag) {
  const VekRef<VekIPolyMesh> mesh = VekPolyMeshImpl::New();
  for (const VekBody* body : bodies) VekPolyMeshCopier::Copy(*ToPolyMesh(*body, MeshBody(*body, {.sag = sag})), *mesh);
  // Bodies without faces, such as bare wires, yield no triangles and fail here, before the file is
  // touched.
  if (mesh->GetNbTriangles() == 0) FailBadShape("there is no face to write to " + path);
  VekWriteMeshFile(path, *mesh);
}

std::string FormatShapes(std::span<const VekBody* const> bodies, Format format) {
  ShapeExporter exporter;
  std::vector<TopoDS_Shape> shapes;
  for (const VekBody* body : bodies) shapes.push_back(exporter.ToShape(*body));
  // Whatever is not kStep comes out as BREP, so the caller must already have turned away meshes
  // and IGES.
  return format == Format::kStep ? FormatStep(shapes) : FormatBrep(shapes);
}

}  // namespace

std::vector<VekBody*> VekLoadModel(VekGeoFactory& factory, const std::string& path) {
  const Format format = FormatOf(path);
  VekFactoryScope scope(factory);
  const std::vector<VekBody*> bodies = Guarded("read " + path, [&] {
    return format == Format::kMesh ? std::vector{LoadMesh(factory, path)} : LoadShapes(factory, path, format);
  });
  for (VekBody* body : bodies) scope.Keep(body)->Freeze();
  return bodies;
}

VekBody* VekLoadBody(VekGeoFactory& factory, const std::string& path) {
  VekFactoryScope scope(factory);
  const std::vector<VekBody*> bodies = VekLoadModel(factory, path);
  VekBody& whole = *VekBody::Create(factory);
  for (const VekBody* body : bodies) {
    // The domains of all loaded bodies move into one body, which can be frozen only after the last
    // is added.
    for (VekDomain* domain : body->GetDomains()) whole.AddDomain(*domain);
  }
  whole.Freeze();
  return scope.Keep(&whole);
}

void VekSaveModel(const std::string& path, std::span<const VekBody* const> bodies, double sag) {
  const Format format = FormatOf(path);
  std::vector<const VekBody*> filled;
  for (const VekBody* body : bodies) {
    if (!body) VekThrow<VekTopOpInError>("TopOpInNull", "a body to write to " + path + " is null");
    // Empty bodies are left out silently: an empty body and a box write just the box, while two
    // empty ones fail below.
    if (!body->IsEmpty()) filled.push_back(body);
  }
  if (filled.empty()) FailBadShape("there is nothing to write to " + path);
  if (format == Format::kMesh) return SaveMesh(path, filled, sag);
  if (format == Format::kIges)
    VekThrow<VekInputError>("FileUnknownFormat", path + ": IGES files are read, not written");
  // The whole text is formatted before VekWriteFile is called, so a body that cannot be exported
  // leaves an existing file as it was.
  VekWriteFile(path, Guarded("write " + path, [&] { return FormatShapes(filled, format); }));
}

void VekSaveModel(const std::string& path, const VekBody& body, double sag) {
  VekSaveModel(path, std::array{&body}, sag);
}
