#pragma once

// The side walls of a thick solid: from the mapping between two skin borders, one side-surface representation per
// future wall, each given its wall surface and its face.

#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <TopoDS_Vertex.hxx>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "modeling/thick/level_flags.h"

class VekError;
class VekGeoFactory;

namespace vek::thick {

/// What the side data of the walls reads from the run: the factory for temporary geometry, the kernel level's flags,
/// the skin face along each border edge of a skin, and the resolution.
struct SideContext {
  VekGeoFactory& factory;
  ThickLevelFlags levels;
  std::function<TopoDS_Face(const TopoDS_Edge&)> face_along;  ///< null when the edge bounds no skin face
  double resolution = 0;
};

/// A border cell of a skin and the input cell it stands for (null when it has none).
struct BorderCell {
  TopoDS_Shape cell;    ///< a vertex or an edge
  TopoDS_Shape origin;  ///< the input edge or vertex it was made from
};

/// The mapping between a bottom and a top border, cycle by cycle. Each cycle is laid out vertex, edge, vertex, edge
/// ...; positions are 1-based and run on across cycles, odd positions holding vertices, even ones edges.
struct SkinBorderMapping {
  std::vector<int> cycles_per_component;
  std::vector<int> bottom_cells_per_cycle;
  std::vector<int> top_cells_per_cycle;
  std::vector<BorderCell> bottom;
  std::vector<BorderCell> top;
  std::vector<int> first_top;  ///< per bottom position
  std::vector<int> last_top;   ///< per bottom position
};

/// The border cycles of `shell` and of `skin`, each skin cell matched to the shell cell it is the image of. `skin` is
/// the shell itself when `identity` holds; else an offset of it, by `distance_of` a border edge along its face. Shell
/// edges whose image has collapsed into a skin vertex, between two skin edges that stand for shell edges with no
/// common vertex, are mapped onto that vertex, as are the shell vertices between them.
SkinBorderMapping GetSkinBorderMapping(const TopoDS_Shape& shell, const TopoDS_Shape& skin, bool identity,
                                       const std::function<double(const TopoDS_Edge&)>& distance_of, double tolerance);
/// The same from the free border edges of the shell and of the skin, as `FreeEdgesOf` gives them, where the caller has
/// them. `skin_border` is not read when `identity` holds.
SkinBorderMapping GetSkinBorderMapping(const std::vector<TopoDS_Edge>& shell_border,
                                       const std::vector<TopoDS_Edge>& skin_border, bool identity,
                                       const std::function<double(const TopoDS_Edge&)>& distance_of, double tolerance);

/// The shell's free border edges: those along one face, degenerate ones left out, in the order of the shell's map
/// from edges to their faces.
std::vector<TopoDS_Edge> FreeEdgesOf(const TopoDS_Shape& shell);
/// The same from that map, where the caller has it.
std::vector<TopoDS_Edge> FreeEdgesOf(const TopTools_IndexedDataMapOfShapeListOfShape& faces_of);

/// Merges two mappings from one shell's border, to a first and to a second skin, into one from skin to skin. Returns
/// +1 when `merged` maps the first skin's border (its bottom) to the second's, -1 when it maps the second's to the
/// first's. The direction in which each edge stands over one edge of the other skin is taken first, then one in which
/// an edge may stand over several of the other's; else the mapping runs from the first skin, and where it holds more
/// edges for a shell cell than the second, the edges beyond one per edge of the second stand over that edge's end
/// vertex, their walls ending in a point. A cell that stands for several shell cells, as the vertex that a collapsed
/// edge ends in, stands over the images of all of them. Returns 0, `merged` left empty, when the borders do not
/// correspond cell for cell: each skin is then walled to the shell's border; with offsets of one sign both skins lie
/// on one side of the shell and such walls would overlap, so there it throws "TopOpIntThickBorderMappingNotAvailable".
int MergeMappings(const SkinBorderMapping& first, const SkinBorderMapping& second, bool offsets_of_one_sign,
                  SkinBorderMapping& merged);

class VekSideSurfRep;

/// One failing side face as recorded: its representation, where it is named in the error, and the cell beyond its
/// own sides that shows the place (null when none).
struct SideFaceFailure {
  const VekSideSurfRep* rep = nullptr;
  std::string place;
  TopoDS_Shape extra_cell;
};

/// The side faces of one cycle that could not be built, each with the input cell it stands for (or its bottom
/// vertex's place) and why.
class DiagnosisGen {
 public:
  explicit DiagnosisGen(std::function<std::string(const TopoDS_Shape&)> name_of) : name_of_(std::move(name_of)) {}

  void AddSideFaceDiagnosis(const VekSideSurfRep& rep, const std::string& cause, const TopoDS_Shape& extra_cell = {});
  void AddSideFaceDiagnosis(const VekSideSurfRep& rep, const VekError& cause);

  const std::vector<SideFaceFailure>& GetFailures() const { return failures_; }

  /// Throws the one error that lists every failure recorded, when there is one.
  void ThrowIfAny() const;

 private:
  std::function<std::string(const TopoDS_Shape&)> name_of_;
  std::vector<SideFaceFailure> failures_;
  std::vector<std::string> causes_;
};

/// The check of each representation of a cycle against its previous one, once their faces are built. A
/// representation without a previous one throws side-face error 50408. Where both stand on one wall surface, the
/// vertical edge between them must be the one edge they share, else 50409; and their faces must use the surface with
/// one orientation (or, being one face, with opposite ones): else both are recorded in `diagnosis` when given, the
/// representation with the shared vertical edge as extra cell, its previous one with none.
void CheckNeighbours(const std::vector<std::unique_ptr<VekSideSurfRep>>& reps, DiagnosisGen* diagnosis);

/// One side wall, built by the face builder: its face and the input cell it is journalled from (null for a wall that
/// stands for a shell vertex).
struct SideFace {
  TopoDS_Face face;
  TopoDS_Shape origin;
};

/// The side faces of every cycle of `mapping`. Every side face of a cycle is attempted; when some cannot be built,
/// one `VekTopOpInError` "TopOpInShellCurrentRestriction_ERR_6560" is thrown that names, through `name_of`, the
/// input edge of each (or its bottom vertex's place) and why it failed.
std::vector<SideFace> ComputeFaces(const SkinBorderMapping& mapping, const SideContext& context,
                                   const std::function<std::string(const TopoDS_Shape&)>& name_of);

}  // namespace vek::thick
