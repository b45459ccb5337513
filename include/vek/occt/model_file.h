#pragma once

#include <vek/base/export.h>

#include <span>
#include <string>
#include <vector>

class VekBody;
class VekGeoFactory;

// Model files. The extension chooses the format: .step, .stp and .brep hold exact bodies, .stl and .obj triangles;
// .iges and .igs files of exact bodies are read but not written.

/// Reads the bodies of a file, frozen and claimed for the caller. Exact bodies come without seams or closed edges; a
/// mesh gives one polyhedral body, an IGES file one body of all
/// its shapes, whose loose faces stay loose. A file that is missing, damaged or empty throws, and leaves the factory as
/// it was.
VEK_API std::vector<VekBody*> VekLoadModel(VekGeoFactory& factory, const std::string& path);

/// The same, with everything that the file holds in one body.
VEK_API VekBody* VekLoadBody(VekGeoFactory& factory, const std::string& path);

/// Writes bodies to a file, which is touched only once all of them are converted. A mesh format tessellates exact
/// bodies within `sag`, by default a thousandth of their size. Polyhedral bodies need a mesh format.
VEK_API void VekSaveModel(const std::string& path, std::span<const VekBody* const> bodies, double sag = 0);
VEK_API void VekSaveModel(const std::string& path, const VekBody& body, double sag = 0);
