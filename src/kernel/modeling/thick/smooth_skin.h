#pragma once

// The offset skin of a shell that is smooth across every inner edge, built on the shell's own topology.

#include <vek/topology/topology.h>

#include <optional>
#include <unordered_map>

namespace vek::thick {

/// A skin made on the shell's topology: each face of it stands for one face of the shell.
struct SmoothSkin {
  VekBody* body = nullptr;                               ///< claimed, frozen
  std::unordered_map<const VekFace*, VekFace*> face_of;  ///< from each face of the shell
};

/// The skin at `distance` along the normals of the faces of `shell`, as the shell orients them, where every face is a
/// plane or a spline surface and the shell is smooth enough that each face's offset meets its neighbours' within
/// `resolution`: each surface is replaced by its parallel surface, on the same (u, v), so that every p-curve is copied
/// as it is, and each edge's curve is its p-curve on the first face's parallel surface (on a plane the translated line
/// or circle). Every edge's gap between its curves, and every vertex's between its edges, is measured. Nothing, and
/// nothing left in the factory, where a face is of another kind or its surface has a pole, an edge lacks an affine map
/// to a p-curve, or a measured gap passes the resolution: the joins are then too sharp for a skin of the shell's own
/// topology.
std::optional<SmoothSkin> MakeSmoothSkin(VekGeoFactory& factory, const VekBody& shell, double distance,
                                         double resolution);

}  // namespace vek::thick
